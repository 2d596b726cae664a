// Each way in which a mark or an edit of it once failed to reach the other devices, shrunk to the few calls that show
// it.

#include <gtest/gtest.h>

#include "quirela/annotations.h"
#include "quirela/interchange.h"
#include "support/AnnotationBuilder.hpp"
#include "support/JsonText.hpp"

namespace quirela::test {
namespace {

using Conflict = AnnotationConflictKind;
using Op = AnnotationPendingOp;
using Remotes = std::vector<WireRemoteAnnotation>;

AnnotationDocumentFile merged(const AnnotationDocumentFile& document, const Remotes& remotes,
                              std::string* conflicts = nullptr) {
  const std::string envelope = call(quirela_sync_merge_remote, jsonOf(document), jsonOf(remotes));
  if (conflicts) *conflicts = jsonAt(envelope, "conflicts");
  return AnnotationWire::decode(stringAt(envelope, "doc"));
}

AnnotationDocumentFile applied(const AnnotationDocumentFile& document, const std::string& op) {
  return AnnotationWire::decode(stringAt(call(quirela_sync_apply, jsonOf(document), op), "doc"));
}

std::string localId(TextView id) { return R"("localId":)" + jsonString(id.bytes()); }

AnnotationDocumentFile withText(const AnnotationDocumentFile& document, TextView id, std::string_view words) {
  return edited(quirela_annotations_update_text, document, "{" + localId(id) + R"(,"text":)" + jsonString(words) + "}");
}

// The revision that the push list gives for the only record that waits.
std::string revisionToPush(const AnnotationDocumentFile& document) {
  const auto pushes = elementsAt(call(quirela_sync_pending_pushes, jsonOf(document)), "");
  EXPECT_EQ(pushes.size(), 1u);
  return pushes.empty() ? "" : stringAt(pushes[0], "revision");
}

std::string stamped(Timestamp time) { return formatDate(time, DateStyle::milliseconds); }

TEST(LoseNothing, KeepingMyVersionOfAConflictReachesTheRemote) {
  // B changed the mark and pushed; A changed it too.
  WireRemoteAnnotation theirs = remoteMark("K", after(longAgo, 60'000));
  theirs.comment = "theirs";
  TextAnnotation mine = pending(synced(mark("a"), "K"), Op::update);
  mine.comment = "mine";

  std::string conflicts;
  auto document = merged(documentOf({mine}), {theirs}, &conflicts);
  ASSERT_EQ(conflicts, "1");
  document =
      edited(quirela_annotations_resolve, document, R"({"localId":"a","choice":"keepLocal"})", jsonOf(Remotes{theirs}));
  document = merged(document, {theirs}, &conflicts);
  EXPECT_EQ(conflicts, "0");
  EXPECT_EQ(document.annotations[0].pendingOp, Op::update);
  EXPECT_EQ(document.annotations[0].comment, "mine");
  EXPECT_EQ(stringAt(call(quirela_sync_update_body, jsonOf(document), R"({"localId":"a"})"), "annotationComment"),
            "mine");
}

TEST(LoseNothing, ADeletionMadeWhileTheCreateIsOnTheWayIsSent) {
  auto document = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                         R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}");
  const Text id = document.annotations[0].id;
  const std::string revision = revisionToPush(document);
  document = edited(quirela_annotations_delete, document, "{" + localId(id) + "}");

  for (const std::string& pushed : {std::string(), R"(,"revision":)" + jsonString(revision)}) {
    const auto confirmed = applied(document, R"({"op":"markSynced","remoteId":"K",)" + localId(id) + pushed + "}");
    EXPECT_EQ(confirmed.annotations[0].pendingOp, Op::delete_);
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(confirmed), "[]"),
              R"([{"confirmedAbsent":false,"localId":")" + std::string(id.bytes()) + R"(","remoteIds":["K"]}])");
  }
}

TEST(LoseNothing, AnEditMadeWhileItsPushIsOnTheWayIsSent) {
  const auto sent = withText(documentOf({synced(mark("a"), "K")}), "a", "first");
  const std::string revision = R"(,"revision":)" + jsonString(revisionToPush(sent));
  const auto again = withText(sent, "a", "second");
  const std::string confirmation = R"({"op":"markSynced","localId":"a","lastModified":"2024-06-01T00:00:00.5Z")";
  EXPECT_EQ(applied(again, confirmation + revision + "}").annotations[0].pendingOp, Op::update);
  EXPECT_EQ(applied(sent, confirmation + revision + "}").annotations[0].pendingOp, Op::none);

  // Without the revision, by the stamps: here the remote one lies between the two edits.
  TextAnnotation first = pending(synced(mark("a"), "K"), Op::update);
  first.lastModified = after(longAgo, 1'000);
  TextAnnotation second = first;
  second.lastModified = after(longAgo, 3'000);
  const std::string between =
      R"({"op":"markSynced","localId":"a","lastModified":")" + stamped(after(longAgo, 2'000)) + "\"}";
  EXPECT_EQ(applied(documentOf({second}), between).annotations[0].pendingOp, Op::update);
  EXPECT_EQ(applied(documentOf({first}), between).annotations[0].pendingOp, Op::none);

  // A create that was confirmed while an edit waited is not sent again as a create.
  auto created = documentOf({pending(mark("a"), Op::create)});
  const std::string createRevision = R"(,"revision":)" + jsonString(revisionToPush(created));
  created = applied(withText(created, "a", "changed"),
                    R"({"op":"markSynced","localId":"a","remoteId":"K")" + createRevision + "}");
  EXPECT_EQ(created.annotations[0].pendingOp, Op::update);
  EXPECT_EQ(created.annotations[0].mendeleyId, "K");
}

TEST(LoseNothing, AnUnsentDeletionSparesALaterMarkInTheSamePlace) {
  // The deleted record was never sent; B then marked the same place.
  const TextAnnotation tombstone = deleted(pending(mark("a"), Op::create));
  ASSERT_EQ(tombstone.pendingOp, Op::delete_);
  for (const Timestamp created : {after(longAgo, 1), Timestamp{longAgo.wholeSeconds()}}) {
    WireRemoteAnnotation theirs = remoteMark("K", created);
    theirs.created = Text(stamped(created));
    const auto document = merged(documentOf({tombstone}), {theirs});
    ASSERT_EQ(document.annotations.size(), 2u) << theirs.created->bytes();
    EXPECT_EQ(document.annotations[1].mendeleyId, "K");
    EXPECT_TRUE(document.annotations[1].isLive());
    EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(document), jsonOf(Remotes{theirs})), "0/remoteIds"), "[]");
  }

  // The record itself, pushed with its confirmation lost, is still deleted.
  WireRemoteAnnotation pushed = remoteMark("K", after(longAgo, -5'000));
  pushed.created = pushed.lastModified;
  const auto untouched = merged(documentOf({tombstone}), {pushed});
  ASSERT_EQ(untouched.annotations.size(), 1u);
  EXPECT_EQ(untouched.annotations[0].mendeleyId, "K");
  EXPECT_EQ(untouched.annotations[0].pendingOp, Op::delete_);

  // Nor is a mark with other words taken for it, however early it was made.
  pushed.comment = "another reader's";
  EXPECT_EQ(merged(documentOf({tombstone}), {pushed}).annotations.size(), 2u);
}

TEST(LoseNothing, APartialListingDeletesNothingForGood) {
  const auto document = documentOf({synced(mark("a"), "K1"), placed(synced(mark("b"), "K2"), lineQuad(50, 600))});
  Remotes remotes{remoteMark("K1"), remoteMark("K2")};
  remotes[1].positions = std::vector{lineQuad(50, 600)};

  const auto partly = merged(document, {remotes[0]});
  ASSERT_FALSE(partly.annotations[1].isLive());
  EXPECT_TRUE(partly.suppressedRemoteAnnotationIDs.empty());
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(partly), jsonOf(remotes)), "[]");

  const auto whole = merged(partly, remotes);
  ASSERT_EQ(whole.annotations.size(), 2u);
  EXPECT_TRUE(whole.annotations[1].isLive());
  EXPECT_EQ(whole.annotations[1].mendeleyId, "K2");
  EXPECT_EQ(whole.annotations[1].pendingOp, Op::none);

  // A mark deleted on this side stays deleted.
  const auto removed = edited(quirela_annotations_delete, document, R"({"localId":"b"})");
  EXPECT_FALSE(merged(applied(removed, R"({"op":"markDeletePushed","localId":"b"})"), remotes).annotations[1].isLive());
}

