// Cuts bytes into the tokens of PDF syntax. It never fails: what is malformed becomes a junk token.
//
// Page content is millions of short numbers, operators and strings, so their plain forms are read inline and without
// copying; names and strings that hold escapes are decoded into the arena.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "pdf/Arena.hpp"
#include "pdf/Objects.hpp"
#include "pdf/Syntax.hpp"

namespace quirela::RozIDU {

namespace lexing {

constexpr bool isDigit(uint8_t byte) { return static_cast<uint8_t>(byte - '0') < 10; }
constexpr bool opensNumber(uint8_t byte) { return isDigit(byte) || byte == '-' || byte == '.' || byte == '+'; }

// What a token that starts with a byte can be, found with one load. A number opens with a digit, a sign or a point.
enum class Opening : uint8_t { blank, digit, number, word, other };
inline constexpr auto openings = [] {
  std::array<Opening, 256> table{};
  for (size_t byte = 0; byte < table.size(); ++byte) {
    const auto first = static_cast<uint8_t>(byte);
    table[byte] = isWhitespace(first)  ? Opening::blank
                  : isDigit(first)     ? Opening::digit
                  : opensNumber(first) ? Opening::number
                  : isRegular(first)   ? Opening::word
                                       : Opening::other;
  }
  return table;
}();

}  // namespace lexing

class Lexer {
 public:
  struct Token {
    enum class Kind : uint8_t { value, keyword, arrayStart, arrayEnd, dictionaryStart, dictionaryEnd, junk, end };

    Kind kind = Kind::end;
    Value value;  // A keyword keeps its bytes here, as a string.

    std::string_view keyword() const { return kind == Kind::keyword ? asChars(*value.string()) : std::string_view(); }
    std::optional<int64_t> integer() const { return value.integer(); }
  };

  // Reads up to the end of `bytes`. The position lies within them or at their end.
  Lexer(ByteView bytes, size_t position, Arena& arena)
      : begin_(bytes.data()), next_(begin_ + position), limit_(begin_ + bytes.size()), arena_(&arena) {}

  ByteView bytes() const { return {begin_, limit_}; }
  size_t position() const { return static_cast<size_t>(next_ - begin_); }
  void seek(size_t position) { next_ = begin_ + position; }

  // Whether a string has run into the end of the bytes since this was last asked.
  bool takeUnterminated() { return unterminated_ && std::exchange(unterminated_, false); }

  void skipWhitespaceAndComments() {
    const uint8_t* at = next_;
    while (at != limit_ && isWhitespace(*at)) ++at;
    next_ = at;
    if (at != limit_ && *at == '%') skipComments();
  }

  // Takes the next token only if it is this keyword.
  bool takeKeyword(std::string_view word) {
    skipWhitespaceAndComments();
    const std::string_view rest = asChars({next_, limit_});
    if (!rest.starts_with(word) || (rest.size() > word.size() && isRegular(next_[word.size()]))) return false;
    next_ += word.size();
    return true;
  }

  // Takes the next token only if it starts like a number.
  std::optional<Token> takeNumber() {
    skipWhitespaceAndComments();
    if (next_ == limit_ || !opensNumber(*next_)) return std::nullopt;
    Value number;
    return readNumber(number) ? Token{Kind::value, number} : Token{Kind::junk};
  }

  // Content is mostly numbers and operators, so the operator loop reads those through this, which skips blanks and
  // comments once for each and builds no token. It hands `take` the value of each number, true, false and null (a
  // malformed number, a junk token, is passed over), passes over words longer than `longestWanted`, and stops at the
  // first shorter word, which it returns. Before any other token, and at the end, it returns nothing.
  template <class TakeValue>
  [[gnu::always_inline]] ByteView readNumbersUpToWord(size_t longestWanted, TakeValue&& take) {
    // The bounds stay in registers: what `take` stores could otherwise be the lexer's own position, as far as the
    // compiler can tell.
    const uint8_t* const limit = limit_;
    const uint8_t* at = next_;
    while (at != limit) {
      const Opening opening = openings[*at];
      if (opening == Opening::blank) {
        ++at;
      } else if (isLoneDigit(at, limit, opening)) {
        take(Value::ofInteger(*at - int64_t{'0'}));
        at += 2;
      } else if (opensNumber(opening)) {
        Value number;
        bool isSound = false;
        at = scanNumberOpenedBy(opening, at, limit, number, isSound);
        if (isSound) take(number);
        // Most numbers are followed by one space, which need not go round the loop.
        if (at != limit && *at == ' ') ++at;
      } else if (opening == Opening::word) {
        const uint8_t* const start = at;
        at = endOfRun(at + 1, limit);
        const ByteView word(start, at);
        if (word.size() <= longestWanted) {
          next_ = at;
          return word;
        }
        if (const auto value = wordValue(word)) take(*value);
      } else if (*at == '%') {
        next_ = at;
        skipComments();
        at = next_;
      } else {
        break;
      }
    }
    next_ = at;
    return {};
  }
  // Paths are mostly runs of segments, two numbers and the word m or l each, which the operator loop reads on through
  // this once it has met one. It hands `take(word, x, y)` the numbers of each, read as `readNumbersUpToWord` reads them
  // and as the stack gives them back, and stops before the first segment that is not so plain (a comment, a junk or
  // missing number, another word, the end of the bytes), where reading goes on as before.
  template <class TakeSegment>
  [[gnu::always_inline]] void readSegments(TakeSegment&& take) {
    const uint8_t* const limit = limit_;
    const uint8_t* at = next_;
    for (;;) {
      double x = 0;
      double y = 0;
      const uint8_t* end = readOperandNumber(at, limit, x);
      if (end) end = readOperandNumber(end, limit, y);
      if (end) end = skipBlanks(end, limit);
      if (!end || end == limit || (*end != 'm' && *end != 'l') || (end + 1 != limit && isRegular(end[1]))) break;
      take(*end, x, y);
      at = end + 1;
    }
    next_ = at;
  }

