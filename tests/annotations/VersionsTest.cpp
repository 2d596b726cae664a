/*
 * These tests drive the calls that change a document: add, edit, delete, restore from the log,
 * revert to a snapshot for undo and redo, and resolve a conflict. Each takes documents as JSON and
 * gives back a new one, so a test can hold several versions side by side and feed an earlier one
 * to revert. The log runs from newest to oldest, and the `before` of an entry is the record that
 * restore works from. The calls stamp with the current time, so expected records borrow
 * `updatedAt` from the result before they are compared.
 */
#include <gtest/gtest.h>

#include "quirela/annotations.h"
#include "support/AnnotationBuilder.hpp"
#include "support/JsonText.hpp"

namespace quirela::test {
namespace {

using Action = AnnotationHistoryAction;
using Conflict = AnnotationConflictKind;
using Op = AnnotationPendingOp;
using Ids = std::vector<Text>;

// Revert serves both undo and redo; this parameter only tells it which action to log.
constexpr auto undo = R"({"action":"undid"})";

// The newest entry is the first of the log, and at() throws when the log is empty, so the document
// must hold at least one.
AnnotationDocumentFile restoringNewest(const AnnotationDocumentFile& document) {
  const std::string entryId = jsonString(document.changeLog.at(0).id.bytes());
  return edited(quirela_annotations_restore, document, R"({"actorProfileId":"me","entryId":)" + entryId + "}");
}

// The conflict to settle must be on the record with the id "a". With no remotes given, the call
// still gets a list, an empty one, because an empty text would be refused.
AnnotationDocumentFile resolved(std::vector<TextAnnotation> records, const std::string& choice,
                                const std::vector<WireRemoteAnnotation>& remotes = {}) {
  const std::string params = R"({"localId":"a","choice":")" + choice + R"("})";
  return edited(quirela_annotations_resolve, documentOf(std::move(records)), params, jsonOf(remotes));
}

// Adds an anchor with glyphs, and tags. A plain mark lacks both, so a comparison shows whether a
// call kept or dropped them.
TextAnnotation anchored(TextAnnotation annotation) {
  annotation.anchor = glyphAnchor();
  annotation.tags = Ids{"tag"};
  return annotation;
}

TEST(AnnotationLife, FromCreationThroughDeletionToUndoAndRedo) {
  // The fingerprint is passed as a string here, which keeps 2^64 - 1 whole for callers whose
  // numbers are doubles. The stored form takes it only as a number.
  const auto created = edited(quirela_annotations_add, documentOf({}),
                              R"({"text":"words","anchor":{"blockID":"b","blockFingerprint":"18446744073709551615",
                                  "sectionPath":[],"sourceContentSha1":"s"},"positions":)" +
                                  jsonOf({lineQuad()}) + "}");
  // The same parameters serve the edit and the deletion, which goes by `localId`.
  const std::string target = R"({"text":"why?","localId":)" + jsonString(created.annotations[0].id.bytes()) + "}";
  const auto commented = edited(quirela_annotations_update_text, created, target);
  const auto removed = edited(quirela_annotations_delete, commented, target);
  const auto restored = restoringNewest(removed);
  const auto undone = edited(quirela_annotations_revert, restored, jsonOf(removed), undo);
  const auto redone = edited(quirela_annotations_revert, undone, jsonOf(restored), R"({"action":"redid"})");

  // The copy that the restore made waits for its create, which may be on its way: the undo leaves its deletion due.
  AnnotationRecords buried = removed.annotations;
  buried.push_back(restored.annotations.back());
  buried.back().markDeleted(undone.updatedAt);
  EXPECT_EQ(undone.annotations, buried);
  // Brought back from its tombstone, the copy is stamped anew, so that the reply to a create sent before is no reply
  // to it.
  AnnotationRecords broughtBack = restored.annotations;
  broughtBack.back().lastModified = redone.updatedAt;
  EXPECT_EQ(redone.annotations, broughtBack);
  // The tombstone of the first record keeps index 0, and the restored copy follows it at 1.
  const TextAnnotation& survivor = redone.annotations.at(1);
  EXPECT_EQ(survivor.comment, "why?");
  EXPECT_EQ(survivor.createdAt, created.annotations[0].createdAt);
  EXPECT_EQ(survivor.anchor.value().blockFingerprint, UINT64_MAX);