TEST(LoseNothing, TakingTheRemoteSideOfADeletionThatAPartialListingShowedKeepsTheMark) {
  // The second mark waits with an edit when a pull lacks it.
  const auto document =
      documentOf({synced(mark("a"), "K1"), pending(placed(synced(mark("b"), "K2"), lineQuad(50, 600)), Op::update)});
  Remotes remotes{remoteMark("K1"), remoteMark("K2")};
  remotes[1].positions = std::vector{lineQuad(50, 600)};
  remotes[1].comment = "as listed";

  auto partly = merged(document, {remotes[0]});
  ASSERT_EQ(partly.annotations[1].conflictKind, Conflict::remoteDeleted);
  partly = edited(quirela_annotations_resolve, partly, R"({"localId":"b","choice":"keepRemote"})",
                  jsonOf(Remotes{remotes[0]}));
  EXPECT_TRUE(partly.suppressedRemoteAnnotationIDs.empty());

  const auto whole = merged(partly, remotes);
  ASSERT_EQ(whole.annotations.size(), 2u);
  EXPECT_TRUE(whole.annotations[1].isLive());
  EXPECT_EQ(whole.annotations[1].comment, "as listed");
  EXPECT_EQ(whole.annotations[1].pendingOp, Op::none);
}

TEST(LoseNothing, ClearingTheTextOfANoteOrABoxClearsItRemotely) {
  for (const AnnotationKind kind : {AnnotationKind::stickyNote, AnnotationKind::freeText}) {
    const auto cleared = withText(documentOf({synced(mark("a", kind), "K")}), "a", "");
    ASSERT_FALSE(cleared.annotations[0].text);
    EXPECT_EQ(jsonAt(call(quirela_sync_update_body, jsonOf(cleared), R"({"localId":"a"})"), "annotationComment"),
              R"("")");
  }
}

