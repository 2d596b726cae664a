// What a layout decided on the way, and why.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include "document/DocumentAST.hpp"
#include "platform/text/Graphemes.hpp"
#include "reading/SuppressZones.hpp"

namespace quirela {

namespace ReadingModeLayoutEngine {

// Where a row goes. Rows are sorted stably by the members of this, in their order.
struct InsertionKey {
  enum class Slot : uint8_t { body, standaloneFloat, captionedFloat };

  bool isNote = false;
  int64_t readingOrder = 0;  // of the block, or for a float of the block that cites it
  Slot slot = Slot::body;
  size_t captionIndex = 0;

  auto operator<=>(const InsertionKey&) const = default;
};

enum class DropReason : uint8_t { headerFooter, artifactToken, unknownKind, figureZone };

enum class PlacementStrategy : uint8_t { citationOverlap, sameColumn, samePage, mentionsFar, readingOrder };

struct LayoutDiagnostics {
  struct DroppedBlock {
    Text blockID;
    DocumentBlockKind kind{};
    int64_t page = 0;  // 0 for a block without quads
    DropReason reason{};
    Text textPrefix;
  };

  struct FigurePlacement {
    Text captionBlockID;
    Text captionPrefix;
    InsertionKey insertionKey;
    std::optional<Text> citingBlockID;
    PlacementStrategy strategy{};
  };

  // Enough of a block's text to recognise it by.
  static Text prefixOf(const DocumentBlock& block) {
    constexpr size_t prefixGraphemes = 80;
    return Text(text::firstGraphemes(block.textOrEmpty(), prefixGraphemes));
  }

  std::vector<DroppedBlock> droppedBlocks;  // by the last pass of the body filter
  std::vector<FigurePlacement> figurePlacements;
  std::vector<SuppressZone> suppressZones;
  std::vector<Text> footnoteBlockIDs;  // in body order
  bool usedRelaxedFilter = false;
  std::vector<int64_t> pagesShownWhole;
};

}  // namespace ReadingModeLayoutEngine

template <>
inline constexpr auto json::names<ReadingModeLayoutEngine::DropReason> = [] {
  using enum ReadingModeLayoutEngine::DropReason;
  return json::enumeration<ReadingModeLayoutEngine::DropReason>({
      {headerFooter, "header-footer"},
      {artifactToken, "artifact-token"},
      {unknownKind, "unknown-kind"},
      {figureZone, "figure-zone"},
  });
}();

template <>
inline constexpr auto json::names<ReadingModeLayoutEngine::PlacementStrategy> = [] {
  using enum ReadingModeLayoutEngine::PlacementStrategy;
  return json::enumeration<ReadingModeLayoutEngine::PlacementStrategy>({
      {citationOverlap, "citation-overlap"},
      {sameColumn, "same-column"},
      {samePage, "same-page"},
      {mentionsFar, "mentions-far"},
      {readingOrder, "reading-order"},
  });
}();

}  // namespace quirela