  std::vector<Action> log;
  // Every call logs one entry here, at the front, so the list reads backwards from the redo to the
  // creation.
  for (const auto& entry : redone.changeLog) log.push_back(entry.action);
  EXPECT_EQ(log, (std::vector{Action::redid, Action::undid, Action::restored, Action::deleted, Action::updated,
                              Action::created}));
}

// The live record under the same id is changed back rather than copied. Kind, place, colour and
// text come from the snapshot, while the comment, the tags and the remote id stay as they are now.
TEST(AnnotationRestore, InPlaceBringsBackTheMarkButKeepsCommentAndAnchor) {
  TextAnnotation current = anchored(synced(placed(mark("a", AnnotationKind::underline), lineQuad(9, 9)), "K"));
  current.color = {1, 2, 3};
  current.text = "other words";
  current.comment = "written since";
  auto document = documentOf({current});
  document.changeLog = {{.id = "e", .action = Action::syncedFromRemote, .before = mark("a")}};

  const auto restored = restoringNewest(document);
  TextAnnotation expected = pending(anchored(synced(mark("a"), "K")), Op::update);
  expected.comment = current.comment;
  // The mark moves back to its earlier place, and the expected anchor keeps everything but its
  // glyphs.
  expected.anchor->glyphs.reset();
  expected.lastModified = restored.updatedAt;
  EXPECT_EQ(restored.annotations, AnnotationRecords{expected});
  EXPECT_EQ(restored.changeLog[0].actorProfileId, "me");
  // The entry for a restore in place carries no snapshot, so it cannot be restored from in turn.
  EXPECT_FALSE(restored.changeLog[0].before);
}

// A copy is made whenever no live, unconflicted record has the snapshot's id: it is a tombstone,
// in conflict or not there at all. The existing record stays untouched, and the copy goes behind
// it.
TEST(AnnotationRestore, BesideATombstoneOrAConflictMakesANewRecord) {
  const TextAnnotation image = inConflict(anchored(synced(mark("a"), "K")), Conflict::edited);
  for (const TextAnnotation& current : {deleted(mark("a")), image, mark("unrelated")}) {
    auto document = documentOf({current});
    document.changeLog = {{.id = "e", .action = Action::deleted, .before = image}};
    const auto restored = restoringNewest(document);

    // The copy gets an id of its own and sheds the remote id and the conflict of the snapshot, so
    // that it is pushed as a new item. Anchor, glyphs and tags come along.
    TextAnnotation expected = pending(anchored(mark(restored.changeLog[0].annotationId)), Op::create);
    expected.lastModified = restored.updatedAt;
    expected.authorProfileId = "me";
    expected.authorDisplayName = "Android";
    EXPECT_NE(expected.id, "a");
    EXPECT_EQ(restored.annotations, (AnnotationRecords{current, expected}));
  }
}

// An entry without a snapshot gives nothing to restore, and an undo entry is refused even though
// it has one. An unknown id fails the call instead of leaving the document unchanged.
TEST(AnnotationRestore, NeedsARestorableEntry) {
  auto document = documentOf({mark("a")});
  document.changeLog = {{.id = "bare", .action = Action::updated},
                        {.id = "undo", .action = Action::undid, .before = mark("a")}};
  for (const auto* params : {R"({"entryId":"bare"})", R"({"entryId":"undo"})", R"({"entryId":"unknown"})"}) {
    EXPECT_FALSE(tryCall(quirela_annotations_restore, jsonOf(document), params)) << params;
  }
}

// The remote list holds only "K", and that decides the operation. A record tied to "K" is sent as
// an update. One tied to "L", which is gone, loses that id and is created again. A duplicate with
// no id of its own takes over its twin's.
TEST(AnnotationResolve, KeepingTheLocalSideLeavesItDueForAPush) {
  const TextAnnotation local = anchored(mark("a"));
  TextAnnotation tied = pending(local, Op::update);
  tied.mendeleyId = "K";
  tied.ackedRemoteModified = longAgo;  // the twin's stamp, so that the next merge sees no change
  const std::pair<TextAnnotation, TextAnnotation> cases[] = {
      {inConflict(synced(local, "K"), Conflict::edited), pending(synced(local, "K"), Op::update)},
      // The remote list holds it still: only a partial pull lacked it.
      {inConflict(synced(local, "K"), Conflict::remoteDeleted), pending(synced(local, "K"), Op::update)},
      {inConflict(synced(local, "L"), Conflict::remoteDeleted), pending(local, Op::create)},
      {inConflict(local, Conflict::duplicate), tied},
  };
  // The pair is copied because the expected record still needs the time of the call.
  for (auto [before, expected] : cases) {
    const auto document = resolved({before}, "keepLocal", {remoteMark("K")});
    expected.lastModified = document.updatedAt;
    EXPECT_EQ(document.annotations[0], expected);
    EXPECT_EQ(document.changeLog.at(0).action, Action::conflictKeptLocal);
    // The log keeps the record as it was with its conflict, so the choice can be traced.
    EXPECT_EQ(document.changeLog[0].before, before);
  }
}

