#include "reading/SuppressZones.hpp"

#include <algorithm>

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
}

void SuppressZones::add(SuppressZone zone) {
  indicesByPage_[zone.page].push_back(zones_.size());
  zones_.push_back(std::move(zone));
}

const SuppressZone* SuppressZones::suppressing(const DocumentBlock& block) const {
  if (!isBodyLike(block.kind) || block.quads.empty()) return nullptr;
  const auto onPage = indicesByPage_.find(block.quads.front().page);
  if (onPage == indicesByPage_.end()) return nullptr;
  const bool estimateSuffices = mayBeLabel(block);
  for (const size_t index : onPage->second) {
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
