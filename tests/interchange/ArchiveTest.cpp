#include <gtest/gtest.h>

#include "quirela/interchange.h"
#include "support/AnnotationBuilder.hpp"
#include "support/JsonText.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

using Op = AnnotationPendingOp;

constexpr auto titled = R"({"title":"T"})";
constexpr auto unbound = R"({"bindToZotero":false})";

std::string inkWith(const std::string& members) {
  return "{" + members +
         R"("schema":4,"fileId":"f","contentSha1":"ofInk","updatedAt":"2024-01-02T03:04:05Z",)"
         R"("pdf":[],"reading":[],"tombstones":{}})";
}

TEST(Archive, ARoundTripKeepsTheLiveWorkToTheSecond) {
  TextAnnotation kept = mark("kept");
  kept.anchor = glyphAnchor();
  kept.tags = std::vector<Text>{"a/b"};
  auto document = documentOf({deleted(mark("gone")), pending(mark("going"), Op::delete_),
                              inConflict(synced(kept, "K"), AnnotationConflictKind::edited)});
  document.changeLog = {{.id = "e", .at = longAgo, .annotationId = "gone", .before = kept}};
  document.suppressedRemoteAnnotationIDs = {"Z", "A"};
  const std::string archive =
      call(quirela_archive_make, jsonOf(document), R"({"title":"T","zoteroItemKey":"I"})", nullptr, 0);
  EXPECT_TRUE(archive.starts_with("{\n"));
  EXPECT_EQ(stringAt(archive, "annotations/0/mendeleyId"), "K");
  EXPECT_EQ(stringAt(archive, "changeLog/0/at"), "2024-01-02T03:04:05Z");
  EXPECT_EQ(stringAt(archive, "zoteroItemKey"), "I");

  const AnnotationDocumentFile local{
      .schemaVersion = 7, .fileId = "local", .annotations = {mark("replaced")}, .supersededEmbeddedMarks = {"m"}};
  const auto restored = edited(quirela_archive_apply, local, archive, R"({"bindToZotero":true})");
  kept.createdAt = kept.lastModified = longAgo.wholeSeconds();
  const AnnotationDocumentFile expected{
      .fileId = "local",
      .updatedAt = restored.updatedAt,
      .annotations = {pending(kept, Op::create)},
      .changeLog = {{.id = "e", .at = longAgo.wholeSeconds(), .annotationId = "gone", .before = kept}},
      .suppressedRemoteAnnotationIDs = {"A", "Z"}};
  EXPECT_EQ(jsonOf(restored), jsonOf(expected));
  EXPECT_EQ(edited(quirela_archive_apply, local, archive, unbound).annotations, AnnotationRecords{kept});
}

TEST(Archive, CarriesInkOnlyWhenItHoldsHandwriting) {
  const auto archiveWith = [](const std::string& ink, const char* params = titled) {
    return call(quirela_archive_make, jsonOf(documentOf({})), params, ink);
  };
  for (const std::string members :
       {R"("pdf":[{"pageIndex":0,"strokes":[]}],)", R"("reading":[{"bucket":9007199254740993,"strokes":[]}],)",
        R"("tombstones":{"S":"2024-01-02T03:04:05Z"},)", R"("notes":[{"note":"n","strokes":[]}],)"}) {
    const std::string archive = archiveWith(inkWith(members));
    EXPECT_NE((jsonAt(archive, "neutralInk") + ",").find(members.substr(0, members.size() - 1)), std::string::npos)
        << members;
    EXPECT_EQ(jsonAt(archive, "contentSha1"), R"("ofInk")");
    EXPECT_EQ(stringAt(archiveWith(inkWith(members), R"({"title":"T","contentSha1":"own"})"), "contentSha1"), "own");
  }
  for (const std::string& ink : {std::string(), std::string("{}"), inkWith(""), inkWith(R"("notes":[],)")}) {
    const std::string archive = jsonAt(archiveWith(ink), "");
    EXPECT_EQ(archive, R"({"annotations":[],"exportedAt":)" + jsonAt(archive, "exportedAt") +
                           R"(,"fileId":"file","inkPages":[],"schemaVersion":1,"title":"T"})");
  }
}

TEST(Archive, AppliesLaterVersionsAndFractionsButNothingMalformed) {
  const std::string local = jsonOf(documentOf({}));
  const std::string archive =
      R"({"schemaVersion":2,"exportedAt":"2024-01-02T03:04:05Z","fileId":"f","title":"T","inkPages":[],"annotations":)" +
      jsonAt(jsonOf(documentOf({mark("a"), deleted(mark("b"))})), "annotations") + "}";
  EXPECT_EQ(AnnotationWire::decode(call(quirela_archive_apply, local, archive, unbound)).annotations,
            AnnotationRecords{mark("a")});

  const std::pair<const char*, const char*> damages[] = {
      {R"("schemaVersion":2)", R"("schemaVersion":0)"}, {R"("inkPages":[],)", ""}, {"T03:04:05Z", ""}};
  for (const auto& [sound, damaged] : damages) {
    EXPECT_FALSE(tryCall(quirela_archive_apply, local, replaced(archive, sound, damaged), unbound)) << sound;
  }
  EXPECT_FALSE(tryCall(quirela_archive_apply, local, archive, "{}"));
  EXPECT_FALSE(tryCall(quirela_archive_make, local, "{}", ""));
}

}  // namespace
}  // namespace quirela::test
