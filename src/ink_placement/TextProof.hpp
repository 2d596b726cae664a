// Places a stroke by the text around it: a window of the old text, cut around the anchor, must occur exactly once on
// the old block's pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ink_placement/BlockIndex.hpp"
#include "ink_placement/NormalizedText.hpp"
#include "ink_placement/WindowTexts.hpp"

namespace quirela::InkPlacementResolver {

// For the strokes of one bucket, which has a unique basis.
class TextProof {
 public:
  TextProof(const Bucket& bucket, const BlockIndex& blocks, WindowTexts& texts, const Options& options);

  // Tries the one window that has the anchor near its middle.
  std::variant<TextPlace, Reason> byHomeWindow(int64_t charIndex);
  // Tries every other window over the anchor, for text that changed or was cut close by. All that prove must agree.
  std::optional<TextPlace> bySlidingWindows(int64_t charIndex);

 private:
  struct OldAnchor {
    int64_t index;
    int64_t position;
  };

  // A window as it was found in a new block, and the anchor in it.
  struct Match {
    const Block& block;
    const NormalizedText& text;
    UnitRange window;
    int64_t position;
  };

  std::optional<OldAnchor> anchorAt(int64_t charIndex) const;
  UnitRange homeWindow(OldAnchor anchor) const;
  bool isAmbiguous(int64_t index) const;
  Match matchAt(WindowTexts::Hit hit, UnitRange oldWindow, OldAnchor anchor);
  std::optional<TextPlace> bySlidingWindow(UnitRange window, OldAnchor anchor);

  bool neighbourhoodHolds(const Match& match, OldAnchor anchor) const;
  UnitRange ownLinePiece(const Match& match, OldAnchor anchor) const;
  bool ownSideHolds(const Match& match, OldAnchor anchor);
  TextPlace placeAt(const Match& match, OldAnchor anchor, Rung rung) const;

  const Bucket& bucket_;
  const BlockIndex& blocks_;
  WindowTexts& texts_;
  const Options& options_;
  PageRange pages_;
  std::u16string oldUnits_;
  NormalizedText old_;
};

}  // namespace quirela::InkPlacementResolver
