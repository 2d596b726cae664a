/*
 * Pins the JSON that the quirela_zotero_* and quirela_sync_* calls exchange for Zotero
 * annotations, in both directions. Reading tests feed item listings to the decoders; writing tests
 * put a TextAnnotation into a document and turn it into a request body through created or updated.
 * Whole bodies are compared as text, so the order of keys and the format of numbers count too.
 */
#include <gtest/gtest.h>

#include "quirela/interchange.h"
#include "support/AnnotationBuilder.hpp"
#include "support/JsonText.hpp"

namespace quirela::test {
namespace {

using Kind = AnnotationKind;

const std::string position = R"("annotationPosition":{"rects":[[1,2,3,4]],"fontSize":12,"rotation":90})";

// The remote record of one item, or "" when it is passed over.
std::string decoded(const std::string& members) {
  return jsonAt(call(quirela_zotero_annotations_decode, R"([{"data":{)" + members + "}}]"), "0");
}

TextAnnotation commented(Kind kind) {
  TextAnnotation annotation = mark("a", kind);
  annotation.comment = "why";
  return annotation;
}

// The blanks around P must be trimmed, as the bodies below expect the parentItem P.
std::string created(const TextAnnotation& annotation) {
  return call(quirela_sync_create_body, jsonOf(documentOf({annotation})), R"({"localId":"a","documentId":" P\n"})");
}

// remoteText is raw JSON, so a string has to bring its own quotes.
std::string updated(const TextAnnotation& annotation, const std::string& remoteText = "null") {
  return call(quirela_sync_update_body, jsonOf(documentOf({annotation})),
              R"({"localId":"a","remoteText":)" + remoteText + "}");
}

TEST(ZoteroItems, AnItemBecomesARemoteRecord) {
  // The empty inner key gives way to the outer one. The position is JSON within a string: its
  // first rectangle has only three numbers and is dropped, the second keeps its first four, and
  // pageIndex 2 becomes page 3.
  const auto listing = R"([{"key":"ABCD2345","version":7,"data":{"key":"","annotationType":"highlight",
      "annotationText":"and/or","annotationComment":"why","annotationColor":"#ffd400",
      "dateAdded":"2024-05-01 10:00:00","dateModified":"2024-05-01T10:00:00Z",
      "annotationPosition":"{\"pageIndex\":2,\"fontSize\":9,\"rects\":[[1,2,3],[10,20,30,40,50]]}"}}])";
  EXPECT_EQ(
      call(quirela_zotero_annotations_decode, listing),
      R"([{"color":{"b":0,"g":212,"r":255},"comment":"why","id":"ABCD2345","last_modified":"2024-05-01T10:00:00Z",)"
      R"("positions":[{"bottom_right":{"x":30,"y":40},"page":3,"top_left":{"x":10,"y":20}}],"text":"and\/or",)"
      R"("type":"highlight","version":7}])");
}

TEST(ZoteroItems, NotesAndFreeTextsSpeakThroughTheirComment) {
  const std::string box =
      decoded(R"("annotationType":"text","annotationText":"x","annotationComment":"c",)" + position);
  // The comment becomes the text and leaves the comment empty; annotationText counts only where
  // there is no comment, as in the note below.
  EXPECT_EQ(stringAt(box, "text"), "c");
  EXPECT_EQ(jsonAt(box, "comment"), "");
  EXPECT_EQ(jsonAt(box, "fontSize") + " " + jsonAt(box, "rotation"), "12 90");
  EXPECT_EQ(stringAt(decoded(R"("annotationType":"note","annotationText":"x",)" + position), "text"), "x");
}

