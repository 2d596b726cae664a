/*
 * Runs the quirela_annotations_* edit functions on documents and parameters written as JSON, then
 * checks the document that comes back: records, change log and stamps. Small helpers splice a
 * fragment of JSON members into a full request, so a test spells out just what matters to it. The
 * tests go from adding, through edits, deletion and refusals, to renaming. Where a call must
 * change nothing, the comparison is of JSON text, which also catches a stray stamp or log entry.
 */
#include <gmock/gmock.h>

#include "quirela/annotations.h"
#include "support/AnnotationBuilder.hpp"

namespace quirela::test {
namespace {

using Action = AnnotationHistoryAction;
using Kind = AnnotationKind;
using Op = AnnotationPendingOp;
using Color = TextAnnotation::RGBColor;
using Quads = std::vector<AnnotationPosition>;

// The quads lie on different pages, 3 and 4, so a result that takes its page from the first quad
// can be told from one that takes it from the last.
const Quads twoLines{lineQuad(100, 700, 3), lineQuad(100, 688, 4)};

// The closing brace is added here, so members must be bare members without one. The document
// already holds "old", which shows that the new record goes after it.
AnnotationDocumentFile withAdded(const std::string& members) {
  const std::string params = R"({"positions":)" + jsonOf(twoLines) + "," + members + "}";
  return edited(quirela_annotations_add, documentOf({mark("old")}), params);
}

TextAnnotation added(const std::string& members) { return withAdded(members).annotations.back(); }

// The annotation passed in must have the id "a", since the request names that one. Members come
// without the closing brace, as for withAdded.
template <class Export>
TextAnnotation changed(Export function, const TextAnnotation& annotation, const std::string& members) {
  return edited(function, documentOf({annotation}), R"({"localId":"a",)" + members + "}").annotations.front();
}

TEST(AnnotationAdd, AppendsARecordDueForCreationAndLogsIt) {
  // The fingerprint is 2^53 + 1, which a double can't hold: read as a JSON number in floating
  // point it would become 9007199254740992. Hence it travels as a string.
  const auto document = withAdded(R"("text":"  quoted\n","anchor":{"blockID":"b","blockFingerprint":"9007199254740993",
                                     "sectionPath":[],"sourceContentSha1":"sha"})");
  ASSERT_EQ(document.annotations.size(), 2u);
  const TextAnnotation& record = document.annotations[1];
  // The last 21 characters are the rest of a version 4 UUID: 3 digits, a hyphen, 4 digits, a
  // hyphen and 12 digits.
  EXPECT_THAT(std::string(record.id.bytes()), testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f-]{21}"));
  EXPECT_EQ(record.positions, twoLines);
  EXPECT_EQ(record.pendingOp, Op::create);
  EXPECT_TRUE(isRecent(record.createdAt));
  EXPECT_EQ(record.anchor.value().blockFingerprint, 9007199254740993u);
  EXPECT_EQ(record.anchor->normalizerVersion, 1);

