/*
 * Tests the calls that list anchors, replace them, store glyph runs in them and move records to
 * new places. Parameters are put together as raw JSON, so that a test can send values the
 * library's own types could not hold. Replacing anchors or storing glyph runs is not an edit to be
 * synced, whereas a move is, and is logged. A call that skips all it was given must return its
 * input byte for byte, which some tests show with a leading space that rewriting the document
 * would lose.
 */
#include <gtest/gtest.h>

#include "quirela/annotations.h"
#include "support/AnnotationBuilder.hpp"
#include "support/JsonText.hpp"

namespace quirela::test {
namespace {

// Version 1 counts as current here. With 0 the anchor is replaced by set_anchors, and with 2 it is
// listed as not current.
TextAnnotation anchored(Text id, int64_t normalizerVersion = 1) {
  TextAnnotation annotation = mark(std::move(id));
  annotation.anchor = glyphAnchor();
  annotation.anchor->normalizerVersion = normalizerVersion;
  return annotation;
}

// Serves as an entry of set_anchors and as a move of reanchor.
std::string entry(const std::string& id, const std::string& fingerprint = "+42", const std::string& content = "sha") {
  // The fingerprint goes as text, and its default has a plus sign that must be accepted: "+42" is
  // stored as 42.
  return R"({"localId":")" + id + R"(","positions":)" + jsonOf({lineQuad(1, 20, 2)}) +
         R"(,"anchor":{"blockID":"new","sectionPath":[],"blockFingerprint":")" + fingerprint +
         R"(","sourceContentSha1":")" + content + R"("}})";
}

std::string glyphParams(const TextAnnotation& annotation, const std::string& glyphs,
                        const std::string& content = "sha") {
  // Repeats the annotation's positions, which must equal those of the stored record for the runs
  // to be taken.
  return R"({"sourceContentSha1":")" + content + R"(","glyphs":[{"localId":"a","positions":)" +
         jsonOf(annotation.positions) + R"(,"glyphs":)" + glyphs + "}]}";
}

std::string glyphPage(int64_t page, const std::string& runs) {
  // The count is fixed at 5, so a run may end at 5 but not at 6.
  return R"({"count":5,"digest":"d","page":)" + std::to_string(page) + R"(,"runs":)" + runs + "}";
}

std::string glyphs(const std::string& pages) { return R"({"pages":[)" + pages + R"(],"v":2})"; }

TEST(AnnotationAnchors, ListsLiveRecordsWithFingerprintsAsText) {
  // The deleted record must be missing from the listing, and the one without an anchor must still
  // be in it.
  const auto document = documentOf({deleted(anchored("gone")), anchored("old", 2), mark("bare")});
  const auto listing = elementsAt(call(quirela_annotations_anchors, jsonOf(document)), "");
  ASSERT_EQ(listing.size(), 2u);
  // The fingerprint is 2^64 - 3. It fits an unsigned 64-bit integer, but a reader that takes JSON
  // numbers as doubles would round it, hence the quotes.
  EXPECT_EQ(jsonAt(listing[0], "anchor"),
            R"({"blockFingerprint":"18446744073709551613","blockID":"b1:0123456789abcdef","current":false,)"
            R"("normalizerVersion":2,"sectionPath":["Methods"],"sourceContentSha1":"sha"})");
  EXPECT_EQ(jsonAt(listing[0], "glyphs/pages/0/runs"), "[[1,4]]");
  EXPECT_EQ(listing[1], R"({"kind":"highlight","localId":"bare","positions":)" + jsonOf({lineQuad()}) +
                            R"(,"text":"marked words"})");
}

TEST(AnnotationAnchors, ReplacesOnlyOutdatedAnchorsAndIsNoEdit) {
  auto document = documentOf({anchored("current"), anchored("old", 0), anchored("otherPdf", 0), mark("bare")});
  const auto stored =
      edited(quirela_annotations_set_anchors, document,
             R"({"anchors":[)" + entry("current") + "," + entry("old") + "," + entry("otherPdf", "42", "other") + "," +
                 entry("bare") + "," + entry("bare", "7") + "]}");

  const StructuralAnchor fresh{.blockID = "new", .blockFingerprint = 42, .sourceContentSha1 = "sha"};
  // Record 0 is left out, as its anchor is current and must stay. Record 3 had none and gets the
  // first of its two entries, 42; by the second, 7, its anchor is already current.
  for (const size_t index : {1, 2, 3}) document.annotations[index].anchor = fresh;
  // The glyph runs survive here because the content hash is unchanged. Record 2 gets another hash
  // and loses them.
  document.annotations[1].anchor->glyphs = glyphAnchor().glyphs;
  document.annotations[2].anchor->sourceContentSha1 = "other";
  EXPECT_EQ(stored.annotations, document.annotations);
  EXPECT_TRUE(stored.changeLog.empty());
  EXPECT_TRUE(isRecent(stored.updatedAt));
}

