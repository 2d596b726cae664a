#include "reading/SuppressZones.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/Extents.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::ReadingModeLayoutEngine {
namespace {

struct Margins {
  double across;
  double vertical;
};

constexpr Margins detectedMargins{8, 8};
// The float may stand above its caption or below it, and be wider.
constexpr Margins estimatedMargins{60, 420};
constexpr double minCaptionWidth = 1;
// An estimated zone takes in body text too, so only what is short enough for a label is suppressed there.
constexpr size_t maxLabelGraphemes = 160;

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
  const int64_t page = caption.quads.front().page;
  const Extents text = pageUnions(caption.quads).at(page);
  const Extents box{std::min(region.minX(), text.left), region.minY(), std::max(region.maxX(), text.right),
                    region.maxY()};
  return zoneAround(box, caption, page, true);
}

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

bool mayBeLabel(const DocumentBlock& block) {
  return block.kind == DocumentBlockKind::paragraph &&
         !text::hasAtLeastGraphemes(text::trimmed(block.textOrEmpty()), maxLabelGraphemes + 1);
}

}  // namespace

bool SuppressZone::holds(const DocumentBlock& block) const {
  return std::ranges::all_of(block.quads, [&](const AnnotationPosition& quad) {
    return quad.page == page && quad.left() >= minX && quad.right() <= maxX && quad.bottom() >= minY &&
           quad.top() <= maxY;
  });
}

SuppressZones::SuppressZones(const BlockList& captions, const FigureRegions& regions, const DocumentAST& ast) {
  for (const DocumentBlock* caption : captions) {
    if (caption->quads.empty()) continue;
    if (const auto region = regions.find(caption->id); region != regions.end()) {
      add(detectedZone(*caption, region->second));
      continue;
    }
    for (const auto& [page, box] : pageUnions(caption->quads)) {
      if (box.width() >= minCaptionWidth) add(zoneAround(box, *caption, page, false));
    }
  }
  for (const DocumentBlock& block : ast.blocks) {
    if (!block.isStandaloneFloat() || block.quads.empty()) continue;
    add(zoneAround(Extents::of(block.quads.front()), block, block.quads.front().page, true));
  }
  indexCrowdedPages();
}

void SuppressZones::add(SuppressZone zone) {
  PageZones& page = byPage_[zone.page];
  page.indices.push_back(zones_.size());
  if (zone.isDetected) page.detectedIndices.push_back(zones_.size());
  zones_.push_back(std::move(zone));
}

void SuppressZones::indexCrowdedPages() {
  const auto treeOf = [&](const std::vector<size_t>& indices) {
    std::vector<Extents> boxes;
    boxes.reserve(indices.size());
    for (const size_t index : indices) boxes.push_back(boxOf(zones_[index]));
    return ContainingBoxes(boxes);
  };
  for (auto& [number, page] : byPage_) {
    if (page.indices.size() < ContainingBoxes::worthBuildingFrom) continue;
    page.all = treeOf(page.indices);
    page.detected = treeOf(page.detectedIndices);
  }
}

const SuppressZone* SuppressZones::firstHolding(const PageZones& zones, const DocumentBlock& block,
                                                bool estimateSuffices) const {
  const auto box = boxOnPage(block, block.quads.front().page);
  if (!box) return nullptr;
  const ContainingBoxes& tree = estimateSuffices ? *zones.all : *zones.detected;
  const std::vector<size_t>& indices = estimateSuffices ? zones.indices : zones.detectedIndices;
  const auto first = tree.first(*box);
  return first ? &zones_[indices[*first]] : nullptr;
}

const SuppressZone* SuppressZones::suppressing(const DocumentBlock& block) const {
  if (!isBodyLike(block.kind) || block.quads.empty()) return nullptr;
  const auto onPage = byPage_.find(block.quads.front().page);
  if (onPage == byPage_.end()) return nullptr;
  const bool estimateSuffices = mayBeLabel(block);
  if (onPage->second.all) return firstHolding(onPage->second, block, estimateSuffices);
  for (const size_t index : onPage->second.indices) {
    const SuppressZone& zone = zones_[index];
    if ((zone.isDetected || estimateSuffices) && zone.holds(block)) return &zone;
  }
  return nullptr;
}

std::map<Text, Text> floatListingTexts(const DocumentAST& ast, const SuppressZones& zones) {
  std::map<Text, Text> listings;
  for (const DocumentBlock* block : inRankOrder(inModelOrder(ast))) {
    const bool isListing = block->kind == DocumentBlockKind::paragraph && block->verbatim.value_or(false);
    const SuppressZone* zone = isListing && !block->textOrEmpty().empty() ? zones.suppressing(*block) : nullptr;
    if (!zone) continue;
    Text& listing = listings[zone->captionBlockID];
    if (!listing.empty()) listing += "\n";
    listing += *block->text;
  }
  return listings;
}

}  // namespace quirela::ReadingModeLayoutEngine
