// Ink on figures, tables and equations.

#include "Placing.hpp"

namespace quirela::test {
namespace {

// The region is pasted in as raw JSON, [x, y, width, height], and extra must bring its own leading
// comma.
PaperBlock card(const std::string& kind, const std::string& region, const std::string& extra = "") {
  return {"card", kind, 1, {}, R"(,"region":)" + region + extra};
}

// One stroke, drawn when the card's region was [100, 100, 200, 100].
InkedBucket inkOn(const std::string& kind, std::optional<int64_t> estimator, std::string_view strokeExtra = "") {
  // The anchor is the row, not an offset in the text. Region and estimator are set by hand, and
  // nullopt gives a basis that names no estimator.
  InkedBucket bucket = Estimate({{"card", kind}}).ink(0).stroke(rowAnchor, strokeExtra);
  bucket.basis->region = {100, 100, 200, 100};
  bucket.basis->estimator = estimator;
  return bucket;
}

// Under number 1 the bucket matches no block, so it must find a card by region and comes out as
// "card 0" instead of "P0 0".
InkedBucket orphaned(InkedBucket bucket) {
  bucket.number = 1;
  return bucket;
}

// The outcome, and the frame the stroke is said to come from.
std::string framed(const InkedBucket& bucket, const std::vector<PaperBlock>& blocks) {
  const Estimate after(blocks);
  const std::string report = call(quirela_ink_place, after.request({bucket}));
  return after.outcomes(report).at(0) + jsonAt(report, "strokes/0/oldRegion");
}

// Under estimator 9 a shift of 3 holds and 3.5 does not; under 10 the limit lies between 1 and
// 1.5. Beyond that the ink's own spot decides: a region from 150 to 350 still covers bounds at 200
// but not at 100. Ink below the picture depends on the bottom edge, which stays at 200 in a
// sideways shift and moves to 202 in the failing case.
TEST(Cards, AFigureKeepsItsInkWhileWhatWasDrawnOnIsShown) {
  const char* const onLeftEdge = R"(,"cardPlace":{"pictureBounds":[100,100,9,9],"belowPicture":false})";
  const char* const inMiddle = R"(,"cardPlace":{"pictureBounds":[200,150,9,9],"belowPicture":false})";
  const char* const below = R"(,"cardPlace":{"belowPicture":true})";
  const struct {
    std::optional<int64_t> estimator;
    const char* region;
    const char* stroke;
    bool holds;
  } cases[] = {
      {9, "[103,100,200,100]", "", true},
      {9, "[103.5,100,200,100]", "", false},
      {10, "[101,100,200,100]", "", true},
      {10, "[101.5,100,200,100]", "", false},
      {10, "[150,100,200,100]", inMiddle, true},
      {10, "[150,100,200,100]", onLeftEdge, false},
      {10, "[150,100,200,100]", below, true},
      {10, "[150,102,200,100]", below, false},
      {std::nullopt, "[100.6,100,200,100]", inMiddle, false},
  };
  for (const auto& [estimator, region, stroke, holds] : cases) {
    SCOPED_TRACE(std::string(region) + stroke);
    const InkedBucket bucket = inkOn("fig", estimator, stroke);
    EXPECT_EQ(framed(bucket, {card("fig", region)}), holds ? "P0 0[100,100,200,100]" : "cardRegionChanged");
    EXPECT_EQ(framed(orphaned(bucket), {card("tbl", region)}), holds ? "card 0[100,100,200,100]" : "cardRegionChanged");
  }
  // No old frame is reported for estimator 0 or for ink without a basis.
  EXPECT_EQ(framed(inkOn("fig", 0), {card("fig", "[100.5,100,200,100]")}), "P0 0");
  EXPECT_EQ(framed(inkOn("fig", 10), {card("fig", "[100,100,0,100]")}), "cardRegionChanged");
  EXPECT_EQ(framed(inkOn("fig", 10).withoutBasis(), {card("fig", "[0,0,1,1]")}), "P0 0");
}

TEST(Cards, AnEquationsInkComesFromTheFrameOfItsTime) {
  const PaperBlock equation = card("eq", "[100,100,220,100]", R"(,"legacyRegion":[110,100,200,100])");
  const auto writtenAt = [](std::string_view extra) {
    InkedBucket bucket = inkOn("eq", 10, extra);
    bucket.basis->source = "stale-ast";
    bucket.basis->ownTableCapturedAt = Timestamp{1'000'000};
    return bucket;
  };
  // The capture time counts milliseconds and writtenAt seconds, so both meet at 1000. Earlier ink
  // takes the basis region, ink from then on takes legacyRegion, and without a time the stroke is
  // refused.
  EXPECT_EQ(framed(writtenAt(R"(,"writtenAt":999.5)"), {equation}), "P0 0[100,100,200,100]");
  EXPECT_EQ(framed(writtenAt(R"(,"writtenAt":1000)"), {equation}), "P0 0[110,100,200,100]");
  EXPECT_EQ(framed(orphaned(writtenAt(R"(,"writtenAt":1000)")), {equation}), "card 0[110,100,200,100]");
  EXPECT_EQ(framed(writtenAt(""), {equation}), "cardRegionChanged");
  EXPECT_EQ(framed(inkOn("eq", 10), {equation}), "P0 0[100,100,200,100]");
  EXPECT_EQ(framed(inkOn("eq", 10).withoutBasis(), {equation}), "P0 0[110,100,200,100]");

  const PaperBlock unmatched = card("eq", "[100,100,220,100]", R"(,"legacyRegion":[0,0,9,9])");
  EXPECT_EQ(framed(inkOn("eq", 10), {unmatched}), "cardRegionChanged");
  EXPECT_EQ(framed(orphaned(inkOn("eq", 10)), {unmatched}), "card 0[100,100,200,100]");
}

TEST(Cards, InkMovesOnlyToTheOneCardOfItsKindInItsPlace) {
  const std::string region = "[100,100,200,100]";
  InkedBucket bucket = orphaned(inkOn("fig", 10));
  PaperBlock nextPage = card("fig", region);
  nextPage.page = 2;
  // The card on page 2 does not count, and the other shares only 99 of 200 in width.
  EXPECT_EQ(framed(bucket, {nextPage, card("fig", "[201,100,200,100]")}), "noCardOverlap");
  // An exact match is not enough when a second card lies inside the same region.
  EXPECT_EQ(framed(bucket, {card("fig", region), card("tbl", "[110,110,9,9]")}), "severalCards");
  EXPECT_EQ(framed(bucket, {card("eq", region)}), "cardRegionChanged");
  bucket.basis->kind = "figure";
  EXPECT_EQ(framed(bucket, {card("fig", region, R"(,"hasCaption":true)")}), "cardCaptionChanged");
  bucket.basis->kind = "caption";
  EXPECT_EQ(framed(bucket, {card("fig", region, R"(,"hasCaption":true)")}), "card 0" + region);

  bucket.basis->source = "span-proof";
  // The basis still holds its region, but a span-proof source keeps it from being used.
  EXPECT_THAT(place(bucket.stroke("0"), Estimate({card("fig", region)})),
              ElementsAre("cardRegionUnknown", "blockGone"));
}

}  // namespace
}  // namespace quirela::test