  ASSERT_EQ(document.changeLog.size(), 1u);
  // The entry's own id can't be foreseen, so it is copied from the result. The other fields are
  // pinned: the time equals the document's updatedAt, the page is that of the first quad, the
  // summary is trimmed, and "Android" stands in for the actor that the request leaves out.
  const AnnotationHistoryEntry expected{.id = document.changeLog[0].id,
                                        .at = document.updatedAt,
                                        .action = Action::created,
                                        .annotationId = record.id,
                                        .kind = Kind::highlight,
                                        .page = 3,
                                        .summary = "quoted",
                                        .actorDisplayName = "Android"};
  EXPECT_EQ(document.changeLog[0], expected);
}

// Kind names are case-sensitive, and an unknown one such as "Underline" falls back to a highlight.
// A sticky note ignores the requested colour, while an image takes the colour but drops the text.
TEST(AnnotationAdd, EachKindHasItsOwnDefaults) {
  const struct {
    const char* members;
    Kind kind;
    Color color;
    std::optional<Text> text;
  } cases[] = {
      {R"("kind":"Underline")", Kind::highlight, {255, 212, 0}, std::nullopt},
      {R"("kind":"underline","text":"t")", Kind::underline, {54, 121, 224}, "t"},
      {R"("kind":"sticky_note","color":{"r":1,"g":2,"b":3})", Kind::stickyNote, {255, 214, 10}, ""},
      {R"("kind":"text")", Kind::freeText, {36, 36, 36}, ""},
      {R"("kind":"image","text":"t","color":{"r":1,"g":2,"b":3})", Kind::image, {1, 2, 3}, std::nullopt},
  };
  for (const auto& [members, kind, color, text] : cases) {
    const TextAnnotation record = added(members);
    EXPECT_EQ(std::tie(record.kind, record.color, record.text), std::tie(kind, color, text)) << members;
  }
  // A note shrinks to a point at the top left of the first quad; the second quad is dropped.
  EXPECT_EQ(added(R"("kind":"sticky_note")").positions, (Quads{{{100, 700}, {100, 700}, 3}}));
  EXPECT_EQ(added(R"("kind":"text")").fontSize, 14);
  EXPECT_EQ(added(R"("kind":"text")").rotation, 0);
  // A fingerprint with trailing characters costs the record its anchor, but the record is still
  // added.
  EXPECT_FALSE(
      added(R"("anchor":{"blockID":"b","blockFingerprint":"4x","sectionPath":[],"sourceContentSha1":""})").anchor);
}

// Height is 1.45 times the font size per line plus 6: at size 20, one line gives 35 and two give
// 64. Width fits 0.62 times the size per character plus 12, held between 50 and 360: the longer
// line of the second case has 7 characters, its accent not counted apart, so 7 * 12.4 + 12 = 98.8.
// The last case expects 300, above the 296 that the line formula gives.
TEST(AnnotationAdd, AFreeTextBoxHangsBelowItsCorner) {
  const struct {
    std::string text;
    int fontSize;
    CGSize size;
  } cases[] = {
      {"", 20, {50, 35}},
      {R"(ab\nsevene\u0301!)", 20, {98.8, 64}},
      {std::string(100, 'x'), 20, {360, 35}},
      {R"(x\n)", 20, {50, 64}},
      {"x", 200, {136, 300}},
  };
  for (const auto& [text, fontSize, size] : cases) {
    const auto box = added(R"("kind":"text","text":")" + text + R"(","fontSize":)" + std::to_string(fontSize));
    EXPECT_EQ(box.positions.at(0).topLeft, (CGPoint{100, 700})) << text;
    EXPECT_DOUBLE_EQ(box.positions[0].bottomRight.x, 100 + size.width) << text;
    EXPECT_DOUBLE_EQ(box.positions[0].bottomRight.y, 700 - size.height) << text;
  }
}

TEST(AnnotationEdit, ASummaryIsTheOpeningOfTheTextOrElseOfTheComment) {
  std::string accents;
  for (int count = 0; count < 130; ++count) accents += "e\u0301";
  // Each accented letter is one character of two scalars and three bytes. The limit is 120
  // characters, so 360 bytes remain and no letter loses its accent.
  EXPECT_EQ(AnnotationHistoryEntry::summaryOf(Text(accents), "comment").value().byteCount(), 120u * 3);
  EXPECT_EQ(AnnotationHistoryEntry::summaryOf(" \n", " comment "), "comment");
  EXPECT_FALSE(AnnotationHistoryEntry::summaryOf(" ", std::nullopt));
}

TEST(AnnotationEdit, EveryEditStampsMarksAndLogsAndLosesNoPrecision) {
  // Unlike the members given to changed(), these close the JSON object themselves, because the
  // loop below adds no brace.
  const std::tuple<decltype(&quirela_annotations_set_color), Kind, const char*> edits[] = {
      {quirela_annotations_set_color, Kind::image, R"("color":{"r":300,"g":-1,"b":0}})"},
      {quirela_annotations_update_text, Kind::underline, R"("text":"new"})"},
      {quirela_annotations_move_sticky, Kind::stickyNote, R"("page":2,"x":1,"y":2})"},
      {quirela_annotations_update_geometry, Kind::freeText, R"("rotation":10})"},
  };
  for (const auto& [function, kind, members] : edits) {
    TextAnnotation record = mark("a", kind);
    record.anchor = glyphAnchor();
    // The second of each pair is the op expected after the edit. A synced record becomes an
    // update, but a creation still due stays a creation even with a remote id, and a conflict is
    // not cleared by editing.
    const std::pair<TextAnnotation, Op> states[] = {
        {record, Op::create},
        {synced(record, "K"), Op::update},
        {pending(synced(record, "K"), Op::create), Op::create},
        {inConflict(record, AnnotationConflictKind::edited), Op::conflict},
    };
    for (const auto& [before, op] : states) {
      SCOPED_TRACE(members);
      const auto params = std::string(R"({"localId":"a","actorDisplayName":"",)") + members;
      // Both records share the id "a": the edit must reach the first and leave its twin as it was.
      // The empty actor name must be kept, not replaced by the default.
      const auto document = edited(function, documentOf({before, before}), params);
      const TextAnnotation& now = document.annotations[0];
      EXPECT_EQ(now.pendingOp, op);
      EXPECT_TRUE(isRecent(now.lastModified) && isRecent(document.updatedAt));
      EXPECT_EQ(now.createdAt, longAgo);
      // This value would round to 2^64 as a double, so it shows that the anchor survives the trip
      // through JSON exactly.
      EXPECT_EQ(now.anchor.value().blockFingerprint, UINT64_MAX - 2);
      EXPECT_EQ(document.annotations[1], before);
      EXPECT_EQ(document.changeLog.at(0).action, Action::updated);
      EXPECT_EQ(document.changeLog[0].actorDisplayName, "");
      EXPECT_EQ(document.changeLog[0].before, before);
    }
  }
}

TEST(AnnotationEdit, DeletingLeavesATombstoneAndSuppressesItsRemoteIdOnce) {
  const auto record = inConflict(synced(mark("a"), "K"), AnnotationConflictKind::edited);
  const auto once =
      edited(quirela_annotations_delete, documentOf({record, synced(mark("b"), "K")}), R"({"localId":"a"})");
  EXPECT_TRUE(isRecent(once.annotations[0].tombstonedAt));
  EXPECT_EQ(once.annotations[0].pendingOp, Op::delete_);
  EXPECT_EQ(once.changeLog.at(0).action, Action::deleted);
  EXPECT_EQ(once.changeLog[0].before, record);

  // Deleting a tombstone again is accepted but adds no log entry and moves no time.
  EXPECT_EQ(jsonOf(edited(quirela_annotations_delete, once, R"({"localId":"a"})")), jsonOf(once));
  const auto both = edited(quirela_annotations_delete, once, R"({"localId":"b"})");
  // Both records carry the remote id "K", yet it is listed once. The newest log entry comes first,
  // so index 0 is now the deletion of "b".
  EXPECT_EQ(both.suppressedRemoteAnnotationIDs, std::vector<Text>{"K"});
  EXPECT_EQ(both.changeLog.at(0).annotationId, "b");
}

// A comment is trimmed, a note's body keeps its surrounding space, and blank text clears either
// one.
TEST(AnnotationEdit, TextGoesToTheCommentOfAMarkAndToTheBodyOfANote) {
  const auto retexted = [](Kind kind, const std::string& text) {
    return changed(quirela_annotations_update_text, mark("a", kind), R"("text":")" + text + '"');
  };
  EXPECT_EQ(retexted(Kind::highlight, R"(  note\n)").comment, "note");
  EXPECT_EQ(retexted(Kind::highlight, "note").text, "marked words");
  EXPECT_FALSE(retexted(Kind::image, "  ").comment);
  EXPECT_EQ(retexted(Kind::stickyNote, R"(  note\n)").text, "  note\n");
  EXPECT_FALSE(retexted(Kind::stickyNote, "  ").text);
  // Blank text leaves a text box's quad alone, while real text sizes it anew from its top left
  // corner: "x" gets the minimum width of 50, from 50 to 100.
  EXPECT_EQ(retexted(Kind::freeText, " ").positions, Quads{lineQuad()});
  EXPECT_EQ(retexted(Kind::freeText, "x").positions, (Quads{{{50, 700}, {100, 700 - (14 * 1.45 + 6)}, 1}}));
}

// A move to the same page and point still stamps the record but keeps its glyphs. A real move
// drops the glyphs and keeps the rest of the anchor, so value() must not throw.
TEST(AnnotationEdit, OnlyARealMoveDropsGlyphRuns) {
  TextAnnotation note = placed(mark("a", Kind::stickyNote), {{5, 6}, {5, 6}, 1});
  note.anchor = glyphAnchor();
  const auto stayed = changed(quirela_annotations_move_sticky, note, R"("page":1,"x":5,"y":6)");
  EXPECT_EQ(stayed.anchor, note.anchor);
  EXPECT_TRUE(isRecent(stayed.lastModified));

  const auto moved = changed(quirela_annotations_move_sticky, note, R"("page":2,"x":7,"y":8)");
  EXPECT_EQ(moved.positions, (Quads{{{7, 8}, {7, 8}, 2}}));
  EXPECT_FALSE(moved.anchor.value().glyphs);
}

TEST(AnnotationEdit, GeometryIsLoggedOnlyWhenItChanges) {
  TextAnnotation box = mark("a", Kind::freeText);
  box.rotation = 270;
  // Rotation is reduced to one turn: 720.5 - 2 * 360 = 0.5.
  EXPECT_EQ(changed(quirela_annotations_update_geometry, box, R"("rotation":720.5)").rotation, 0.5);
  EXPECT_EQ(changed(quirela_annotations_update_geometry, box, R"("positions":)" + jsonOf(twoLines)).positions,
            twoLines);

  const std::string document = jsonOf(documentOf({box}));
  // -90 is the stored 270 after reduction, so together with equal positions nothing changes and
  // the input comes back as it was.
  const std::string same = R"({"localId":"a","rotation":-90,"positions":)" + jsonOf(box.positions) + "}";
  EXPECT_EQ(call(quirela_annotations_update_geometry, document, same), document);
}

TEST(AnnotationEdit, RefusesWhatDoesNotApply) {
  // The id "gone" belongs to a tombstone and, after it, to a live record. The lookup stops at the
  // tombstone, so the edit is refused rather than passed on to the live one.
  const std::string document = jsonOf(documentOf({mark("mark"), mark("note", Kind::stickyNote), deleted(mark("gone")),
                                                  mark("gone"), pending(mark("going"), Op::delete_)}));
  // Ends with the closing brace, so the rows that append it leave their object open. In the font
  // size row, 1.7e308 * 1.45 exceeds the largest double, so the box would have no finite height.
  const std::string positions = R"("positions":)" + jsonOf(twoLines) + "}";
  const std::pair<decltype(&quirela_annotations_add), std::string> refused[] = {
      {quirela_annotations_add, R"({"positions":[]})"},
      {quirela_annotations_add, R"({"kind":"text","fontSize":1.7e308,)" + positions},
      {quirela_annotations_delete, R"({"localId":"unknown"})"},
      {quirela_annotations_set_color, R"({"localId":"mark"})"},
      {quirela_annotations_update_text, R"({"localId":"gone","text":"t"})"},
      {quirela_annotations_move_sticky, R"({"localId":"mark","page":1,"x":0,"y":0})"},
      {quirela_annotations_update_geometry, R"({"localId":"mark"})"},
      {quirela_annotations_update_geometry, R"({"localId":"mark","positions":[]})"},
      {quirela_annotations_update_geometry, R"({"localId":"mark","rotation":45,)" + positions},
      {quirela_annotations_update_geometry, R"({"localId":"note",)" + positions},
      {quirela_annotations_update_geometry, R"({"localId":"going",)" + positions},
  };
  for (const auto& [function, params] : refused) EXPECT_FALSE(tryCall(function, document, params)) << params;
}

// The request spells the id as e and a combining accent, and it still matches "é". Renames apply
// in order, so "é" becomes "b" and then "c". The first of the two records with that id is renamed;
// the second keeps it.
TEST(AnnotationRename, TheLogFollowsAChainAndNothingIsStamped) {
  auto document = documentOf({mark("é"), mark("é"), mark("other")});
  document.changeLog = {{.annotationId = "é", .before = mark("é")}, {.annotationId = "é", .before = mark("stranger")}};
  const auto renamed = edited(quirela_annotations_rename, document,
                              R"({"renames":[{"from":"e\u0301","to":"b"},{"from":"b","to":"c"}]})");

  document.annotations[0].id = "c";
  // Log entries follow the rename in annotationId, and in the saved earlier record if that had the
  // old id; "stranger" did not, so it stays.
  document.changeLog = {{.annotationId = "c", .before = mark("c")}, {.annotationId = "c", .before = mark("stranger")}};
  EXPECT_EQ(jsonOf(renamed), jsonOf(document));
}

TEST(AnnotationRename, ReturnsTheInputWhenEveryRenameIsSkipped) {
  // The leading space would be lost if the document were written out anew, so equality shows that
  // the input itself is returned. The renames are skipped because the target id is taken, the two
  // ids are equal, or no record has the old one.
  const std::string document = " " + jsonOf(documentOf({mark("a"), mark("b")}));
  EXPECT_EQ(call(quirela_annotations_rename, document, R"({"renames":[{"from":"a","to":"b"},{"from":"b","to":"a"},
                                                           {"from":"a","to":"a"},{"from":"x","to":"y"}]})"),
            document);
}

}  // namespace
}  // namespace quirela::test