// None of the first four remotes may serve as twin: one has no type, one is of another kind, one
// lies elsewhere and one belongs to a neighbour. With no twin, the record is due to be created.
// When two would do, the first in the list is taken.
TEST(AnnotationResolve, ATwinHasTheSameKindAndPlaceAndNoOtherOwner) {
  std::vector remotes{remoteMark("untyped"), remoteMark("underline"), remoteMark("elsewhere"), remoteMark("owned")};
  remotes[0].type.reset();
  remotes[1].type = "underline";
  remotes[2].positions = std::vector{lineQuad(50, 100)};
  const std::vector records{inConflict(mark("a"), Conflict::duplicate), synced(mark("neighbour"), "owned")};
  EXPECT_EQ(resolved(records, "keepLocal", remotes).annotations[0].pendingOp, Op::create);

  remotes.insert(remotes.end(), {remoteMark("first"), remoteMark("second")});
  EXPECT_EQ(resolved(records, "keepLocal", remotes).annotations[0].mendeleyId, "first");
}

// Only the exact spelling "keepLocal" keeps the local side: "KeepLocal" here and "remote" in the
// next test both take the remote one. The remote version is found by its id, not by its position
// in the list, and the new record has neither the anchor nor the tags of the old one.
TEST(AnnotationResolve, TakingTheRemoteSideOfAnEditReplacesTheRecord) {
  const TextAnnotation before = inConflict(anchored(synced(mark("a"), "K")), Conflict::edited);
  WireRemoteAnnotation remote = remoteMark("K");
  remote.text = "remote words";
  const auto document = resolved({before}, "KeepLocal", {remoteMark("J"), remote});
  TextAnnotation expected = synced(mark("a"), "K");
  expected.text = "remote words";
  EXPECT_EQ(document.annotations[0], expected);
  EXPECT_EQ(document.changeLog.at(0).action, Action::conflictKeptRemote);
  EXPECT_EQ(document.changeLog[0].before, before);
}

TEST(AnnotationResolve, WithNoRemoteVersionToTakeTheRecordIsBuried) {
  // Only a pull that lacked it tells against the remote id, so it is not suppressed: a later pull may hold it. A
  // duplicate with an item of its own gives way to its twin, and its item is to be deleted.
  for (const Conflict conflict : {Conflict::edited, Conflict::remoteDeleted, Conflict::duplicate}) {
    TextAnnotation expected = synced(mark("a"), "K");
    // No remotes are passed, so "K" is not found for any of the three conflicts. The first two
    // then leave a tombstone with nothing to send.
    const auto document = resolved({inConflict(expected, conflict)}, "remote");
    expected.tombstonedAt = document.updatedAt;
    if (conflict == Conflict::duplicate) expected.pendingOp = Op::delete_;
    EXPECT_EQ(document.annotations[0], expected);
    EXPECT_TRUE(document.suppressedRemoteAnnotationIDs.empty());
  }
}

// Three things are refused: a record with another operation pending, one marked as in conflict but
// with no conflict kind, and an empty text in place of the remote list. An empty list is "[]".
TEST(AnnotationResolve, NeedsAConflictAndARemoteList) {
  const auto params = R"({"localId":"a","choice":"keepLocal"})";
  const auto resolves = [&](const TextAnnotation& record, const char* remotes) {
    return tryCall(quirela_annotations_resolve, jsonOf(documentOf({record})), params, remotes).has_value();
  };
  EXPECT_FALSE(resolves(pending(mark("a"), Op::update), "[]"));
  EXPECT_FALSE(resolves(pending(mark("a"), Op::conflict), "[]"));
  EXPECT_FALSE(resolves(inConflict(mark("a"), Conflict::edited), ""));
}

