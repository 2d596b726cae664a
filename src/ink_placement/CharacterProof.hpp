// Follows a stroke through the PDF itself: from its index in the old text to the PDF character under it, and from
// there to where the new document shows that character.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "ink_placement/Input.hpp"
#include "ink_placement/PDFCharacterMap.hpp"

namespace quirela::InkPlacementResolver {

// For the strokes of one bucket.
class CharacterProof {
 public:
  // The bucket has an old text and its PDF lines.
  static bool appliesTo(const Bucket& bucket);

  CharacterProof(const Bucket& bucket, const PDFCharacterMap& map);

  std::optional<TextPlace> place(int64_t charIndex);

  // The character is shown, but not at this place.
  bool isShownElsewhere(int64_t charIndex, const TextPlace& place) const;
  // The character is shown nowhere, while the rest of its line still is.
  bool isGone(int64_t charIndex);
  // The PDF's characters are numbered as they were, to judge by those of the index's line that are still shown.
  bool characterSpaceAgrees(int64_t charIndex);

 private:
  using Shown = PDFCharacterMap::Shown;

  const PDFLine* lineAt(int64_t charIndex) const;
  std::optional<Shown> shownAt(const PDFLine& line, int64_t index) const;
  std::optional<Shown> witnessAt(const PDFLine& line, int64_t index) const;
  bool isUnchanged(int64_t index, const Shown& shown) const;
  bool neighboursAgree(const PDFLine& line, int64_t charIndex, const Shown& anchor) const;
  bool lineAgrees(const PDFLine& line) const;

  const Bucket& bucket_;
  const PDFCharacterMap& map_;
  std::u16string oldUnits_;
  std::map<const PDFLine*, std::optional<bool>> agreement_;
};

}  // namespace quirela::InkPlacementResolver
