// Finds a marked passage again on exactly the same glyphs, whatever the host's own text extraction makes of the page:
// the passage is runs of glyph indices, and a digest of the page says whether stored runs still apply.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf_content/PageGlyphInventory.hpp"
#include "platform/Extents.hpp"
#include "platform/text/Text.hpp"

namespace quirela::PageGlyphAddress {

// With left <= right and bottom <= top.
using Box = Extents;

struct Address {
  int64_t count = 0;             // of all the page's glyphs
  Text digest;                   // of all the page's glyphs
  std::vector<GlyphRange> runs;  // ascending, disjoint and maximal

  bool operator==(const Address&) const = default;
};

// The glyphs that a reader who marks these boxes means. Absent for a truncated page.
std::optional<Address> address(const PageGlyphInventory& inventory, std::span<const Box> boxes);

// Eight hexadecimal digits over the font name and the code of every glyph.
Text digest(const PageGlyphInventory& inventory);

}  // namespace quirela::PageGlyphAddress
