// How a bucket of reading-mode ink came to be anchored to its block, and what the block looked like then: the part of
// that knowledge which the ink document stores and other devices get to see.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ink/BlockInkIdentity.hpp"
#include "platform/json/Fields.hpp"
#include "platform/text/Text.hpp"

namespace quirela {

// Pairs [start, end) of UTF-16 offsets. Those read from outside can have any length.
using TextRangeList = std::vector<std::vector<int64_t>>;

struct InkNeutralBasis {
  Text source;  // how the anchoring was obtained
  std::optional<int64_t> estimator;
  std::optional<Text> blockID;
  std::optional<Text> kind;
  std::optional<int64_t> page;  // counted from 1
  std::optional<int64_t> lastPage;
  std::optional<Text> text;  // what the ink was drawn over
  std::optional<Text> textForm;
  std::optional<TextRangeList> ambiguous;     // the stretches of the text that recur in the document
  bool uniqueChecked = false;                 // whether such stretches were looked for
  std::optional<std::vector<double>> region;  // x, y, width, height
  std::optional<double> rowWidth;
  std::optional<double> rowHeight;
  std::optional<double> textScale;
  std::optional<BlockInkIdentity> identity;

  // The strength of the source as evidence. An unknown source grades highest, so that an older build never replaces
  // what a newer one wrote.
  int64_t grade() const;
  // The basis was taken from the very block that the ink was written on, not inferred later.
  bool hasProvenSource() const { return isFromStaleModel() || source == "written"; }
  // It was taken afterwards, from the outdated model that still held that block.
  bool isFromStaleModel() const { return source == "stale-ast"; }

  bool isInDisplayForm() const { return textForm && *textForm == "display"; }
  // Text in display form says where ink belongs only together with the region it was shown in.
  bool hasAnchoringText() const { return text && (region || !isInDisplayForm()); }

  void dropUniqueness();
  void dropText();

  bool operator==(const InkNeutralBasis&) const = default;
};

template <>
inline constexpr auto json::fields<InkNeutralBasis> = json::record(  //
    json::field("source", &InkNeutralBasis::source),                 //
    json::field("estimator", &InkNeutralBasis::estimator),           //
    json::field("blockID", &InkNeutralBasis::blockID),               //
    json::field("kind", &InkNeutralBasis::kind),                     //
    json::field("page", &InkNeutralBasis::page),                     //
    json::field("lastPage", &InkNeutralBasis::lastPage),             //
    json::field("text", &InkNeutralBasis::text),                     //
    json::field("textForm", &InkNeutralBasis::textForm),             //
    json::field("ambiguous", &InkNeutralBasis::ambiguous),           //
    json::field("uniqueChecked", &InkNeutralBasis::uniqueChecked),   //
    json::field("region", &InkNeutralBasis::region),                 //
    json::field("rowWidth", &InkNeutralBasis::rowWidth),             //
    json::field("rowHeight", &InkNeutralBasis::rowHeight),           //
    json::field("textScale", &InkNeutralBasis::textScale),           //
    json::field("identity", &InkNeutralBasis::identity));

}  // namespace quirela
