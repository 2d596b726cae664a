/*
 * These tests fix the JSON text in which a document is stored, mostly by loading a text through
 * the C interface and comparing what is written back. One full document serves as input, as
 * expected output and as the sound text that the damaged variants are made from, so a change to it
 * reaches several tests. Others look at the defaults, the room taken while decoding and the making
 * of a new document.
 */
#include <gtest/gtest.h>

#include "quirela/annotations.h"
#include "support/AnnotationBuilder.hpp"
#include "support/JsonText.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

// Every key that a document can hold, as the library writes it.
constexpr std::string_view fullDocument =
    R"({"annotations":[{"ackedRemoteModified":"2024-01-02T03:04:05.001Z","anchor":{)"
    R"("blockFingerprint":18446744073709551615,"blockID":"b","glyphs":{"pages":[{"count":9,"digest":"d","page":0,)"
    R"("runs":[[1,4]]}],"v":1},"normalizerVersion":1,"quote":{"exact":"e","prefix":"","suffix":"s"},)"
    R"("range":{"length":2,"location":1},"sectionPath":["One"],"sourceContentSha1":"sha"},"authorDisplayName":"Ada",)"
    R"("authorProfileId":"p","color":{"b":12,"g":-5,"r":300},"comment":"é","conflictKind":"remoteDeleted",)"
    R"("createdAt":"2024-01-02T03:04:05.002Z","fontSize":12.5,"id":"a","kind":"sticky_note",)"
    R"("lastModified":"2024-01-02T03:04:05.003Z","mendeleyId":"K","pendingOp":"conflict",)"
    R"("positions":[{"bottom_right":{"x":3,"y":4},"page":7,"top_left":{"x":1,"y":2}}],"rotation":90,"tags":[],)"
    R"("text":"and\/or","tombstonedAt":"2024-01-02T03:04:05.004Z"}],"changeLog":[{"action":"syncedFromRemote",)"
    R"("actorDisplayName":"Bo","actorProfileId":"q","annotationId":"a","at":"2024-01-02T03:04:05.005Z",)"
    R"("before":{"color":{"b":0,"g":0,"r":0},"createdAt":"2024-01-02T03:04:05.006Z","id":"a","kind":"text",)"
    R"("lastModified":"2024-01-02T03:04:05.007Z","pendingOp":"delete","positions":[]},"id":"e1","kind":"image",)"
    R"("page":7,"summary":"s"}],"fileId":"f","schemaVersion":7,"supersededEmbeddedMarks":["m"],)"
    R"("suppressedRemoteAnnotationIDs":["Z","A"],"updatedAt":"2024-01-02T03:04:05.008Z"})";

// Equal bytes mean that the keys come out sorted, the slash stays escaped, é stays unescaped and
// 2^64 - 1 loses no digit, as it would in a double. Values are not tidied either: colour channels
// of 300 and -5 and the order "Z", "A" of the suppressed ids are kept.
TEST(AnnotationStoredForm, KeepsEveryFieldByteForByte) {
  EXPECT_EQ(call(quirela_annotations_load, fullDocument), fullDocument);
}

// A missing `createdAt` is taken from `lastModified`, a missing `schemaVersion` becomes 1, and the
// log and the suppressed ids are written even when empty. An unknown key, a null id and an empty
// `supersededEmbeddedMarks` leave no trace, though an empty `tags` is kept in the full document.
// Stamps gain milliseconds.
TEST(AnnotationStoredForm, WritesOutDefaultsAndDropsWhatIsUnknown) {
  const auto sparse = R"({"updatedAt":"2024-01-02T03:04:05Z","fileId":"f","other":1,"supersededEmbeddedMarks":[],
      "annotations":[{"id":"a","kind":"image","positions":[],"color":{"r":1,"g":2,"b":3},"mendeleyId":null,
                      "lastModified":"2024-01-02T03:04:05.678Z","pendingOp":"none"}]})";
  EXPECT_EQ(call(quirela_annotations_load, sparse),
            R"({"annotations":[{"color":{"b":3,"g":2,"r":1},"createdAt":"2024-01-02T03:04:05.678Z","id":"a",)"
            R"("kind":"image","lastModified":"2024-01-02T03:04:05.678Z","pendingOp":"none","positions":[]}],)"
            R"("changeLog":[],"fileId":"f","schemaVersion":1,"suppressedRemoteAnnotationIDs":[],)"
            R"("updatedAt":"2024-01-02T03:04:05.000Z"})");
}

// Each pair damages one spot of the full document: a misspelt or miscased name, a fingerprint one
// above the 64-bit range, negative or quoted, a fractional colour channel, a date without a time,
// or a required key left out. The missing `lastModified` sits in a log entry's snapshot, so the
// log is held to the same strictness as the records.
TEST(AnnotationStoredForm, OneBadValueFailsTheWholeDocument) {
  const std::pair<const char*, const char*> damages[] = {
      {"sticky_note", "stickyNote"},
      {"syncedFromRemote", "SyncedFromRemote"},
      {"18446744073709551615", "18446744073709551616"},
      {"18446744073709551615", "-1"},
      {"18446744073709551615", R"("5")"},
      {R"("r":300)", R"("r":1.5)"},
      {"2024-01-02T03:04:05.005Z", "2024-01-02"},
      {R"("lastModified":"2024-01-02T03:04:05.007Z",)", ""},
      {R"("normalizerVersion":1,)", ""},
      {R"("prefix":"",)", ""},
      {R"("actorDisplayName":"Bo",)", ""},
  };
  for (const auto& [sound, damaged] : damages) {
    EXPECT_FALSE(tryCall(quirela_annotations_load, replaced(fullDocument, sound, damaged))) << sound;
  }
  // No text at all is an error and does not stand for an empty document.
  EXPECT_FALSE(tryCall(quirela_annotations_load, ""));
  EXPECT_FALSE(tryCall(quirela_annotations_load, nullptr, 0));
}

// The room for a document's records is judged from the text of its first records rather than counted first.
TEST(AnnotationStoredForm, TakesRoomForAboutAsManyRecordsAsItsTextHolds) {
  for (const size_t count : {1, 200, 3'000}) {
    const AnnotationDocumentFile document = largeDocument(count, 0, 10);
    const AnnotationDocumentFile read = AnnotationWire::decode(jsonOf(document));
    EXPECT_EQ(read.annotations, document.annotations) << count;
    EXPECT_GE(read.annotations.capacity(), count) << count;
    // The slack is a quarter and one more: 251 for 200 records and 3,751 for 3,000. A vector that
    // doubled its way up from one would end at 256 and 4,096 and fail both.
    EXPECT_LE(read.annotations.capacity(), count * 5 / 4 + 1) << count;
  }
}

// The id is passed as plain bytes, not as JSON. An empty id is taken, but a lone 0xFF byte, which
// no UTF-8 text contains, makes the call fail.
TEST(AnnotationStoredForm, ANewDocumentTakesAnyUtf8FileId) {
  const auto document = AnnotationWire::decode(call(quirela_annotations_empty, "päper"));
  EXPECT_EQ(document.fileId, "päper");
  EXPECT_EQ(document.schemaVersion, 1);
  EXPECT_TRUE(isRecent(document.updatedAt));
  EXPECT_EQ(stringAt(call(quirela_annotations_empty, ""), "fileId"), "");
  EXPECT_FALSE(tryCall(quirela_annotations_empty, "\xFF"));
}

}  // namespace
}  // namespace quirela::test
