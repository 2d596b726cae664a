#include "document/audit/FloatRegions.hpp"

#include <algorithm>

namespace quirela::DocumentStructureAudit {
namespace {

// Labels on the rim of a float may stick out this far.
constexpr double floatMargin = 2;

}  // namespace

FloatRegions FloatRegions::captioned(const DocumentAST& ast, const FigureRegions& regions) {
  FloatRegions floats;
  for (const DocumentBlock& block : ast.blocks) {
    if (block.kind == DocumentBlockKind::caption) floats.addRegionOf(block, regions);
  }
  return floats;
}

FloatRegions FloatRegions::all(const DocumentAST& ast, const FigureRegions& regions) {
  FloatRegions floats = captioned(ast, regions);
  for (const DocumentBlock& block : ast.blocks) {
    if (block.isStandaloneFloat()) floats.addRegionOf(block, regions);
  }
  return floats;
}

void FloatRegions::addRegionOf(const DocumentBlock& block, const FigureRegions& regions) {
  const auto region = regions.find(block.id);
  if (region == regions.end() || block.quads.empty()) return;
  byPage_[block.quads.front().page].push_back(region->second.insetBy(-floatMargin, -floatMargin));
}

bool FloatRegions::hold(const DocumentBlock& block) const {
  const auto page = block.quads.empty() ? byPage_.end() : byPage_.find(block.quads.front().page);
  if (page == byPage_.end()) return false;
  // Only the outermost quads can stick out of a region.
  std::vector<CGRect> rects;
  rects.reserve(block.quads.size());
  for (const AnnotationPosition& quad : block.quads) rects.push_back(CoordinateMapper::pdfRect(quad).rect);
  const CGPoint low{std::ranges::min(rects, {}, &CGRect::minX).minX(),
                    std::ranges::min(rects, {}, &CGRect::minY).minY()};
  const CGPoint high{std::ranges::max(rects, {}, &CGRect::maxX).maxX(),
                     std::ranges::max(rects, {}, &CGRect::maxY).maxY()};
  return std::ranges::any_of(page->second,
                             [&](const CGRect& region) { return region.contains(low) && region.contains(high); });
}

}  // namespace quirela::DocumentStructureAudit