// Records of the snapshot come first, and what must be kept from the current document follows by
// id: `b`, `dying`, `z`. The synced `b` and `z` become tombstones so that their remote items get
// deleted, while `local`, which has no remote id, is dropped.
TEST(AnnotationRevert, FollowsTheSnapshotAndBuriesWhatTheRemoteSideHasSeenSince) {
  // Of the tombstones made since, the one whose deletion went is dropped; the one whose deletion waits stays as it is.
  const TextAnnotation dying = deleted(synced(mark("dying"), "W"));
  auto current = documentOf({synced(mark("z"), "Z"), mark("same"), mark("local"), synced(mark("b"), "B"),
                             pending(deleted(synced(mark("dead"), "D")), Op::none), dying});
  auto snapshot = documentOf({mark("lost"), mark("same")});
  current.suppressedRemoteAnnotationIDs = {"Y", "D"};
  snapshot.suppressedRemoteAnnotationIDs = {"Y", "A"};
  const auto reverted = edited(quirela_annotations_revert, current, jsonOf(snapshot), undo);

  AnnotationRecords expected{mark("lost"), mark("same"), synced(mark("b"), "B"), dying, synced(mark("z"), "Z")};
  expected[2].markDeleted(reverted.updatedAt);
  expected[4].markDeleted(reverted.updatedAt);
  EXPECT_EQ(reverted.annotations, expected);
  // Suppressed ids are merged and sorted, not replaced: `D` stays although its tombstone is
  // dropped, so that undoing does not let a deleted item back in.
  EXPECT_EQ(reverted.suppressedRemoteAnnotationIDs, (Ids{"A", "D", "Y"}));

  Ids logged;
  for (const auto& entry : reverted.changeLog) {
    logged.push_back(entry.annotationId);
    // Only `lost` has no earlier state to log, as the current document did not hold it.
    EXPECT_EQ(entry.before.has_value(), entry.annotationId != "lost");
  }
  // Entries are in order of id, and records that the revert leaves alone, `same` and `dying`, get
  // none.
  EXPECT_EQ(logged, (Ids{"b", "dead", "local", "lost", "z"}));
}

TEST(AnnotationRevert, KeepsAnchorsAndTheRemoteIdentityLearntSince) {
  TextAnnotation current = synced(mark("a"), "K");
  current.anchor = glyphAnchor();
  const auto revertedTo = [&](const TextAnnotation& earlier) {
    return edited(quirela_annotations_revert, documentOf({current}), jsonOf(documentOf({earlier})), undo);
  };
  // The earlier version has neither anchor nor remote id. Gaining these since is no edit by the
  // user, so going back changes nothing and logs nothing.
  EXPECT_TRUE(revertedTo(mark("a")).changeLog.empty());

  TextAnnotation earlier = mark("a");
  earlier.anchor = StructuralAnchor{.blockID = "own", .sourceContentSha1 = "sha"};
  earlier.comment = "taken back";
  const TextAnnotation reverted = revertedTo(earlier).annotations[0];
  // An anchor in the snapshot wins, and only the glyphs it lacks are filled in from the current
  // one.
  EXPECT_EQ(reverted.anchor.value().blockID, "own");
  EXPECT_EQ(reverted.anchor->glyphs, current.anchor->glyphs);
  EXPECT_EQ(reverted.mendeleyId, "K");
  // The comment differs from what the current record held, so the change must be pushed under the
  // id that was kept.
  EXPECT_EQ(reverted.pendingOp, Op::update);
  EXPECT_TRUE(isRecent(reverted.lastModified));

  // At another place the current anchor would point to the wrong words, so it is not carried over.
  EXPECT_FALSE(revertedTo(placed(mark("a"), lineQuad(9, 9))).annotations[0].anchor);
  // The snapshot's tombstone had nothing left to send, but the current record is live and tied to
  // "K", so its deletion becomes due again.
  EXPECT_EQ(revertedTo(pending(deleted(mark("a")), Op::none)).annotations[0].pendingOp, Op::delete_);
}

// Ids are compared by canonical equivalence, so é written as one scalar and as e with a combining
// accent is a repeat. Either document may be the one at fault. The action must be a name such as
// "undid", as the log writes it; "undo" is refused.
TEST(AnnotationRevert, RefusesRepeatedIdsAndUnknownActions) {
  const std::string sound = jsonOf(documentOf({mark("a")}));
  const std::string repeating = jsonOf(documentOf({mark("é"), mark("e\u0301")}));
  EXPECT_FALSE(tryCall(quirela_annotations_revert, repeating, sound, undo));
  EXPECT_FALSE(tryCall(quirela_annotations_revert, sound, repeating, undo));
  EXPECT_FALSE(tryCall(quirela_annotations_revert, sound, sound, R"({"action":"undo"})"));
}

}  // namespace
}  // namespace quirela::test
