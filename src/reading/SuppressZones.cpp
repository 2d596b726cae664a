/*
 * Draws zones round figures and tables and finds the first one that holds a given body block. The
 * constructor adds the captions' zones, then those of floats without a caption, and only then
 * prepares the crowded pages for searching. A page is searched in one of three ways, depending on
 * how many zones it has: one by one, through trees, or by looking up answers worked out
 * beforehand. All three have to agree on the answer, which is the earliest zone added that
 * qualifies. The listings of floats are gathered through the same question.
 */
#include "reading/SuppressZones.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "platform/Extents.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::ReadingModeLayoutEngine {
namespace {

// Across is added on the left and on the right, vertical below and above.
struct Margins {
  double across;
  double vertical;
};

constexpr Margins detectedMargins{8, 8};
// The float may stand above its caption or below it, and be wider.
constexpr Margins estimatedMargins{60, 420};
// A caption box narrower than this gets no estimated zone. Detected zones are not held to it.
constexpr double minCaptionWidth = 1;
// An estimated zone takes in body text too, so only what is short enough for a label is suppressed there.
constexpr size_t maxLabelGraphemes = 160;

// The top is the larger y. An estimated zone round a box from x 100 to 200 and y 300 to 320 spans
// x 40 to 260 and y -120 to 740.
SuppressZone zoneAround(const Extents& box, const DocumentBlock& owner, int64_t page, bool isDetected) {
  const Margins margins = isDetected ? detectedMargins : estimatedMargins;
  return {.captionBlockID = owner.id,
          .page = page,
          .minX = box.left - margins.across,
          .maxX = box.right + margins.across,
          .minY = box.bottom - margins.vertical,
          .maxY = box.top + margins.vertical,
          .isDetected = isDetected};
}

// A region names no page, so the zone lies on its caption's. The caption widens it, but does not heighten it.
SuppressZone detectedZone(const DocumentBlock& caption, const CGRect& region) {
  // The caption must have a quad; the constructor passes over those without. If it runs over
  // several pages, the first quad's page is taken.
  const int64_t page = caption.quads.front().page;
  const Extents text = pageUnions(caption.quads).at(page);
  // A region from x 100 to 300 with a caption from 80 to 250 gives a box from 80 to 300, before
  // margins.
  const Extents box{std::min(region.minX(), text.left), region.minY(), std::max(region.maxX(), text.right),
                    region.maxY()};
  return zoneAround(box, caption, page, true);
}

// Blocks of other kinds, figures and tables among them, are never suppressed.
bool isBodyLike(DocumentBlockKind kind) {
  using enum DocumentBlockKind;
  return kind == heading || kind == paragraph || kind == equation || kind == reference;
}

Extents boxOf(const SuppressZone& zone) { return {zone.minX, zone.minY, zone.maxX, zone.maxY}; }

// The box of all the block's quads, or none if one lies on another page or has an edge that is not a number, as no
// zone holds such a block.
std::optional<Extents> boxOnPage(const DocumentBlock& block, int64_t page) {
  std::optional<Extents> box;
  for (const AnnotationPosition& quad : block.quads) {
    const Extents edges = Extents::of(quad);
    // Comparisons with NaN are false, so SuppressZone::holds refuses such a quad. It has to be
    // caught before the union, where the other quads' edges could hide it.
    const bool hasNaN =
        std::isnan(edges.left) || std::isnan(edges.bottom) || std::isnan(edges.right) || std::isnan(edges.top);
    if (quad.page != page || hasNaN) return std::nullopt;
    if (box) {
      box->include(edges);
    } else {
      box = edges;
    }
  }
  return box;
}

// Text of exactly 160 graphemes still passes and 161 does not, hence the 1 added. An empty
// paragraph passes too.
bool mayBeLabel(const DocumentBlock& block) {
  return block.kind == DocumentBlockKind::paragraph &&
         !text::hasAtLeastGraphemes(text::trimmed(block.textOrEmpty()), maxLabelGraphemes + 1);
}

}  // namespace

