/*
 * Gathers the regions of captions and standalone floats, and answers whether one of them holds a
 * given block. The regions lie in one list sorted by page, so a page is found by binary search. A
 * page with few regions is scanned, one with more gets a tree, and on the most crowded ones the
 * boxes of the model's own blocks are answered in one batch. Building has a fixed order: collect,
 * sort, index, gather the asked boxes, answer them. After that the object is only read.
 */
#include "document/audit/FloatRegions.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>
#include <tuple>

#include "platform/Sorting.hpp"

namespace quirela::DocumentStructureAudit {
namespace {

// Labels on the rim of a float may stick out this far.
constexpr double floatMargin = 2;

// The box of all the block's quads, each edge the first of its least or greatest, as std::ranges::min and max would
// find it, or none if an edge is not a number, as no region holds such a box.
std::optional<Extents> reachOf(const DocumentBlock& block) {
  // Needs at least one quad, as front() of an empty list is undefined. Callers test for that
  // first.
  const CGRect first = CoordinateMapper::pdfRect(block.quads.front()).rect;
  Extents reach{first.minX(), first.minY(), first.maxX(), first.maxY()};
  for (const AnnotationPosition& quad : std::span(block.quads).subspan(1)) {
    const CGRect rect = CoordinateMapper::pdfRect(quad).rect;
    // A comparison with NaN is false, so a NaN in a later quad is passed over, while one in the
    // first quad stays in the box and is caught below.
    if (rect.minX() < reach.left) reach.left = rect.minX();
    if (rect.minY() < reach.bottom) reach.bottom = rect.minY();
    if (reach.right < rect.maxX()) reach.right = rect.maxX();
    if (reach.top < rect.maxY()) reach.top = rect.maxY();
  }
  const bool hasNaN =
      std::isnan(reach.left) || std::isnan(reach.bottom) || std::isnan(reach.right) || std::isnan(reach.top);
  return hasNaN ? std::nullopt : std::optional(reach);
}

// Orders boxes by left edge, then bottom, right and top. The batch is sorted and later searched by
// this same key, so the two must change together.
auto edgesOf(const Extents& box) { return std::tuple(box.left, box.bottom, box.right, box.top); }

}  // namespace

FloatRegions FloatRegions::all(const DocumentAST& ast, const FigureRegions& regions) {
  FloatRegions floats;
  for (const DocumentBlock& block : ast.blocks) {
    if (block.kind == DocumentBlockKind::caption || block.isStandaloneFloat()) floats.addRegionOf(block, regions);
  }
  // Must come before indexing, which takes each run of equal pages as one page, and before any
  // look-up by page.
  stableSortBy(floats.regions_, &PageRegion::page);
  AskedBoxes asked = floats.indexCrowdedPages();
  // The second pass over the blocks is needed only if some page is to be answered in a batch.
  if (!asked.empty()) {
    for (const DocumentBlock& block : ast.blocks) {
      if (block.quads.empty()) continue;
      // A block is asked on the page of its first quad, the same page that hold() looks at.
      const auto page = asked.find(block.quads.front().page);
      if (page == asked.end()) continue;
      if (const auto reach = reachOf(block)) page->second.push_back(*reach);
    }
  }
  floats.answerTogether(std::move(asked));
  return floats;
}

// Still in page order, as the list it is taken from, and asked the same boxes.
FloatRegions FloatRegions::captioned() const {
  FloatRegions floats;
  std::ranges::copy_if(regions_, std::back_inserter(floats.regions_), &PageRegion::isCaptioned);
  AskedBoxes asked = floats.indexCrowdedPages();
  for (auto& [page, boxes] : asked) {
    // The entry exists: captions are a subset of the regions here, so a page that reaches the
    // batch limit with captions alone reached it in this list too.
    const auto crowded = std::ranges::lower_bound(crowded_, page, {}, &CrowdedPage::page);
    for (const HeldBox& each : crowded->held) boxes.push_back(each.box);
  }
  floats.answerTogether(std::move(asked));
  return floats;
}

FloatRegions::AskedBoxes FloatRegions::indexCrowdedPages() {
  AskedBoxes asked;
  for (auto first = regions_.begin(); first != regions_.end();) {
    const auto last =
        std::ranges::find_if(first, regions_.end(), [&](const PageRegion& each) { return each.page != first->page; });
    const auto count = static_cast<size_t>(last - first);
    if (count >= ContainingBoxes::answeredTogetherFrom) {
      crowded_.push_back({first->page, std::nullopt, {}});
      // Makes an empty entry, which marks the page as one to be answered together even if no block
      // turns out to ask.
      asked[first->page];
    } else if (count >= ContainingBoxes::worthBuildingFrom) {
      std::vector<Extents> boxes;
      for (const PageRegion& each : std::span(first, last)) {
        boxes.push_back({each.region.minX(), each.region.minY(), each.region.maxX(), each.region.maxY()});
      }
      // Pages are met in ascending order, so crowded_ comes out sorted and can be searched by
      // page.
      crowded_.push_back({first->page, ContainingBoxes(boxes), {}});
    }
    first = last;
  }
  return asked;
}

void FloatRegions::answerTogether(AskedBoxes asked) {
  for (auto& [page, boxes] : asked) {
    // Brings equal boxes together, so that unique() can drop them, and leaves the answers in the
    // order that hold() searches.
    stableSortBy(boxes, edgesOf);
    boxes.erase(std::unique(boxes.begin(), boxes.end()), boxes.end());
    std::vector<Extents> regions;
    for (const PageRegion& each : onPage(page)) {
      regions.push_back({each.region.minX(), each.region.minY(), each.region.maxX(), each.region.maxY()});
    }
    const auto firsts = ContainingBoxes::firstOfEach(regions, boxes);
    // Dereferenced without a test, since indexCrowdedPages() added an entry for each page it
    // returned.
    CrowdedPage& crowded = *std::ranges::lower_bound(crowded_, page, {}, &CrowdedPage::page);
    crowded.held.reserve(boxes.size());
    for (size_t each = 0; each < boxes.size(); ++each) crowded.held.push_back({boxes[each], firsts[each].has_value()});
  }
}

void FloatRegions::addRegionOf(const DocumentBlock& block, const FigureRegions& regions) {
  const auto region = regions.find(block.id);
  if (region == regions.end() || block.quads.empty()) return;
  // A negative inset grows the box: with a margin of 2, a region from 100 to 200 reaches from 98
  // to 202.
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
  const auto crowded = std::ranges::lower_bound(crowded_, page.front().page, {}, &CrowdedPage::page);
  if (crowded != crowded_.end() && crowded->page == page.front().page) {
    const auto reach = reachOf(block);
    // A box with a NaN edge is held by no region, and would also break the order of the search
    // below.
    if (!reach) return false;
    if (crowded->regions) return crowded->regions->first(*reach).has_value();
    const auto known = std::ranges::lower_bound(crowded->held, edgesOf(*reach), {},
                                                [](const HeldBox& each) { return edgesOf(each.box); });
    // Exact equality of doubles is enough here, because the stored box and this one both come from
    // reachOf() on the same quads.
    if (known != crowded->held.end() && known->box == *reach) return known->isHeld;
    // A block that is not the model's own was not asked in advance.
  }
  // Only the outermost quads can stick out of a region, and a region that holds the block holds its first quad, so
  // most blocks are told apart by that one alone.
  const CGRect first = CoordinateMapper::pdfRect(block.quads.front()).rect;
  const auto holdsFirst = [&](const PageRegion& each) {
    return each.region.contains(CGPoint{first.minX(), first.minY()}) &&
           each.region.contains(CGPoint{first.maxX(), first.maxY()});
  };
  if (std::ranges::none_of(page, holdsFirst)) return false;
  const auto reach = reachOf(block);
  // The same region must hold both corners. Two regions that hold one corner each do not count.
  return reach && std::ranges::any_of(page, [&](const PageRegion& each) {
           return each.region.contains(CGPoint{reach->left, reach->bottom}) &&
                  each.region.contains(CGPoint{reach->right, reach->top});
         });
}

}  // namespace quirela::DocumentStructureAudit
