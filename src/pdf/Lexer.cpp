/*
 * Reads the tokens that the inline paths of the header hand on: comments, numbers of more than 15
 * digits, names, and strings that are hexadecimal, nested, escaped or unclosed. The readers of
 * names and strings start behind the opening byte, look for the end without passing `limit_`, and
 * move `next_` there before they decode. Decoded bytes go to the arena, while plain ones are taken
 * from the input as they stand.
 */
#include "pdf/Lexer.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/Numbers.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::RozIDU {
namespace {

bool isOctalDigit(uint8_t byte) { return byte >= '0' && byte <= '7'; }

// `decimal` has no leading zeros, so one that is out of range is too small when it opens with its point.
double nearestDouble(std::string_view decimal) {
  // `from_chars` leaves this untouched when the number is out of range, so a point with 400 zeros
  // and a 1 behind it gives 0.
  double real = 0;
  const auto result = std::from_chars(decimal.data(), decimal.data() + decimal.size(), real);
  const bool overflows = result.ec == std::errc::result_out_of_range && !decimal.starts_with('.');
  return overflows ? std::numeric_limits<double>::infinity() : real;
}

// Resolves the escapes and line ends inside a literal string, which never makes it longer.
class StringDecoder {
 public:
  StringDecoder(ByteView written, uint8_t* out) : next_(written.data()), end_(next_ + written.size()), out_(out) {}

  // Returns the end of what it wrote.
  uint8_t* run() {
    while (next_ != end_) {
      const uint8_t byte = *next_++;
      if (byte == '\\') {
        // A backslash that is the last byte has nothing to escape and is dropped.
        if (next_ != end_) decodeEscape(*next_++);
      } else if (byte == '\r') {
        skipLineFeed();
        *out_++ = '\n';
      } else {
        *out_++ = byte;
      }
    }
    return out_;
  }

 private:
  void decodeEscape(uint8_t escaped) {
    switch (escaped) {
      case 'n': *out_++ = '\n'; break;
      case 'r': *out_++ = '\r'; break;
      case 't': *out_++ = '\t'; break;
      case 'b': *out_++ = '\b'; break;
      case 'f': *out_++ = '\f'; break;
      // An escaped line end joins two lines and writes nothing; CR LF counts as one line end.
      case '\r': skipLineFeed(); break;
      case '\n': break;
      default: *out_++ = isOctalDigit(escaped) ? octal(escaped) : escaped;
    }
  }

  uint8_t octal(uint8_t firstDigit) {
    int value = firstDigit - '0';
    // Three digits at most belong to the escape: \0533 is the byte 5 * 8 + 3 = 43 and then the
    // character 3.
    for (int digits = 1; digits < 3 && next_ != end_ && isOctalDigit(*next_); ++digits)
      value = value * 8 + *next_++ - '0';
    // Three digits can exceed a byte, and the high bit is dropped: \777 is 511 and becomes 255.
    return static_cast<uint8_t>(value);
  }

  void skipLineFeed() {
    if (next_ != end_ && *next_ == '\n') ++next_;
  }

  const uint8_t* next_;
  const uint8_t* end_;
  uint8_t* out_;
};

}  // namespace

void Lexer::skipComments() {
  // Another comment may open right after the blanks that follow one, hence the loop.
  while (next_ != limit_ && *next_ == '%') {
    next_ = std::find_if(next_, limit_, [](uint8_t byte) { return byte == '\n' || byte == '\r'; });
    next_ = std::find_if_not(next_, limit_, isWhitespace);
  }
}

Value Lexer::longNumber(ByteView text, int64_t wrappedDigits, bool negative, const uint8_t* limit) {
  if (const auto integer = parseInteger(asChars(text))) return Value::ofInteger(negative ? -*integer : *integer);
  // Leading zeros add nothing to `wrappedDigits`, so it is exact when few digits follow them.
  // 0000000000000012.5 leaves "12.5", with one digit behind the point, and 125 becomes 12.5.
  const std::string_view significant = asChars(text).substr(asChars(text).find_first_not_of('0'));
  // With a long run of leading zeros the number itself can be short.
  const double real =
      significant.size() <= exactDigits
          ? shortReal(wrappedDigits, significant.size() - significant.find('.') - 1, text.data() + text.size(), limit)
          : nearestDouble(significant);
  return Value::ofReal(negative ? -real : real);
}

Value Lexer::readName() {
  const uint8_t* end = next_;
  bool plain = true;
  // Bytes from 0x80 up hold no escape but still need the UTF-8 check in `decodeName`.
  for (; end != limit_ && isRegular(*end); ++end) plain &= *end != '#' && *end < 0x80;
  const ByteView written(std::exchange(next_, end), end);
  return Value::ofName(plain ? asChars(written) : decodeName(written));
}

TextView Lexer::decodeName(ByteView written) {
  uint8_t* const bytes = arena_->allocate<uint8_t>(written.size());
  size_t size = 0;
  for (size_t at = 0; at < written.size(); ++size) {
    // A # without two hex digits behind it stays as written: A#20B has a space in the middle, A#2
    // is unchanged.
    const bool escaped =
        written[at] == '#' && written.size() - at > 2 && hexValue(written[at + 1]) && hexValue(written[at + 2]);
    bytes[size] =
        escaped ? static_cast<uint8_t>(*hexValue(written[at + 1]) << 4 | *hexValue(written[at + 2])) : written[at];
    at += escaped ? 3 : 1;
  }
  const std::string_view name = asChars({bytes, size});
  // The repaired text is a temporary, so its bytes must be copied before the statement ends.
  return text::isValidUtf8(name) ? name : asChars(arena_->copy(asBytes(Text::repairing(name).bytes())));
}

// `closer` is the limit when the string has none.
ByteView Lexer::takeStringUpTo(const uint8_t* closer) {
  const bool closed = closer != limit_;
  unterminated_ |= !closed;
  // `closed` adds 1 to step over the closer, and 0 at the limit, which `next_` must not pass.
  return {std::exchange(next_, closer + closed), closer};
}

Value Lexer::readEscapedString() {
  const uint8_t* at = next_;
  bool plain = true;
  // The depth starts at 1 for the parenthesis already taken; in (a(b)c) it goes to 2, back to 1
  // and to 0 at the end.
  for (size_t depth = 1; at != limit_; ++at) {
    plain &= *at != '\\' && *at != '\r';
    // The escaped byte is skipped so that \) closes nothing. A backslash at the very end skips
    // nothing, or `at` would run past the limit.
    if (*at == '\\' && at + 1 != limit_) {
      ++at;
    } else if (*at == '(') {
      ++depth;
    } else if (*at == ')' && --depth == 0) {
      break;
    }
  }
  const ByteView written = takeStringUpTo(at);
  if (plain) return Value::ofString(written);
  uint8_t* const bytes = arena_->allocate<uint8_t>(written.size());
  return Value::ofString({bytes, StringDecoder(written, bytes).run()});
}

Value Lexer::readHexString() {
  const ByteView written = takeStringUpTo(std::find(next_, limit_, '>'));
  // Two digits make a byte, and an odd last one needs its own: 3 digits take 2 bytes.
  uint8_t* const bytes = arena_->allocate<uint8_t>((written.size() + 1) / 2);
  return Value::ofString({bytes, decodeHex(written, bytes)});
}

}  // namespace quirela::RozIDU