bool SuppressZone::holds(const DocumentBlock& block) const {
  // True for a block without quads, which callers have to rule out first.
  return std::ranges::all_of(block.quads, [&](const AnnotationPosition& quad) {
    return quad.page == page && quad.left() >= minX && quad.right() <= maxX && quad.bottom() >= minY &&
           quad.top() <= maxY;
  });
}

SuppressZones::SuppressZones(const BlockList& captions, const FigureRegions& regions, const DocumentAST& ast) {
  for (const DocumentBlock* caption : captions) {
    if (caption->quads.empty()) continue;
    // A measured region replaces the estimate altogether: the caption gets this one zone, on one
    // page.
    if (const auto region = regions.find(caption->id); region != regions.end()) {
      add(detectedZone(*caption, region->second));
      continue;
    }
    // Nothing tells on which page the float stands, so a caption that runs over two pages gets a
    // zone on both.
    for (const auto& [page, box] : pageUnions(caption->quads)) {
      if (box.width() >= minCaptionWidth) add(zoneAround(box, *caption, page, false));
    }
  }
  for (const DocumentBlock& block : ast.blocks) {
    if (!block.isStandaloneFloat() || block.quads.empty()) continue;
    // Only the first quad is used. The zone counts as detected because the quad is the float's
    // own, so it takes long paragraphs and headings too.
    add(zoneAround(Extents::of(block.quads.front()), block, block.quads.front().page, true));
  }
  // Has to come last: the trees and the prepared answers are not updated by a later add.
  indexCrowdedPages(ast);
}

void SuppressZones::add(SuppressZone zone) {
  PageZones& page = byPage_[zone.page];
  // The size before the push is the index the new zone will get. Indices therefore rise within
  // both lists, and the first match in a list is the earliest zone.
  page.indices.push_back(zones_.size());
  if (zone.isDetected) page.detectedIndices.push_back(zones_.size());
  zones_.push_back(std::move(zone));
}

// Box i belongs to indices[i], so what a search of these boxes returns is a position in that list
// and not an index into the zones.
std::vector<Extents> SuppressZones::boxesOf(const std::vector<size_t>& indices) const {
  std::vector<Extents> boxes;
  boxes.reserve(indices.size());
  for (const size_t index : indices) boxes.push_back(boxOf(zones_[index]));
  return boxes;
}

void SuppressZones::indexCrowdedPages(const DocumentAST& ast) {
  std::map<int64_t, std::vector<Extents>> asked;
  for (auto& [number, page] : byPage_) {
    if (page.indices.size() >= ContainingBoxes::answeredTogetherFrom) {
      page.isAnsweredTogether = true;
      // Creates an empty entry, by which the loop over the blocks knows the page.
      asked[number];
    } else if (page.indices.size() >= ContainingBoxes::worthBuildingFrom) {
      page.all = ContainingBoxes(boxesOf(page.indices));
      page.detected = ContainingBoxes(boxesOf(page.detectedIndices));
    }
  }
  if (asked.empty()) return;
  // A figure or a table is never taken for a float's text; the layout asks every other block, or a copy of it.
  for (const DocumentBlock& block : ast.blocks) {
    if (block.quads.empty() || block.isFloat()) continue;
    const auto page = asked.find(block.quads.front().page);
    if (page == asked.end()) continue;
    // A block without such a box is not asked in advance; firstHolding answers null for it before
    // any lookup.
    if (const auto box = boxOnPage(block, page->first)) page->second.push_back(*box);
  }
  for (auto& [number, boxes] : asked) answerTogether(byPage_.at(number), std::move(boxes));
}