TEST(ZoteroItems, ReadsColoursLeniently) {
  // Hash signs are stripped at both ends, and six characters must remain. A sign may be one of
  // them, so +10203 reads as 0x010203 and -00000 as 0, but -00001 is below the range.
  const std::pair<std::string, const char*> cases[] = {
      {"0A0b0c", R"({"b":12,"g":11,"r":10})"},
      {"##010203#", R"({"b":3,"g":2,"r":1})"},
      {"#+10203", R"({"b":3,"g":2,"r":1})"},
      {"#-00000", R"({"b":0,"g":0,"r":0})"},
      {"#-00001", ""},
      {"#fd0", ""},
      {"#ffd4000", ""},
      {"0xffd4", ""},
  };
  for (const auto& [hex, color] : cases) {
    EXPECT_EQ(jsonAt(decoded(R"("annotationType":"image","annotationColor":")" + hex + R"(",)" + position), "color"),
              color)
        << hex;
  }
}

TEST(ZoteroItems, PassesOverWhatItCannotShowAndFailsOnWrongTypes) {
  const std::string note = R"("annotationType":"note","annotationPosition":)";
  // A rectangle of one number is dropped, which leaves the note without a place. The last
  // pageIndex is the largest int64_t, so the page number, one higher, would not fit.
  for (const std::string& members :
       {position, R"("annotationType":7,)" + position, R"("annotationType":"ink",)" + position, note + R"("{")",
        note + R"({"rects":[[1,2,3,"4"]]})", note + R"({"rects":[[1]]})",
        note + R"({"pageIndex":9223372036854775807,"rects":[[1,2,3,4]]})"}) {
    EXPECT_EQ(decoded(members), "") << members;
  }
  // An annotationType of 7 costs only its item, but a version or md5 of the wrong type fails the
  // whole listing.
  for (const auto* listing : {"", "{}", "[{}]", R"([{"version":"7","data":{}}])", R"([{"data":{"md5":1}}])"}) {
    EXPECT_FALSE(tryCall(quirela_zotero_annotations_decode, listing)) << listing;
    EXPECT_FALSE(tryCall(quirela_zotero_ink_decode, listing)) << listing;
  }
}

TEST(ZoteroBodies, ACreatePutsAllRectanglesOnTheLowestPage) {
  TextAnnotation annotation = commented(Kind::underline);
  // Channels are clamped to 0 to 255, which gives 00, ff and 0a.
  annotation.color = {-5, 300, 10};
  // The label takes the first position's page, 5, but the place takes the lowest, 3, as pageIndex
  // 2. Corners are put in order before they are rounded to three decimals: 0.0625 becomes 0.063,
  // while 1e308 comes out as 0 and so ends up below the 2 it was sorted after.
  annotation.positions = {{{30, 40}, {10, 20}, 5}, {{0.0625, 1e308}, {-0.0625, 2}, 3}};
  EXPECT_EQ(created(annotation),
            R"({"annotationColor":"#00ff0a","annotationComment":"why","annotationPageLabel":"5","annotationPosition":)"
            R"("{\"pageIndex\":2,\"rects\":[[10,20,30,40],[-0.063,2,0.063,0]]}","annotationText":"marked words",)"
            R"("annotationType":"underline","itemType":"annotation","parentItem":"P"})");

  // One less than INT64_MIN would overflow; the index stops at 0.
  annotation.positions[0].page = INT64_MIN;
  EXPECT_EQ(jsonAt(stringAt(created(annotation), "annotationPosition"), "pageIndex"), "0");
  for (const auto* params :
       {R"({"localId":"a"})", R"({"localId":"a","documentId":" "})", R"({"localId":"b","documentId":"P"})"}) {
    EXPECT_FALSE(tryCall(quirela_sync_create_body, jsonOf(documentOf({annotation})), params)) << params;
  }
}

TEST(ZoteroBodies, EachKindSendsItsOwnFields) {
  const std::tuple<Kind, const char*, const char*, const char*> cases[] = {
      {Kind::stickyNote, "note", "marked words", R"({"pageIndex":0})"},
      {Kind::freeText, "text", "marked words", R"({"pageIndex":0,"fontSize":14,"rotation":0})"},
      {Kind::image, "image", "why", R"({"pageIndex":0})"},
  };
  for (const auto& [kind, type, comment, place] : cases) {
    TextAnnotation annotation = commented(kind);
    annotation.positions.clear();
    EXPECT_EQ(stringAt(created(annotation), "annotationType"), type);
    // Notes and free texts send their text as the comment, so "why" is not sent for them. Even a
    // differing remote text adds no annotationText for these kinds.
    for (const std::string& body : {created(annotation), updated(annotation, R"("other")")}) {
      EXPECT_EQ(jsonAt(body, "annotationText") + jsonAt(body, "annotationPageLabel"), "") << type;
      EXPECT_EQ(stringAt(body, "annotationComment"), comment);
      EXPECT_EQ(stringAt(body, "annotationPosition"), place);
    }
  }
}

TEST(ZoteroBodies, AnUpdateSendsTheQuotationOnlyWhenItDiffers) {
  TextAnnotation annotation = mark("a");
  annotation.text = "é";
  const auto unquoted = R"({"annotationColor":"#ffd400","annotationComment":"","annotationPageLabel":"1",)"
                        R"("annotationPosition":"{\"pageIndex\":0,\"rects\":[[50,690,150,700]]}"})";
  EXPECT_EQ(updated(annotation), unquoted);
  // An e with a combining accent must count as equal to the é above, though their bytes differ.
  EXPECT_EQ(updated(annotation, R"("e\u0301")"), unquoted);
  EXPECT_EQ(stringAt(updated(annotation, R"("e")"), "annotationText"), "é");

  annotation.kind = Kind::stickyNote;
  annotation.text.reset();
  EXPECT_EQ(jsonAt(updated(annotation), "annotationComment"), R"("")");
}

