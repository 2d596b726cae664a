#include "document/audit/FloatRegions.hpp"

#include <algorithm>
#include <span>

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
  // Only the outermost quads can stick out of a region. Each extent is the first of its least or greatest, as
  // std::ranges::min and max would find it.
  const CGRect first = CoordinateMapper::pdfRect(block.quads.front()).rect;
  CGPoint low{first.minX(), first.minY()};
  CGPoint high{first.maxX(), first.maxY()};
  // A region that holds the block holds its first quad, so most blocks are told apart by that one alone.
  const auto holds = [&](const CGRect& region) { return region.contains(low) && region.contains(high); };
  if (std::ranges::none_of(page->second, holds)) return false;
  for (const AnnotationPosition& quad : std::span(block.quads).subspan(1)) {
    const CGRect rect = CoordinateMapper::pdfRect(quad).rect;
    if (rect.minX() < low.x) low.x = rect.minX();
    if (rect.minY() < low.y) low.y = rect.minY();
    if (high.x < rect.maxX()) high.x = rect.maxX();
    if (high.y < rect.maxY()) high.y = rect.maxY();
  }
  return std::ranges::any_of(page->second, holds);
}

}  // namespace quirela::DocumentStructureAudit
