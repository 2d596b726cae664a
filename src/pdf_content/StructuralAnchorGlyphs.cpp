/*
 * Checks stored glyph runs in one pass and joins those that touch, rejecting the whole page at the
 * first bad run.
 */
#include "pdf_content/StructuralAnchorGlyphs.hpp"

namespace quirela {

std::optional<PageGlyphAddress::Address> StructuralAnchorGlyphs::Page::address() const {
  std::vector<GlyphRange> merged;
  for (const auto& stored : runs) {
    if (stored.size() != 2) return std::nullopt;
    const GlyphRange run{stored[0], stored[1]};
    // Starting from 0 also rejects a negative first start. Within a count of 9, [0,3], [3,5],
    // [7,9] become [0,5], [7,9].
    const int64_t earliestStart = merged.empty() ? 0 : merged.back().upper;
    if (run.lower < earliestStart || run.lower >= run.upper || run.upper > count) return std::nullopt;
    if (!merged.empty() && run.lower == earliestStart) {
      merged.back().upper = run.upper;
    } else {
      merged.push_back(run);
    }
  }
  return PageGlyphAddress::Address{count, digest, std::move(merged)};
}

}  // namespace quirela
