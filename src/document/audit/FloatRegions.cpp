#include "document/audit/FloatRegions.hpp"

#include <algorithm>
#include <iterator>
#include <span>

#include "platform/Sorting.hpp"

namespace quirela::DocumentStructureAudit {
namespace {

// Labels on the rim of a float may stick out this far.
constexpr double floatMargin = 2;

}  // namespace

FloatRegions FloatRegions::all(const DocumentAST& ast, const FigureRegions& regions) {
  FloatRegions floats;
  for (const DocumentBlock& block : ast.blocks) {
    if (block.kind == DocumentBlockKind::caption || block.isStandaloneFloat()) floats.addRegionOf(block, regions);
  }
  stableSortBy(floats.regions_, &PageRegion::page);
  floats.indexCrowdedPages();
  return floats;
}

// Still in page order, as the list it is taken from.
FloatRegions FloatRegions::captioned() const {
  FloatRegions floats;
  std::ranges::copy_if(regions_, std::back_inserter(floats.regions_), &PageRegion::isCaptioned);
  floats.indexCrowdedPages();
  return floats;
}

void FloatRegions::indexCrowdedPages() {
  for (auto first = regions_.begin(); first != regions_.end();) {
    const auto last =
        std::ranges::find_if(first, regions_.end(), [&](const PageRegion& each) { return each.page != first->page; });
    if (last - first >= static_cast<ptrdiff_t>(ContainingBoxes::worthBuildingFrom)) {
      std::vector<Extents> boxes;
      for (const PageRegion& each : std::span(first, last)) {
        boxes.push_back({each.region.minX(), each.region.minY(), each.region.maxX(), each.region.maxY()});
      }
      crowded_.push_back({first->page, ContainingBoxes(boxes)});
    }
    first = last;
  }
}

void FloatRegions::addRegionOf(const DocumentBlock& block, const FigureRegions& regions) {
  const auto region = regions.find(block.id);
  if (region == regions.end() || block.quads.empty()) return;
  regions_.push_back({block.quads.front().page, region->second.insetBy(-floatMargin, -floatMargin),
                      block.kind == DocumentBlockKind::caption});
}

std::span<const FloatRegions::PageRegion> FloatRegions::onPage(int64_t page) const {
  const auto [first, last] = std::ranges::equal_range(regions_, page, {}, &PageRegion::page);
  return {first, last};
}

bool FloatRegions::hold(const DocumentBlock& block) const {
  if (block.quads.empty()) return false;
  const std::span<const PageRegion> page = onPage(block.quads.front().page);
  if (page.empty()) return false;
  // Only the outermost quads can stick out of a region. Each extent is the first of its least or greatest, as
  // std::ranges::min and max would find it.
  const CGRect first = CoordinateMapper::pdfRect(block.quads.front()).rect;
  CGPoint low{first.minX(), first.minY()};
  CGPoint high{first.maxX(), first.maxY()};
  // A region that holds the block holds its first quad, so most blocks are told apart by that one alone.
  const auto holds = [&](const PageRegion& each) { return each.region.contains(low) && each.region.contains(high); };
  const auto crowded = std::ranges::lower_bound(crowded_, page.front().page, {}, &CrowdedPage::page);
  const bool isCrowded = crowded != crowded_.end() && crowded->page == page.front().page;
  if (!isCrowded && std::ranges::none_of(page, holds)) return false;
  for (const AnnotationPosition& quad : std::span(block.quads).subspan(1)) {
    const CGRect rect = CoordinateMapper::pdfRect(quad).rect;
    if (rect.minX() < low.x) low.x = rect.minX();
    if (rect.minY() < low.y) low.y = rect.minY();
    if (high.x < rect.maxX()) high.x = rect.maxX();
    if (high.y < rect.maxY()) high.y = rect.maxY();
  }
  if (isCrowded) return crowded->regions.first({low.x, low.y, high.x, high.y}).has_value();
  return std::ranges::any_of(page, holds);
}

}  // namespace quirela::DocumentStructureAudit
