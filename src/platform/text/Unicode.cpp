/*
 * Looks up the properties of scalars in ICU and decodes UTF-8 beyond ASCII, the cases that the
 * header's inline functions pass on after answering ASCII themselves.
 */
#include "platform/text/Unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace quirela::unicode {
namespace {

// `category` casts ICU's number straight to the enum, so the enumerators must keep ICU's order; an
// insertion before Zs or Pf shifts its value and stops the build.
static_assert(static_cast<int>(Category::Zs) == U_SPACE_SEPARATOR &&
                  static_cast<int>(Category::Pf) == U_FINAL_PUNCTUATION,
              "Category follows ICU's numbering");

// The macro yields a single bit for the scalar's category, so one lookup tests a whole group such
// as L*.
bool isInCategories(char32_t scalar, uint32_t mask) {
  return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & mask) != 0;
}

}  // namespace

Category category(char32_t scalar) { return static_cast<Category>(u_charType(static_cast<UChar32>(scalar))); }

bool isLetterCategory(char32_t c) { return c < 0x80 ? ascii::isLetter(c) : isInCategories(c, U_GC_L_MASK); }
bool isMark(char32_t c) { return c >= 0x80 && isInCategories(c, U_GC_M_MASK); }
bool isNumberCategory(char32_t c) { return c < 0x80 ? ascii::isDigit(c) : isInCategories(c, U_GC_N_MASK); }

bool detail::has(char32_t scalar, Property property) {
  const auto c = static_cast<UChar32>(scalar);
  switch (property) {
    case Property::alphabetic: return u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
    case Property::uppercase: return u_hasBinaryProperty(c, UCHAR_UPPERCASE);
    case Property::lowercase: return u_hasBinaryProperty(c, UCHAR_LOWERCASE);
    case Property::math: return u_hasBinaryProperty(c, UCHAR_MATH);
    case Property::whiteSpace: return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
    case Property::numeric: return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
  }
  return false;
}

DecodedScalar detail::decodeBeyondAscii(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  // No scalar takes more than four bytes, so the cap loses nothing and lets the size fit 32 bits.
  const auto available = static_cast<uint32_t>(std::min<size_t>(utf8.size(), U8_MAX_LENGTH));
  uint32_t length = 0;
  UChar32 scalar = 0;
  U8_NEXT_OR_FFFD(bytes, length, available, scalar);
  return {static_cast<char32_t>(scalar), length};
}

// Steps back over trail bytes to the lead byte: for "é", C3 A9, from A9 to C3.
DecodedScalar decodeLast(std::string_view utf8) {
  size_t start = utf8.size() - 1;
  while (start > 0 && U8_IS_TRAIL(utf8[start])) --start;
  return decodeFirst(utf8.substr(start));
}

}  // namespace quirela::unicode
