// Chinese and Japanese are set without spaces between words, so several heuristics treat their glyphs apart.
#pragma once

namespace quirela::CJKText {

// Hangul is not among them: Korean is set with spaces.
constexpr bool isCJKLayoutGlyph(char32_t scalar) {
  return (scalar >= 0x3000 && scalar <= 0x30FF)      // punctuation, hiragana, katakana
         || (scalar >= 0x31F0 && scalar <= 0x31FF)   // katakana extensions
         || (scalar >= 0x3400 && scalar <= 0x4DBF)   // ideographs, extension A
         || (scalar >= 0x4E00 && scalar <= 0x9FFF)   // unified ideographs
         || (scalar >= 0xF900 && scalar <= 0xFAFF)   // compatibility ideographs
         || (scalar >= 0xFF00 && scalar <= 0xFFEF);  // half-width and full-width forms
}

}  // namespace quirela::CJKText