void SuppressZones::answerTogether(PageZones& page, std::vector<Extents> asked) const {
  const auto edges = [](const Extents& box) { return std::tuple(box.left, box.bottom, box.right, box.top); };
  // The order must be the one that firstHolding searches by. It also brings equal boxes together,
  // so that blocks sharing a box are asked once.
  stableSortBy(asked, edges);
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  const auto ofAll = ContainingBoxes::firstOfEach(boxesOf(page.indices), asked);
  const auto ofDetected = ContainingBoxes::firstOfEach(boxesOf(page.detectedIndices), asked);
  page.firsts.reserve(asked.size());
  for (size_t each = 0; each < asked.size(); ++each)
    page.firsts.push_back({asked[each], ofAll[each], ofDetected[each]});
}

// One box can stand for the whole block, since a zone holds all the quads exactly when it holds
// their union.
const SuppressZone* SuppressZones::firstHolding(const PageZones& zones, const DocumentBlock& block,
                                                bool estimateSuffices) const {
  const auto box = boxOnPage(block, block.quads.front().page);
  if (!box) return nullptr;
  std::optional<size_t> first;
  // Both trees are built together, so testing one is enough.
  if (zones.all) {
    first = (estimateSuffices ? *zones.all : *zones.detected).first(*box);
  } else {
    const auto edges = [](const Extents& each) { return std::tuple(each.left, each.bottom, each.right, each.top); };
    const auto known =
        std::ranges::lower_bound(zones.firsts, edges(*box), {}, [&](const Firsts& each) { return edges(each.box); });
    // A block that is not the model's own was not asked in advance.
    if (known == zones.firsts.end() || !(known->box == *box)) return firstByTrying(zones, block, estimateSuffices);
    first = estimateSuffices ? known->ofAll : known->ofDetected;
  }
  // The position counts in the list that was searched: with detectedIndices {4, 9}, position 1
  // means zone 9.
  const std::vector<size_t>& indices = estimateSuffices ? zones.indices : zones.detectedIndices;
  return first ? &zones_[indices[*first]] : nullptr;
}

const SuppressZone* SuppressZones::firstByTrying(const PageZones& zones, const DocumentBlock& block,
                                                 bool estimateSuffices) const {
  for (const size_t index : zones.indices) {
    const SuppressZone& zone = zones_[index];
    // A block too long for a label passes over estimated zones but can still be taken by a
    // detected one further on.
    if ((zone.isDetected || estimateSuffices) && zone.holds(block)) return &zone;
  }
  return nullptr;
}

const SuppressZone* SuppressZones::suppressing(const DocumentBlock& block) const {
  if (!isBodyLike(block.kind) || block.quads.empty()) return nullptr;
  // The first quad's page is enough, as a zone holds no block that has a quad on another page.
  const auto onPage = byPage_.find(block.quads.front().page);
  if (onPage == byPage_.end()) return nullptr;
  const bool estimateSuffices = mayBeLabel(block);
  // A page answered together has no trees, so the flag must be tested as well.
  if (onPage->second.all || onPage->second.isAnsweredTogether) {
    return firstHolding(onPage->second, block, estimateSuffices);
  }
  return firstByTrying(onPage->second, block, estimateSuffices);
}

std::map<Text, Text> floatListingTexts(const DocumentAST& ast, const SuppressZones& zones) {
  std::map<Text, Text> listings;
  for (const DocumentBlock* block : inRankOrder(inModelOrder(ast))) {
    const bool isListing = block->kind == DocumentBlockKind::paragraph && block->verbatim.value_or(false);
    // Text that is not empty is also what allows the dereference below.
    const SuppressZone* zone = isListing && !block->textOrEmpty().empty() ? zones.suppressing(*block) : nullptr;
    if (!zone) continue;
    // Zones of one caption on two pages share its id, so their lines are joined into one listing.
    Text& listing = listings[zone->captionBlockID];
    if (!listing.empty()) listing += "\n";
    listing += *block->text;
  }
  return listings;
}

}  // namespace quirela::ReadingModeLayoutEngine