TEST(ZoteroInk, ReadsTheItemsThatHaveStrokes) {
  // The first two items are passed over, one for its type and one for having no strokes. A shows
  // the defaults for page, version and width; in B the inner key and version win over the outer
  // ones.
  const auto listing = R"([
      {"data":{"annotationType":"highlight","annotationPosition":{"paths":[[1,2]]}}},
      {"data":{"annotationType":"ink","annotationPosition":{"paths":[]}}},
      {"key":"A","data":{"annotationType":"ink","annotationPosition":"{\"paths\":[[1,2.00005],[]]}"}},
      {"key":"outer","version":1,"data":{"key":"B","version":4,"annotationType":"ink","annotationColor":"red",
                                         "annotationPosition":{"pageIndex":3,"paths":[[1]],"width":0.5}}}])";
  EXPECT_EQ(call(quirela_zotero_ink_decode, listing),
            R"([{"key":"A","pageIndex":0,"paths":[[1,2.00005],[]],"version":0,"width":2},)"
            R"({"colorHex":"red","key":"B","pageIndex":3,"paths":[[1]],"version":4,"width":0.5}])");
}

TEST(ZoteroInk, WritesRoundedStrokesAndTheColourAsGiven) {
  const auto params = [](const std::string& pageIndex, const std::string& parent = " ") {
    return R"({"paths":[[0.0625,1],[]],"width":0.125,"colorHex":"#FFF","pageIndex":)" + pageIndex +
           R"(,"parentItem":")" + parent + R"("})";
  };
  // Coordinates are rounded to three decimals but the width to two, so 0.125 becomes 0.13.
  const std::string place = R"("annotationPosition":"{\"pageIndex\":0,\"paths\":[[0.063,1],[]],\"width\":0.13}")";
  EXPECT_EQ(call(quirela_zotero_ink_patch, params("0")), "{" + place + "}");
  EXPECT_EQ(call(quirela_zotero_ink_write, params("0")),
            R"({"annotationColor":"#FFF","annotationPageLabel":"1",)" + place +
                R"(,"annotationType":"ink","itemType":"annotation","parentItem":" "})");

  EXPECT_FALSE(tryCall(quirela_zotero_ink_patch, params("-1")));
  // The page label is pageIndex plus 1, which overflows for the largest int64_t. An empty parent
  // is refused, though the blank one above passes untrimmed.
  for (const std::string& refused : {params("-1"), params("9223372036854775807"), params("0", "")}) {
    EXPECT_FALSE(tryCall(quirela_zotero_ink_write, refused)) << refused;
  }
}

}  // namespace
}  // namespace quirela::test