TEST(LoseNothing, TwoPushesWithinOneSecondBothReachTheOtherDevices) {
  // A's push was confirmed as version 7; B's, in the same second, made version 8.
  const Timestamp second = longAgo.wholeSeconds();
  const auto edited = withText(documentOf({synced(mark("a"), "K")}), "a", "mine");
  const std::string confirmation = R"({"op":"markSynced","localId":"a","version":7,"lastModified":")" +
                                   formatDate(second, DateStyle::wholeSeconds) + R"(","revision":)" +
                                   jsonString(revisionToPush(edited)) + "}";
  const auto mine = applied(edited, confirmation);
  ASSERT_EQ(mine.annotations[0].ackedRemoteVersion, 7);
  WireRemoteAnnotation theirs = remoteMark("K", second);
  theirs.lastModified = Text(formatDate(second, DateStyle::wholeSeconds));
  theirs.comment = "theirs";
  theirs.version = 8;

  const auto taken = merged(mine, {theirs});
  EXPECT_EQ(taken.annotations[0].comment, "theirs");
  EXPECT_EQ(taken.annotations[0].ackedRemoteVersion, 8);
  EXPECT_EQ(merged(taken, {theirs}).annotations[0], taken.annotations[0]);

  std::string conflicts;
  merged(withText(mine, "a", "mine again"), {theirs}, &conflicts);
  EXPECT_EQ(conflicts, "1");

  // Where the versions are not known, the words tell.
  theirs.version.reset();
  EXPECT_EQ(merged(mine, {theirs}).annotations[0].comment, "theirs");
  theirs.comment = "mine";
  EXPECT_EQ(merged(mine, {theirs}).annotations[0], mine.annotations[0]);
}

TEST(LoseNothing, AHighlightAcrossAPageBreakKeepsItsSecondPage) {
  TextAnnotation local = synced(mark("a"), "K");
  local.positions = {lineQuad(50.00012, 40, 3), lineQuad(50, 780, 4)};
  const std::string body =
      call(quirela_sync_create_body, jsonOf(documentOf({local})), R"({"localId":"a","documentId":"P"})");
  const std::string listing = R"([{"data":)" + body.substr(0, body.size() - 1) +
                              R"(,"key":"K","annotationComment":"new","dateModified":"2024-06-01T00:00:00Z"}}])";
  const std::string decoded = call(quirela_zotero_annotations_decode, listing);
  ASSERT_EQ(jsonAt(decoded, "0/positions/1/page"), "3");

  const std::string envelope = call(quirela_sync_merge_remote, jsonOf(documentOf({local})), decoded);
  const auto document = AnnotationWire::decode(stringAt(envelope, "doc"));
  EXPECT_EQ(document.annotations[0].comment, "new");
  EXPECT_EQ(document.annotations[0].positions, local.positions);
}

TEST(LoseNothing, KeepingMyDuplicateTakesOverMyOwnLostPushRatherThanAnotherMark) {
  // The reply to A's create was lost; B has marked the same place with other words.
  TextAnnotation mine = inConflict(mark("a"), Conflict::duplicate);
  mine.comment = "mine";
  WireRemoteAnnotation theirs = remoteMark("B");
  theirs.comment = "theirs";
  WireRemoteAnnotation pushed = remoteMark("A");
  pushed.comment = "mine";
  const auto document = edited(quirela_annotations_resolve, documentOf({mine}),
                               R"({"localId":"a","choice":"keepLocal"})", jsonOf(Remotes{theirs, pushed}));
  EXPECT_EQ(document.annotations[0].mendeleyId, "A");
}

TEST(LoseNothing, AnUpdateCanRequireTheVersionThatTheRecordLastTookIn) {
  TextAnnotation changed = pending(synced(mark("a"), "K"), Op::update);
  EXPECT_EQ(jsonAt(call(quirela_sync_pending_pushes, jsonOf(documentOf({changed}))), "0/version"), "");
  changed.ackedRemoteVersion = 12;
  EXPECT_EQ(jsonAt(call(quirela_sync_pending_pushes, jsonOf(documentOf({changed}))), "0/version"), "12");
}

}  // namespace
}  // namespace quirela::test
