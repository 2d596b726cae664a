// What becomes of a stroke. One on the wrong word is worse than one left unplaced, so every place names its proof.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "platform/text/Text.hpp"

namespace quirela::InkPlacementResolver {

// Meant as x, y, width and height; one from outside can have any length.
using Region = std::vector<double>;

enum class Rung : uint8_t {
  native,           // the block is still there
  nativeSecondary,  // the same, for the second bucket of a block
  shortBlock,       // a short or repeated block, found between its long neighbours
  span,             // a run of lines that hashes to the old block's id
  text,             // the text around the anchor occurs once
  slidingText,      // some other window over the anchor occurs once
  pdfCharacter,     // the PDF character under the anchor is still shown
  head,             // one block opens as the old one did
  card,             // one figure, table or equation lies where the old one did
};

// The meaning of each is in docs/reference/placement.md.
enum class Reason : uint8_t {
  noEvidence,
  blockGone,
  textNotFound,
  textNotUnique,
  ambiguousInOldDocument,
  outsideSpanProof,
  windowTooShort,
  pastEnd,
  outsideHeadProof,
  severalShortBlocks,
  severalSpans,
  clusterIncomplete,
  translationRowGone,
  rowRemoved,
  cardRegionUnknown,
  noCardOverlap,
  severalCards,
  cardRegionChanged,
  cardCaptionChanged,
  noBasisForRow,
  noTextAnchor,
};

enum class Skip : uint8_t { tombstoned, duplicateID, duplicateGeometry };

struct TextPlace {
  Text blockID;
  int64_t lineJoinIndex = 0;
  Rung rung = Rung::native;

  bool isAt(const TextPlace& other) const { return lineJoinIndex == other.lineJoinIndex && blockID == other.blockID; }
};

struct RowPlace {
  Text blockID;
  Rung rung = Rung::native;
  // The frame the stroke was drawn in and the one it goes to; absent when it keeps its place on the row.
  std::optional<Region> oldRegion;
  std::optional<Region> newRegion;
};

struct Unplaced {
  Reason reason = Reason::noEvidence;
  std::optional<int64_t> page;  // where the user may look for it
};

using Placement = std::variant<TextPlace, RowPlace, Skip, Unplaced>;

// By stroke index.
using Placements = std::map<int64_t, Placement>;

}  // namespace quirela::InkPlacementResolver