  // The value that a word stands for, if it is no keyword.
  static std::optional<Value> wordValue(ByteView word) {
    if (word.size() < 4) return std::nullopt;
    if (asChars(word) == "true" || asChars(word) == "false") return Value::ofBoolean(word.front() == 't');
    if (asChars(word) == "null") return Value();
    return std::nullopt;
  }

  [[gnu::always_inline]] Token next() {
    skipWhitespaceAndComments();
    if (next_ == limit_) return {Kind::end};
    const uint8_t first = *next_;
    if (opensNumber(first)) {
      Value number;
      return readNumber(number) ? Token{Kind::value, number} : Token{Kind::junk};
    }
    if (isRegular(first)) return readWord();
    ++next_;
    switch (first) {
      case '(': return {Kind::value, readLiteralString()};
      case '/': return {Kind::value, readName()};
      case '[': return {Kind::arrayStart};
      case ']': return {Kind::arrayEnd};
      case '<': return take('<') ? Token{Kind::dictionaryStart} : Token{Kind::value, readHexString()};
      case '>': return {take('>') ? Kind::dictionaryEnd : Kind::junk};
      default: return {Kind::junk};
    }
  }

 private:
  using Kind = Token::Kind;

  // Below this a run of digits is exact as a double, and so is its quotient by a power of ten, correctly rounded.
  static constexpr size_t exactDigits = 15;
  static constexpr std::array<double, exactDigits + 1> powersOfTen{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  static constexpr std::array<double, 9> tenths{1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8};
  static constexpr int64_t pastEightDigits = 100'000'000;

  static constexpr bool isDigit(uint8_t byte) { return lexing::isDigit(byte); }
  static constexpr bool opensNumber(uint8_t byte) { return lexing::opensNumber(byte); }
  using Opening = lexing::Opening;
  static constexpr const auto& openings = lexing::openings;

  bool take(uint8_t byte) {
    if (next_ == limit_ || *next_ != byte) return false;
    ++next_;
    return true;
  }

  ByteView takeWord() {
    const uint8_t* const start = std::exchange(next_, endOfRun(next_ + 1, limit_));
    return {start, next_};
  }

  static const uint8_t* endOfRun(const uint8_t* at, const uint8_t* limit) {
    while (at != limit && isRegular(*at)) ++at;
    return at;
  }

  static const uint8_t* accumulateDigits(const uint8_t* at, const uint8_t* limit, uint64_t& digits) {
    for (; at != limit && isDigit(*at); ++at) digits = digits * 10 + (*at - uint64_t{'0'});
    return at;
  }

  static const uint8_t* skipBlanks(const uint8_t* at, const uint8_t* limit) {
    while (at != limit && openings[*at] == Opening::blank) ++at;
    return at;
  }

  // A lone digit and a space, as in "0 0 1 rg" or "1 w", is the most common operand of all: it is read first.
  [[gnu::always_inline]] static bool isLoneDigit(const uint8_t* at, const uint8_t* limit, Opening opening) {
    return opening == Opening::digit && limit - at > 1 && at[1] == ' ';
  }

  static constexpr bool opensNumber(Opening opening) { return opening == Opening::digit || opening == Opening::number; }

  // `scanNumber` for a number that opens with a digit or with another opening of a number.
  [[gnu::always_inline]] static const uint8_t* scanNumberOpenedBy(Opening opening, const uint8_t* at,
                                                                  const uint8_t* limit, Value& number, bool& isSound) {
    return opening == Opening::digit ? scanNumber<Opening::digit>(at, limit, number, isSound)
                                     : scanNumber<Opening::number>(at, limit, number, isSound);
  }

  // Past blanks, the end of a number that is sound, read as `readNumbersUpToWord` reads it, with its value as a number
  // of the stack; null before anything else.
  [[gnu::always_inline]] static const uint8_t* readOperandNumber(const uint8_t* at, const uint8_t* limit,
                                                                 double& number) {
    at = skipBlanks(at, limit);
    if (at == limit) return nullptr;
    const Opening opening = openings[*at];
    if (isLoneDigit(at, limit, opening)) {
      number = static_cast<double>(*at - int64_t{'0'});
      return at + 2;
    }
    if (!opensNumber(opening)) return nullptr;
    Value value;
    bool isSound = false;
    at = scanNumberOpenedBy(opening, at, limit, value, isSound);
    if (!isSound) return nullptr;
    number = value.number().value_or(0);
    return at;
  }

  // Sets `number` and returns true, unless the token is junk.
  [[gnu::always_inline]] bool readNumber(Value& number) {
    bool isSound = false;
    next_ = scanNumber<Opening::number>(next_, limit_, number, isSound);
    return isSound;
  }

  // Reads the number that opens at `at` and returns the end of its run; `isSound` is false for junk, which leaves
  // `number` as it was. A run of digits alone, the most common number, is done with when its digits are, and the digits
  // of a real are read once. `opening` is digit where the number is known to open with one.
  template <Opening opening>
  [[gnu::always_inline]] static const uint8_t* scanNumber(const uint8_t* at, const uint8_t* limit, Value& number,
                                                          bool& isSound) {
    const bool negative = opening != Opening::digit && *at == '-';
    const uint8_t* const start = at + (opening != Opening::digit && (negative || *at == '+'));
    uint64_t digits = opening == Opening::digit ? *start - uint64_t{'0'} : 0;
    const uint8_t* const point = accumulateDigits(start + (opening == Opening::digit), limit, digits);
    const bool endsRun = point == limit || !isRegular(*point);
    const size_t integerDigits = static_cast<size_t>(point - start);
    if (endsRun && integerDigits - 1 < exactDigits) [[likely]] {
      const auto whole = static_cast<int64_t>(digits);
      number = Value::ofInteger(negative ? -whole : whole);
      isSound = true;
      return point;
    }
    const bool hasPoint = !endsRun && *point == '.';
    const uint8_t* const end = hasPoint ? accumulateDigits(point + 1, limit, digits) : point;
    const size_t digitCount = static_cast<size_t>(end - start) - hasPoint;
    const uint8_t* const runEnd = endOfRun(end, limit);
    isSound = runEnd == end && digitCount != 0;
    if (!isSound) return runEnd;

    const auto whole = static_cast<int64_t>(digits);
    if (digitCount > exactDigits) {
      number = longNumber({start, end}, whole, negative, limit);
    } else if (!hasPoint) {
      number = Value::ofInteger(negative ? -whole : whole);
    } else {
      const double real = shortReal(whole, static_cast<size_t>(end - point - 1), end, limit);
      number = Value::ofReal(negative ? -real : real);
    }
    return end;
  }

  // Eight significant digits or fewer before a space or a line end are multiplied, which can miss the nearest double
  // by a bit. Stored glyph positions rely on it.
  static double shortReal(int64_t digits, size_t fraction, const uint8_t* after, const uint8_t* limit) {
    const bool spaced = after != limit && (*after == ' ' || *after == '\n' || *after == '\r');
    const bool multiplied = spaced && fraction < tenths.size() && digits < pastEightDigits;
    const auto whole = static_cast<double>(digits);
    return multiplied ? whole * tenths[fraction] : whole / powersOfTen[fraction];
  }

  [[gnu::always_inline]] Token readWord() {
    const ByteView word = takeWord();
    if (const auto value = wordValue(word)) return {Kind::value, *value};
    return {Kind::keyword, Value::ofString(word)};
  }

  [[gnu::always_inline]] Value readLiteralString() {
    const uint8_t* end = next_;
    while (end != limit_ && *end != ')' && *end != '(' && *end != '\\' && *end != '\r') ++end;
    if (end == limit_ || *end != ')') return readEscapedString();
    return Value::ofString({std::exchange(next_, end + 1), end});
  }

  void skipComments();
  // The number ends where its run does, which is at the limit or before a byte that is not regular.
  static Value longNumber(ByteView text, int64_t wrappedDigits, bool negative, const uint8_t* limit);
  Value readName();
  TextView decodeName(ByteView written);
  Value readEscapedString();
  Value readHexString();
  ByteView takeStringUpTo(const uint8_t* closer);

  const uint8_t* begin_;
  const uint8_t* next_;
  const uint8_t* limit_;
  Arena* arena_;
  bool unterminated_ = false;
};

}  // namespace quirela::RozIDU
