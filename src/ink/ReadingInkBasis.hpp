// All that one device knows of a bucket's anchoring: the stored basis, and markers that never leave the device.
#pragma once

#include <optional>
#include <tuple>
#include <vector>

#include "ink/BlockInkIdentity.hpp"
#include "ink/InkNeutralBasis.hpp"
#include "platform/Time.hpp"
#include "platform/json/Fields.hpp"
#include "platform/text/Text.hpp"

namespace quirela {

struct ReadingInkBasis : InkNeutralBasis {
  // The bucket's own fields, as they were when the basis was captured.
  struct Retained {
    std::optional<BlockInkIdentity> identity;
    std::optional<Text> space;
    std::optional<double> anchorWidth;

    bool operator==(const Retained&) const = default;
  };

  // The block's row as this device laid it out.
  struct LocalRow {
    std::vector<double> region;
    std::optional<double> padding;
    double rowWidth = 0;
    double rowHeight = 0;
    std::optional<double> textScale;
    Timestamp since;
    std::optional<Text> contentSha1;

    bool operator==(const LocalRow&) const = default;
  };

  std::optional<Retained> retained;
  Timestamp capturedAt;
  std::optional<bool> unrecordedLocalStrokes;
  std::optional<Timestamp> ownTableCapturedAt;
  std::optional<LocalRow> localRow;
  std::optional<Text> contentSha1;
  std::optional<bool> replayed;

  // The text in which the strokes' character offsets are known to count. It views this basis.
  std::optional<TextView> provenText() const;

  // Takes over what another device stored, as far as it is proven and plausible.
  static std::optional<ReadingInkBasis> adopting(const InkNeutralBasis& stored, Timestamp capturedAt);
  // Whether an adopted basis replaces the one at hand.
  static bool adopts(const ReadingInkBasis& incoming, const std::optional<ReadingInkBasis>& existing);

  // What to store in the ink document; absent when nothing in it would help another device find the block.
  std::optional<InkNeutralBasis> sending(const std::optional<BlockInkIdentity>& fullIdentity) const;

  bool operator==(const ReadingInkBasis&) const = default;
};

template <>
inline constexpr auto json::fields<ReadingInkBasis::Retained> = json::record(  //
    json::field("identity", &ReadingInkBasis::Retained::identity),             //
    json::field("space", &ReadingInkBasis::Retained::space),                   //
    json::field("anchorWidth", &ReadingInkBasis::Retained::anchorWidth));

template <>
inline constexpr auto json::fields<ReadingInkBasis::LocalRow> = json::record(  //
    json::field("region", &ReadingInkBasis::LocalRow::region),                 //
    json::field("padding", &ReadingInkBasis::LocalRow::padding),               //
    json::field("rowWidth", &ReadingInkBasis::LocalRow::rowWidth),             //
    json::field("rowHeight", &ReadingInkBasis::LocalRow::rowHeight),           //
    json::field("textScale", &ReadingInkBasis::LocalRow::textScale),           //
    json::field("since", &ReadingInkBasis::LocalRow::since),                   //
    json::field("contentSha1", &ReadingInkBasis::LocalRow::contentSha1));

template <>
inline constexpr auto json::fields<ReadingInkBasis> =
    std::tuple_cat(json::fields<InkNeutralBasis>,
                   json::record(                                                                         //
                       json::field("retained", &ReadingInkBasis::retained),                              //
                       json::field("capturedAt", &ReadingInkBasis::capturedAt),                          //
                       json::field("unrecordedLocalStrokes", &ReadingInkBasis::unrecordedLocalStrokes),  //
                       json::field("ownTableCapturedAt", &ReadingInkBasis::ownTableCapturedAt),          //
                       json::field("localRow", &ReadingInkBasis::localRow),                              //
                       json::field("contentSha1", &ReadingInkBasis::contentSha1),                        //
                       json::field("replayed", &ReadingInkBasis::replayed)));

}  // namespace quirela
