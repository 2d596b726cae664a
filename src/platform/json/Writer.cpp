#include "platform/json/Writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>

#include "platform/Digests.hpp"
#include "platform/Failure.hpp"

namespace quirela::json {
namespace {

constexpr size_t longestNumber = 32;
constexpr size_t longestEscape = 6;
constexpr size_t longestNestedEscape = longestEscape + 1;  // \u001f as \\u001f
constexpr size_t indentWidth = 2;

constexpr double smallestPlainReal = 1e-4;
constexpr double firstRealWithExponent = 1e16;

// The letter after the backslash for each byte that is escaped, else 0.
constexpr auto escapeLetters = [] {
  std::array<char, 256> letters{};
  std::fill_n(letters.begin(), 0x20, 'u');
  constexpr std::string_view bytes = "\b\f\n\r\t\"\\/";
  constexpr std::string_view escapes = "bfnrt\"\\/";
  for (size_t i = 0; i < bytes.size(); ++i) letters[static_cast<uint8_t>(bytes[i])] = escapes[i];
  return letters;
}();

// Flags the high bit of each of eight bytes that is escaped: below U+0020, a quote, a backslash, or a slash where
// slashes are escaped. A flag can spread to bytes after the first flagged one, but never before it, so the lowest flag
// is exact, which is all that is asked of it.
[[gnu::always_inline]] inline uint64_t escapedBytes(uint64_t word, bool escapesSlashes) {
  constexpr uint64_t ones = 0x0101'0101'0101'0101;
  constexpr uint64_t highBits = ones * 0x80;
  const auto anyBelow = [](uint64_t bytes, uint8_t limit) { return (bytes - ones * limit) & ~bytes & highBits; };
  const auto anyEqual = [&](uint8_t byte) { return anyBelow(word ^ (ones * byte), 1); };
  return anyBelow(word, 0x20) | anyEqual('"') | anyEqual('\\') | (escapesSlashes ? anyEqual('/') : 0);
}

// How many of the eight bytes, in the order of the text, come before the first flagged one. The first byte of the text
// is the lowest of the word, where carries start.
[[gnu::always_inline]] inline size_t bytesBeforeFlag(uint64_t flags) {
  static_assert(std::endian::native == std::endian::little);
  return static_cast<size_t>(std::countr_zero(flags)) / 8;
}

// The last `count` bytes of a text, fewer than eight, as the lowest bytes of a word whose others are zero. A text of
// eight bytes or more gives them from one load that ends where it ends; a shorter one from loads of four, two and one.
[[gnu::always_inline]] inline uint64_t lastBytes(std::string_view text, size_t count) {
  const char* const end = text.data() + text.size();
  if (text.size() >= sizeof(uint64_t)) {
    uint64_t word = 0;
    std::memcpy(&word, end - sizeof word, sizeof word);
    return word >> (8 * (sizeof word - count));
  }
  const char* at = end - count;
  uint64_t word = 0;
  unsigned shift = 0;
  if ((count & 4) != 0) {
    uint32_t four = 0;
    std::memcpy(&four, at, sizeof four);
    word = four;
    at += sizeof four;
    shift = 32;
  }
  if ((count & 2) != 0) {
    uint16_t two = 0;
    std::memcpy(&two, at, sizeof two);
    word |= uint64_t{two} << shift;
    at += sizeof two;
    shift += 16;
  }
  if ((count & 1) != 0) word |= uint64_t{static_cast<uint8_t>(*at)} << shift;
  return word;
}

char* putEscape(char* out, uint8_t byte) {
  *out++ = '\\';
  *out++ = escapeLetters[byte];
  if (escapeLetters[byte] != 'u') return out;
  for (const char digit : {'0', '0', hexadecimalDigits[byte >> 4], hexadecimalDigits[byte & 0xF]}) *out++ = digit;
  return out;
}

// A byte of a string's text as the writer puts it, escaped or not.
inline char* putByte(char* out, uint8_t byte, bool escapesSlashes) {
  if (escapeLetters[byte] == '\0' || (byte == '/' && !escapesSlashes)) {
    *out++ = static_cast<char>(byte);
    return out;
  }
  return putEscape(out, byte);
}

// A byte of a string inside a nested text: as the nested text spells it, and that as the string that holds the text.
char* putNestedByte(char* out, uint8_t byte, bool innerEscapesSlashes, bool outerEscapesSlashes) {
  std::array<char, longestEscape> inner{};
  const char* const end = putByte(inner.data(), byte, innerEscapesSlashes);
  for (const char* at = inner.data(); at != end; ++at)
    out = putByte(out, static_cast<uint8_t>(*at), outerEscapesSlashes);
  return out;
}

// Room that a text asks for past its own, so that each word is stored whole and only its plain bytes are kept.
constexpr size_t wordSlack = sizeof(uint64_t);

// Most texts hold nothing that is escaped and go sixteen bytes at a time, then eight up to the byte that is, a short
// one or the end of one in a word of its own; a JSON text inside a text goes from one quote to the next. Each byte that
// the words flag goes to `putFlagged`. The room at `out` holds the text escaped and `wordSlack` more.
template <class PutFlagged>
char* putText(char* out, std::string_view text, bool flagsSlashes, const PutFlagged& putFlagged) {
  for (size_t at = 0; at < text.size();) {
    // A run of plain text goes two words at a time: a word flags nothing unless it holds a byte that is escaped.
    for (; text.size() - at >= 2 * sizeof(uint64_t); at += 2 * sizeof(uint64_t), out += 2 * sizeof(uint64_t)) {
      std::array<uint64_t, 2> words{};
      std::memcpy(words.data(), text.data() + at, sizeof words);
      if ((escapedBytes(words[0], flagsSlashes) | escapedBytes(words[1], flagsSlashes)) != 0) break;
      std::memcpy(out, words.data(), sizeof words);
    }
    if (at == text.size()) break;
    const size_t count = std::min(text.size() - at, sizeof(uint64_t));
    uint64_t word = 0;
    uint64_t flags = 0;
    if (count == sizeof word) {
      std::memcpy(&word, text.data() + at, sizeof word);
      flags = escapedBytes(word, flagsSlashes);
    } else {
      // The zeros above the text would be flagged, but no carry reaches the bytes below them.
      word = lastBytes(text, count);
      flags = escapedBytes(word, flagsSlashes) & ((uint64_t{1} << (8 * count)) - 1);
    }
    std::memcpy(out, &word, sizeof word);
    const size_t plain = flags == 0 ? count : bytesBeforeFlag(flags);
    out += plain;
    at += plain;
    if (flags != 0) out = putFlagged(out, static_cast<uint8_t>(text[at++]));
  }
  return out;
}

// Coordinates mostly have a few decimals, and times are whole. No two decimals of up to 15 digits name the same double,
// so one that reads back as `magnitude` is its shortest form, found here without the general algorithm. Null when
// there is none.
char* putShortDecimal(char* out, double magnitude) {
  constexpr double firstWholeWithoutShortForm = 1e15;
  constexpr uint32_t scale = 1'000'000;
  if (magnitude < firstWholeWithoutShortForm && magnitude == std::trunc(magnitude)) {
    return std::to_chars(out, out + longestNumber - 1, static_cast<uint64_t>(magnitude)).ptr;
  }
  if (magnitude >= 1e9) return nullptr;
  const double scaled = magnitude * scale;
  const int64_t millionths = (static_cast<int64_t>(2 * scaled) + 1) / 2;
  if (static_cast<double>(millionths) / scale != magnitude) return nullptr;

  out = std::to_chars(out, out + longestNumber - 1, static_cast<uint32_t>(millionths / scale)).ptr;
  auto fraction = static_cast<uint32_t>(millionths % scale);
  if (fraction != 0) *out++ = '.';
  for (; fraction != 0; fraction = fraction % (scale / 10) * 10)
    *out++ = static_cast<char>('0' + fraction / (scale / 10));
  return out;
}

char* putReal(char* out, double value) {
  char* const limit = out + longestNumber;
  const double magnitude = std::abs(value);
  if (value < 0) *out++ = '-';
  if (magnitude >= firstRealWithExponent || (magnitude < smallestPlainReal && magnitude != 0)) {
    return std::to_chars(out, limit, magnitude, std::chars_format::scientific).ptr;
  }
  if (char* end = putShortDecimal(out, magnitude)) return end;
  return std::to_chars(out, limit, magnitude, std::chars_format::fixed).ptr;
}

}  // namespace

bool isShortDecimal(std::string_view token) {
  return shortDecimalEnd(token.data(), token.data() + token.size()) == token.data() + token.size();
}

bool isSpeltAsWritten(double value, std::string_view token) {
  if (isShortDecimal(token)) return true;
  if (!std::isfinite(value)) return false;
  std::array<char, longestNumber + 1> spelling{};
  return std::string_view(spelling.data(), putReal(spelling.data(), value)) == token;
}

std::optional<double> shortDecimal(std::string_view token) {
  const char* const end = token.data() + token.size();
  const ShortDecimal real = scanShortDecimal(token.data(), end);
  if (real.end != end) return std::nullopt;
  return real.value();
}

void Writer::key(TextView name) {
  string(name);
  endKey(room(longestColon));
}

void Writer::integer(int64_t value) {
  char* out = beginItem(longestNumber);
  endItem(std::to_chars(out, out + longestNumber, value).ptr);
}

void Writer::unsignedInteger(uint64_t value) {
  char* out = beginItem(longestNumber);
  endItem(std::to_chars(out, out + longestNumber, value).ptr);
}

void Writer::real(double value) {
  require(std::isfinite(value), "real is not finite");
  endItem(putReal(beginItem(longestNumber), value));
}

// Goes piece by piece, so that the room for the worst case stays small however long the text is. Each piece's room
// holds the quote that may close the text.
template <class PutFlagged>
void Writer::quoted(std::string_view text, std::string_view quote, size_t longestPerByte, bool flagsSlashes,
                    const PutFlagged& putFlagged) {
  constexpr size_t pieceLength = 1024;
  const auto roomOf = [&](size_t start) {
    return std::min(text.size() - start, pieceLength) * longestPerByte + wordSlack + quote.size();
  };
  char* out = std::copy(quote.begin(), quote.end(), beginItem(quote.size() + roomOf(0)));
  for (size_t start = 0; start < text.size(); start += pieceLength) {
    if (start != 0) {
      endItem(out);
      out = room(roomOf(start));
    }
    out = putText(out, text.substr(start, pieceLength), flagsSlashes, putFlagged);
  }
  endItem(std::copy(quote.begin(), quote.end(), out));
}

void Writer::string(TextView value) {
  const bool escapesSlashes = options_.escapeSlashes;
  if (!nested_) {
    return quoted(value.bytes(), "\"", longestEscape, escapesSlashes,
                  [&](char* out, uint8_t byte) { return putByte(out, byte, escapesSlashes); });
  }
  const bool outerEscapesSlashes = outer_.escapeSlashes;
  quoted(value.bytes(), "\\\"", longestNestedEscape, escapesSlashes || outerEscapesSlashes,
         [&](char* out, uint8_t byte) { return putNestedByte(out, byte, escapesSlashes, outerEscapesSlashes); });
}

// A date holds nothing that is escaped.
void Writer::date(Timestamp value) {
  std::array<char, longestDate> text{};
  const std::string_view date(text.data(), putDate(text.data(), value, options_.dates));
  const std::string_view quote = nested_ ? "\\\"" : "\"";
  char* out = beginItem(date.size() + 2 * quote.size());
  out = std::copy(quote.begin(), quote.end(), out);
  out = std::copy(date.begin(), date.end(), out);
  endItem(std::copy(quote.begin(), quote.end(), out));
}

void Writer::raw(std::string_view json) {
  if (!nested_) return endItem(std::copy(json.begin(), json.end(), beginItem(json.size())));
  const bool escapesSlashes = outer_.escapeSlashes;
  quoted(json, "", longestEscape, escapesSlashes,
         [&](char* out, uint8_t byte) { return putByte(out, byte, escapesSlashes); });
}

void Writer::beginNestedText(const Options& inner) {
  require(!nested_ && !inner.indented, "a nested text is flat and holds none of its own");
  char* out = beginItem(1);
  *out++ = '"';
  endItem(out, Place::afterKey);  // so that the text's value follows no comma
  outer_ = options_;
  options_ = inner;
  nested_ = true;
}

void Writer::endNestedText() {
  options_ = outer_;
  nested_ = false;
  put('"');
  place_ = Place::afterValue;
}

void Writer::reserve(size_t byteCount) {
  if (byteCount > capacity_) reserveIn(makeBuffer<char>(byteCount), byteCount);
}

PageTaker Writer::reserveTakingPages(size_t byteCount, PageMoves* moves) {
  if (moves == nullptr) {
    reserve(byteCount);
  } else if (byteCount > capacity_) {
    reserveIn(Buffer<char>(static_cast<char*>(allocateBufferInSmallPages(byteCount))), byteCount);
  }
  return {buffer_, size_, capacity_, moves};
}

void Writer::reserveIn(Buffer<char> larger, size_t byteCount) {
  std::copy_n(buffer_.get(), size_, larger.get());
  buffer_ = std::move(larger);
  capacity_ = byteCount;
}

Buffer<char> Writer::release() && {
  if (capacity_ == 0) reserve(1);
  capacity_ = 0;
  size_ = 0;
  return std::move(buffer_);
}

void Writer::grow(size_t length) {
  constexpr size_t firstCapacity = 256;
  reserve(std::max({size_ + length, 2 * capacity_, firstCapacity}));
}

void Writer::open(char bracket) {
  char* out = beginItem(1);
  *out++ = bracket;
  endItem(out, Place::afterOpening);
  ++depth_;
}

void Writer::close(char bracket) {
  --depth_;
  if (options_.indented && place_ == Place::afterValue) breakLine();
  put(bracket);
  place_ = Place::afterValue;
}

void Writer::breakLine() {
  put('\n');
  const size_t indent = depth_ * indentWidth;
  std::fill_n(room(indent), indent, ' ');
  size_ += indent;
}

}  // namespace quirela::json
