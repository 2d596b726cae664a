/*
 * Turns the quads of figures, tables and equations into one page rectangle per key.
 */
#include "document/DocumentAST.hpp"

namespace quirela {
namespace {

CGRect rectOf(const AnnotationPosition& quad) { return CoordinateMapper::pdfRect(quad).rect; }

// The block must have a quad, so figureRegions passes over blocks without any.
CGRect regionOnFirstPage(const DocumentBlock& block) {
  CGRect region = rectOf(block.quads.front());
  for (size_t i = 1; i < block.quads.size(); ++i) {
    // Quads on pages 3, 3 and 4 give the union of the first two.
    if (block.quads[i].page == block.firstPage()) region = region.unionWith(rectOf(block.quads[i]));
  }
  return region;
}

}  // namespace

FigureRegions DocumentAST::figureRegions() const {
  FigureRegions regions;
  for (const DocumentBlock& block : blocks) {
    if (block.quads.empty()) continue;
    if (block.isFloat()) {
      // Only the first quad counts here, even if others share its page.
      regions[block.captionBlockId.value_or(block.id)] = rectOf(block.quads.front());
    } else if (block.kind == DocumentBlockKind::equation) {
      regions[block.id] = regionOnFirstPage(block);
    }
  }
  return regions;
}

}  // namespace quirela
