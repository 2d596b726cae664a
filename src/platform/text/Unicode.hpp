// Unicode scalars: their properties, and walking the scalars of a text. ASCII is answered here, without ICU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "platform/text/Text.hpp"

namespace quirela {

// Take a char, a byte, a UTF-16 unit or a scalar, and ignore the locale.
namespace ascii {

constexpr bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool isUppercase(char32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLowercase(char32_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool isLetter(char32_t c) { return isUppercase(c) || isLowercase(c); }
constexpr bool isAlphanumeric(char32_t c) { return isLetter(c) || isDigit(c); }
constexpr bool isWhitespace(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

template <class Char>
constexpr Char lowercased(Char c) {
  return isUppercase(c) ? static_cast<Char>(c + ('a' - 'A')) : c;
}

template <class Char>
constexpr Char uppercased(Char c) {
  return isLowercase(c) ? static_cast<Char>(c - ('a' - 'A')) : c;
}

}  // namespace ascii

namespace unicode {

constexpr char32_t replacementCharacter = 0xFFFD;

// General categories, under their short names in the Unicode Character Database.
enum class Category : uint8_t {
  Cn,
  Lu,
  Ll,
  Lt,
  Lm,
  Lo,
  Mn,
  Me,
  Mc,
  Nd,
  Nl,
  No,
  Zs,
  Zl,
  Zp,
  Cc,
  Cf,
  Co,
  Cs,
  Pd,
  Ps,
  Pe,
  Pc,
  Po,
  Sm,
  Sc,
  Sk,
  So,
  Pi,
  Pf
};

Category category(char32_t scalar);

template <class... Categories>
bool isInCategory(char32_t scalar, Categories... categories) {
  const Category actual = category(scalar);
  return ((actual == categories) || ...);
}

namespace detail {

enum class Property : uint8_t { alphabetic, uppercase, lowercase, math, whiteSpace, numeric };
bool has(char32_t scalar, Property property);

}  // namespace detail

inline bool isAlphabetic(char32_t c) { return c < 0x80 ? ascii::isLetter(c) : has(c, detail::Property::alphabetic); }
inline bool isUppercase(char32_t c) { return c < 0x80 ? ascii::isUppercase(c) : has(c, detail::Property::uppercase); }
inline bool isLowercase(char32_t c) { return c < 0x80 ? ascii::isLowercase(c) : has(c, detail::Property::lowercase); }

// Has a numeric type: digits of any script, superscripts, fractions, Roman and CJK numerals.
inline bool isNumeric(char32_t c) { return c < 0x80 ? ascii::isDigit(c) : has(c, detail::Property::numeric); }

inline bool isMath(char32_t c) {
  return c < 0x80 ? std::u32string_view(U"+<=>^|~").find(c) != std::u32string_view::npos
                  : has(c, detail::Property::math);
}

// The White_Space property: spaces, tabs and line breaks.
inline bool isWhitespace(char32_t c) {
  return c < 0x80 ? ascii::isWhitespace(c) : has(c, detail::Property::whiteSpace);
}

// Category Zs and the tab; no line breaks.
inline bool isSpaceOrTab(char32_t c) { return c < 0x80 ? c == ' ' || c == '\t' : category(c) == Category::Zs; }

constexpr bool isNewline(char32_t c) { return (c >= '\n' && c <= '\r') || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isLetterCategory(char32_t scalar);  // L*
bool isMark(char32_t scalar);            // M*
bool isNumberCategory(char32_t scalar);  // N*

// The scalars that most papers are made of: Latin, Greek, Cyrillic, punctuation, mathematics, kana and ideographs. A
// text of these alone is in NFC, and each of them is a grapheme of its own, CR LF apart. False says nothing.
constexpr bool isPlain(char32_t c) {
  const auto within = [c](char32_t first, char32_t last) { return first <= c && c <= last; };
  return c < 0x0300 || within(0x0388, 0x0482) || within(0x2010, 0x205F) || within(0x2190, 0x22FF) ||
         within(0x3000, 0x3029) || within(0x3041, 0x3096) || within(0x30A0, 0x9FFF) || within(0xFF01, 0xFF9D);
}

constexpr bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr size_t utf16Length(char32_t scalar) { return scalar > 0xFFFF ? 2 : 1; }

struct DecodedScalar {
  char32_t scalar;
  uint32_t byteCount;
};

namespace detail {
DecodedScalar decodeBeyondAscii(std::string_view utf8);
}

// The scalar that opens `utf8`, which is not empty. A maximal invalid subpart decodes as U+FFFD.
inline DecodedScalar decodeFirst(std::string_view utf8) {
  const auto lead = static_cast<uint8_t>(utf8.front());
  return lead < 0x80 ? DecodedScalar{lead, 1} : detail::decodeBeyondAscii(utf8);
}

// The scalar that ends `utf8`, which is valid and not empty.
DecodedScalar decodeLast(std::string_view utf8);

// A lazy range of the scalars of a text.
class Scalars {
 public:
  class Iterator {
   public:
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    explicit Iterator(std::string_view rest) : rest_(rest) { load(); }

    char32_t operator*() const { return current_.scalar; }
    Iterator& operator++() {
      rest_.remove_prefix(current_.byteCount);
      load();
      return *this;
    }
    Iterator operator++(int) { return std::exchange(*this, Iterator(rest_.substr(current_.byteCount))); }
    bool operator==(const Iterator& other) const { return rest_.size() == other.rest_.size(); }

    // The text from this scalar on.
    TextView rest() const { return rest_; }

   private:
    void load() {
      if (!rest_.empty()) current_ = decodeFirst(rest_);
    }

    std::string_view rest_;
    DecodedScalar current_{};
  };

  explicit Scalars(TextView text) : bytes_(text.bytes()) {}

  Iterator begin() const { return Iterator(bytes_); }
  Iterator end() const { return Iterator(bytes_.substr(bytes_.size())); }

 private:
  std::string_view bytes_;
};

}  // namespace unicode

namespace CharacterSets {

inline bool letters(char32_t c) {
  return c < 0x80 ? ascii::isLetter(c) : unicode::isLetterCategory(c) || unicode::isMark(c);
}

inline bool decimalDigits(char32_t c) {
  return c < 0x80 ? ascii::isDigit(c) : unicode::category(c) == unicode::Category::Nd;
}

inline bool alphanumerics(char32_t c) {
  return c < 0x80 ? ascii::isAlphanumeric(c) : letters(c) || unicode::isNumberCategory(c);
}

}  // namespace CharacterSets

}  // namespace quirela
