// What placing glyphs needs of a font. No text is decoded: encodings only say how long a code is, how wide, and
// whether it is blank. The tables are borrowed from the file and from the document's FontTable.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "pdf/Objects.hpp"
#include "pdf_content/fonts/CIDWidths.hpp"
#include "pdf_content/fonts/CodeSpace.hpp"
#include "pdf_content/fonts/EmbeddedCMap.hpp"
#include "platform/Numbers.hpp"

namespace quirela {

struct Font {
  static constexpr double glyphUnitsPerEm = 1000;
  static constexpr double glyphUnit = 0.001;

  // The /Widths of a simple font.
  struct SimpleWidths {
    const RozIDU::Array* list = nullptr;
    int64_t firstCode = 0;
    double scale = glyphUnit;
  };

  uint32_t index = 0;  // the document-wide font number
  CodeSpace codeSpace = CodeSpace::fixed(1);
  SimpleWidths simpleWidths;
  const CIDWidths* cidWidths = nullptr;
  const EmbeddedCMap* cidOfCode = nullptr;  // without one, a code is its own CID
  double defaultWidth = 0;
  std::span<const uint32_t> blankCodes;  // ascending
  bool widthsAreGuessed = false;
  bool isIncomplete = false;  // the file refused to load or decode some of what it is read from, or its CMap was cut

  // In units of the font size. The two kinds of font round differently, and stored glyph positions rely on it.
  double width(uint32_t code) const {
    if (simpleWidths.list) {
      const int64_t position = saturatingSubtract(code, simpleWidths.firstCode);
      const auto stated = position < 0 ? std::nullopt : simpleWidths.list->number(static_cast<size_t>(position));
      return stated ? *stated * simpleWidths.scale : defaultWidth;
    }
    const auto stated = cidWidths ? (*cidWidths)[cidOfCode ? cidOfCode->cid(code) : code] : std::nullopt;
    return stated ? *stated / glyphUnitsPerEm : defaultWidth;
  }

  bool isBlank(uint32_t code) const {
    if (blankCodes.empty() || code > blankCodes.back()) return false;
    return std::binary_search(blankCodes.begin(), blankCodes.end(), code);
  }
};

}  // namespace quirela