TEST(AnnotationAnchors, ReturnsTheInputWhenEveryEntryIsSkipped) {
  // One of the two records with the id "gone" is deleted and the other is live, and the entry for
  // that id must change neither.
  const std::string document = " " + jsonOf(documentOf({deleted(mark("gone")), mark("gone"), mark("a")}));
  // The last three fingerprints are negative, empty and 2^64, one more than 64 bits can hold.
  const std::string entries = "[" + entry("unknown") + "," + entry("gone") + "," + entry("a", "-1") + "," +
                              entry("a", "") + "," + entry("a", "18446744073709551616") + "]}";
  EXPECT_EQ(call(quirela_annotations_set_anchors, document, R"({"anchors":)" + entries), document);
  EXPECT_EQ(call(quirela_annotations_reanchor, document, R"({"moves":)" + entries), document);
}

TEST(AnnotationAnchors, StoresGlyphRunsAsSentAndRemovesThem) {
  const TextAnnotation record = placed(anchored("a"), lineQuad(1, 20, 3));
  const std::string sent = glyphs(glyphPage(2, "[[0,2],[2,5]]"));
  const std::string stored =
      call(quirela_annotations_set_glyphs, jsonOf(documentOf({record})), glyphParams(record, sent));
  EXPECT_EQ(jsonAt(stored, "annotations/0/anchor/glyphs"), sent);
  EXPECT_EQ(stringAt(stored, "annotations/0/pendingOp"), "none");
  // Sending the same runs again changes nothing, so the text comes back with its space.
  EXPECT_EQ(call(quirela_annotations_set_glyphs, " " + stored, glyphParams(record, sent)), " " + stored);

  // A null in place of the runs removes them, and the rest of the anchor stays.
  const std::string removed = call(quirela_annotations_set_glyphs, stored, glyphParams(record, "null"));
  EXPECT_EQ(jsonAt(removed, "annotations/0/anchor/glyphs"), "");
}

TEST(AnnotationAnchors, SkipsGlyphRunsThatDoNotFitTheRecord) {
  const auto isSkipped = [](const TextAnnotation& annotation, const std::string& params) {
    const std::string document = jsonOf(documentOf({annotation}));
    // Skipping raises no error, so it can be told only by the output being equal to the input.
    return call(quirela_annotations_set_glyphs, document, params) == document;
  };
  const TextAnnotation record = placed(anchored("a"), lineQuad(1, 20, 3));
  const std::string sound = glyphPage(2, "[[0,2]]");
  // In turn: no pages, one page twice, a page that is not the record's, no runs, an empty run, and
  // a run past the count of 5.
  for (const std::string& pages : {std::string(), sound + "," + sound, glyphPage(3, "[[0,2]]"), glyphPage(2, "[]"),
                                   glyphPage(2, "[[3,3]]"), glyphPage(2, "[[0,6]]")}) {
    EXPECT_TRUE(isSkipped(record, glyphParams(record, glyphs(pages)))) << pages;
  }
  // The runs themselves are sound in these two; first the content hash differs from the anchor's,
  // then the positions differ from the record's.
  EXPECT_TRUE(isSkipped(record, glyphParams(record, glyphs(sound), "other")));
  EXPECT_TRUE(isSkipped(record, glyphParams(placed(record, lineQuad(2, 20, 3)), glyphs(sound))));

  // Glyph pages count one lower than the quad's: 2 goes with 3 above. One below INT64_MIN would
  // wrap round to INT64_MAX, which must not pass for a match.
  const TextAnnotation lowest = placed(record, lineQuad(1, 20, INT64_MIN));
  EXPECT_TRUE(isSkipped(lowest, glyphParams(lowest, glyphs(glyphPage(INT64_MAX, "[[0,2]]")))));
}

TEST(AnnotationAnchors, EachMoveIsALoggedEdit) {
  const TextAnnotation before = synced(anchored("a"), "K");
  // Both moves of the same record are carried out in turn, so the second one's fingerprint is what
  // remains.
  const auto moved = edited(quirela_annotations_reanchor, documentOf({before}),
                            R"({"moves":[)" + entry("a", "1") + "," + entry("a", "2") + "]}");
  const TextAnnotation& record = moved.annotations[0];
  EXPECT_EQ(record.positions, std::vector{lineQuad(1, 20, 2)});
  // The anchor is replaced as a whole, so the glyph runs of the old place are gone.
  EXPECT_EQ(record.anchor, (StructuralAnchor{.blockID = "new", .blockFingerprint = 2, .sourceContentSha1 = "sha"}));
  EXPECT_EQ(record.pendingOp, AnnotationPendingOp::update);
  ASSERT_EQ(moved.changeLog.size(), 2u);
  // The log has the newest edit first: entry 0 holds the record as the first move left it, and
  // entry 1 the record as it was at the start.
  EXPECT_EQ(moved.changeLog[0].before.value().anchor.value().blockFingerprint, 1u);
  EXPECT_EQ(moved.changeLog[1].before, before);
}

}  // namespace
}  // namespace quirela::test
