// The request and the report as JSON, and what is decided across buckets.

#include "Placing.hpp"
#include "ink_placement/InkPlacementWire.hpp"
#include "platform/json/Json.hpp"

namespace quirela::test {
namespace {

TEST(PlacementReport, ListsEveryStrokeByBucketAndIndex) {
  // Without the inserted space at 2 the line-join text is "abcd/e". The native stroke's anchor 2
  // counts in that text, so it lands on "c", which is unit 3 of the display.
  const Estimate paper({{"ab cd/e", "p", 3, {}, R"(,"lines":[{"offset":0,"length":7,"insertedSpaces":[2]}])"}});
  InkedBucket native{.number = paper.ink(0).number};
  native.stroke("2", R"(,"index":5,"id":"a/b")").stroke("0", R"(,"index":2,"id":"erased")");
  InkedBucket lost = paper.ink(0).withoutBasis().stroke(rowAnchor);
  // This number replaces the bucket's own and is reported as "-7", without the zeros.
  lost.extra = R"(,"number":"-007")";

  const std::string number = R"("bucket":")" + std::to_string(native.number) + "\"";
  const std::string unplaced = R"({"bucket":"-7","index":0,"page":3,"placed":"unplaced","reason":"noTextAnchor"})";
  // The strokes come out by bucket number and then by index, although the request has them the
  // other way round. A tombstoned stroke is listed but counts neither as drawn nor as unplaced.
  EXPECT_EQ(call(quirela_ink_place, paper.request({native, lost}, "", R"(,"tombstones":["erased"])")),
            R"({"drawnCount":1,"format":1,"placedByRung":{"P0":1},"strokes":[)" + unplaced + ",{" + number +
                R"(,"id":"erased","index":2,"placed":"skipped","skip":"tombstoned"},{"blockID":)" +
                jsonString(paper.id(0).bytes()) + "," + number +
                R"(,"displayIndex":3,"id":"a/b","index":5,"lineJoinIndex":2,"placed":"text","rung":"P0"}],)" +
                R"("unplaced":[)" + unplaced + R"(],"unplacedByReason":{"noTextAnchor":1},"unplacedCount":1})");
}

TEST(PlacementReport, DrawsAndCountsCopiesOfAStrokeOnce) {
  const Estimate paper({{printedLines(1, 1)}, {printedLines(1, 2)}});
  InkedBucket own = paper.ink(0).stroke("0", R"(,"id":"a","geometryKey":"g")");
  InkedBucket copy = paper.ink(0).stroke("0", R"(,"id":"a")").stroke("0", R"(,"id":"b","geometryKey":"g")");
  copy.number = 1;
  // The same geometry key on another block is not a copy, so c is drawn too.
  InkedBucket elsewhere = paper.ink(1).stroke("0", R"(,"id":"c","geometryKey":"g")");
  elsewhere.number = 2;
  InkedBucket lost{.number = 3};
  lost.stroke("0", R"(,"id":"a")").stroke("0", R"(,"id":"d")").stroke("0", R"(,"geometryKey":"d")").stroke("0");

  // The block's own bucket comes last both in the request and in the report, and yet its stroke
  // wins over the copies in bucket 1.
  const std::string report = call(quirela_ink_place, paper.request({lost, elsewhere, copy, own}));
  using testing::StartsWith;
  EXPECT_THAT(paper.outcomes(report), ElementsAre("duplicateID", "duplicateGeometry", StartsWith("P3 1"), "noEvidence",
                                                  "noEvidence", "noEvidence", "noEvidence", StartsWith("P0 0")));
  EXPECT_EQ(jsonAt(report, "drawnCount"), "2");
  // Of the four lost strokes the first is not counted, since a is drawn elsewhere; the id d and
  // the geometry key d count as one, and the stroke with neither makes two.
  EXPECT_EQ(jsonAt(report, "unplacedByReason"), R"({"noEvidence":2})");
}

TEST(PlacementReport, ServesRepeatedNumbersAndIndexesFromTheLast) {
  const Estimate paper({{"one two"}});
  const InkedBucket first = paper.ink(0, {"one", "one"});
  const InkedBucket second = paper.ink(0, {"one"}).stroke("4", R"(,"index":0)");
  // Both buckets have the same number, so the second answers for the first. Its last stroke with
  // index 0 is at offset 4, "two", which each stroke with index 0 gets, and index 1 finds nothing
  // there.
  EXPECT_THAT(paper.outcomes(call(quirela_ink_place, paper.request({first, second}, "", withoutClusters))),
              ElementsAre("P0 0 two", "none", "P0 0 two", "P0 0 two"));
}

TEST(PlacementReport, TakesBucketsDecidedBeforehandAsTheyAreButForDuplicates) {
  using namespace InkPlacementResolver;
  const Estimate paper({{"One two"}, {"Three four"}});
  const InkedBucket bucket = paper.ink(0).stroke("0", R"(,"id":"a")").stroke("4", R"(,"id":"a")");
  Input input = InkPlacementWire::resolverInput(paper.request({bucket}));
  // The cluster rule would withdraw these two, whose order is reversed.
  input.resolved[bucket.number] = {{0, TextPlace{paper.id(1), 6, Rung::span}}, {1, TextPlace{paper.id(1), 0}}};
  EXPECT_THAT(paper.outcomes(InkPlacementWire::report(resolve(input), input)), ElementsAre("P2 1 four", "duplicateID"));
}

TEST(PlacementRequest, TakesBetterEvidenceFromTheStoredBasis) {
  const std::string text = printedLines(3, 1);
  const Estimate after({{"Before " + text}});
  const InkedBucket written = Estimate({{text}}).ink(0).stroke("0");
  InkedBucket bucket = written.withoutBasis();
  EXPECT_THAT(place(bucket, after), ElementsAre("blockGone"));
  bucket.extra = R"(,"wireBasis":)" + jsonString(json::write(*written.basis->sending(std::nullopt)));
  EXPECT_THAT(place(bucket, after), ElementsAre(testing::StartsWith("P3 0")));
  // A basis sent directly takes the place of the stored one, which is still in extra.
  bucket.basis = ReadingInkBasis{{.source = "from a later build"}};
  EXPECT_THAT(place(bucket, after), ElementsAre("blockGone"));

  InkedBucket reduced = Estimate({{text}, {"Proof."}}).ink(1, {"Proof"}).withoutBasis();
  // The full identity must be written out before the next line reduces it, or the stored basis
  // would hold no more than the request. With it the ink finds block 2, the "Proof." that still
  // follows the text.
  reduced.extra = R"(,"wireBasis":)" + jsonString(json::write(InkNeutralBasis{.identity = reduced.identity}));
  reduced.identity = reduced.identity->reduced();
  EXPECT_THAT(place(reduced, Estimate({{"Proof."}, {text}, {"Proof."}})), ElementsAre("P1 2 Proof."));
}

TEST(PlacementRequest, FailsAsAWholeOnAnythingUnreadable) {
  const auto request = [](const char* blockExtra, const char* bucketExtra, std::string_view anchor = "0") {
    const Estimate paper({{"text", "p", 1, {}, blockExtra}});
    InkedBucket bucket = paper.ink(0).stroke(anchor);
    bucket.extra = bucketExtra;
    return paper.request({bucket});
  };
  // The fingerprint is the largest unsigned 64-bit value, and one more is refused below. A plus
  // sign before the bucket number is accepted.
  EXPECT_TRUE(tryCall(quirela_ink_place, request(R"(,"fingerprint":"18446744073709551615")", R"(,"number":"+1")")));
  for (const std::string& bad :
       {request(R"(,"fingerprint":"18446744073709551616")", ""), request(R"(,"order":null)", ""),
        request("", R"(,"number":"1.0")"), request("", R"(,"number":1)"), request("", R"(,"identity":"{}")"),
        request("", R"(,"basis":"{}")"), request("", R"(,"wireBasis":"{}")"), request("", "", R"("Row")"),
        request("", "", "2.5"), std::string("{}"), std::string()}) {
    EXPECT_FALSE(tryCall(quirela_ink_place, bad)) << bad;
  }
  EXPECT_FALSE(tryCall(quirela_ink_place, nullptr, 0));

  // A block whose lines are refused or do not fit only goes without them.
  for (const char* extra : {R"(,"basisRefused":true)", R"(,"lines":[{"offset":0,"length":5}])", R"(,"kind":"hx")"}) {
    // "text" has 4 units, so a line of 5 runs past its end. The request still succeeds and just
    // the stroke stays unplaced.
    EXPECT_EQ(stringAt(call(quirela_ink_place, request(extra, "")), "strokes/0/reason"), "noBasisForRow");
  }
}

}  // namespace
}  // namespace quirela::test
