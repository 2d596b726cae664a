// What a reader calls characters: extended grapheme clusters. CR LF is one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/text/Text.hpp"
#include "platform/text/Unicode.hpp"

namespace quirela {

// Compares like any text (`grapheme == "."`). Its properties are those of its first scalar.
class Grapheme : public TextView {
 public:
  explicit Grapheme(std::string_view cluster) : TextView(cluster) {}

  char32_t firstScalar() const { return unicode::decodeFirst(bytes()).scalar; }
  bool isSingleScalar() const { return unicode::decodeFirst(bytes()).byteCount == byteCount(); }

  bool isLetter() const { return unicode::isAlphabetic(firstScalar()); }
  bool isNumber() const { return unicode::isNumeric(firstScalar()); }
  bool isUppercase() const { return unicode::isUppercase(firstScalar()); }
  bool isLowercase() const { return unicode::isLowercase(firstScalar()); }
  bool isWhitespace() const { return unicode::isWhitespace(firstScalar()); }
  bool isNewline() const { return unicode::isNewline(firstScalar()); }

  // True when the whole grapheme is canonically equivalent to one of the scalars, which are given in NFC.
  bool isOneOf(std::u32string_view scalars) const;
};

namespace text {

namespace detail {
size_t clusterLengthBeyondAscii(std::string_view utf8);
}

// The bytes in the grapheme that opens `utf8`, which is not empty.
inline size_t firstGraphemeLength(std::string_view utf8) {
  const auto isAsciiAt = [&](size_t i) { return i >= utf8.size() || static_cast<uint8_t>(utf8[i]) < 0x80; };
  if (!isAsciiAt(0) || !isAsciiAt(1)) return detail::clusterLengthBeyondAscii(utf8);
  return utf8.starts_with("\r\n") ? 2 : 1;
}

// A lazy range of the graphemes of a text.
class Graphemes {
 public:
  class Iterator {
   public:
    using value_type = Grapheme;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    explicit Iterator(std::string_view rest) : rest_(rest), length_(rest.empty() ? 0 : firstGraphemeLength(rest)) {}

    Grapheme operator*() const { return Grapheme({rest_.data(), length_}); }
    Iterator& operator++() { return *this = Iterator({rest_.data() + length_, rest_.size() - length_}); }
    Iterator operator++(int) { return std::exchange(*this, Iterator(rest_.substr(length_))); }
    bool operator==(const Iterator& other) const { return rest_.size() == other.rest_.size(); }

    // The text from this grapheme on.
    TextView rest() const { return rest_; }

   private:
    std::string_view rest_;
    size_t length_ = 0;
  };

  explicit Graphemes(TextView text) : bytes_(text.bytes()) {}

  Iterator begin() const { return Iterator(bytes_); }
  Iterator end() const { return Iterator(bytes_.substr(bytes_.size())); }

 private:
  std::string_view bytes_;
};

// Whatever these return views the text that was passed in.

inline Graphemes graphemes(TextView text) { return Graphemes(text); }
std::vector<Grapheme> graphemeList(TextView text);

size_t graphemeCount(TextView text);
// Stops counting at `count`.
bool hasAtLeastGraphemes(TextView text, size_t count);

std::optional<Grapheme> firstGrapheme(TextView text);
std::optional<Grapheme> lastGrapheme(TextView text);

// A count beyond the text's length takes, or drops, all of it.
TextView firstGraphemes(TextView text, size_t count);
TextView lastGraphemes(TextView text, size_t count);
TextView droppingFirstGraphemes(TextView text, size_t count);
TextView droppingLastGraphemes(TextView text, size_t count);

// The graphemes before the first for which `holds` does not.
template <class Predicate>
TextView prefixWhile(TextView text, Predicate holds) {
  size_t length = 0;
  for (const Grapheme grapheme : graphemes(text)) {
    if (!std::invoke(holds, grapheme)) break;
    length += grapheme.byteCount();
  }
  return text.bytes().substr(0, length);
}

template <class Predicate>
TextView droppingWhile(TextView text, Predicate holds) {
  return text.bytes().substr(prefixWhile(text, holds).byteCount());
}

// Whole graphemes under canonical equivalence: "é" does not start with "e", however it is spelt.
bool startsWith(TextView text, TextView prefix);
bool endsWith(TextView text, TextView suffix);
bool contains(TextView text, TextView part);
// The first occurrence of `part`, as it is spelt in `text`. An empty part occurs at the start.
std::optional<TextView> find(TextView text, TextView part);

template <class Texts = std::initializer_list<TextView>>
bool startsWithAny(TextView text, const Texts& prefixes) {
  return std::ranges::any_of(prefixes, [&](TextView prefix) { return startsWith(text, prefix); });
}

template <class Texts = std::initializer_list<TextView>>
bool containsAny(TextView text, const Texts& parts) {
  return std::ranges::any_of(parts, [&](TextView part) { return contains(text, part); });
}

// See Grapheme::isOneOf.
bool startsWithOneOf(TextView text, std::u32string_view scalars);

enum class EmptyPieces : uint8_t { drop, keep };

// Splits at every grapheme for which `isSeparator` holds.
template <class Predicate>
std::vector<TextView> split(TextView text, Predicate isSeparator, EmptyPieces empty = EmptyPieces::drop) {
  std::vector<TextView> pieces;
  const char* start = text.bytes().data();
  const auto endPieceAt = [&](const char* end) {
    if (end != start || empty == EmptyPieces::keep) pieces.emplace_back(std::string_view(start, end));
  };
  for (const Grapheme grapheme : graphemes(text)) {
    if (!isSeparator(grapheme)) continue;
    endPieceAt(grapheme.bytes().data());
    start = grapheme.bytes().data() + grapheme.byteCount();
  }
  endPieceAt(text.bytes().data() + text.byteCount());
  return pieces;
}

// The pieces between white-space graphemes.
std::vector<TextView> words(TextView text);

}  // namespace text

}  // namespace quirela
