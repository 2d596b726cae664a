// Each way in which a mark or an edit of it once failed to reach the other devices, shrunk to the few calls that show
// it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "annotations/RemoteSync.hpp"
#include "platform/json/Document.hpp"
#include "quirela/annotations.h"
#include "quirela/interchange.h"
#include "support/AnnotationBuilder.hpp"
#include "support/JsonText.hpp"
#include "support/OffTheSecondClock.hpp"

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

// As another device leaves an item that it edits.
WireRemoteAnnotation changedAt(WireRemoteAnnotation remote, Timestamp time) {
  remote.lastModified = Text(stamped(time));
  return remote;
}

std::ptrdiff_t liveMarks(const AnnotationDocumentFile& document) {
  return std::count_if(document.annotations.begin(), document.annotations.end(),
                       [](const TextAnnotation& annotation) { return annotation.isLive(); });
}

std::multiset<std::string> liveComments(const AnnotationDocumentFile& document) {
  std::multiset<std::string> comments;
  for (const TextAnnotation& annotation : document.annotations) {
    if (annotation.isLive()) comments.insert(std::string(annotation.comment.value_or("").bytes()));
  }
  return comments;
}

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

// Where records share a local id, as in a document joined with a copy of itself, the one in conflict is the one that
// a resolve closes, wherever it stands: asked behind the other, it would otherwise never be sent.
TEST(LoseNothing, AConflictOfARecordSharingItsIdIsClosedWhereverItStands) {
  TextAnnotation other = placed(synced(mark("a"), "K1"), lineQuad(50, 600));
  other.comment = "other";
  TextAnnotation mine = inConflict(synced(mark("a"), "K2"), Conflict::edited);
  mine.comment = "mine";
  WireRemoteAnnotation one = remoteMark("K1");
  one.positions = std::vector{lineQuad(50, 600)};
  one.comment = "other";
  WireRemoteAnnotation theirs = remoteMark("K2", after(longAgo, 60'000));
  theirs.comment = "theirs";
  const std::string listing = jsonOf(Remotes{one, theirs});

  for (const bool behind : {false, true}) {
    for (const std::string choice : {"keepLocal", "keepRemote"}) {
      SCOPED_TRACE((behind ? "behind, " : "first, ") + choice);
      const auto document = behind ? documentOf({other, mine}) : documentOf({mine, other});
      const auto resolved =
          edited(quirela_annotations_resolve, document, R"({"localId":"a","choice":")" + choice + "\"}", listing);
      const auto at = [&](std::string_view remoteId) {
        return *std::find_if(resolved.annotations.begin(), resolved.annotations.end(),
                             [&](const TextAnnotation& record) { return record.mendeleyId == remoteId; });
      };
      EXPECT_EQ(at("K1").comment, "other");
      EXPECT_EQ(at("K1").pendingOp, Op::none);
      EXPECT_EQ(at("K2").comment, choice == "keepLocal" ? "mine" : "theirs");
      EXPECT_EQ(at("K2").pendingOp, choice == "keepLocal" ? Op::update : Op::none);
      std::string conflicts;
      merged(resolved, {one, theirs}, &conflicts);
      EXPECT_EQ(conflicts, "0");
    }
  }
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
  TextAnnotation tombstone = deleted(pending(mark("a"), Op::create));
  tombstone.createdAt = after(longAgo, -60'000);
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

  // Nor is a mark with other words taken for it, nor one with its words that was made before it.
  WireRemoteAnnotation earlier = pushed;
  earlier.created = Text(stamped(after(longAgo, -61'000)));
  EXPECT_EQ(merged(documentOf({tombstone}), {earlier}).annotations.size(), 2u);
  EXPECT_EQ(
      jsonAt(call(quirela_sync_plan_deletes, jsonOf(documentOf({tombstone})), jsonOf(Remotes{earlier})), "0/remoteIds"),
      "[]");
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

TEST(LoseNothing, NoDeletionIsPlannedOfAnItemThatALiveRecordHolds) {
  // An undo from a document kept from before a rename, which it was not passed through: the undo takes the record
  // under its new id for one made since, and brings it back under the old one, both tied to the mark's item.
  const auto kept = documentOf({synced(mark("a"), "K")});
  const auto renamed =
      edited(quirela_annotations_rename, withText(kept, "a", "mine"), R"({"renames":[{"from":"a","to":"z"}]})");
  const auto undone = edited(quirela_annotations_revert, renamed, jsonOf(kept), R"({"action":"undid"})");
  ASSERT_EQ(undone.annotations.size(), 2u);
  ASSERT_EQ(undone.annotations[1].id, "z");
  ASSERT_EQ(undone.annotations[1].pendingOp, Op::delete_);
  ASSERT_TRUE(undone.annotations[0].isLive());
  ASSERT_EQ(undone.annotations[0].mendeleyId, "K");
  const Remotes listing{remoteMark("K")};
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(undone), jsonOf(listing)), "[]");
  const auto afterMerge = merged(undone, listing);
  EXPECT_EQ(liveMarks(afterMerge), 1);
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(afterMerge), jsonOf(listing)), "[]");

  // Its deletion goes once no live record holds the item, in the one entry of the item, and a live record's own
  // deletion goes as ever.
  for (const TextAnnotation& other : {deleted(synced(mark("a"), "K")), synced(mark("a"), "K2")}) {
    const std::string plan = call(quirela_sync_plan_deletes, jsonOf(documentOf({other, undone.annotations[1]})), "[]");
    EXPECT_EQ(elementsAt(plan, "").size(), 1u) << plan;
    EXPECT_EQ(jsonAt(plan, "0/remoteIds"), R"(["K"])") << plan;
  }
  TextAnnotation deleting = pending(synced(mark("a"), "K"), Op::delete_);
  EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(documentOf({deleting})), "[]"), "0/remoteIds"), R"(["K"])");
}

TEST(LoseNothing, AnItemIsPlannedForDeletionOnceAndItsConfirmationSettlesEveryRecordThatDeletesIt) {
  // A live "a" and a tombstone "z" tied to one item, as the undo above leaves them, and the reader then deletes "a".
  // Each deletion listed K, so that once one was confirmed the other still asked the host to delete an item already
  // gone. "z" may be one that the library made only to delete a second item, which goes at its version; the reader's
  // deletion of "a" goes whatever was written there.
  TextAnnotation secondItem = pending(deleted(synced(mark("z"), "K")), Op::delete_);
  secondItem.ackedRemoteVersion = 3;
  const Remotes listing{remoteMark("K")};
  for (const bool secondItemFirst : {false, true}) {
    SCOPED_TRACE(secondItemFirst ? "z first" : "a first");
    auto records = std::vector{synced(mark("a"), "K"), secondItem};
    if (secondItemFirst) std::swap(records[0], records[1]);
    const auto deleting = edited(quirela_annotations_delete, documentOf(records), "{" + localId("a") + "}");
    const std::string first = secondItemFirst ? "z" : "a";
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(deleting), jsonOf(listing)),
              R"([{"confirmedAbsent":false,"localId":")" + first + R"(","remoteIds":["K"]}])");

    const auto confirmed = applied(deleting, R"({"op":"markDeletePushed",)" + localId(first) + "}");
    for (const TextAnnotation& record : confirmed.annotations) {
      EXPECT_FALSE(record.isLive()) << record.id.bytes();
      EXPECT_EQ(record.pendingOp, Op::none) << record.id.bytes();
    }
    EXPECT_EQ(confirmed.suppressedRemoteAnnotationIDs, std::vector<Text>{"K"});
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(merged(confirmed, {})), "[]"), "[]");
  }

  // Two tombstones that find one item by their place: it is listed for the first, and the second waits until a later
  // plan finds nothing there.
  const auto twins = documentOf({deleted(mark("x")), deleted(mark("y"))});
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(twins), jsonOf(listing)),
            R"([{"confirmedAbsent":false,"localId":"x","remoteIds":["K"]}])");
  const auto gone = applied(twins, R"({"op":"markDeletePushed",)" + localId("x") + "}");
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(gone), "[]"),
            R"([{"confirmedAbsent":true,"localId":"y","remoteIds":[]}])");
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

// The listing of one Zotero item as the library keeps it after the bodies written to it, in turn: each body's fields
// over those before.
std::string listingOf(std::string_view key, const std::vector<std::string>& bodies, Timestamp modified,
                      int64_t version) {
  std::map<std::string, std::string> fields;
  for (const std::string& body : bodies) {
    const json::Document written(body);
    for (const auto& [name, value] : written.root().members()) {
      fields[std::string(name.bytes())] = std::string(value.string().bytes());
    }
  }
  std::string item = R"([{"data":{"key":)" + jsonString(key) + R"(,"version":)" + std::to_string(version) +
                     R"(,"dateAdded":)" + jsonString(stamped(longAgo)) + R"(,"dateModified":)" +
                     jsonString(stamped(modified));
  for (const auto& [name, value] : fields) item += "," + jsonString(name) + ":" + jsonString(value);
  return call(quirela_zotero_annotations_decode, item + "}}]");
}

TEST(LoseNothing, AnItemThatHoldsMyUnconfirmedPushSettlesItWithoutAQuestion) {
  // My edit went out, and the library wrote it, but its reply never came; or another device wrote the very same. The
  // next merge asks only where the item holds something other than what my push writes, or was written before my edit,
  // which is then the later one and still to be sent. The mark runs across a page break, which the item, of one page,
  // holds all on the first.
  struct Case {
    const char* what;
    AnnotationKind kind;
    std::function<void(TextAnnotation&)> elsewhere;  // what the item holds beyond my edit
    std::function<Timestamp(Timestamp)> writtenAt;   // of the time of my edit
    bool asks;
  };
  const auto nothing = [](TextAnnotation&) {};
  const auto soonAfter = [](Timestamp edit) { return after(edit, 5'000); };
  const std::vector<Case> cases{
      {"my words", AnnotationKind::highlight, nothing, soonAfter, false},
      {"my note's words", AnnotationKind::stickyNote, nothing, soonAfter, false},
      {"my box's words", AnnotationKind::freeText, nothing, soonAfter, false},
      // Two devices can write the same words in one second, and a stamp in whole seconds cannot say whether my edit
      // came before that write or after it; a question loses nothing.
      {"my words, stamped in the whole second of my edit", AnnotationKind::highlight, nothing,
       [](Timestamp edit) { return edit.wholeSeconds(); }, true},
      {"my words, written before my edit", AnnotationKind::highlight, nothing,
       [](Timestamp edit) { return after(edit, -2'000); }, true},
      {"other words", AnnotationKind::highlight, [](TextAnnotation& mark) { mark.comment = "theirs"; }, soonAfter,
       true},
      {"my words in another colour", AnnotationKind::highlight,
       [](TextAnnotation& mark) {
         mark.color = {1, 2, 3};
       },
       soonAfter, true},
      {"my words on other lines", AnnotationKind::highlight,
       [](TextAnnotation& mark) {
         mark.positions = {lineQuad(50, 500, 3), lineQuad(50, 40, 4)};
       },
       soonAfter, true},
      {"my box's words in another size", AnnotationKind::freeText, [](TextAnnotation& mark) { mark.fontSize = 30; },
       soonAfter, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    TextAnnotation known = synced(mark("a", row.kind), "K");
    known.positions = {lineQuad(50, 780, 3), lineQuad(50, 40, 4)};
    known.ackedRemoteVersion = 1;
    const auto before = documentOf({known});
    const auto mine = withText(before, "a", "mine");
    auto written = mine;
    row.elsewhere(written.annotations[0]);
    const Timestamp modified = row.writtenAt(mine.annotations[0].lastModified);
    const std::string listing =
        listingOf("K",
                  {call(quirela_sync_create_body, jsonOf(before), R"({"localId":"a","documentId":"P"})"),
                   call(quirela_sync_update_body, jsonOf(written), R"({"localId":"a"})")},
                  modified, 2);

    const std::string envelope = call(quirela_sync_merge_remote, jsonOf(mine), listing);
    EXPECT_EQ(jsonAt(envelope, "conflicts"), row.asks ? "1" : "0");
    const auto merged = AnnotationWire::decode(stringAt(envelope, "doc"));
    const TextAnnotation& record = merged.annotations.at(0);
    EXPECT_EQ((row.kind == AnnotationKind::highlight ? record.comment : record.text), "mine");
    EXPECT_EQ(record.positions, mine.annotations[0].positions);
    if (row.asks) {
      EXPECT_EQ(record.pendingOp, Op::conflict);
      EXPECT_EQ(record.conflictKind, Conflict::edited);
      continue;
    }
    EXPECT_EQ(record.pendingOp, Op::none);
    EXPECT_EQ(record.ackedRemoteModified, modified);
    EXPECT_EQ(record.lastModified, modified);
    EXPECT_EQ(record.ackedRemoteVersion, 2);
    EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(merged)), "[]");
    const std::string again = call(quirela_sync_merge_remote, jsonOf(merged), listing);
    EXPECT_EQ(jsonAt(again, "conflicts"), "0");
    EXPECT_EQ(AnnotationWire::decode(stringAt(again, "doc")).annotations, merged.annotations);
  }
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

TEST(LoseNothing, AMarkInMyColourThatCoversLessOfTheLineIsNoPushOfMine) {
  // The reply to my create was lost, and another device has changed the words of the item since. A mark of my colour
  // and another's words was made a little further along the line, which a rough match takes for the same place.
  TextAnnotation mine = inConflict(mark("a"), Conflict::duplicate);
  mine.createdAt = after(longAgo, -60'000);
  mine.comment = "mine";
  const auto made = [](Text id, int64_t offset, std::string_view comment) {
    WireRemoteAnnotation remote = remoteMark(std::move(id), after(longAgo, offset));
    remote.created = remote.lastModified;
    remote.comment = Text(comment);
    return remote;
  };
  const WireRemoteAnnotation pushed = changedAt(made("K1", -50'000, "edited elsewhere"), after(longAgo, -45'000));
  const auto further = [&](int64_t offset) {
    WireRemoteAnnotation theirs = made("K2", offset, "theirs");
    theirs.positions = {lineQuad(59)};
    EXPECT_TRUE(RemoteSync::roughlyMatches(mine.positions, *theirs.positions));
    return theirs;
  };

  // Made after my push, either side of the duplicate kept, it is neither deleted nor written over.
  const Remotes later{further(-10'000), pushed};
  for (const std::string choice : {"keepLocal", "keepRemote"}) {
    const auto resolved = edited(quirela_annotations_resolve, documentOf({mine}),
                                 R"({"localId":"a","choice":")" + choice + "\"}", jsonOf(later));
    ASSERT_EQ(resolved.annotations.size(), 1u) << choice;
    EXPECT_EQ(resolved.annotations[0].mendeleyId, choice == "keepLocal" ? std::optional<Text>("K1") : std::nullopt);
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(resolved), jsonOf(later)).find("K2"), std::string::npos) << choice;
  }

  // Made before it, while mine waited, it comes in as a mark of its own rather than as a question.
  TextAnnotation tied = synced(mark("a"), "K1");
  tied.createdAt = mine.createdAt;
  tied.comment = pushed.comment;
  std::string conflicts;
  const auto document = merged(documentOf({tied}), {further(-55'000), pushed}, &conflicts);
  EXPECT_EQ(conflicts, "0");
  ASSERT_EQ(document.annotations.size(), 2u);
  EXPECT_EQ(document.annotations[1].mendeleyId, "K2");
}

TEST(LoseNothing, MyFreeTextPushWhoseWordsWereChangedElsewhereIsStillMine) {
  // The reply to my create was lost, and another device that took the item for a box of its own wrote more in it, so
  // the box grew. Another reader's box of another colour hangs from the same corner.
  TextAnnotation mine = inConflict(mark("a", AnnotationKind::freeText), Conflict::duplicate);
  mine.createdAt = after(longAgo, -60'000);
  const auto made = [](Text id, int64_t offset) {
    WireRemoteAnnotation remote = remoteMark(std::move(id), after(longAgo, offset));
    remote.type = "text";
    remote.created = Text(formatDate(after(longAgo, offset - 5'000), DateStyle::milliseconds));
    return remote;
  };
  WireRemoteAnnotation theirs = made("K0", -45'000);
  theirs.color = TextAnnotation::RGBColor{1, 2, 3};
  WireRemoteAnnotation pushed = made("K1", -50'000);
  pushed.text = "marked words and many more";
  pushed.positions = {AnnotationPosition{{50, 700}, {190, 690}, 1}};
  const auto kept = edited(quirela_annotations_resolve, documentOf({mine}), R"({"localId":"a","choice":"keepLocal"})",
                           jsonOf(Remotes{theirs, pushed}));
  ASSERT_EQ(kept.annotations.size(), 1u);
  EXPECT_EQ(kept.annotations[0].mendeleyId, "K1");
}

TEST(LoseNothing, KeepingMyRestoredDuplicateTakesItsPushStampedInTheSecondOfTheRestore) {
  // A restore brought the mark back as a new record 678 ms into a second; its push, whose reply was lost, has a date in
  // whole seconds, and another reader's mark of another colour lies in the same place.
  const Timestamp restoredAt = longAgo;
  TextAnnotation mine = inConflict(mark("a"), Conflict::duplicate);
  mine.createdAt = after(restoredAt, -60'000);
  auto document = documentOf({mine});
  document.changeLog.push_back({.id = "r",
                                .at = restoredAt,
                                .action = AnnotationHistoryAction::restored,
                                .annotationId = "a",
                                .actorDisplayName = "A"});
  const auto made = [&](Text id, Timestamp at) {
    WireRemoteAnnotation remote = remoteMark(std::move(id), at);
    remote.comment = mine.comment;
    remote.created = Text(formatDate(at.wholeSeconds(), DateStyle::wholeSeconds));
    return remote;
  };
  WireRemoteAnnotation theirs = made("B", after(restoredAt, -5'000));
  theirs.color = TextAnnotation::RGBColor{.r = 1, .g = 2, .b = 3};
  const WireRemoteAnnotation pushed = made("A", after(restoredAt, 100));
  const auto kept = edited(quirela_annotations_resolve, document, R"({"localId":"a","choice":"keepLocal"})",
                           jsonOf(Remotes{theirs, pushed}));
  EXPECT_EQ(kept.annotations[0].mendeleyId, "A");
}

// A record whose first push made K1, with its reply lost and a partial pull hiding it, and whose second made K2, which
// it took. Between them its words were changed once.
AnnotationDocumentFile pushedAgainAfterAnEdit() {
  TextAnnotation mine = synced(mark("a"), "K2");
  mine.createdAt = after(longAgo, -60'000);
  mine.comment = "second words";
  auto document = documentOf({mine});
  TextAnnotation firstWords = mine;
  firstWords.comment = "first words";
  document.changeLog.push_back({.id = "e",
                                .at = after(longAgo, -30'000),
                                .action = AnnotationHistoryAction::updated,
                                .annotationId = "a",
                                .kind = AnnotationKind::highlight,
                                .page = 1,
                                .summary = "",
                                .actorDisplayName = "A",
                                .before = firstWords});
  document.changeLog.push_back({.id = "c",
                                .at = mine.createdAt,
                                .action = AnnotationHistoryAction::created,
                                .annotationId = "a",
                                .actorDisplayName = "A"});
  return document;
}

// Never changed since it was made, `offset` milliseconds from long ago.
WireRemoteAnnotation madeAt(Text id, int64_t offset, std::string_view comment) {
  WireRemoteAnnotation remote = remoteMark(std::move(id), after(longAgo, offset));
  remote.created = remote.lastModified;
  remote.comment = Text(comment);
  return remote;
}

TEST(LoseNothing, ACreateSentAgainAfterItsReplyWasLostLeavesOneMark) {
  // The first push made K1, but its reply was lost and a partial pull hid it; the second made K2, which the record
  // took. Between them the words were changed once.
  const auto document = pushedAgainAfterAnEdit();
  const TextAnnotation& mine = document.annotations[0];
  const WireRemoteAnnotation tied = madeAt("K2", -10'000, "second words");

  for (const auto& copy : {madeAt("K1", -40'000, "first words"), madeAt("K1", -20'000, "second words")}) {
    const auto once = merged(document, {copy, tied});
    ASSERT_EQ(once.annotations.size(), 2u) << copy.comment->bytes();
    EXPECT_EQ(once.annotations[0], mine);
    EXPECT_FALSE(once.annotations[1].isLive());
    EXPECT_EQ(once.annotations[1].pendingOp, Op::delete_);
    EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(once), jsonOf(Remotes{copy, tied})), "0/remoteIds"),
              R"(["K1"])");
    EXPECT_EQ(merged(once, {copy, tied}).annotations.size(), 2u);

    // A partial pull that lacks the record's item cannot tell the copy from another mark: it waits for one that holds
    // both, rather than keeping it as a second mark.
    const std::string fromCompanion = R"({"answeredByPairedPC":true,"remotes":)" + jsonOf(Remotes{copy}) + "}";
    const auto partial =
        AnnotationWire::decode(stringAt(call(quirela_sync_merge_remote, jsonOf(document), fromCompanion), "doc"));
    ASSERT_EQ(partial.annotations.size(), 1u) << copy.comment->bytes();
    EXPECT_EQ(partial.annotations[0], mine);
    const auto later = merged(partial, {copy, tied});
    ASSERT_EQ(later.annotations.size(), 2u);
    EXPECT_EQ(later.annotations[0], mine);
    EXPECT_FALSE(later.annotations[1].isLive());
    EXPECT_EQ(later.suppressedRemoteAnnotationIDs, once.suppressedRemoteAnnotationIDs);

    // One that is trusted takes the record for deleted and brings the copy in as a mark; once a pull holds both items,
    // also after one that brought the record back without the copy's, the copy goes as the push that it was.
    const auto hidden = merged(document, {copy});
    ASSERT_EQ(hidden.annotations.size(), 2u);
    ASSERT_FALSE(hidden.annotations[0].isLive());
    for (const auto& back : {merged(hidden, {copy, tied}), merged(merged(hidden, {tied}), {copy, tied})}) {
      ASSERT_EQ(back.annotations.size(), 2u);
      EXPECT_TRUE(back.annotations[0].isLive());
      EXPECT_FALSE(back.annotations[1].isLive());
      EXPECT_EQ(back.annotations[1].pendingOp, Op::delete_);
      EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(back), jsonOf(Remotes{copy, tied})), "0/remoteIds"),
                R"(["K1"])");
    }

    // An edit of the copy made meanwhile is the mark's latest, and goes to the record's item.
    const auto editedCopy = withText(hidden, hidden.annotations[1].id, "edited as a copy");
    const auto joined = merged(editedCopy, {copy, tied});
    ASSERT_EQ(joined.annotations.size(), 2u);
    EXPECT_EQ(joined.annotations[0].comment, "edited as a copy");
    EXPECT_EQ(joined.annotations[0].pendingOp, Op::update);
    EXPECT_FALSE(joined.annotations[1].isLive());
    EXPECT_EQ(stringAt(call(quirela_sync_update_body, jsonOf(joined), R"({"localId":"a"})"), "annotationComment"),
              "edited as a copy");
  }

  // A mark made on this device that once had the record's colour and words is a mark of its own, not a copy.
  TextAnnotation other = synced(mark("b"), "K3");
  other.color = {1, 2, 3};
  other.comment = "its own words";
  TextAnnotation otherAtFirst = other;
  otherAtFirst.color = mine.color;
  otherAtFirst.comment = mine.comment;
  auto withOther = document;
  withOther.annotations.push_back(other);
  const auto entryOf = [](Text id, int64_t offset, AnnotationHistoryAction action) {
    return AnnotationHistoryEntry{.id = std::move(id),
                                  .at = after(longAgo, offset),
                                  .action = action,
                                  .annotationId = "b",
                                  .actorDisplayName = "A"};
  };
  withOther.changeLog.insert(withOther.changeLog.begin(), entryOf("bc", -25'000, AnnotationHistoryAction::created));
  withOther.changeLog.insert(withOther.changeLog.begin(), entryOf("bu", -15'000, AnnotationHistoryAction::updated));
  withOther.changeLog.front().before = otherAtFirst;
  WireRemoteAnnotation itsItem = madeAt("K3", -20'000, "its own words");
  itsItem.color = other.color;
  const auto apart = merged(withOther, {itsItem, tied});
  ASSERT_EQ(apart.annotations.size(), 2u);
  EXPECT_TRUE(apart.annotations[1].isLive());

  // Where the record takes a later version of its item in the same merge, it is still the mark that was made before
  // both items, and the first is still a copy of it.
  WireRemoteAnnotation editedSince = tied;
  editedSince.lastModified = Text(stamped(after(longAgo, 5'000)));
  editedSince.comment = "edited elsewhere";
  const WireRemoteAnnotation firstPush = madeAt("K1", -40'000, "first words");
  const auto followed = merged(document, {firstPush, editedSince});
  ASSERT_EQ(followed.annotations.size(), 2u);
  EXPECT_EQ(followed.annotations[0].comment, "edited elsewhere");
  EXPECT_EQ(followed.annotations[0].createdAt, mine.createdAt);
  EXPECT_EQ(followed.annotations[1].mendeleyId, "K1");
  EXPECT_EQ(followed.annotations[1].pendingOp, Op::delete_);
  EXPECT_EQ(merged(followed, {firstPush, editedSince}).annotations.size(), 2u);

  // Another reader's mark in that place is a mark of its own: one made after the record's item, one made before the
  // record, and a co-author's made in between with the same words.
  WireRemoteAnnotation tiedToMe = tied;
  tiedToMe.profileId = "me";
  WireRemoteAnnotation coAuthors = madeAt("K3", -20'000, "second words");
  coAuthors.profileId = "co-author";
  for (const auto& theirs : {madeAt("K3", -5'000, "second words"), madeAt("K3", -70'000, "second words"), coAuthors}) {
    const auto both = merged(document, {theirs, tiedToMe});
    ASSERT_EQ(both.annotations.size(), 2u);
    EXPECT_TRUE(both.annotations[1].isLive()) << theirs.created->bytes();
    EXPECT_EQ(both.annotations[1].mendeleyId, "K3");
  }

  // One in its colour made in between, whose words it never had, may be the first push edited elsewhere: the user is
  // asked, and keeping the record deletes the other.
  const WireRemoteAnnotation editedCopy = changedAt(madeAt("K1", -20'000, "edited elsewhere"), after(longAgo, -15'000));
  std::string conflicts;
  const auto asked = merged(document, {editedCopy, tied}, &conflicts);
  EXPECT_EQ(conflicts, "1");
  ASSERT_EQ(asked.annotations.size(), 1u);
  EXPECT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
  const auto kept = edited(quirela_annotations_resolve, asked, R"({"localId":"a","choice":"keepLocal"})",
                           jsonOf(Remotes{editedCopy, tied}));
  ASSERT_EQ(kept.annotations.size(), 2u);
  EXPECT_EQ(kept.annotations[0].mendeleyId, "K2");
  EXPECT_EQ(kept.annotations[0].pendingOp, Op::update);
  EXPECT_EQ(kept.annotations[1].mendeleyId, "K1");
  EXPECT_EQ(kept.annotations[1].pendingOp, Op::delete_);

  // A co-author's mark there, with the record's words and colour, is no push of it, whichever side is kept.
  WireRemoteAnnotation coAuthorsCopy = madeAt("K3", -30'000, "second words");
  coAuthorsCopy.profileId = "co-author";
  const Remotes withCoAuthor{editedCopy, coAuthorsCopy, tiedToMe};
  for (const std::string choice : {"keepLocal", "keepRemote"}) {
    const auto resolved = edited(quirela_annotations_resolve, asked, R"({"localId":"a","choice":")" + choice + "\"}",
                                 jsonOf(withCoAuthor));
    for (const TextAnnotation& annotation : resolved.annotations) {
      EXPECT_NE(annotation.mendeleyId, "K3") << choice;
    }
  }

  // Taking the other, the record's own item is to be deleted, and the next merge brings the other in.
  const auto given = edited(quirela_annotations_resolve, asked, R"({"localId":"a","choice":"keepRemote"})",
                            jsonOf(Remotes{editedCopy, tied}));
  EXPECT_FALSE(given.annotations[0].isLive());
  EXPECT_EQ(given.annotations[0].pendingOp, Op::delete_);
  const auto taken = merged(given, {editedCopy, tied});
  ASSERT_EQ(taken.annotations.size(), 2u);
  EXPECT_EQ(taken.annotations[1].mendeleyId, "K1");
  EXPECT_EQ(taken.annotations[1].comment, "edited elsewhere");
}

// The same, where another device wrote on K2 after the reply came, and the merge that first lists both takes that
// write: K1 holds what the record held until then, and goes as that push still.
TEST(LoseNothing, ACreateSentAgainAfterItsReplyWasLostLeavesOneMarkWhenItsItemWasWrittenElsewhereSince) {
  const auto document = pushedAgainAfterAnEdit();
  const WireRemoteAnnotation lost = madeAt("K1", -20'000, "second words");
  WireRemoteAnnotation tied = changedAt(madeAt("K2", -10'000, "second words"), after(longAgo, 5'000));
  tied.comment = "written there";

  const auto once = merged(document, {lost, tied});
  ASSERT_EQ(once.annotations.size(), 2u);
  EXPECT_EQ(once.annotations[0].mendeleyId, "K2");
  EXPECT_EQ(once.annotations[0].comment, "written there");
  EXPECT_FALSE(once.annotations[1].isLive());
  EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(once), jsonOf(Remotes{lost, tied})), "0/remoteIds"),
            R"(["K1"])");
  EXPECT_EQ(liveMarks(merged(once, {lost, tied})), 1);
}

// The same, where the device that holds K1 as a mark of its own wrote it again too. A write of K1 from before K2's goes
// with K1; one from after it, to the words that the record held when K1 was made, may be an edit back or that device
// only writing the mark again as it was: the reader is asked, and K2's words stay until then. Either way the merge
// that takes K2's write with K1 ends as one that took that write before does.
TEST(LoseNothing, ALostCreateWrittenAgainAfterItsItemsWriteIsAskedAboutInTheMergeThatTakesThatWrite) {
  const auto document = pushedAgainAfterAnEdit();
  WireRemoteAnnotation tied = changedAt(madeAt("K2", -10'000, "second words"), after(longAgo, 5'000));
  tied.comment = "written there";
  const auto tookTheWriteBefore = merged(document, {tied});
  ASSERT_EQ(tookTheWriteBefore.annotations[0].comment, "written there");

  for (const int64_t writtenAt : {-15'000, 3'000, 6'000}) {
    SCOPED_TRACE(writtenAt);
    const WireRemoteAnnotation lost = changedAt(madeAt("K1", -20'000, "second words"), after(longAgo, writtenAt));
    const Remotes listing{lost, tied};
    const bool isAsked = writtenAt > 5'000;
    for (const auto& from : {document, tookTheWriteBefore}) {
      std::string conflicts;
      const auto once = merged(from, listing, &conflicts);
      EXPECT_EQ(conflicts, isAsked ? "1" : "0");
      EXPECT_EQ(once.annotations[0].comment, "written there");
      EXPECT_EQ(once.annotations[0].conflictKind, isAsked ? std::optional(Conflict::duplicate) : std::nullopt);
      EXPECT_EQ(liveMarks(once), 1);
      EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(once), jsonOf(listing)).find("K1") != std::string::npos,
                !isAsked);
      EXPECT_EQ(liveMarks(merged(once, listing)), 1);
    }
  }
}

// My mark "a", tied to K2, and the item of its lost first create, K1, which a merge brought in as "b" while "a" lay
// deleted and which I wrote in since. Both are mine, kept and sent within one second, and the service stamps in whole
// seconds, so both read the same stamp of that second: only the order in which I changed them here tells which holds my
// last words.
// My mark, made here, and a copy of its lost first create that a merge brought in, each written here once since and
// pushed, the copy's push first. The copy goes as my push, and my mark keeps the words that I wrote last: where whole
// second stamps tie, the order of the log tells; where the service stamped the copy's push after my mark's edit, that
// stamp tells when the push went out, not when I wrote the words. A copy that stands in the colour that my mark left
// for another since the copy's item was made hands its later words to my mark, which keeps its colour.
TEST(LoseNothing, RetiringMyCopyOfAMarkKeepsTheWordsIWroteLast) {
  const Timestamp second = longAgo.wholeSeconds();
  const auto entry = [](std::string_view id, Timestamp at, AnnotationHistoryAction action, const TextAnnotation& record,
                        std::string_view actor, bool withBefore) {
    TextAnnotation before = record;
    before.comment.reset();
    return AnnotationHistoryEntry{.id = Text(id),
                                  .at = at,
                                  .action = action,
                                  .annotationId = record.id,
                                  .kind = AnnotationKind::highlight,
                                  .page = 1,
                                  .actorDisplayName = Text(actor),
                                  .before = withBefore ? std::optional(before) : std::nullopt};
  };
  const auto confirmedAt = [&](TextAnnotation record, std::string_view comment, int64_t madeBefore, int64_t stampedAt) {
    record.createdAt = after(second, -madeBefore);
    record.comment = Text(comment);
    record.lastModified = after(second, stampedAt);
    record.ackedRemoteModified = record.lastModified;
    return record;
  };
  const auto itemOf = [&](const TextAnnotation& record, int64_t madeBefore) {
    WireRemoteAnnotation item = remoteMark(*record.mendeleyId, record.lastModified);
    item.created = Text(stamped(after(second, -madeBefore)));
    item.color = record.color;
    item.comment = record.comment;
    return item;
  };
  const TextAnnotation::RGBColor firstColor{1, 2, 3};

  struct Case {
    const char* name;
    int64_t mineChangedAt;  // milliseconds into the second
    int64_t copyChangedAt;
    int64_t mineStampedAt = 0;  // when the service took each push, in milliseconds stamps
    int64_t copyStampedAt = 0;
    bool recoloured = false;  // my mark left the copy's colour before its second create
    std::string kept;
    bool theirWordsBetween = false;  // a merge took in another device's words of my mark, after my recolour
  };
  for (const Case& test : {
           Case{.name = "the copy written after my mark",
          .mineChangedAt = 300,
          .copyChangedAt = 600,
          .kept = "my words in the copy"},
           Case{.name = "my mark written after the copy",
           .mineChangedAt = 600,
           .copyChangedAt = 300,
           .kept = "my words"},
           Case{.name = "my mark written after the copy, whose push was stamped after that",
           .mineChangedAt = 600,
           .copyChangedAt = 300,
           .mineStampedAt = 900,
           .copyStampedAt = 800,
           .kept = "my words"},
           Case{.name = "the copy, in the colour my mark left, written after my mark",
           .mineChangedAt = 300,
           .copyChangedAt = 600,
           .recoloured = true,
           .kept = "my words in the copy"},
           Case{.name = "my mark written after the copy in the colour it left",
           .mineChangedAt = 600,
           .copyChangedAt = 300,
           .recoloured = true,
           .kept = "my words"},
           Case{.name = "the copy, in the colour my mark left, written after another device's words came into my mark",
           .mineChangedAt = 300,
           .copyChangedAt = 600,
           .recoloured = true,
           .kept = "my words in the copy",
           .theirWordsBetween = true},
       }) {
    SCOPED_TRACE(test.name);
    TextAnnotation mine = confirmedAt(synced(mark("a"), "K2"), "my words", 60'000, test.mineStampedAt);
    TextAnnotation copy = confirmedAt(synced(mark("b"), "K1"), "my words in the copy", 50'000, test.copyStampedAt);
    if (test.recoloured) copy.color = firstColor;
    const Remotes listing{itemOf(copy, 50'000), itemOf(mine, 30'000)};
    auto document = documentOf({mine, copy});
    const auto mineChanged =
        entry("e1", after(second, test.mineChangedAt), AnnotationHistoryAction::updated, mine, "A", true);
    const auto copyChanged =
        entry("e2", after(second, test.copyChangedAt), AnnotationHistoryAction::updated, copy, "A", true);
    const bool copyLast = test.copyChangedAt > test.mineChangedAt;
    TextAnnotation inFirstColor = mine;
    inFirstColor.color = firstColor;
    document.changeLog = {
        copyLast ? copyChanged : mineChanged, copyLast ? mineChanged : copyChanged,
        entry("s", after(second, -40'000), AnnotationHistoryAction::syncedFromRemote, copy, "Zotero", false)};
    if (test.recoloured) {
      document.changeLog.push_back(
          entry("r", after(second, -45'000), AnnotationHistoryAction::updated, inFirstColor, "A", true));
    }
    if (test.theirWordsBetween) {
      // Newest first: after the copy's item came in, before my recolour.
      document.changeLog.insert(
          document.changeLog.begin() + 3,
          entry("t", after(second, -20'000), AnnotationHistoryAction::syncedFromRemote, mine, "Zotero", true));
    }
    document.changeLog.push_back(entry("c", mine.createdAt, AnnotationHistoryAction::created, mine, "A", false));

    auto once = merged(document, listing);
    EXPECT_EQ(liveComments(once), std::multiset<std::string>{test.kept});
    ASSERT_EQ(once.annotations.size(), 2u);
    EXPECT_EQ(once.annotations[0].mendeleyId, "K2");
    EXPECT_EQ(once.annotations[0].color, mine.color);
    EXPECT_EQ(once.annotations[0].pendingOp, copyLast ? Op::update : Op::none);
    EXPECT_FALSE(once.at("b").isLive());
    EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(once), jsonOf(listing)), "0/remoteIds"), R"(["K1"])");
    EXPECT_EQ(liveComments(merged(once, listing)), std::multiset<std::string>{test.kept});
  }
}

// Steps the clock on, so that two calls made one after the other do not share an instant, as no two steps of a real
// sync do. By two milliseconds, since the clock reads an instant on a whole second as the one after it.
void stepToTheNextInstant() { stepTheClockForward(2); }

// Moves the clock on to the middle of a second, so that the few instants a test steps through after it read in one
// whole second wherever in its second the run starts.
void stepToTheMiddleOfASecond() {
  const Timestamp now = systemClock().now();
  stepTheClockForward((1'500 - (now.milliseconds - now.wholeSeconds().milliseconds)) % 1'000);
}

// The item that a create of the record makes now, as a listing of the service gives it. One made earlier and written
// over now is given the time of its making; one written by a service whose clock is not this device's, the stamp of
// that write.
std::string itemOf(const AnnotationDocumentFile& document, TextView id, std::string_view key,
                   std::optional<Timestamp> made = std::nullopt, std::optional<Timestamp> changed = std::nullopt) {
  const std::string body =
      call(quirela_sync_create_body, jsonOf(document), "{" + localId(id) + R"(,"documentId":"P"})");
  const std::string now = jsonString(stamped(changed.value_or(systemClock().now())));
  const std::string added = made ? jsonString(stamped(*made)) : now;
  return R"({"data":)" + body.substr(0, body.size() - 1) + R"(,"key":)" + jsonString(key) + R"(,"dateAdded":)" + added +
         R"(,"dateModified":)" + now + "}}";
}

// What a merge of the items of a listing of the service leaves of the document.
AnnotationDocumentFile mergedWith(const AnnotationDocumentFile& document, const std::string& listing) {
  return AnnotationWire::decode(stringAt(call(quirela_sync_merge_remote, jsonOf(document), listing), "doc"));
}

// A note's words are its text; a highlight's are its comment.
std::multiset<std::string> liveWords(const AnnotationDocumentFile& document) {
  std::multiset<std::string> words;
  for (const TextAnnotation& annotation : document.annotations) {
    const auto& held = annotation.kind == AnnotationKind::highlight ? annotation.comment : annotation.text;
    if (annotation.isLive()) words.insert(std::string(held.value_or("").bytes()));
  }
  return words;
}

// A mark of `kind` whose first create lost its reply, sent again as K2 and recoloured; a pull that lacked K2 took the
// mark for deleted and brought in the lost first create, K1, as a copy in the colour that the mark left. Words given in
// `rewritten` are written in the mark after K1 went out, and K2 carries them.
struct CopyOfAMarkTakenAway {
  AnnotationDocumentFile document;
  Text id;  // the mark's
  Text copyId;
  AnnotationDocumentFile asSent;  // as the mark stood once K2 was confirmed, as other devices took it in
  Timestamp secondMade;           // when K2 was made
  std::string lost;               // K1 as listed
  std::string kept;               // K2 as listed
};

CopyOfAMarkTakenAway copyOfAMarkTakenAway(std::string_view kind, std::optional<std::string_view> rewritten = {}) {
  auto mine = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                     R"({"kind":")" + std::string(kind) + R"(","text":"t","color":{"r":1,"g":2,"b":3},"positions":)" +
                         jsonOf({lineQuad(50, 490)}) + "}");
  const Text id = mine.annotations[0].id;
  mine = withText(mine, id, "old words");
  const std::string lost = itemOf(mine, id, "K1");
  stepToTheNextInstant();
  if (rewritten) {
    mine = withText(mine, id, *rewritten);
    stepToTheNextInstant();
  }
  const Timestamp secondMade = systemClock().now();
  mine = applied(mine, R"({"op":"markSynced","remoteId":"K2",)" + localId(id) + "}");
  stepToTheNextInstant();
  mine = edited(quirela_annotations_set_color, mine, "{" + localId(id) + R"(,"color":{"r":7,"g":8,"b":9}})");
  const std::string revision = revisionToPush(mine);
  const Timestamp pushedAt = systemClock().now();
  const std::string kept = itemOf(mine, id, "K2", secondMade);
  mine = applied(mine, R"({"op":"markSynced",)" + localId(id) + R"(,"lastModified":)" + jsonString(stamped(pushedAt)) +
                           R"(,"revision":)" + jsonString(revision) + "}");
  const auto asSent = mine;
  stepToTheNextInstant();
  mine = mergedWith(mine, call(quirela_zotero_annotations_decode, "[" + lost + "]"));
  EXPECT_EQ(mine.annotations.size(), 2u);
  EXPECT_FALSE(mine.at(id).isLive());
  const Text copyId = mine.annotations.back().id;
  return {std::move(mine), id, copyId, asSent, secondMade, lost, kept};
}

// A mark whose first create lost its reply is sent again and recoloured; a pull that lacks the second item takes the
// mark for deleted and brings the first in as a copy, in the colour the mark left, which is where the reader then
// writes or clears the words. A full pull brings the mark back and retires the copy, and the words go with it.
TEST(LoseNothing, RetiringMyCopyOfAMarkThatAPartialPullTookAwayKeepsTheWordsIWroteLast) {
  for (const std::string_view kind : {"highlight", "sticky_note"}) {
    for (const std::string_view words : {"new words", ""}) {
      SCOPED_TRACE(std::string(kind) + " given \"" + std::string(words) + "\"");
      const auto away = copyOfAMarkTakenAway(kind);
      const Text& id = away.id;
      stepToTheNextInstant();
      const auto mine = withText(away.document, away.copyId, words);
      stepToTheNextInstant();

      const std::string full = call(quirela_zotero_annotations_decode, "[" + away.lost + "," + away.kept + "]");
      auto once = mergedWith(mine, full);
      EXPECT_EQ(liveWords(once), std::multiset<std::string>{std::string(words)});
      EXPECT_TRUE(once.at(id).isLive());
      EXPECT_EQ(once.at(id).color, (TextAnnotation::RGBColor{7, 8, 9}));
      EXPECT_EQ(once.at(id).pendingOp, Op::update);
      EXPECT_EQ(jsonAt(call(quirela_sync_update_body, jsonOf(once), "{" + localId(id) + "}"), "annotationComment"),
                jsonString(words));
      EXPECT_EQ(liveWords(mergedWith(once, full)), std::multiset<std::string>{std::string(words)});
    }
  }
}

// As above, but while the mark lay deleted here another device wrote in its item or recoloured it, and the full pull
// that brings the mark back brings that change with it. Whichever words were written last stand on the mark, in the
// colour it was given last, and where the two were written within a stamp's reach of each other, which the stamps
// cannot order, the other device's stand. A stamp in whole seconds may stand for any instant of its second, and what
// dates the copy's words is when the reader wrote them, not a later re-anchor or recolour. Only the reader's words go
// over: the text that a highlight marks, which the other device may have changed, stays as it came back. An undo of
// the reader's write brings back words that no one wrote last, while the reader writing them again writes them last,
// and a restore in place of a highlight keeps its comment.
TEST(LoseNothing, RetiringMyCopyOfAMarkThatCameBackChangedElsewhereKeepsTheWordsWrittenLast) {
  enum class Mine { write, reanchorInPlace, recolourAndBack, writeThenUndo, writeThenRestore, writeThenWriteBack };
  struct Case {
    const char* name;
    int64_t theirsAfter;  // milliseconds after the partial pull
    int64_t mineAfter;
    bool mineStand;
    bool theyWrite = true;
    bool theyRecolour = false;
    bool toTheCopysColour = false;  // they recolour the mark to the colour that the copy stands in
    std::string_view myWords = "my words on the copy";
    std::string_view theirWords = "their words";
    Mine mine = Mine::write;
    bool thenReanchor = false;           // the host re-anchors the copy in place 5 s after both
    bool theyMarkOtherText = false;      // a highlight's: they take its margin stamp out of what it marks
    bool wholeSeconds = false;           // their item is stamped in whole seconds
    int64_t firstAtMillisecond = -1;     // of its second, where the first of the two writes falls
    std::string_view onlyOn;             // the one kind the row holds for, where not every kind
    bool rewrittenBeforeResent = false;  // the mark's words were written anew here after its first create went out
  };
  const auto reanchoredInPlace = [](const AnnotationDocumentFile& document, TextView id) {
    return edited(
        quirela_annotations_reanchor, document,
        R"({"moves":[{)" + localId(id) + R"(,"positions":)" + jsonOf({lineQuad(50, 490)}) +
            R"(,"anchor":{"blockID":"new","sectionPath":[],"blockFingerprint":"+42","sourceContentSha1":"s"}}]})");
  };
  const auto recolouredAndBack = [](const AnnotationDocumentFile& document, TextView id) {
    auto there =
        edited(quirela_annotations_set_color, document, "{" + localId(id) + R"(,"color":{"r":10,"g":11,"b":12}})");
    stepToTheNextInstant();
    return edited(quirela_annotations_set_color, there, "{" + localId(id) + R"(,"color":{"r":1,"g":2,"b":3}})");
  };
  for (const std::string_view kind : {"highlight", "sticky_note"}) {
    for (const Case& test : {
             Case{.name = "I wrote in the copy after they wrote in the mark",
            .theirsAfter = 5'000,
            .mineAfter = 10'000,
            .mineStand = true},
             Case{.name = "I wrote in the copy after they recoloured the mark",
             .theirsAfter = 5'000,
             .mineAfter = 10'000,
             .mineStand = true,
             .theyWrite = false,
             .theyRecolour = true},
             Case{.name = "I wrote in the copy after they recoloured the mark and wrote in it",
             .theirsAfter = 5'000,
             .mineAfter = 10'000,
             .mineStand = true,
             .theyRecolour = true},
             Case{.name = "I cleared the copy after they wrote in the mark",
             .theirsAfter = 5'000,
             .mineAfter = 10'000,
             .mineStand = true,
             .myWords = ""},
             Case{.name = "they wrote in the mark after I wrote in the copy",
             .theirsAfter = 10'000,
             .mineAfter = 5'000,
             .mineStand = false},
             Case{.name = "they recoloured the mark and wrote in it after I wrote in the copy",
             .theirsAfter = 10'000,
             .mineAfter = 5'000,
             .mineStand = false,
             .theyRecolour = true},
             Case{.name = "I wrote in the copy within a stamp's reach after them",
             .theirsAfter = 5'000,
             .mineAfter = 5'400,
             .mineStand = false},
             Case{.name = "they wrote 50 ms after me, late in a second that their whole-second stamp names",
             .theirsAfter = 5'050,
             .mineAfter = 5'000,
             .mineStand = false,
             .wholeSeconds = true,
             .firstAtMillisecond = 850},
             Case{.name = "I wrote in the copy after they wrote in the mark, stamped in whole seconds",
             .theirsAfter = 5'000,
             .mineAfter = 10'000,
             .mineStand = true,
             .wholeSeconds = true,
             .firstAtMillisecond = 850},
             Case{.name = "the host re-anchored the copy in place after they wrote in the mark",
             .theirsAfter = 5'000,
             .mineAfter = 10'000,
             .mineStand = false,
             .mine = Mine::reanchorInPlace},
             Case{.name = "the host re-anchored the copy in place after they cleared the mark",
             .theirsAfter = 5'000,
             .mineAfter = 10'000,
             .mineStand = false,
             .theirWords = "",
             .mine = Mine::reanchorInPlace},
             Case{.name = "I recoloured the copy and back after they wrote in the mark",
             .theirsAfter = 5'000,
             .mineAfter = 10'000,
             .mineStand = false,
             .mine = Mine::recolourAndBack},
             Case{.name = "they wrote in the mark after I wrote in the copy, which the host then re-anchored",
             .theirsAfter = 10'000,
             .mineAfter = 5'000,
             .mineStand = false,
             .thenReanchor = true},
             Case{.name = "I wrote in the copy after they wrote in the mark, then undid my write",
             .theirsAfter = 5'000,
             .mineAfter = 10'000,
             .mineStand = false,
             .mine = Mine::writeThenUndo},
             Case{.name = "I wrote in the copy after they wrote in the mark, then restored the highlight as it stood",
             .theirsAfter = 5'000,
             .mineAfter = 10'000,
             .mineStand = true,
             .mine = Mine::writeThenRestore,
             .onlyOn = "highlight"},
             Case{.name = "I wrote in the copy after they wrote in the mark, then restored the note's earlier words",
             .theirsAfter = 5'000,
             .mineAfter = 10'000,
             .mineStand = false,
             .mine = Mine::writeThenRestore,
             .onlyOn = "sticky_note"},
             Case{.name = "I wrote in the copy after they gave the mark the copy's colour, changed what it marks and "
                          "wrote in it",
             .theirsAfter = 5'000,
             .mineAfter = 10'000,
             .mineStand = true,
             .theyRecolour = true,
             .toTheCopysColour = true,
             .theyMarkOtherText = true},
             Case{.name = "they gave the mark the copy's colour and wrote 50 ms after me, stamped in whole seconds",
             .theirsAfter = 5'050,
             .mineAfter = 5'000,
             .mineStand = false,
             .theyRecolour = true,
             .toTheCopysColour = true,
             .wholeSeconds = true,
             .firstAtMillisecond = 850},
             Case{.name = "the host re-anchored in place the copy of words older than the mark's own",
             .theirsAfter = 5'000,
             .mineAfter = 10'000,
             .mineStand = false,
             .theyWrite = false,
             .theirWords = "newer words",
             .mine = Mine::reanchorInPlace,
             .rewrittenBeforeResent = true},
             Case{.name = "I wrote in the copy after they wrote, then wrote its first words in it again",
             .theirsAfter = 5'000,
             .mineAfter = 10'000,
             .mineStand = true,
             .myWords = "old words",
             .mine = Mine::writeThenWriteBack},
             Case{.name = "I wrote in the copy after they changed what the highlight marks and wrote in it",
             .theirsAfter = 5'000,
             .mineAfter = 10'000,
             .mineStand = true,
             .theyMarkOtherText = true},
         }) {
      if (test.theyMarkOtherText && kind != "highlight") continue;
      if (!test.onlyOn.empty() && kind != test.onlyOn) continue;
      SCOPED_TRACE(std::string(kind) + ": " + test.name);
      const auto away =
          copyOfAMarkTakenAway(kind, test.rewrittenBeforeResent ? std::optional(test.theirWords) : std::nullopt);
      const Text& id = away.id;
      std::string theirs;
      auto mine = away.document;
      const auto changeTheirs = [&] {
        auto changed = away.asSent;
        if (test.theyRecolour) {
          changed = edited(
              quirela_annotations_set_color, changed,
              "{" + localId(id) +
                  (test.toTheCopysColour ? R"(,"color":{"r":1,"g":2,"b":3}})" : R"(,"color":{"r":4,"g":5,"b":6}})"));
        }
        if (test.theyWrite) changed = withText(changed, id, test.theirWords);
        const Timestamp now = systemClock().now();
        theirs = R"({"version":5,)" +
                 itemOf(changed, id, "K2", away.secondMade, test.wholeSeconds ? now.wholeSeconds() : now).substr(1);
        if (test.theyMarkOtherText) {
          const std::string marked = R"("annotationText":"t")";
          const auto at = theirs.find(marked);
          ASSERT_NE(at, std::string::npos) << theirs;
          theirs.replace(at, marked.size(), R"("annotationText":"t without its stamp")");
        }
      };
      const auto changeMine = [&] {
        switch (test.mine) {
          case Mine::write: mine = withText(mine, away.copyId, test.myWords); break;
          case Mine::reanchorInPlace: mine = reanchoredInPlace(mine, away.copyId); break;
          case Mine::recolourAndBack: mine = recolouredAndBack(mine, away.copyId); break;
          case Mine::writeThenUndo: {
            const auto before = mine;
            mine = withText(mine, away.copyId, test.myWords);
            stepTheClockForward(5'000);
            mine = edited(quirela_annotations_revert, mine, jsonOf(before), R"({"action":"undid"})");
            break;
          }
          case Mine::writeThenWriteBack: {
            mine = withText(mine, away.copyId, "a passing thought");
            stepTheClockForward(5'000);
            mine = withText(mine, away.copyId, test.myWords);
            break;
          }
          case Mine::writeThenRestore: {
            mine = withText(mine, away.copyId, test.myWords);
            stepTheClockForward(5'000);
            const std::string written(mine.changeLog.front().id.bytes());
            mine = edited(quirela_annotations_restore, mine, R"({"entryId":)" + jsonString(written) + "}");
            break;
          }
        }
      };
      const bool theirsFirst = test.theirsAfter < test.mineAfter;
      stepTheClockForward(std::min(test.theirsAfter, test.mineAfter));
      if (test.firstAtMillisecond >= 0) {
        const int64_t into = systemClock().now().milliseconds % 1'000;
        stepTheClockForward((test.firstAtMillisecond - into + 1'000) % 1'000 + 1'000);
      }
      theirsFirst ? changeTheirs() : changeMine();
      stepTheClockForward(std::abs(test.theirsAfter - test.mineAfter));
      theirsFirst ? changeMine() : changeTheirs();
      if (test.thenReanchor) {
        stepTheClockForward(5'000);
        mine = reanchoredInPlace(mine, away.copyId);
      }
      stepToTheNextInstant();

      const std::string full = call(quirela_zotero_annotations_decode, "[" + away.lost + "," + theirs + "]");
      const std::string standing(test.mineStand ? test.myWords : test.theirWords);
      auto once = mergedWith(mine, full);
      EXPECT_EQ(liveWords(once), std::multiset<std::string>{standing});
      EXPECT_TRUE(once.at(id).isLive());
      const TextAnnotation::RGBColor given = !test.theyRecolour      ? TextAnnotation::RGBColor{7, 8, 9}
                                             : test.toTheCopysColour ? TextAnnotation::RGBColor{1, 2, 3}
                                                                     : TextAnnotation::RGBColor{4, 5, 6};
      EXPECT_EQ(once.at(id).color, given);
      EXPECT_EQ(once.at(id).pendingOp, test.mineStand ? Op::update : Op::none);
      if (test.mineStand) {
        EXPECT_EQ(jsonAt(call(quirela_sync_update_body, jsonOf(once), "{" + localId(id) + "}"), "annotationComment"),
                  jsonString(standing));
      }
      if (test.theyMarkOtherText) {
        EXPECT_EQ(once.at(id).text, Text("t without its stamp"));
      }
      // A second merge of the same listing finds nothing more to do: all but the time of the merge stays to the byte.
      auto twice = mergedWith(once, full);
      twice.updatedAt = once.updatedAt;
      EXPECT_EQ(jsonOf(twice), jsonOf(once));
    }
  }
}

// Two creates of a mark lost their replies before a third was confirmed and recoloured; a pull that held only the first
// two took the mark for deleted and brought both in as copies, and the reader wrote in one and then in the other. The
// full pull retires both as pushes of the mark: the words written last are not lost, however close together the two
// writes on this device came, also where another device wrote in the mark before them. Where the second copy's words
// cannot simply go over those the first handed on, the reader is asked, with both in sight. So too where the reader
// gave both copies the mark's colour before writing, and each goes over whole.
TEST(LoseNothing, RetiringTwoCopiesOfAMarkKeepsTheWordsWrittenInTheSecond) {
  for (const int64_t gap : {300, 5'000}) {
    for (const bool theyWrite : {false, true}) {
      for (const bool recoloured : {false, true}) {
        SCOPED_TRACE(std::to_string(gap) + " ms apart" + (theyWrite ? ", after their words" : "") +
                     (recoloured ? ", in the mark's colour" : ""));
        auto mine = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                           R"({"kind":"highlight","text":"t","color":{"r":1,"g":2,"b":3},"positions":)" +
                               jsonOf({lineQuad(50, 490)}) + "}");
        const Text id = mine.annotations[0].id;
        mine = withText(mine, id, "old words");
        const std::string first = itemOf(mine, id, "K0");
        stepToTheNextInstant();
        const std::string second = itemOf(mine, id, "K1");
        stepToTheNextInstant();
        const Timestamp thirdMade = systemClock().now();
        mine = applied(mine, R"({"op":"markSynced","remoteId":"K2",)" + localId(id) + "}");
        stepToTheNextInstant();
        mine = edited(quirela_annotations_set_color, mine, "{" + localId(id) + R"(,"color":{"r":7,"g":8,"b":9}})");
        const std::string revision = revisionToPush(mine);
        const Timestamp pushedAt = systemClock().now();
        std::string third = itemOf(mine, id, "K2", thirdMade);
        mine = applied(mine, R"({"op":"markSynced",)" + localId(id) + R"(,"lastModified":)" +
                                 jsonString(stamped(pushedAt)) + R"(,"revision":)" + jsonString(revision) + "}");
        const auto asSent = mine;
        stepToTheNextInstant();
        mine = mergedWith(mine, call(quirela_zotero_annotations_decode, "[" + first + "," + second + "]"));
        std::vector<Text> copies;
        for (const TextAnnotation& annotation : mine.annotations) {
          if (annotation.isLive()) copies.push_back(annotation.id);
        }
        ASSERT_EQ(copies.size(), 2u);
        stepTheClockForward(5'000);
        if (theyWrite) {
          third = R"({"version":5,)" + itemOf(withText(asSent, id, "their words"), id, "K2", thirdMade).substr(1);
        }
        stepTheClockForward(5'000);
        for (const Text& copy : recoloured ? copies : std::vector<Text>{}) {
          mine = edited(quirela_annotations_set_color, mine, "{" + localId(copy) + R"(,"color":{"r":7,"g":8,"b":9}})");
          stepToTheNextInstant();
        }
        mine = withText(mine, copies[0], "first copy's words");
        stepTheClockForward(gap);
        mine = withText(mine, copies[1], "second copy's words");
        stepToTheNextInstant();

        const std::string full =
            call(quirela_zotero_annotations_decode, "[" + first + "," + second + "," + third + "]");
        auto once = mergedWith(mine, full);
        EXPECT_TRUE(once.at(id).isLive());
        const auto words = liveWords(once);
        EXPECT_TRUE(words.contains("second copy's words")) << ::testing::PrintToString(words);
        if (words.size() > 1) {
          EXPECT_EQ(once.at(id).pendingOp, Op::conflict);
          EXPECT_EQ(once.at(id).conflictKind, Conflict::duplicate);
        }
        auto twice = mergedWith(once, full);
        twice.updatedAt = once.updatedAt;
        EXPECT_EQ(jsonOf(twice), jsonOf(once));
      }
    }
  }
}

// A document of one highlight of `words` on `lineQuad()`, added now.
AnnotationDocumentFile withNewHighlight(std::string_view words) {
  return edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                R"({"kind":"highlight","text":)" + jsonString(words) + R"(,"positions":)" + jsonOf({lineQuad()}) + "}");
}

// What a merge of the items of a listing leaves of the document, where it must ask nothing.
AnnotationDocumentFile mergedAskingNothing(const AnnotationDocumentFile& document, const std::string& listing) {
  const std::string envelope = call(quirela_sync_merge_remote, jsonOf(document), listing);
  EXPECT_EQ(jsonAt(envelope, "conflicts"), "0");
  return AnnotationWire::decode(stringAt(envelope, "doc"));
}

// The document once the conflict of the record `id` is settled by `choice`, with the items of the listing at hand.
AnnotationDocumentFile resolvedAs(const AnnotationDocumentFile& document, TextView id, std::string_view choice,
                                  const std::string& listing) {
  return edited(quirela_annotations_resolve, document,
                "{" + localId(id) + R"(,"choice":")" + std::string(choice) + "\"}", listing);
}

// A mark made without words, whose first create's reply was lost: given `comment` at `editedAt`, it was confirmed as
// K2 by its second create. Its log holds its making and that edit.
AnnotationDocumentFile editedBetweenPushes(std::string_view comment, Timestamp editedAt) {
  TextAnnotation mine = synced(mark("a"), "K2");
  mine.createdAt = after(longAgo, -60'000);
  mine.lastModified = after(longAgo, -20'000);
  mine.ackedRemoteModified = mine.lastModified;
  mine.comment = Text(comment);
  auto document = documentOf({mine});
  TextAnnotation atFirst = mine;
  atFirst.comment.reset();
  document.changeLog = {{.id = "e",
                         .at = editedAt,
                         .action = AnnotationHistoryAction::updated,
                         .annotationId = "a",
                         .actorDisplayName = "A",
                         .before = atFirst},
                        {.id = "c",
                         .at = mine.createdAt,
                         .action = AnnotationHistoryAction::created,
                         .annotationId = "a",
                         .actorDisplayName = "A"}};
  return document;
}

TEST(LoseNothing, ACreateSentAgainAmongManyMarksInItsPlaceLeavesOneMark) {
  // A create sent again after its reply was lost, in a place crowded with the reader's other marks made here, each of
  // other words, made while the mark lived and pushed after its copy: only the words of the mark and of the version
  // that the log keeps tell it from them.
  auto document = pushedAgainAfterAnEdit();
  const TextAnnotation mine = document.annotations[0];
  Remotes items{madeAt("K2", -10'000, "second words")};
  for (int other = 0; other < 100; ++other) {
    const std::string words = "other words " + std::to_string(other);
    TextAnnotation another = synced(mark(Text("o" + std::to_string(other))), Text("L" + std::to_string(other)));
    another.createdAt = mine.createdAt;
    another.comment = Text(words);
    document.annotations.push_back(another);
    items.push_back(madeAt(*another.mendeleyId, -10'000, words));
  }

  for (const auto& copy : {madeAt("K1", -40'000, "first words"), madeAt("K1", -20'000, "second words")}) {
    Remotes pull = items;
    pull.insert(pull.begin() + 50, copy);
    const auto once = merged(document, pull);
    ASSERT_EQ(once.annotations.size(), document.annotations.size() + 1) << copy.comment->bytes();
    EXPECT_TRUE(std::equal(document.annotations.begin(), document.annotations.end(), once.annotations.begin()));
    EXPECT_FALSE(once.annotations.back().isLive());
    EXPECT_EQ(once.annotations.back().pendingOp, Op::delete_);
    EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(once), jsonOf(pull)), "0/remoteIds"), R"(["K1"])");
  }
}

// The first item of `editedBetweenPushes`, made before the record's edit and cleared elsewhere at `clearedAt`.
WireRemoteAnnotation clearedLostPush(Timestamp clearedAt) {
  WireRemoteAnnotation remote = remoteMark("K1", clearedAt);
  remote.created = Text(stamped(after(longAgo, -40'000)));
  return remote;
}

// The item that the second create of the record made, with the record's words.
WireRemoteAnnotation secondCreateOf(const TextAnnotation& mine) {
  WireRemoteAnnotation remote = remoteMark("K2", mine.lastModified);
  remote.created = remote.lastModified;
  remote.comment = mine.comment;
  return remote;
}

TEST(LoseNothing, AnEditOfALostPushMadeElsewhereReachesTheMark) {
  // The first create's reply was lost and the second's came; meanwhile another device, which took the first item for
  // a mark of its own, cleared its words, giving it back those that the record had when it was made. That came after
  // the record's edit went out with the second create.
  const auto document = editedBetweenPushes("edited", after(longAgo, -50'000));
  const TextAnnotation& mine = document.annotations[0];
  WireRemoteAnnotation cleared = clearedLostPush(longAgo);
  WireRemoteAnnotation own = secondCreateOf(mine);

  const auto taken = merged(document, {cleared, own});
  ASSERT_EQ(taken.annotations.size(), 2u);
  EXPECT_FALSE(taken.annotations[0].comment);
  EXPECT_EQ(taken.annotations[0].pendingOp, Op::update);
  EXPECT_EQ(jsonAt(call(quirela_sync_update_body, jsonOf(taken), R"({"localId":"a"})"), "annotationComment"), R"("")");
  EXPECT_EQ(taken.annotations[1].mendeleyId, "K1");
  EXPECT_EQ(taken.annotations[1].pendingOp, Op::delete_);

  // Unedited since it was made, it only goes.
  cleared.lastModified = cleared.created;
  const auto retired = merged(document, {cleared, own});
  ASSERT_EQ(retired.annotations.size(), 2u);
  EXPECT_EQ(retired.annotations[0], mine);
  EXPECT_EQ(retired.annotations[1].pendingOp, Op::delete_);
}

// A lost push of the record `id`, written elsewhere since the record's later edit back to what the record held when it
// was made, which is all that the listing shows: the user is asked, and either side leaves one mark with the value
// kept.
void expectAskedBesideTheLaterEdit(const AnnotationDocumentFile& document, TextView id, const std::string& listing,
                                   std::string_view lostKey) {
  const auto asked = mergedWith(document, listing);
  ASSERT_EQ(asked.annotations.size(), document.annotations.size());  // the item waits for the answer
  ASSERT_EQ(asked.annotations[0].id, id);
  EXPECT_EQ(asked.annotations[0].pendingOp, Op::conflict);
  EXPECT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
  EXPECT_EQ(mergedWith(asked, listing).annotations, asked.annotations);  // and goes on waiting

  // Keeping mine keeps the later edit and deletes the other item.
  const auto kept = mergedWith(resolvedAs(asked, id, "keepLocal", listing), listing);
  ASSERT_EQ(kept.annotations.size(), document.annotations.size() + 1);
  EXPECT_EQ(kept.annotations[0].comment, document.annotations[0].comment);
  EXPECT_EQ(kept.annotations[0].pendingOp, Op::update);
  EXPECT_EQ(kept.annotations.back().mendeleyId, lostKey);
  EXPECT_EQ(kept.annotations.back().pendingOp, Op::delete_);

  // Taking theirs deletes my item, and the other comes in with what it holds.
  const auto taken = mergedWith(resolvedAs(asked, id, "keepRemote", listing), listing);
  ASSERT_EQ(taken.annotations.size(), document.annotations.size() + 1);
  EXPECT_FALSE(taken.annotations[0].isLive());
  EXPECT_EQ(taken.annotations[0].pendingOp, Op::delete_);
  EXPECT_TRUE(taken.annotations.back().isLive());
  EXPECT_EQ(taken.annotations.back().mendeleyId, lostKey);
}

TEST(LoseNothing, MyEditThatWentOutWithMySecondCreateIsAskedAboutBesideAnEditOfMyLostPushSentBefore) {
  // As above, but the clearing went out after the record's edit was made and before the second create carried that
  // edit out: the item's stamp tells when the clearing was sent, not when it was made, which may have been before the
  // record's edit, as a clearing made offline and sent first while the edit waited for its item.
  const auto document = editedBetweenPushes("edited", after(longAgo, -50'000));
  const TextAnnotation& mine = document.annotations[0];
  const WireRemoteAnnotation own = secondCreateOf(mine);
  for (const Timestamp clearedAt : {after(longAgo, -30'000), after(longAgo, -20'000)}) {
    SCOPED_TRACE(stamped(clearedAt));
    expectAskedBesideTheLaterEdit(document, mine.id, jsonOf(Remotes{clearedLostPush(clearedAt), own}), "K1");
  }
}

TEST(LoseNothing, AnEditOfMyLostPushIsTakenOverMineOnlyWhenStampedBeyondTheReachOfMySecondCreate) {
  // As above: the first item's stamp tells when its clearing was sent, and only one later than my second create's by
  // more than the reach of a stamp, 0.75 s, surely came after my edit went out with it.
  const auto document = editedBetweenPushes("edited", after(longAgo, -50'000));
  const TextAnnotation& mine = document.annotations[0];
  const WireRemoteAnnotation own = secondCreateOf(mine);
  const Timestamp wentOut = *mine.ackedRemoteModified;

  expectAskedBesideTheLaterEdit(document, mine.id, jsonOf(Remotes{clearedLostPush(after(wentOut, 750)), own}), "K1");

  const auto taken = merged(document, {clearedLostPush(after(wentOut, 751)), own});
  ASSERT_EQ(taken.annotations.size(), 2u);
  EXPECT_FALSE(taken.annotations[0].comment);
  EXPECT_EQ(taken.annotations[0].pendingOp, Op::update);
  EXPECT_EQ(taken.annotations[1].mendeleyId, "K1");
  EXPECT_EQ(taken.annotations[1].pendingOp, Op::delete_);
}

TEST(LoseNothing, AnEditElsewhereThatMayHaveChangedNothingIsAskedAboutBesideTheMarksLaterEdit) {
  // The first create's reply was lost; the mark's words were changed, and the second create's reply came. Meanwhile
  // another device, which took the first item for a mark of its own, sent an edit that left its words as they were
  // when it was pushed, after the mark's edit, and before or after the second create: the item is stamped later than
  // the mark's own edit. It may have been written again as it was, or edited there and edited back: its words may be
  // the mark's last.
  const auto document = editedBetweenPushes("edited here", after(longAgo, -30'000));
  const TextAnnotation& mine = document.annotations[0];
  WireRemoteAnnotation restamped = remoteMark("K1", longAgo);
  restamped.created = Text(stamped(after(longAgo, -50'000)));
  restamped.comment = "";  // as an update of a highlight without a comment sends it
  WireRemoteAnnotation own = remoteMark("K2", mine.lastModified);
  own.created = own.lastModified;
  own.comment = mine.comment;
  for (const Timestamp stamp : {longAgo, after(longAgo, -25'000)}) {
    SCOPED_TRACE(stamped(stamp));
    restamped.lastModified = Text(stamped(stamp));
    expectAskedBesideTheLaterEdit(document, mine.id, jsonOf(Remotes{restamped, own}), "K1");
  }

  // Written before the mark's edit, it only goes.
  restamped.lastModified = Text(stamped(after(longAgo, -40'000)));
  const auto retired = merged(document, {restamped, own});
  ASSERT_EQ(retired.annotations.size(), 2u);
  EXPECT_EQ(retired.annotations[0], mine);
  EXPECT_EQ(retired.annotations[1].pendingOp, Op::delete_);

  // Pushed after the mark's words changed, the same item was cleared there, and the clearing reaches the mark.
  restamped.lastModified = Text(stamped(longAgo));
  restamped.created = Text(stamped(after(longAgo, -25'000)));
  const auto handed = merged(document, {restamped, own});
  ASSERT_EQ(handed.annotations.size(), 2u);
  EXPECT_EQ(handed.annotations[0].comment, "");
  EXPECT_EQ(handed.annotations[0].pendingOp, Op::update);
  EXPECT_EQ(handed.annotations[1].pendingOp, Op::delete_);
}

TEST(LoseNothing, MyMarksFirstPushEditedBackElsewhereIsAskedAboutBesideMyLaterEdit) {
  // My highlight's first create went out and its reply was lost. I then commented on it and restored it in place, so
  // the log keeps no version of it from the comment to the restore; the create sent again was confirmed, and I changed
  // the comment. Another device, which took the first item for a mark of its own, then commented on it and restored
  // it, sending both: the item is stamped later than my edit, but holds what the mark held when it was first pushed,
  // as it would had that device only written it again as it was.
  auto document = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                         R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}");
  const Text id = document.annotations[0].id;
  stepToTheNextInstant();
  std::string lost = itemOf(document, id, "K1");
  stepToTheNextInstant();
  document = withText(document, id, "commented");
  stepToTheNextInstant();
  document = edited(quirela_annotations_restore, document,
                    R"({"entryId":)" + jsonString(document.changeLog[0].id.bytes()) + "}");
  ASSERT_EQ(document.annotations.size(), 1u);
  stepToTheNextInstant();
  const std::string confirmed = itemOf(document, id, "K2");
  document = applied(document, R"({"op":"markSynced","remoteId":"K2","revision":)" +
                                   jsonString(revisionToPush(document)) + "," + localId(id) + "}");
  stepToTheNextInstant();
  document = withText(document, id, "later");
  lost = lost.substr(0, lost.rfind(R"("dateModified":)")) + R"("dateModified":)" +
         jsonString(stamped(after(systemClock().now(), 5'000))) + "}}";
  expectAskedBesideTheLaterEdit(document, id,
                                call(quirela_zotero_annotations_decode, "[" + lost + "," + confirmed + "]"), "K1");
}

TEST(LoseNothing, MyLostPushWrittenElsewhereIsAskedAboutBesideMyUnsentEdit) {
  // My highlight's first create went out once I had commented on it, and its reply was lost; the create sent again was
  // confirmed, and I changed the comment, which waits to be sent. Another device, which took the first item for a mark
  // of its own, cleared its comment, as my highlight was before I commented, and sent that after my edit. Its stamp
  // tells when it was sent, not when it was written, which may have been before my edit: mine may be the mark's last.
  auto document = editedBetweenPushes("pushed", after(longAgo, -50'000));
  WireRemoteAnnotation own = remoteMark("K2", document.annotations[0].lastModified);
  own.created = own.lastModified;
  own.comment = document.annotations[0].comment;
  document = withText(document, "a", "later");
  ASSERT_EQ(document.annotations[0].pendingOp, Op::update);
  WireRemoteAnnotation cleared = remoteMark("K1", after(systemClock().now(), 5'000));
  cleared.created = Text(stamped(after(longAgo, -40'000)));
  cleared.comment = "";  // as an update of a highlight without a comment sends it
  expectAskedBesideTheLaterEdit(document, "a", jsonOf(Remotes{cleared, own}), "K1");
}

TEST(LoseNothing, KeepingMyRecolouredMarkRetiresItsLostCreateInTheOldColourAndSendsTheNewOne) {
  // My highlight's first create, K1, had its reply lost and a pull lacked it, so the create sent again made K2, which
  // my mark took. I recoloured my mark since, which waits to be sent. Another device, which took K1 for a mark of its
  // own, wrote it again as it was, and the merge asks whether the two are one. The write is stamped before I answer,
  // or, by a service whose clock runs a few seconds ahead of mine, after.
  TextAnnotation mine = synced(mark("a"), "K2");
  mine.createdAt = after(longAgo, -60'000);
  mine.lastModified = mine.ackedRemoteModified.emplace(after(longAgo, -30'000));
  auto document = documentOf({mine});
  document.changeLog = {{.id = "c",
                         .at = mine.createdAt,
                         .action = AnnotationHistoryAction::created,
                         .annotationId = "a",
                         .actorDisplayName = "A"}};
  document = edited(quirela_annotations_set_color, document, R"({"localId":"a","color":{"r":1,"g":2,"b":3}})");
  const Timestamp recoloured = after(systemClock().now(), -60'000);
  document.changeLog.front().at = recoloured;
  WireRemoteAnnotation own = remoteMark("K2", mine.lastModified);
  own.created = own.lastModified;

  for (const int64_t writtenAt : {30'000, 65'000}) {
    SCOPED_TRACE(writtenAt);
    WireRemoteAnnotation lost = remoteMark("K1", after(recoloured, writtenAt));
    lost.created = Text(stamped(after(longAgo, -40'000)));
    const std::string listing = jsonOf(Remotes{lost, own});
    std::string conflicts;
    const auto asked = merged(document, {lost, own}, &conflicts);
    ASSERT_EQ(conflicts, "1");
    ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);

    const auto kept = edited(quirela_annotations_resolve, asked, R"({"localId":"a","choice":"keepLocal"})", listing);
    EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(kept), listing), "0/remoteIds"), R"(["K1"])");
    const auto next = merged(kept, {lost, own}, &conflicts);
    EXPECT_EQ(conflicts, "0");
    EXPECT_EQ(next.annotations[0].pendingOp, Op::update);
    EXPECT_EQ(stringAt(call(quirela_sync_update_body, jsonOf(next), R"({"localId":"a"})"), "annotationColor"),
              "#010203");
    EXPECT_EQ(liveMarks(next), 1);
  }
}

// My mark `id`, which waits for its create, once a merge of the one item `theirs` asked about it and I kept mine beside
// that item. Each step a second after the last, beyond the reach of the stamps.
AnnotationDocumentFile keptBeside(AnnotationDocumentFile mine, TextView id, const std::string& theirs) {
  const std::string listing = call(quirela_zotero_annotations_decode, "[" + theirs + "]");
  mine = mergedWith(mine, listing);
  EXPECT_EQ(mine.at(id).conflictKind, Conflict::duplicate);
  stepTheClockForward(1'000);
  mine = resolvedAs(mine, id, "keepLocal", listing);
  EXPECT_EQ(mine.at(id).pendingOp, Op::create);
  stepTheClockForward(1'000);
  return mine;
}

// The item that the create of my mark `id` makes as `key`, with that create confirmed in `mine`.
std::string confirmedCreate(AnnotationDocumentFile& mine, TextView id, std::string_view key) {
  std::string item = itemOf(mine, id, key);
  mine = applied(mine, R"({"op":"markSynced","remoteId":)" + jsonString(key) + R"(,"revision":)" +
                           jsonString(revisionToPush(mine)) + "," + localId(id) + "}");
  return item;
}

TEST(LoseNothing, AnotherReadersMarkThatKeepingMyWaitingMarkLeftBesideItStaysOnceMyCreateIsConfirmed) {
  // Each step a second after the last, beyond the reach of the stamps. I marked the words and recoloured my mark
  // before it went out; its first create, K0, went out before the recolour, and its reply was lost. After the recolour
  // another reader marked the same words in the colour that mine had at first, as K1. A merge that lists K1 alone asks
  // whether it is mine, and keeping mine leaves it beside my mark, which goes out anew as K2.
  const auto atFirst = withNewHighlight("t");
  const Text id = atFirst.annotations[0].id;
  const std::string lost = itemOf(atFirst, id, "K0");
  stepTheClockForward(1'000);
  auto mine = edited(quirela_annotations_set_color, atFirst, "{" + localId(id) + R"(,"color":{"r":1,"g":2,"b":3}})");
  stepTheClockForward(1'000);
  const std::string theirs = itemOf(atFirst, id, "K1");
  stepTheClockForward(1'000);
  mine = keptBeside(mine, id, theirs);
  const std::string own = confirmedCreate(mine, id, "K2");
  stepTheClockForward(1'000);

  // Once a listing holds my item, my lost create goes as one, and their mark comes in beside mine, to stay.
  const std::string listing = call(quirela_zotero_annotations_decode, "[" + lost + "," + theirs + "," + own + "]");
  auto next = mergedWith(mine, listing);
  for (int merge = 0; merge < 2; ++merge) {
    SCOPED_TRACE(merge);
    EXPECT_EQ(next.at(id).pendingOp, Op::none);
    EXPECT_EQ(liveMarks(next), 2);
    EXPECT_TRUE(std::any_of(next.annotations.begin(), next.annotations.end(), [](const TextAnnotation& annotation) {
      return annotation.isLive() && annotation.mendeleyId == "K1" && annotation.color == AnnotationColors::highlight;
    }));
    EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(next), listing), "0/remoteIds"), R"(["K0"])");
    next = mergedWith(next, listing);
  }
}

TEST(LoseNothing, AnotherReadersMarkThatMyKeepLeftBesideMineIsNotAskedAboutAgainOnceMineMovedOntoItHasItsItem) {
  // Each step a second after the last, beyond the reach of the stamps. My highlight waits for its create; another
  // reader's mark of the same words, in another colour or box, comes in, and keeping mine leaves theirs beside it. I
  // recolour or move mine onto theirs, its create is confirmed as K2, and then they write in theirs. Their mark is
  // still another mark: the next merge brings it in beside mine and asks nothing, at every merge.
  using Edit = AnnotationDocumentFile (*)(const AnnotationDocumentFile&, TextView);
  const Edit recolour = [](const AnnotationDocumentFile& document, TextView id) {
    return edited(quirela_annotations_set_color, document, "{" + localId(id) + R"(,"color":{"r":1,"g":2,"b":3}})");
  };
  const Edit move = [](const AnnotationDocumentFile& document, TextView id) {
    return edited(quirela_annotations_update_geometry, document,
                  "{" + localId(id) + R"(,"positions":)" + jsonOf({lineQuad(53)}) + "}");
  };
  for (const Edit onto : {recolour, move}) {
    SCOPED_TRACE(onto == recolour ? "recoloured" : "moved");
    auto mine = withNewHighlight("t");
    const Text id = mine.annotations[0].id;
    auto theirs = withNewHighlight("t");
    const Text theirId = theirs.annotations[0].id;
    theirs = onto(theirs, theirId);
    const Timestamp theirMaking = systemClock().now();
    const std::string made = itemOf(theirs, theirId, "K1");
    stepTheClockForward(1'000);
    mine = onto(keptBeside(mine, id, made), id);
    stepTheClockForward(1'000);
    const std::string own = confirmedCreate(mine, id, "K2");
    stepTheClockForward(1'000);
    theirs = withText(theirs, theirId, "their words");
    const std::string listing =
        call(quirela_zotero_annotations_decode, "[" + itemOf(theirs, theirId, "K1", theirMaking) + "," + own + "]");

    for (int merge = 0; merge < 2; ++merge) {
      SCOPED_TRACE(merge);
      mine = mergedAskingNothing(mine, listing);
      EXPECT_EQ(mine.at(id).pendingOp, Op::none);
      EXPECT_EQ(liveComments(mine), (std::multiset<std::string>{"", "their words"}));
      EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(mine), listing), "[]");
      stepTheClockForward(1'000);
    }
  }
}

TEST(LoseNothing, AnotherDevicesMarkInTheColourMyMarkLeftLongBeforeStaysBesideMineOnceMyLateCreateIsConfirmed) {
  // I mark the words and recolour my mark at once; it goes out only much later. Meanwhile another device marks the
  // same words in my mark's first colour, and a pull that lacks their item lets my create go out as K2. Made no later
  // after the recolour than a service's clock may run ahead of mine (300 s) and a stamp may reach (0.75 s), their item
  // may be my create sent before the recolour, and goes as one; made any later, it is their mark, and stays.
  for (const int64_t madeAfterRecolour : {200'000, 300'750, 300'751, 1'000'000}) {
    SCOPED_TRACE(madeAfterRecolour);
    auto mine = withNewHighlight("t");
    const Text id = mine.annotations[0].id;
    stepTheClockForward(1'000);
    mine = edited(quirela_annotations_set_color, mine, "{" + localId(id) + R"(,"color":{"r":1,"g":2,"b":3}})");
    const Timestamp recoloured = mine.changeLog[0].at;
    stepTheClockForward(madeAfterRecolour);
    const auto theirs = withNewHighlight("t");
    const std::string made =
        itemOf(theirs, theirs.annotations[0].id, "K1", Timestamp{recoloured.milliseconds + madeAfterRecolour});
    stepTheClockForward(1'000);
    const std::string own = confirmedCreate(mine, id, "K2");
    stepTheClockForward(1'000);

    const bool mayBeMine = madeAfterRecolour <= 300'750;
    const std::string listing = call(quirela_zotero_annotations_decode, "[" + made + "," + own + "]");
    for (int merge = 0; merge < 2; ++merge) {
      SCOPED_TRACE(merge);
      mine = mergedAskingNothing(mine, listing);
      EXPECT_EQ(mine.at(id).pendingOp, Op::none);
      EXPECT_EQ(liveMarks(mine), mayBeMine ? 1 : 2);
      const std::string plan = call(quirela_sync_plan_deletes, jsonOf(mine), listing);
      if (mayBeMine) {
        EXPECT_EQ(jsonAt(plan, "0/remoteIds"), R"(["K1"])");
      } else {
        EXPECT_EQ(plan, "[]");
      }
      stepTheClockForward(1'000);
    }
  }
}

TEST(LoseNothing, TheRemoteSideChosenForADuplicateComesInBesideAnotherMarkInItsPlace) {
  // Two underlines in one colour, in boxes that overlap, were pushed in turn; the reply to the first was lost. The
  // user took the remote side of the duplicate that this raised, so the first item is to come in as the mark.
  const auto underline = [](const AnnotationDocumentFile& document, double left) {
    return edited(quirela_annotations_add, document,
                  R"({"kind":"underline","text":"t","color":{"r":1,"g":2,"b":3},"positions":)" +
                      jsonOf({lineQuad(left, 490)}) + "}");
  };
  auto document = underline(AnnotationWire::decode(call(quirela_annotations_empty, "paper")), 98);
  document = underline(document, 101);
  const Text first = document.annotations[0].id;
  const Text second = document.annotations[1].id;
  const std::string firstItem = itemOf(document, first, "K1");  // made first, whatever order operands take
  const std::string listing =
      call(quirela_zotero_annotations_decode, "[" + firstItem + "," + itemOf(document, second, "K2") + "]");
  document = applied(document, R"({"op":"markSynced","remoteId":"K2",)" + localId(second) + "}");

  const auto asked = mergedWith(document, listing);
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
  const auto given =
      edited(quirela_annotations_resolve, asked, "{" + localId(first) + R"(,"choice":"keepRemote"})", listing);
  ASSERT_FALSE(given.annotations[0].isLive());

  const std::string envelope = call(quirela_sync_merge_remote, jsonOf(given), listing);
  EXPECT_EQ(jsonAt(envelope, "conflicts"), "0");
  const auto next = AnnotationWire::decode(stringAt(envelope, "doc"));
  ASSERT_EQ(next.annotations.size(), 3u);
  EXPECT_EQ(next.annotations[1].pendingOp, Op::none);
  EXPECT_EQ(next.annotations[1].mendeleyId, "K2");
  EXPECT_TRUE(next.annotations[2].isLive());
  EXPECT_EQ(next.annotations[2].mendeleyId, "K1");
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(next), listing), "[]");
}

TEST(LoseNothing, APushMadeBeforeARestoreInPlaceIsTakenForTheMarksOwn) {
  // A create went out while the mark had a colour of its own, and its reply was lost; a restore then took the colour
  // back, and the log keeps no version of what it replaced. The create, sent again, made a second item.
  const std::string highlight = R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}";
  auto made =
      edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")), highlight);
  const Text id = made.annotations[0].id;
  const auto recoloured = [&](const AnnotationDocumentFile& document) {
    stepToTheNextInstant();
    const auto coloured =
        edited(quirela_annotations_set_color, document, "{" + localId(id) + R"(,"color":{"r":1,"g":2,"b":3}})");
    stepToTheNextInstant();
    auto worded = withText(coloured, id, "mine");
    stepToTheNextInstant();
    return worded;
  };
  const auto restored = [&](const AnnotationDocumentFile& document) {
    stepToTheNextInstant();
    const auto back = edited(quirela_annotations_restore, document,
                             R"({"entryId":)" + jsonString(document.changeLog[1].id.bytes()) + "}");
    EXPECT_EQ(back.annotations.size(), 1u);
    return back;
  };

  auto document = recoloured(made);
  const std::string first = itemOf(document, id, "K1");
  document = restored(document);
  const std::string listing =
      call(quirela_zotero_annotations_decode, "[" + first + "," + itemOf(document, id, "K2") + "]");

  // Either side of the duplicate kept, one item goes, and the next merge leaves one mark.
  const auto asked = mergedWith(document, listing);
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
  for (const std::string choice : {"keepLocal", "keepRemote"}) {
    const auto resolved = resolvedAs(asked, id, choice, listing);
    const auto next = mergedWith(resolved, listing);
    EXPECT_EQ(liveMarks(next), 1) << choice;
    EXPECT_EQ(elementsAt(jsonAt(call(quirela_sync_plan_deletes, jsonOf(next), listing), "0/remoteIds"), "").size(), 1u)
        << choice;
  }

  // Where both creates went out before the restore and the reply to the second came, the first holds what the mark's
  // own item holds, and the merge takes it for a lost push of the mark.
  auto sentTwice = recoloured(made);
  const std::string sentFirst = itemOf(sentTwice, id, "K1");  // made first, whatever order operands take
  const std::string both = "[" + sentFirst + "," + itemOf(sentTwice, id, "K2") + "]";
  const std::string tie = R"({"op":"markSynced","remoteId":"K2","revision":)" + jsonString(revisionToPush(sentTwice)) +
                          "," + localId(id) + "}";
  sentTwice = applied(restored(sentTwice), tie);
  ASSERT_EQ(sentTwice.annotations[0].pendingOp, Op::update);
  const auto tied = mergedWith(sentTwice, call(quirela_zotero_annotations_decode, both));
  EXPECT_EQ(liveMarks(tied), 1);
  ASSERT_EQ(tied.annotations.size(), 2u);
  EXPECT_EQ(tied.annotations[1].mendeleyId, "K1");
  EXPECT_EQ(tied.annotations[1].pendingOp, Op::delete_);

  // A mark that had an item all along sent no create: a mark of another colour in its place is another reader's.
  auto synced = recoloured(applied(made, R"({"op":"markSynced","remoteId":"K0",)" + localId(id) + "}"));
  const std::string another = itemOf(synced, id, "K1");
  synced = restored(synced);
  const std::string withAnother =
      call(quirela_zotero_annotations_decode, "[" + another + "," + itemOf(synced, id, "K0") + "]");
  EXPECT_EQ(liveMarks(mergedWith(synced, withAnother)), 2);
}

TEST(LoseNothing, ResolvingARestoredDuplicateSparesMarksOfOtherColoursMadeWhileItWaited) {
  // My figure frame waited for its first item when I cleared its comment and then restored it in place, so the log
  // keeps no version of it in between. Meanwhile two other readers framed the same figure, each in a colour of their
  // own. No item in my colour shows a create of mine sent again after the restore, as one sent in between whose reply
  // was lost would have been, so neither is taken for mine, and keeping mine joins it with neither.
  auto document = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                         R"({"kind":"image","color":{"r":9,"g":9,"b":9},"positions":)" + jsonOf({lineQuad()}) + "}");
  const Text id = document.annotations[0].id;
  stepToTheNextInstant();
  document = withText(document, id, "first edit");
  stepToTheNextInstant();
  document = withText(document, id, "");
  const auto framed = [](Text key, TextAnnotation::RGBColor color) {
    stepToTheNextInstant();
    WireRemoteAnnotation remote = remoteMark(std::move(key), systemClock().now());
    remote.type = "image";
    remote.text.reset();
    remote.color = color;
    remote.created = remote.lastModified;
    return remote;
  };
  const Remotes remotes{framed("K1", {1, 2, 3}), framed("K2", {4, 5, 6})};
  stepToTheNextInstant();
  document = edited(quirela_annotations_restore, document,
                    R"({"entryId":)" + jsonString(document.changeLog[0].id.bytes()) + "}");
  ASSERT_EQ(document.annotations.size(), 1u);

  const auto asked = merged(document, remotes);
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
  for (const std::string choice : {"keepLocal", "keepRemote"}) {
    const auto resolved = edited(quirela_annotations_resolve, asked,
                                 "{" + localId(id) + R"(,"choice":")" + choice + "\"}", jsonOf(remotes));
    EXPECT_EQ(resolved.annotations.size(), 1u) << choice;
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(resolved), jsonOf(remotes)), "[]") << choice;
    std::string conflicts;
    const auto next = merged(resolved, remotes, &conflicts);
    EXPECT_EQ(conflicts, "0") << choice;
    EXPECT_EQ(std::count_if(next.annotations.begin(), next.annotations.end(),
                            [](const TextAnnotation& annotation) { return annotation.isLive(); }),
              choice == "keepLocal" ? 3 : 2)
        << choice;
  }

  // Two creates of mine that went out while it had a colour of its own, before a restore took the colour back, both
  // with their replies lost, hold one colour: one of them is kept and the other goes, whichever side is kept.
  const auto framedHere =
      edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
             R"({"kind":"image","color":{"r":9,"g":9,"b":9},"positions":)" + jsonOf({lineQuad()}) + "}");
  const Text mine = framedHere.annotations[0].id;
  stepToTheNextInstant();
  auto recoloured =
      edited(quirela_annotations_set_color, framedHere, "{" + localId(mine) + R"(,"color":{"r":7,"g":7,"b":7}})");
  stepToTheNextInstant();
  const std::string sentFirst = itemOf(recoloured, mine, "K3");  // made first, whatever order operands take
  const std::string sent = "[" + sentFirst + "," + itemOf(recoloured, mine, "K4") + "]";
  stepToTheNextInstant();
  recoloured = edited(quirela_annotations_restore, recoloured,
                      R"({"entryId":)" + jsonString(recoloured.changeLog[0].id.bytes()) + "}");
  const std::string listing = call(quirela_zotero_annotations_decode, sent);
  const auto twice = mergedWith(recoloured, listing);
  ASSERT_EQ(twice.annotations[0].conflictKind, Conflict::duplicate);
  for (const std::string choice : {"keepLocal", "keepRemote"}) {
    const auto resolved = resolvedAs(twice, mine, choice, listing);
    EXPECT_EQ(elementsAt(jsonAt(call(quirela_sync_plan_deletes, jsonOf(resolved), listing), "0/remoteIds"), "").size(),
              1u)
        << choice;
  }
}

TEST(LoseNothing, MyLostCreatesBeforeTwoRestoresInARowLeaveOneMark) {
  // My note had a colour of its own when two creates of it went out, both with their replies lost. Then I restored
  // its first colour twice over, and wrote in it: the log keeps no version of what the first restore replaced, nor
  // of what lay between the two. Whichever side of the duplicate I keep, one item stays and the other goes.
  const auto pinnedHere =
      edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
             R"({"kind":"sticky_note","text":"first","positions":)" +
                 jsonOf({AnnotationPosition{{60, 700}, {60, 700}, 1}}) + "}");
  const Text mine = pinnedHere.annotations[0].id;
  stepToTheNextInstant();
  auto document =
      edited(quirela_annotations_set_color, pinnedHere, "{" + localId(mine) + R"(,"color":{"r":7,"g":7,"b":7}})");
  const std::string recolouring = jsonString(document.changeLog[0].id.bytes());
  stepToTheNextInstant();
  const std::string sentFirst = itemOf(document, mine, "K1");  // made first, whatever order operands take
  const std::string sent = "[" + sentFirst + "," + itemOf(document, mine, "K2") + "]";
  for (int restore = 0; restore < 2; ++restore) {
    stepToTheNextInstant();
    document = edited(quirela_annotations_restore, document, R"({"entryId":)" + recolouring + "}");
  }
  ASSERT_EQ(document.annotations.size(), 1u);
  stepToTheNextInstant();
  document = withText(document, mine, "written later");
  const std::string listing = call(quirela_zotero_annotations_decode, sent);
  const auto twice = mergedWith(document, listing);
  ASSERT_EQ(twice.annotations[0].conflictKind, Conflict::duplicate);
  for (const std::string choice : {"keepLocal", "keepRemote"}) {
    const auto resolved = resolvedAs(twice, mine, choice, listing);
    const auto deletes = elementsAt(call(quirela_sync_plan_deletes, jsonOf(resolved), listing), "");
    ASSERT_EQ(deletes.size(), 1u) << choice;
    EXPECT_EQ(elementsAt(jsonAt(deletes[0], "remoteIds"), "").size(), 1u) << choice;
  }
}

TEST(LoseNothing, KeepingMyNoteDeletesItsLostCreateBetweenTwoRestoresInARow) {
  // I gave my note a colour of mine, its create went out, and the reply was lost; then I wrote in it. I restored its
  // first colour, a second create went out with that, its reply lost too, and I restored my colour and first words. The
  // log keeps no version from one restore to the next, only the colour that each restore replaced, and only the note as
  // it stood before I kept it tells that it waited for its item then: keeping it ties it to the first item, and the
  // second goes.
  constexpr TextAnnotation::RGBColor mine{7, 7, 7};
  TextAnnotation waiting = inConflict(mark("a", AnnotationKind::stickyNote), Conflict::duplicate);
  waiting.color = mine;
  waiting.createdAt = after(longAgo, -100'000);
  TextAnnotation atFirst = waiting;
  atFirst.color = AnnotationColors::highlight;
  atFirst.pendingOp = Op::create;
  atFirst.conflictKind.reset();
  TextAnnotation recoloured = atFirst;
  recoloured.color = mine;
  const auto entry = [&](Text id, int64_t offset, AnnotationHistoryAction action, std::optional<TextAnnotation> before,
                         const TextAnnotation& left) {
    return AnnotationHistoryEntry{.id = std::move(id),
                                  .at = after(longAgo, offset),
                                  .action = action,
                                  .annotationId = "a",
                                  .summary = AnnotationHistoryEntry::summaryOf(left.text, left.comment),
                                  .actorDisplayName = "A",
                                  .before = std::move(before)};
  };
  const auto restore = [&](Text id, int64_t offset, const TextAnnotation& replaced, const TextAnnotation& left) {
    auto logged = entry(std::move(id), offset, AnnotationHistoryAction::restored, std::nullopt, left);
    logged.replacedColor = replaced.color;
    return logged;
  };
  auto document = documentOf({waiting});
  TextAnnotation written = recoloured;
  written.text = "written";
  for (auto&& logged : {restore("r2", -20'000, atFirst, recoloured), restore("r1", -50'000, written, atFirst),
                        entry("u", -80'000, AnnotationHistoryAction::updated, recoloured, written),
                        entry("c", -90'000, AnnotationHistoryAction::updated, atFirst, recoloured),
                        entry("m", -100'000, AnnotationHistoryAction::created, std::nullopt, atFirst)}) {
    document.changeLog.push_back(logged);
  }
  const auto made = [](Text id, int64_t offset, TextAnnotation::RGBColor color) {
    WireRemoteAnnotation remote = remoteMark(std::move(id), after(longAgo, offset));
    remote.type = "note";
    remote.created = remote.lastModified;
    remote.color = color;
    return remote;
  };
  const Remotes twins{made("K1", -85'000, mine), made("K2", -40'000, AnnotationColors::highlight)};
  const auto kept =
      edited(quirela_annotations_resolve, document, R"({"localId":"a","choice":"keepLocal"})", jsonOf(twins));
  ASSERT_EQ(kept.annotations.size(), 2u);
  EXPECT_EQ(kept.annotations[0].mendeleyId, "K1");
  EXPECT_EQ(kept.annotations[1].mendeleyId, "K2");
  EXPECT_EQ(kept.annotations[1].pendingOp, Op::delete_);
}

TEST(LoseNothing, AnotherReadersFrameMadeWhileMineWaitedIsNoCopyOfMine) {
  // My figure frame waited for its first item when I gave it a colour of its own and then restored it in place, so the
  // log keeps no version of it in between. Meanwhile another reader framed the same figure, in a colour of their own
  // and with no comment, as mine has none. My create, sent after the restore, made an item whose reply was lost.
  const auto framed = [](std::string_view color) {
    stepToTheNextInstant();
    return edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                  R"({"kind":"image","color":)" + std::string(color) + R"(,"positions":)" + jsonOf({lineQuad()}) + "}");
  };
  auto mine = framed(R"({"r":9,"g":9,"b":9})");
  const Text id = mine.annotations[0].id;
  stepToTheNextInstant();
  mine = edited(quirela_annotations_set_color, mine, "{" + localId(id) + R"(,"color":{"r":7,"g":7,"b":7}})");
  const auto theirs = framed(R"({"r":1,"g":2,"b":3})");
  stepToTheNextInstant();
  const std::string item = itemOf(theirs, theirs.annotations[0].id, "K1");
  stepToTheNextInstant();
  mine = edited(quirela_annotations_restore, mine, R"({"entryId":)" + jsonString(mine.changeLog[0].id.bytes()) + "}");
  ASSERT_EQ(mine.annotations.size(), 1u);
  stepToTheNextInstant();
  const std::string listing = call(quirela_zotero_annotations_decode, "[" + itemOf(mine, id, "K2") + "," + item + "]");

  const auto asked = mergedWith(mine, listing);
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
  for (const std::string choice : {"keepLocal", "keepRemote"}) {
    const auto resolved = resolvedAs(asked, id, choice, listing);
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(resolved), listing).find("K1"), std::string::npos) << choice;
    const auto next = mergedWith(resolved, listing);
    const auto holdsTheirs = [](const TextAnnotation& annotation) {
      return annotation.isLive() && annotation.mendeleyId == "K1" &&
             annotation.color == TextAnnotation::RGBColor{1, 2, 3};
    };
    EXPECT_EQ(std::count_if(next.annotations.begin(), next.annotations.end(), holdsTheirs), 1) << choice;
  }
}

TEST(LoseNothing, ANoteThatAnotherDevicePinnedWhileMineWaitedIsNoPushOfMine) {
  // My note's create went out with words that a restore then took back, and its reply was lost. Meanwhile another
  // device pinned a note of its own words and colour on the same spot.
  const std::string pin = jsonOf({AnnotationPosition{{60, 700}, {60, 700}, 1}});
  const auto pinned = [&](std::string_view words) {
    return edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                  R"({"kind":"sticky_note","text":)" + jsonString(words) + R"(,"positions":)" + pin + "}");
  };
  auto mine = pinned("first");
  const Text id = mine.annotations[0].id;
  mine = withText(mine, id, "sent");
  const std::string lost = itemOf(mine, id, "K1");
  auto theirs = pinned("theirs");
  theirs = edited(quirela_annotations_set_color, theirs,
                  "{" + localId(theirs.annotations[0].id) + R"(,"color":{"r":1,"g":2,"b":3}})");
  const std::string item = itemOf(theirs, theirs.annotations[0].id, "K2");
  mine = edited(quirela_annotations_restore, mine, R"({"entryId":)" + jsonString(mine.changeLog[0].id.bytes()) + "}");
  ASSERT_EQ(mine.annotations.size(), 1u);
  const std::string listing = call(quirela_zotero_annotations_decode, "[" + lost + "," + item + "]");

  const auto asked = mergedWith(mine, listing);
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
  for (const std::string choice : {"keepLocal", "keepRemote"}) {
    const auto resolved = resolvedAs(asked, id, choice, listing);
    const auto next = mergedWith(resolved, listing);
    const auto holdsTheirs = [](const TextAnnotation& annotation) {
      return annotation.isLive() && annotation.text == "theirs" && annotation.mendeleyId == "K2";
    };
    EXPECT_TRUE(std::any_of(next.annotations.begin(), next.annotations.end(), holdsTheirs)) << choice;
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(next), listing).find("K2"), std::string::npos) << choice;
  }
}

TEST(LoseNothing, ANoteOfOtherWordsInMyColourOnMySpotIsNoPushOfMine) {
  // My note's create went out and its reply was lost. Another device pinned a note of its own words, in the same
  // colour, on the same spot, before or after mine went out, and nobody has changed it since: it holds words that my
  // note never had, so it is no push of mine, edited or not.
  const std::string pin = jsonOf({AnnotationPosition{{60, 700}, {60, 700}, 1}});
  const auto pinned = [&](std::string_view words) {
    stepToTheNextInstant();
    return edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                  R"({"kind":"sticky_note","text":)" + jsonString(words) + R"(,"positions":)" + pin + "}");
  };
  for (const bool theirsFirst : {false, true}) {
    const auto mine = pinned("mine");
    const Text id = mine.annotations[0].id;
    const auto theirs = pinned("theirs");
    const auto itemOfTheirs = [&] {
      stepToTheNextInstant();
      return itemOf(theirs, theirs.annotations[0].id, "K2");
    };
    std::vector<std::string> items;
    if (theirsFirst) items.push_back(itemOfTheirs());
    stepToTheNextInstant();
    items.push_back(itemOf(mine, id, "K1"));
    if (!theirsFirst) items.push_back(itemOfTheirs());
    const std::string listing = call(quirela_zotero_annotations_decode, "[" + items[0] + "," + items[1] + "]");
    const auto merge = [&](const AnnotationDocumentFile& document, std::string* conflicts = nullptr) {
      const std::string envelope = call(quirela_sync_merge_remote, jsonOf(document), listing);
      if (conflicts) *conflicts = jsonAt(envelope, "conflicts");
      return AnnotationWire::decode(stringAt(envelope, "doc"));
    };

    const auto asked = merge(mine);
    ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate) << theirsFirst;
    for (const std::string choice : {"keepLocal", "keepRemote"}) {
      const auto resolved = resolvedAs(asked, id, choice, listing);
      EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(resolved), listing).find("K2"), std::string::npos)
          << choice << theirsFirst;
      std::string conflicts;
      const auto next = merge(merge(resolved), &conflicts);
      EXPECT_EQ(conflicts, "0") << choice << theirsFirst;
      for (const std::string_view words : {"mine", "theirs"}) {
        const auto holds = [&](const TextAnnotation& annotation) {
          return annotation.isLive() && annotation.text == Text(words);
        };
        EXPECT_EQ(std::count_if(next.annotations.begin(), next.annotations.end(), holds), 1)
            << words << " " << choice << theirsFirst;
      }
    }
  }
}

// My sticky note "first", given a colour of its own while its create waits.
std::pair<AnnotationDocumentFile, Text> myNoteInAColourOfItsOwn() {
  auto document = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                         R"({"kind":"sticky_note","text":"first","positions":)" +
                             jsonOf({AnnotationPosition{{60, 700}, {60, 700}, 1}}) + "}");
  const Text id = document.annotations[0].id;
  document = edited(quirela_annotations_set_color, document, "{" + localId(id) + R"(,"color":{"r":1,"g":2,"b":3}})");
  return {std::move(document), id};
}

TEST(LoseNothing, ALostPushInAColourThatARestoreTookBackIsNoSecondMark) {
  // A create went out while my note had a colour of its own, and its reply was lost; a restore then took the colour
  // back, and the create sent again was confirmed. Another device took the first item for a mark of its own and
  // changed its words.
  auto [document, id] = myNoteInAColourOfItsOwn();
  std::string lost = itemOf(document, id, "K1");
  document = edited(quirela_annotations_restore, document,
                    R"({"entryId":)" + jsonString(document.changeLog[0].id.bytes()) + "}");
  ASSERT_EQ(document.annotations.size(), 1u);
  const std::string confirmed = itemOf(document, id, "K2");
  document = applied(document, R"({"op":"markSynced","remoteId":"K2","revision":)" +
                                   jsonString(revisionToPush(document)) + "," + localId(id) + "}");
  ASSERT_EQ(document.annotations[0].pendingOp, Op::none);
  const std::string words = R"("annotationComment":"first")";
  lost.replace(lost.find(words), words.size(), R"("annotationComment":"changed elsewhere")");
  lost = lost.substr(0, lost.rfind(R"("dateModified":)")) + R"("dateModified":)" +
         jsonString(stamped(after(systemClock().now(), 5'000))) + "}}";

  const std::string listing = call(quirela_zotero_annotations_decode, "[" + lost + "," + confirmed + "]");
  const std::string envelope = call(quirela_sync_merge_remote, jsonOf(document), listing);
  const auto asked = AnnotationWire::decode(stringAt(envelope, "doc"));
  EXPECT_EQ(jsonAt(envelope, "conflicts"), "1");
  EXPECT_EQ(asked.annotations.size(), 1u);
  EXPECT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
}

void waitPastTheReachOfAStamp() { stepTheClockForward(800); }

TEST(LoseNothing, MyLostCreateInTheColourThatALaterRestoreInPlaceReplacedIsOneMarkWithMine) {
  // A create went out while my note had the colour that I gave it, and its reply was lost; the create sent again was
  // confirmed. A restore in place then took the note's own colour back, and its update reached my item. The first item
  // holds what my note held before the restore, which only the restore's entry tells.
  auto [document, id] = myNoteInAColourOfItsOwn();
  waitPastTheReachOfAStamp();
  const std::string lost = itemOf(document, id, "K1");
  stepToTheNextInstant();
  const Timestamp confirmedAt = systemClock().now();
  document =
      applied(document, R"({"op":"markSynced","remoteId":"K2","lastModified":)" + jsonString(stamped(confirmedAt)) +
                            R"(,"revision":)" + jsonString(revisionToPush(document)) + "," + localId(id) + "}");
  ASSERT_EQ(document.annotations[0].pendingOp, Op::none);
  waitPastTheReachOfAStamp();
  document = edited(quirela_annotations_restore, document,
                    R"({"entryId":)" + jsonString(document.changeLog[0].id.bytes()) + "}");
  ASSERT_EQ(document.annotations.size(), 1u);
  ASSERT_NE(document.annotations[0].color, (TextAnnotation::RGBColor{1, 2, 3}));
  stepToTheNextInstant();
  const std::string updated = itemOf(document, id, "K2", confirmedAt);
  document = applied(document, R"({"op":"markSynced","remoteId":"K2","lastModified":)" +
                                   jsonString(stamped(systemClock().now())) + R"(,"revision":)" +
                                   jsonString(revisionToPush(document)) + "," + localId(id) + "}");
  ASSERT_EQ(document.annotations[0].pendingOp, Op::none);

  const std::string listing = call(quirela_zotero_annotations_decode, "[" + lost + "," + updated + "]");
  const auto once = mergedWith(document, listing);
  EXPECT_EQ(liveMarks(once), 1);
  EXPECT_EQ(once.annotations[0].pendingOp, Op::none);
  EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(once), listing), "0/remoteIds"), R"(["K1"])");
  EXPECT_EQ(liveMarks(mergedWith(once, listing)), 1);
}

struct MarkBesideAnotherColour {
  AnnotationDocumentFile document;
  Text id;
  WireRemoteAnnotation theirs;
  WireRemoteAnnotation mine;
};

// My highlight, whose words `update_text` "" left as they were while it waited (with `apart`, a stamp's reach before
// the rest), sent and confirmed as K2 (of `version`, where the reply gave one), made just after another device's K1
// of another colour on the same words and box.
MarkBesideAnotherColour myMarkConfirmedBesideAnotherColour(bool apart, std::optional<int64_t> version) {
  auto document = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                         R"({"kind":"highlight","text":"marked words","positions":)" + jsonOf({lineQuad()}) + "}");
  const Text id = document.annotations[0].id;
  document = withText(document, id, "");
  if (apart) waitPastTheReachOfAStamp();
  WireRemoteAnnotation theirs = remoteMark("K1", after(systemClock().now(), 1));
  theirs.created = Text(stamped(systemClock().now()));
  theirs.color = TextAnnotation::RGBColor{0, 15, 77};
  const std::string revision = revisionToPush(document);
  WireRemoteAnnotation mine = RemoteSync::makeDTO(document.annotations[0]);
  mine.id = "K2";
  mine.created = Text(stamped(after(systemClock().now(), 2)));
  if (version) mine.version = version;
  mine = changedAt(mine, after(systemClock().now(), 3));
  const std::string versionMember = version ? R"("version":)" + std::to_string(*version) + "," : "";
  document = applied(document, R"({"op":"markSynced","remoteId":"K2",)" + versionMember + R"("revision":)" +
                                   jsonString(revision) + "," + localId(id) + "}");
  return {std::move(document), id, std::move(theirs), std::move(mine)};
}

// The merge after my restore in place, with another device's highlight K1 of another colour on my words beside my
// item: nothing is asked, and were it asked all the same, keeping mine must not delete theirs.
void expectTheirMarkStaysWhenIKeepMine(AnnotationDocumentFile document, TextView id, const Remotes& remotes,
                                       std::string_view label) {
  std::string conflicts;
  document = merged(document, remotes, &conflicts);
  EXPECT_EQ(conflicts, "0") << label;
  if (document.annotations[0].pendingOp == Op::conflict) {
    document =
        edited(quirela_annotations_resolve, document, "{" + localId(id) + R"(,"choice":"keepLocal"})", jsonOf(remotes));
  }
  ASSERT_EQ(document.annotations.size(), 2u) << label;
  EXPECT_TRUE(document.annotations[1].isLive()) << label;
  EXPECT_EQ(document.annotations[1].mendeleyId, "K1") << label;
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(document), jsonOf(remotes)), "[]") << label;
}

TEST(LoseNothing, AnotherReadersMarkInAnotherColourOnMyWordsStaysWhenIRestoreMineInPlace) {
  // My highlight, edited while it waited, went out and was confirmed; another device's highlight of another colour on
  // the same words and box, made before my create went out, came in as a mark of its own. A restore in place of my
  // mark leaves no version of what it replaced, but my own item, made in the time that I held that version and sent
  // nothing since, may show its colour: well within that time, or within a stamp's reach of the edit and the restore.
  for (const bool apart : {true, false}) {
    auto [document, id, theirs, mine] = myMarkConfirmedBesideAnotherColour(apart, std::nullopt);
    const Remotes remotes{theirs, mine};

    std::string conflicts;
    document = merged(document, remotes, &conflicts);
    ASSERT_EQ(conflicts, "0") << apart;
    ASSERT_EQ(document.annotations.size(), 2u) << apart;
    const auto entry = std::find_if(document.changeLog.begin(), document.changeLog.end(), [&](const auto& logged) {
      return logged.annotationId == id && logged.action == AnnotationHistoryAction::updated;
    });
    ASSERT_NE(entry, document.changeLog.end()) << apart;
    if (apart) waitPastTheReachOfAStamp();
    document = edited(quirela_annotations_restore, document, R"({"entryId":)" + jsonString(entry->id.bytes()) + "}");
    ASSERT_EQ(document.annotations[0].pendingOp, Op::update) << apart;

    expectTheirMarkStaysWhenIKeepMine(document, id, remotes, apart ? "apart" : "within a stamp's reach");
  }
}

// My mark of `myMarkConfirmedBesideAnotherColour` (K2 of version 1), merged, restored in place to the version before
// `update_text` "", and its update confirmed as version 2; merged before the update goes out and after its reply, or
// only after the reply. With `asAnOlderLibraryLoggedIt`, the document holds the restore's entry without the colour that
// it replaced, as a library that did not log it wrote the document.
void expectTheirMarkStaysOnceMyRestoreInPlaceReachesMyItem(bool asAnOlderLibraryLoggedIt) {
  for (const bool mergedBeforeThePush : {true, false}) {
    auto [document, id, theirs, mine] = myMarkConfirmedBesideAnotherColour(false, 1);
    std::string conflicts;
    document = merged(document, {theirs, mine}, &conflicts);
    ASSERT_EQ(conflicts, "0") << mergedBeforeThePush;
    const auto entry = std::find_if(document.changeLog.begin(), document.changeLog.end(), [&](const auto& logged) {
      return logged.annotationId == id && logged.action == AnnotationHistoryAction::updated;
    });
    ASSERT_NE(entry, document.changeLog.end()) << mergedBeforeThePush;
    document = edited(quirela_annotations_restore, document, R"({"entryId":)" + jsonString(entry->id.bytes()) + "}");
    ASSERT_EQ(document.annotations[0].pendingOp, Op::update) << mergedBeforeThePush;
    if (asAnOlderLibraryLoggedIt) {
      auto& restore = document.changeLog.front();  // the newest
      ASSERT_EQ(restore.action, AnnotationHistoryAction::restored);
      ASSERT_TRUE(restore.replacedColor);
      restore.replacedColor.reset();
    }
    if (mergedBeforeThePush) {
      document = merged(document, {theirs, mine}, &conflicts);
      ASSERT_EQ(conflicts, "0") << mergedBeforeThePush;
    }

    const std::string restored = revisionToPush(document);
    WireRemoteAnnotation updated = RemoteSync::makeDTO(document.annotations[0]);
    updated.created = mine.created;
    updated.version = 2;
    updated = changedAt(updated, after(systemClock().now(), 1));
    document = applied(document, R"({"op":"markSynced","remoteId":"K2","version":2,"lastModified":)" +
                                     jsonString(updated.lastModified->bytes()) + R"(,"revision":)" +
                                     jsonString(restored) + "," + localId(id) + "}");
    ASSERT_EQ(document.annotations[0].pendingOp, Op::none) << mergedBeforeThePush;
    const Remotes remotes{theirs, updated};
    expectTheirMarkStaysWhenIKeepMine(document, id, remotes,
                                      mergedBeforeThePush ? "merged before the push" : "merged after the reply");
  }
}

TEST(LoseNothing, AnotherReadersMarkInAnotherColourOnMyWordsStaysOnceMyRestoreInPlaceReachesMyItem) {
  // As when I restore mine in place, at once: my item, made within a stamp's reach of the edit that the restore then
  // took back, showed nothing of that version's colour even before; once the restore's update is confirmed, it holds
  // the restored version alone. Either way the other device's highlight stays.
  expectTheirMarkStaysOnceMyRestoreInPlaceReachesMyItem(false);
}

TEST(LoseNothing, AnotherReadersMarkInAnotherColourStaysOnceMyRestoreLoggedWithoutItsReplacedColourReachesMyItem) {
  // As above, in a document whose log does not tell the colour that the restore replaced: an item of another colour
  // than my mark's is as much another reader's mark as a lost push of that version, and is left beside mine.
  expectTheirMarkStaysOnceMyRestoreInPlaceReachesMyItem(true);
}

TEST(LoseNothing, AnotherReadersBareMarkInTheColourThatMyRestoreReplacedStaysOnceBroughtIn) {
  // I gave my waiting highlight another colour, and then restored it in place to its first. Meanwhile another device
  // made a bare highlight on the same words and box in the colour that the restore replaced. Beside my item, made
  // since, that one item is as much another reader's mark as a push of that version, and the first merge brings it in
  // as a mark of its own. A merge after it must weigh it the same, though a record here now holds it.
  auto document = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                         R"({"kind":"highlight","text":"marked words","positions":)" + jsonOf({lineQuad()}) + "}");
  const Text id = document.annotations[0].id;
  stepToTheNextInstant();
  document = edited(quirela_annotations_set_color, document, "{" + localId(id) + R"(,"color":{"r":0,"g":15,"b":77}})");
  stepToTheNextInstant();
  WireRemoteAnnotation theirs = remoteMark("K1", systemClock().now());
  theirs.created = theirs.lastModified;
  theirs.color = TextAnnotation::RGBColor{0, 15, 77};
  stepToTheNextInstant();
  const auto recoloured = std::find_if(document.changeLog.begin(), document.changeLog.end(), [&](const auto& entry) {
    return entry.annotationId == id && entry.action == AnnotationHistoryAction::updated;
  });
  ASSERT_NE(recoloured, document.changeLog.end());
  document = edited(quirela_annotations_restore, document, R"({"entryId":)" + jsonString(recoloured->id.bytes()) + "}");
  ASSERT_EQ(document.annotations[0].color, AnnotationColors::highlight);
  stepToTheNextInstant();
  const std::string revision = revisionToPush(document);
  WireRemoteAnnotation mine = RemoteSync::makeDTO(document.annotations[0]);
  mine.id = "K2";
  mine.created = mine.lastModified = Text(stamped(systemClock().now()));
  document = applied(
      document, R"({"op":"markSynced","remoteId":"K2","revision":)" + jsonString(revision) + "," + localId(id) + "}");
  const Remotes remotes{theirs, mine};

  std::string conflicts;
  document = merged(document, remotes, &conflicts);
  ASSERT_EQ(conflicts, "0");
  ASSERT_EQ(document.annotations.size(), 2u);
  ASSERT_EQ(document.annotations[1].mendeleyId, "K1");

  document = merged(document, remotes, &conflicts);
  EXPECT_EQ(conflicts, "0");
  // Asked all the same, as a document that an earlier merge left: keeping mine must not delete theirs.
  document.annotations[0].pendingOp = Op::conflict;
  document.annotations[0].conflictKind = Conflict::duplicate;
  document =
      edited(quirela_annotations_resolve, document, "{" + localId(id) + R"(,"choice":"keepLocal"})", jsonOf(remotes));
  ASSERT_EQ(document.annotations.size(), 2u);
  EXPECT_TRUE(document.annotations[1].isLive());
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(document), jsonOf(remotes)), "[]");
}

// A text box reading "first", as a reader adds it.
AnnotationDocumentFile aTextBox() {
  return edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                R"({"kind":"text","text":"first","positions":)" + jsonOf({lineQuad()}) + "}");
}

// The ids of the items whose deletion the document plans against the listing.
std::multiset<std::string> deletionsPlanned(const AnnotationDocumentFile& document, const std::string& listing) {
  std::multiset<std::string> deleted;
  for (const std::string& planned : elementsAt(call(quirela_sync_plan_deletes, jsonOf(document), listing), "")) {
    for (const std::string& key : elementsAt(planned, "remoteIds")) deleted.insert(stringAt(key, ""));
  }
  return deleted;
}

// My box's first create lost its reply; I changed its words and sent it again, and deleted it before that reply came.
// The reply ties the tombstone to the second item, and my deletion reaches the first too, whether it holds my earlier
// words or the last. Another device's box on my words, made after my second item, is no push of mine and stays.
TEST(LoseNothing, MyDeletionBeforeTheReplyToMyCreateSentAgainReachesMyLostFirstCreate) {
  for (const bool editedBetween : {true, false}) {
    SCOPED_TRACE(editedBetween ? "edited between the creates" : "sent again as it was");
    auto document = aTextBox();
    const Text id = document.annotations[0].id;
    const auto asMade = document;
    stepToTheNextInstant();
    std::string items = itemOf(document, id, "K1");
    stepTheClockForward(1'000);
    if (editedBetween) document = withText(document, id, "second");
    stepTheClockForward(1'000);
    const std::string revision = revisionToPush(document);
    items += "," + itemOf(document, id, "K2");
    document = edited(quirela_annotations_delete, document, "{" + localId(id) + "}");
    document = applied(document, R"({"op":"markSynced",)" + localId(id) + R"(,"remoteId":"K2","revision":)" +
                                     jsonString(revision) + "}");
    stepTheClockForward(1'000);
    items += "," + itemOf(asMade, id, "K3");
    stepTheClockForward(1'000);

    const std::string listing = call(quirela_zotero_annotations_decode, "[" + items + "]");
    auto merged = mergedWith(document, listing);
    for (int again = 0; again < 2; ++again) {
      std::set<std::string> live;
      for (const TextAnnotation& annotation : merged.annotations) {
        if (annotation.isLive()) live.insert(std::string(annotation.mendeleyId.value_or("").bytes()));
      }
      EXPECT_EQ(live, std::set<std::string>{"K3"});
      const std::multiset<std::string> deleted = deletionsPlanned(merged, listing);
      EXPECT_EQ(deleted, (std::multiset<std::string>{"K1", "K2"}));
      stepToTheNextInstant();
      merged = mergedWith(merged, listing);
    }
  }
}

// My box's create went out with its first words and its reply was lost; I wrote in it, and a second create may have
// gone out and lost its reply too; I wrote again and deleted the box. The tombstone took only an item of the words
// that it was deleted in, so each lost create came in as a mark of its own on every device, and the deletion went
// nowhere. Another reader's box on my spot, in words that mine never held, stays theirs.
TEST(LoseNothing, MyDeletionOfAMarkReachesEachLostCreateOfItsEarlierWords) {
  for (const bool sentTwice : {false, true}) {
    SCOPED_TRACE(sentTwice ? "two creates" : "one create");
    auto document = aTextBox();
    const Text id = document.annotations[0].id;
    stepToTheNextInstant();
    std::string items = itemOf(document, id, "K1");
    stepTheClockForward(1'000);
    document = withText(document, id, "second");
    stepTheClockForward(1'000);
    if (sentTwice) items += "," + itemOf(document, id, "K2");
    items += "," + itemOf(withText(document, id, "theirs"), id, "K3");
    stepTheClockForward(1'000);
    document = withText(document, id, "last");
    document = edited(quirela_annotations_delete, document, "{" + localId(id) + "}");
    stepTheClockForward(1'000);

    const std::string listing = call(quirela_zotero_annotations_decode, "[" + items + "]");
    auto merged = mergedWith(document, listing);
    for (int again = 0; again < 2; ++again) {
      std::set<std::string> live;
      for (const TextAnnotation& annotation : merged.annotations) {
        if (annotation.isLive()) live.insert(std::string(annotation.text.value_or(Text()).bytes()));
      }
      EXPECT_EQ(live, std::set<std::string>{"theirs"});
      const std::multiset<std::string> deleted = deletionsPlanned(merged, listing);
      const std::multiset<std::string> mine =
          sentTwice ? std::multiset<std::string>{"K1", "K2"} : std::multiset<std::string>{"K1"};
      EXPECT_EQ(deleted, mine);
      stepToTheNextInstant();
      merged = mergedWith(merged, listing);
    }
  }
}

// My box went out twice, each create losing its reply, and I deleted it before any reply came. Another device that
// holds the second create as a mark wrote it after my deletion: that write comes in, and only the first create goes
// with my deletion.
TEST(LoseNothing, AnotherDevicesWriteOfMySecondLostCreateOutlivesMyDeletionOfTheMark) {
  auto document = aTextBox();
  const Text id = document.annotations[0].id;
  stepToTheNextInstant();
  const std::string first = itemOf(document, id, "K1");
  stepTheClockForward(1'000);
  document = withText(document, id, "second");
  const Timestamp secondMade = systemClock().now();
  const auto theirs = withText(document, id, "written there");
  stepTheClockForward(1'000);
  document = withText(document, id, "last");
  document = edited(quirela_annotations_delete, document, "{" + localId(id) + "}");
  stepTheClockForward(3'000);
  const std::string listing =
      call(quirela_zotero_annotations_decode, "[" + first + "," + itemOf(theirs, id, "K2", secondMade) + "]");

  auto merged = mergedWith(document, listing);
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again);
    EXPECT_EQ(liveMarks(merged), 1);
    EXPECT_EQ(merged.annotations.back().text, Text("written there"));
    EXPECT_EQ(deletionsPlanned(merged, listing), std::multiset<std::string>{"K1"});
    stepToTheNextInstant();
    merged = mergedWith(merged, listing);
  }
}

// My box's first create lost its reply; it went again, and I deleted it before that reply came. Another device that
// holds the first create as a mark wrote its words after my deletion: that item was never known here, so nothing
// speaks against that write, which comes in, and only the item that my tombstone holds is deleted.
TEST(LoseNothing, AnotherDevicesWriteOfMyLostFirstCreateOutlivesMyDeletionBeforeTheReply) {
  auto document = aTextBox();
  const Text id = document.annotations[0].id;
  stepToTheNextInstant();
  const Timestamp firstMade = systemClock().now();
  const auto theirs = withText(document, id, "theirs");
  stepTheClockForward(1'000);
  const std::string revision = revisionToPush(document);
  const std::string second = itemOf(document, id, "K2");
  document = edited(quirela_annotations_delete, document, "{" + localId(id) + "}");
  document = applied(document, R"({"op":"markSynced",)" + localId(id) + R"(,"remoteId":"K2","revision":)" +
                                   jsonString(revision) + "}");
  stepTheClockForward(3'000);
  const std::string listing =
      call(quirela_zotero_annotations_decode, "[" + itemOf(theirs, id, "K1", firstMade) + "," + second + "]");

  auto merged = mergedWith(document, listing);
  for (int again = 0; again < 2; ++again) {
    ASSERT_EQ(liveMarks(merged), 1);
    const auto kept = std::ranges::find_if(merged.annotations, &TextAnnotation::isLive);
    EXPECT_EQ(kept->mendeleyId, Text("K1"));
    EXPECT_EQ(kept->text, Text("theirs"));
    EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(merged), listing), "0/remoteIds"), R"(["K2"])");
    stepToTheNextInstant();
    merged = mergedWith(merged, listing);
  }
}

// My box's only create lost its reply, and I deleted the box before any reply came, perhaps after writing in it.
// Another device that holds that create as a mark wrote it after my deletion: whatever it changed, the write comes
// in as its mark, and nothing is deleted, neither by the plan that this pull gives before a merge nor after it. An
// item written again with nothing changed comes back too: a mark shown again, where deleting it could take another's
// edit. The dates of the item alone tell the write, whatever this device's clock reads: a service whose clock runs
// ahead of it, or a stamp implausibly far ahead, is no reason to delete that write.
TEST(LoseNothing, AnotherDevicesWriteOfMyOnlyLostCreateOutlivesMyDeletionBeforeAnyReply) {
  constexpr int64_t minute = 60'000;
  struct Case {
    const char* name;
    std::optional<std::string_view> wordsBeforeDeletion;
    std::optional<std::string_view> wordsThere;
    std::optional<double> fontSizeThere;
    int64_t lived = 1'000;        // from the box's making to my deletion
    int64_t serviceAhead = 0;     // how far the service's clock runs ahead of mine, on both of the item's stamps
    int64_t writtenFromPull = 0;  // when, by my clock, the write is stamped, from the pull
  };
  for (const Case& row :
       {Case{"its font size", std::nullopt, std::nullopt, 20.0},
        Case{"its font size, my words changed before", "last", std::nullopt, 20.0},
        Case{"nothing changed", std::nullopt, std::nullopt, std::nullopt},
        Case{"its words", std::nullopt, "written there", std::nullopt},
        Case{"its font size, stamped ten minutes ahead", std::nullopt, std::nullopt, 20.0, 1'000, 0, 10 * minute},
        Case{"its font size, by a service six minutes ahead", std::nullopt, std::nullopt, 20.0, 7 * minute, 6 * minute,
             -2'000}}) {
    SCOPED_TRACE(row.name);
    auto document = aTextBox();
    const Text id = document.annotations[0].id;
    stepToTheNextInstant();
    const Timestamp made = systemClock().now();
    auto theirs = document;
    if (row.wordsThere) theirs = withText(theirs, id, *row.wordsThere);
    if (row.fontSizeThere) theirs.annotations[0].fontSize = row.fontSizeThere;
    stepTheClockForward(row.lived);
    if (row.wordsBeforeDeletion) document = withText(document, id, *row.wordsBeforeDeletion);
    document = edited(quirela_annotations_delete, document, "{" + localId(id) + "}");
    stepTheClockForward(3'000);
    const Timestamp written = after(systemClock().now(), row.serviceAhead + row.writtenFromPull);
    const std::string listing = call(quirela_zotero_annotations_decode,
                                     "[" + itemOf(theirs, id, "K1", after(made, row.serviceAhead), written) + "]");

    EXPECT_EQ(deletionsPlanned(document, listing), std::multiset<std::string>{});
    auto merged = mergedWith(document, listing);
    for (int again = 0; again < 2; ++again) {
      SCOPED_TRACE(again);
      EXPECT_EQ(liveMarks(merged), 1);
      const auto kept = std::ranges::find_if(merged.annotations, &TextAnnotation::isLive);
      if (kept == merged.annotations.end()) break;
      EXPECT_EQ(kept->mendeleyId, Text("K1"));
      EXPECT_EQ(kept->text, theirs.annotations[0].text);
      EXPECT_EQ(kept->fontSize, theirs.annotations[0].fontSize);
      EXPECT_EQ(deletionsPlanned(merged, listing), std::multiset<std::string>{});
      stepToTheNextInstant();
      merged = mergedWith(merged, listing);
    }
  }
}

// Beside my box on its item, I added a second on the same words, whose only create lost its reply, and deleted it
// before any reply came. Another device that holds that create as a mark wrote it since. A pull that my desktop
// answered, lacking my first box's item, holds that write back until a pull shows both; the plan made from it must
// not delete the write with my deletion meanwhile, and the pull that shows both brings it in.
TEST(LoseNothing, AnotherDevicesWriteOfMyLostCreateThatAMergeHoldsBackIsNotDeletedWithMyMark) {
  auto document = aTextBox();
  const Text kept = document.annotations[0].id;
  stepToTheNextInstant();
  const std::string revision = revisionToPush(document);
  const std::string keptItem = itemOf(document, kept, "K0");
  document =
      applied(document, R"({"op":"markSynced",)" + localId(kept) + R"(,"remoteId":"K0","lastModified":)" +
                            jsonString(stamped(systemClock().now())) + R"(,"revision":)" + jsonString(revision) + "}");
  stepTheClockForward(1'000);
  document = edited(quirela_annotations_add, document,
                    R"({"kind":"text","text":"first","positions":)" + jsonOf({lineQuad()}) + "}");
  const Text id = document.annotations[1].id;
  stepToTheNextInstant();
  const Timestamp made = systemClock().now();
  auto theirs = document;
  theirs.annotations[1].fontSize = 20.0;
  stepTheClockForward(1'000);
  document = edited(quirela_annotations_delete, document, "{" + localId(id) + "}");
  stepTheClockForward(3'000);
  const std::string written = itemOf(theirs, id, "K1", made);

  const std::string heldBack = call(quirela_zotero_annotations_decode, "[" + written + "]");
  const std::string envelope =
      call(quirela_sync_merge_remote, jsonOf(document), R"({"answeredByPairedPC":true,"remotes":)" + heldBack + "}");
  ASSERT_EQ(jsonAt(envelope, "pullFromPairedPCHeld"), "true");
  document = AnnotationWire::decode(stringAt(envelope, "doc"));
  ASSERT_EQ(liveMarks(document), 1);
  EXPECT_EQ(deletionsPlanned(document, heldBack), std::multiset<std::string>{});

  const std::string both = call(quirela_zotero_annotations_decode, "[" + keptItem + "," + written + "]");
  document = mergedWith(document, both);
  EXPECT_EQ(liveMarks(document), 2);
  EXPECT_EQ(document.annotations.back().mendeleyId, Text("K1"));
  EXPECT_EQ(document.annotations.back().fontSize, 20.0);
  EXPECT_EQ(deletionsPlanned(document, both), std::multiset<std::string>{});
}

TEST(LoseNothing, MyLostPushInAColourThatIGaveUpSinceIsOneMarkWithMyNote) {
  // My note's create went out while it had a note's own colour, and its reply was lost. I then gave it another colour
  // and other words, and sent it again. Another device took the first item for a mark of its own and changed its words.
  // The log keeps the version that the first item was made of, and when my note held it without an item.
  auto document = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                         R"({"kind":"sticky_note","text":"first","positions":)" +
                             jsonOf({AnnotationPosition{{60, 700}, {60, 700}, 1}}) + "}");
  const Text id = document.annotations[0].id;
  stepToTheNextInstant();
  const std::string lost = itemOf(document, id, "K1");
  stepToTheNextInstant();
  document = edited(quirela_annotations_set_color, document, "{" + localId(id) + R"(,"color":{"r":1,"g":2,"b":3}})");
  document = withText(document, id, "mine");
  const std::string second = itemOf(document, id, "K2");
  const auto confirmed = applied(document, R"({"op":"markSynced","remoteId":"K2","revision":)" +
                                               jsonString(revisionToPush(document)) + "," + localId(id) + "}");
  ASSERT_EQ(confirmed.annotations[0].pendingOp, Op::none);

  // As the other device leaves it, written with other words; made when `made` says, if it says.
  const Timestamp now = systemClock().now();
  const auto writtenElsewhere = [&](std::string_view key, std::optional<Timestamp> made = std::nullopt) {
    std::string item = lost;
    const std::string words = R"("annotationComment":"first")";
    item.replace(item.find(words), words.size(), R"("annotationComment":"changed elsewhere")");
    const size_t tail = item.rfind(made ? R"(,"key":)" : R"(,"dateModified":)");
    const std::string making =
        made ? R"(,"key":)" + jsonString(key) + R"(,"dateAdded":)" + jsonString(stamped(*made)) : std::string();
    return item.substr(0, tail) + making + R"(,"dateModified":)" + jsonString(stamped(after(now, 5'000))) + "}}";
  };
  // Another reader's note in that colour on my spot, made well after mine left it, is a mark of its own.
  const std::string theirs = writtenElsewhere("K3", after(now, 2'000));
  const std::string firstEdited = writtenElsewhere("K1");

  for (const auto& [mine, theirsToo] : {std::pair(document, true), std::pair(confirmed, false)}) {
    const std::string listing = call(quirela_zotero_annotations_decode,
                                     "[" + firstEdited + "," + second + (theirsToo ? "," + theirs : "") + "]");
    const auto asked = mergedWith(mine, listing);
    ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate) << theirsToo;
    for (const std::string choice : {"keepLocal", "keepRemote"}) {
      const auto resolved = resolvedAs(asked, id, choice, listing);
      const std::string deletes = call(quirela_sync_plan_deletes, jsonOf(resolved), listing);
      EXPECT_NE(deletes.find(choice == "keepLocal" ? "K1" : "K2"), std::string::npos) << choice << theirsToo;
      EXPECT_EQ(deletes.find("K3"), std::string::npos) << choice << theirsToo;
      // One mark of mine, with the words of the side kept, and theirs beside it.
      std::multiset<std::pair<std::string, std::string>> live;
      for (const TextAnnotation& annotation : mergedWith(mergedWith(resolved, listing), listing).annotations) {
        if (annotation.isLive()) {
          live.emplace(std::string(annotation.mendeleyId.value_or(Text()).bytes()),
                       std::string(annotation.text.value_or(Text()).bytes()));
        }
      }
      std::multiset<std::pair<std::string, std::string>> wanted{
          choice == "keepLocal" ? std::pair("K2", "mine") : std::pair("K1", "changed elsewhere")};
      if (theirsToo) wanted.emplace("K3", "changed elsewhere");
      EXPECT_EQ(live, wanted) << choice << theirsToo;
    }
  }
}

TEST(LoseNothing, ACopyRecolouredJustBeforeItIsSentAnewIsOneMarkWithItsOtherPush) {
  // Another reader's mark came here through K1, a create of it whose reply was lost, and I wrote in it. Their device,
  // tied to the mark's create sent again, K2, then deleted K1 as that lost push, so my host sent my copy anew as K3,
  // just after I recoloured it.
  const auto theirs = withNewHighlight("first");
  const Text theirId = theirs.annotations[0].id;
  const std::string first = itemOf(theirs, theirId, "K1");
  stepToTheNextInstant();
  auto mine = mergedWith(AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                         call(quirela_zotero_annotations_decode, "[" + first + "]"));
  ASSERT_EQ(mine.annotations.size(), 1u);
  const Text id = mine.annotations[0].id;
  stepToTheNextInstant();
  const std::string other = itemOf(theirs, theirId, "K2");
  stepToTheNextInstant();
  mine = withText(mine, id, "mine");
  mine = edited(quirela_annotations_set_color, mine, "{" + localId(id) + R"(,"color":{"r":1,"g":2,"b":3}})");
  const std::string anew = itemOf(mine, id, "K3");
  mine = applied(mine, R"({"op":"markSynced","remoteId":"K3","revision":)" + jsonString(revisionToPush(mine)) + "," +
                           localId(id) + "}");
  ASSERT_EQ(mine.annotations[0].pendingOp, Op::none);

  // K2 goes as my copy's own other push, and my copy stays tied to K3 with my colour and words.
  const std::string listing = call(quirela_zotero_annotations_decode, "[" + other + "," + anew + "]");
  const std::string envelope = call(quirela_sync_merge_remote, jsonOf(mine), listing);
  EXPECT_EQ(jsonAt(envelope, "conflicts"), "0");
  const auto next = AnnotationWire::decode(stringAt(envelope, "doc"));
  ASSERT_EQ(next.annotations.size(), 2u);
  EXPECT_EQ(next.annotations[0].mendeleyId, "K3");
  EXPECT_EQ(next.annotations[0].pendingOp, Op::none);
  EXPECT_EQ(next.annotations[0].comment, "mine");
  EXPECT_EQ(next.annotations[0].color, (TextAnnotation::RGBColor{1, 2, 3}));
  EXPECT_FALSE(next.annotations[1].isLive());
  EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(next), listing), "0/remoteIds"), R"(["K2"])");
}

// The same, but the other device sent its mark anew after my edit, as an undo of its deletion does, and wrote that item
// again after my copy went out, as its keep of a duplicate does. Of a push of my own, that write would be a later edit
// of my copy made elsewhere, which my copy takes; but my copy never made a push, and the item may as well be the other
// reader's mark, whose first words taken in silently would overwrite what I wrote since. I am asked.
TEST(LoseNothing, MyEditOfACopySentAnewIsAskedAboutBesideTheOtherDevicesItemOfTheMarkWrittenSince) {
  // Each step a second after the last, beyond the reach of the stamps.
  const auto theirs = withNewHighlight("first");
  const Text theirId = theirs.annotations[0].id;
  const std::string first = itemOf(theirs, theirId, "K1");
  stepTheClockForward(1'000);
  auto mine = mergedWith(AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                         call(quirela_zotero_annotations_decode, "[" + first + "]"));
  const Text id = mine.annotations[0].id;
  stepTheClockForward(1'000);
  mine = withText(mine, id, "mine");
  stepTheClockForward(1'000);
  const Timestamp sentAnewThere = systemClock().now();
  stepTheClockForward(1'000);
  const std::string anew = itemOf(mine, id, "K3");
  mine = applied(mine, R"({"op":"markSynced","remoteId":"K3","revision":)" + jsonString(revisionToPush(mine)) + "," +
                           localId(id) + "}");
  stepTheClockForward(5'000);
  const std::string writtenThere = itemOf(theirs, theirId, "K2", sentAnewThere);

  const std::string listing = call(quirela_zotero_annotations_decode, "[" + writtenThere + "," + anew + "]");
  auto asked = mergedWith(mine, listing);
  EXPECT_EQ(asked.at(id).comment, "mine");
  EXPECT_EQ(asked.at(id).conflictKind, Conflict::duplicate);
  EXPECT_EQ(asked.annotations.size(), 1u);
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(asked), listing), "[]");
}

// Their write came before my copy last changed here, so that only my copy's change is the later one. Had my copy made
// K2, as a lost push edited back elsewhere, my later change would win; but my copy only ever went out as my host sent
// it anew, and K2 may as well be their own mark, which deleting it would take from every device. It comes in beside my
// copy, and stays there at the next merge, also where the stamp of their write lies implausibly far ahead of my clock:
// the item's own stamps show that write whatever my clock reads.
TEST(LoseNothing, TheOtherDevicesItemOfACopyWrittenThereStaysThoughTheCopyChangedHereSince) {
  for (const int64_t writtenAhead : {int64_t{0}, int64_t{10 * 60'000}}) {
    SCOPED_TRACE(writtenAhead);
    // Each step a second after the last, beyond the reach of the stamps.
    auto theirs = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                         R"({"kind":"highlight","text":"first","positions":)" + jsonOf({lineQuad()}) + "}");
    const Text theirId = theirs.annotations[0].id;
    const std::string first = itemOf(theirs, theirId, "K1");
    stepTheClockForward(1'000);
    auto mine = mergedWith(AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                           call(quirela_zotero_annotations_decode, "[" + first + "]"));
    const Text id = mine.annotations[0].id;
    const auto confirm = [&] {
      mine = applied(mine, R"({"op":"markSynced","remoteId":"K3","revision":)" + jsonString(revisionToPush(mine)) +
                               "," + localId(id) + "}");
    };
    // Their device sends the mark anew with their words, as an undo of its deletion there does.
    stepTheClockForward(1'000);
    theirs = withText(theirs, theirId, "theirs");
    const Timestamp sentAnewThere = systemClock().now();
    // I recolour my copy, and my host, told by a pull that it did not trust that K1 was gone, sends it anew as K3.
    stepTheClockForward(1'000);
    mine = edited(quirela_annotations_set_color, mine, "{" + localId(id) + R"(,"color":{"r":1,"g":2,"b":3}})");
    const Timestamp sentAnewHere = systemClock().now();
    confirm();
    // Their device writes K2 back to the words that my copy has always had.
    stepTheClockForward(1'000);
    theirs = withText(theirs, theirId, "");
    const std::string writtenThere =
        itemOf(theirs, theirId, "K2", sentAnewThere, after(systemClock().now(), writtenAhead));
    // I write in my copy and take the words out again, and that update goes to K3.
    stepTheClockForward(1'000);
    mine = withText(withText(mine, id, "a word"), id, "");
    stepTheClockForward(1'000);
    const std::string anew = itemOf(mine, id, "K3", sentAnewHere);
    confirm();
    ASSERT_EQ(mine.at(id).pendingOp, Op::none);

    const std::string listing = call(quirela_zotero_annotations_decode, "[" + writtenThere + "," + anew + "]");
    auto next = mergedWith(mine, listing);
    for (int merge = 0; merge < 2; ++merge) {
      SCOPED_TRACE(merge);
      ASSERT_EQ(liveMarks(next), 2);
      EXPECT_EQ(next.at(id).mendeleyId, "K3");
      EXPECT_EQ(next.at(id).pendingOp, Op::none);
      EXPECT_EQ(next.at(id).color, (TextAnnotation::RGBColor{1, 2, 3}));
      EXPECT_EQ(next.annotations[1].mendeleyId, "K2");
      EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(next), listing), "[]");
      stepTheClockForward(1'000);
      next = mergedWith(next, listing);
    }
  }
}

// The same through a keep: a pull that I trusted lacked K1, as their device had deleted it, and I kept my copy against
// that deletion, so it went out as a new mark, K3. Their device had meanwhile sent its mark anew as K2, "first" still,
// and may have written it again after my copy went out. Every push of my copy went out after the keep, with what my
// copy held then or since: K2, which holds only the words that my copy had before I wrote in it, is no push of mine.
// Taken for one, it was deleted everywhere, and where written since its words went out over my own on K3. So too where
// I kept my copy in the instant of my edit, which leaves the log no version since the keep: my copy is kept all the
// same, and only what it holds now was pushed.
TEST(LoseNothing, MyEditOfACopyKeptAgainstItsDeletionOutlivesTheOtherDevicesLaterItemOfItsOldWords) {
  struct Case {
    std::string_view name;
    bool writtenSince;
    bool keptInTheInstantOfTheEdit;
  };
  for (const Case& test : {Case{"written since", true, false}, Case{"as made", false, false},
                           Case{"kept in the instant of the edit", true, true}}) {
    SCOPED_TRACE(test.name);
    const bool writtenSince = test.writtenSince;
    // Each step a second after the last, beyond the reach of the stamps, but for a keep in the instant of the edit.
    auto theirs = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                         R"({"kind":"highlight","text":"first","positions":)" + jsonOf({lineQuad()}) + "}");
    const Text theirId = theirs.annotations[0].id;
    theirs = edited(quirela_annotations_add, theirs,
                    R"({"kind":"highlight","text":"elsewhere","positions":)" + jsonOf({lineQuad(50, 600)}) + "}");
    const std::string first = itemOf(theirs, theirId, "K1");
    const std::string unrelated = itemOf(theirs, theirs.annotations[1].id, "K9");
    stepTheClockForward(1'000);
    auto mine = mergedWith(AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                           call(quirela_zotero_annotations_decode, "[" + first + "," + unrelated + "]"));
    ASSERT_EQ(mine.annotations.size(), 2u);
    const auto copy = std::find_if(mine.annotations.begin(), mine.annotations.end(),
                                   [](const TextAnnotation& annotation) { return annotation.mendeleyId == "K1"; });
    ASSERT_NE(copy, mine.annotations.end());
    const Text id = copy->id;
    stepTheClockForward(1'000);
    mine = withText(mine, id, "mine");
    if (!test.keptInTheInstantOfTheEdit) stepTheClockForward(1'000);
    const std::string lacking = call(quirela_zotero_annotations_decode, "[" + unrelated + "]");
    mine = mergedWith(mine, lacking);
    ASSERT_EQ(mine.at(id).conflictKind, Conflict::remoteDeleted);
    mine = resolvedAs(mine, id, "keepLocal", lacking);
    ASSERT_EQ(mine.at(id).pendingOp, Op::create);
    stepTheClockForward(1'000);
    const Timestamp sentAnewThere = systemClock().now();
    const std::string madeThere = itemOf(theirs, theirId, "K2");
    stepTheClockForward(1'000);
    const std::string anew = itemOf(mine, id, "K3");
    mine = applied(mine, R"({"op":"markSynced","remoteId":"K3","revision":)" + jsonString(revisionToPush(mine)) + "," +
                             localId(id) + "}");
    ASSERT_EQ(mine.at(id).pendingOp, Op::none);
    stepTheClockForward(5'000);
    const std::string other = writtenSince ? itemOf(theirs, theirId, "K2", sentAnewThere) : madeThere;

    // My copy keeps my words on K3, and I am asked whether K2 is one mark with it; nothing is deleted meanwhile.
    const std::string listing =
        call(quirela_zotero_annotations_decode, "[" + unrelated + "," + other + "," + anew + "]");
    auto asked = mergedWith(mine, listing);
    EXPECT_EQ(asked.at(id).comment, "mine");
    EXPECT_EQ(asked.at(id).mendeleyId, "K3");
    EXPECT_EQ(asked.at(id).conflictKind, Conflict::duplicate);
    EXPECT_EQ(liveMarks(asked), 2);
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(asked), listing), "[]");

    // Told that they are one mark, my copy keeps my words on K3 and K2 goes; told to take theirs, K3 goes. Either way
    // the next merge of the same listing asks nothing more.
    for (const bool keepMine : {true, false}) {
      SCOPED_TRACE(keepMine ? "keepLocal" : "keepRemote");
      const auto resolved = resolvedAs(asked, id, keepMine ? "keepLocal" : "keepRemote", listing);
      const std::string envelope = call(quirela_sync_merge_remote, jsonOf(resolved), listing);
      EXPECT_EQ(jsonAt(envelope, "conflicts"), "0");
      auto next = AnnotationWire::decode(stringAt(envelope, "doc"));
      EXPECT_EQ(liveMarks(next), 2);
      EXPECT_EQ(next.at(id).isLive(), keepMine);
      EXPECT_EQ(next.at(id).comment, "mine");
      EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(next), listing), "0/remoteIds"),
                keepMine ? R"(["K2"])" : R"(["K3"])");
    }
  }
}

TEST(LoseNothing, ACopySentAnewIsAskedAboutALaterItemOfItsOldWordsRatherThanDeletingIt) {
  // Another reader's highlight, "first", came here through K1, and I wrote in my copy of it. Their device then made K2
  // of the mark, "first" still, as an undo there sends it anew; my host, told by a pull that it did not trust that K1
  // was gone, sent my copy anew as K3. A service that stamps in whole seconds gives K2 the second of my edit, and a
  // restore in place since, which keeps no version in the log, leaves my copy tied to K3 as it was. A service whose
  // stamps do not read gives no time of making, and K2 may as well have been made after my edit.
  enum class Stamps { asMade, inWholeSeconds, unreadable };
  struct Case {
    std::string_view name;
    Stamps stamps;
    bool restoredSince;
  };
  for (const Case& test :
       {Case{"as made", Stamps::asMade, false}, Case{"stamped in whole seconds", Stamps::inWholeSeconds, false},
        Case{"restored since", Stamps::asMade, true}, Case{"stamps that do not read", Stamps::unreadable, false}}) {
    SCOPED_TRACE(test.name);
    stepToTheMiddleOfASecond();
    const auto theirs =
        edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
               R"({"kind":"highlight","text":"first","positions":)" + jsonOf({lineQuad()}) + "}");
    const Text theirId = theirs.annotations[0].id;
    const std::string first = itemOf(theirs, theirId, "K1");
    stepToTheNextInstant();
    auto mine = mergedWith(AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                           call(quirela_zotero_annotations_decode, "[" + first + "]"));
    const Text id = mine.annotations[0].id;
    stepToTheNextInstant();
    mine = withText(mine, id, "mine");
    const Timestamp editedAt = systemClock().now();
    stepToTheNextInstant();
    std::string other = itemOf(theirs, theirId, "K2");
    if (test.stamps != Stamps::asMade) {
      const std::string stamp = test.stamps == Stamps::inWholeSeconds
                                    ? jsonString(formatDate(editedAt.wholeSeconds(), DateStyle::wholeSeconds))
                                    : R"("not a date")";
      other = other.substr(0, other.rfind(R"(,"dateAdded":)")) + R"(,"dateAdded":)" + stamp + R"(,"dateModified":)" +
              stamp + "}}";
    }
    stepToTheNextInstant();
    const std::string anew = itemOf(mine, id, "K3");
    const auto confirm = [&] {
      mine = applied(mine, R"({"op":"markSynced","remoteId":"K3","revision":)" + jsonString(revisionToPush(mine)) +
                               "," + localId(id) + "}");
    };
    confirm();
    ASSERT_EQ(mine.annotations[0].pendingOp, Op::none);
    if (test.restoredSince) {
      stepToTheNextInstant();
      mine =
          edited(quirela_annotations_restore, mine, R"({"entryId":)" + jsonString(mine.changeLog[0].id.bytes()) + "}");
      confirm();
    }

    // Made after the edit that my copy was sent anew with, K2 is no push of my copy, though my copy once held its
    // words: the reader says whether the two are one, and nothing is deleted meanwhile. Without a time of making,
    // nothing tells that K2 was made before my copy's item either, and it comes in as a mark of its own.
    const std::string listing = call(quirela_zotero_annotations_decode, "[" + other + "," + anew + "]");
    auto next = mergedWith(mine, listing);
    EXPECT_EQ(next.at(id).comment, "mine");
    EXPECT_EQ(next.at(id).mendeleyId, "K3");
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(next), listing), "[]");
    if (test.stamps == Stamps::unreadable) {
      EXPECT_EQ(liveMarks(next), 2);
      EXPECT_EQ(liveComments(next), (std::multiset<std::string>{"", "mine"}));
      EXPECT_FALSE(next.at(id).conflictKind);
    } else {
      EXPECT_EQ(next.annotations.size(), 1u);
      EXPECT_EQ(next.at(id).conflictKind, Conflict::duplicate);
    }
  }
}

TEST(LoseNothing, AnotherDevicesItemOfTheOldWordsOfMyMarkSentAnewStaysAMarkOnceBroughtIn) {
  // My highlight, "first", went out as K1. Another device then made K2 of the mark, "first" still, as an undo of its
  // deletion there sends it anew. I wrote in mine, and my host, told by a pull that it did not trust that K1 was gone,
  // sent it anew as K3.
  auto mine = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                     R"({"kind":"highlight","text":"first","positions":)" + jsonOf({lineQuad()}) + "}");
  const Text id = mine.annotations[0].id;
  mine = applied(mine, R"({"op":"markSynced","remoteId":"K1","revision":)" + jsonString(revisionToPush(mine)) + "," +
                           localId(id) + "}");
  stepToTheNextInstant();
  const std::string other = itemOf(mine, id, "K2");
  stepToTheNextInstant();
  mine = withText(mine, id, "mine");
  stepToTheNextInstant();
  const std::string anew = itemOf(mine, id, "K3");
  mine = applied(mine, R"({"op":"markSynced","remoteId":"K3","revision":)" + jsonString(revisionToPush(mine)) + "," +
                           localId(id) + "}");
  ASSERT_EQ(mine.at(id).pendingOp, Op::none);

  // A listing that did not show K3 yet brought K2 in as a mark of its own. The next one shows both: K2 holds only what
  // my mark held before it was sent anew, and is as much the other device's mark brought back as a push of mine, so it
  // stays rather than being deleted everywhere as a copy of mine.
  stepToTheNextInstant();
  const auto broughtIn = mergedWith(mine, call(quirela_zotero_annotations_decode, "[" + other + "]"));
  ASSERT_EQ(liveMarks(broughtIn), 1);
  stepToTheNextInstant();
  const std::string listing = call(quirela_zotero_annotations_decode, "[" + other + "," + anew + "]");
  auto next = mergedWith(broughtIn, listing);
  EXPECT_EQ(liveMarks(next), 2);
  EXPECT_TRUE(next.at(id).isLive());
  EXPECT_EQ(next.at(id).comment, "mine");
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(next), listing), "[]");
}

TEST(LoseNothing, MyLostCreateBetweenTwoRestoresInARowIsOneMarkWithMyNote) {
  // My note, pinned in its own colour and given another, was written in and sent, and the reply was lost. I restored
  // its own colour, a second create went out with its reply lost too, and I restored the words it had at first: the
  // log keeps no version between the two restores, only the words that the first brought back.
  auto [document, id] = myNoteInAColourOfItsOwn();
  const std::string ownColour = jsonString(document.changeLog[0].id.bytes());
  document = withText(document, id, "mine");
  const std::string firstWords = jsonString(document.changeLog[0].id.bytes());
  document = edited(quirela_annotations_restore, document, R"({"entryId":)" + ownColour + "}");
  document = edited(quirela_annotations_restore, document, R"({"entryId":)" + firstWords + "}");
  ASSERT_EQ(document.annotations.size(), 1u);
  ASSERT_EQ(document.changeLog.size(), 5u);
  // Each step seconds apart, as a reader makes them: made, recoloured, written, restored twice, newest first.
  const Timestamp now = systemClock().now();
  for (size_t entry = 0; entry < document.changeLog.size(); ++entry) {
    document.changeLog[entry].at = after(now, -10'000 * static_cast<int64_t>(entry));
  }
  document.annotations[0].createdAt = document.changeLog.back().at;
  document.annotations[0].lastModified = now;
  // What each create sent: the record as written, and as the first restore left it.
  auto written = document;
  written.annotations[0].color = {1, 2, 3};
  written.annotations[0].text = "mine";
  auto restored = document;
  restored.annotations[0].color = AnnotationColors::stickyNote;
  const std::string listing =
      call(quirela_zotero_annotations_decode, "[" + itemOf(written, id, "K1", after(now, -15'000)) + "," +
                                                  itemOf(restored, id, "K2", after(now, -5'000)) + "]");

  const auto asked = mergedWith(document, listing);
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
  for (const std::string choice : {"keepLocal", "keepRemote"}) {
    const auto resolved = resolvedAs(asked, id, choice, listing);
    const auto deletes = elementsAt(call(quirela_sync_plan_deletes, jsonOf(resolved), listing), "");
    ASSERT_EQ(deletes.size(), 1u) << choice;
    EXPECT_EQ(elementsAt(jsonAt(deletes[0], "remoteIds"), "").size(), 1u) << choice;
    const auto next = mergedWith(mergedWith(resolved, listing), listing);
    EXPECT_EQ(std::count_if(next.annotations.begin(), next.annotations.end(),
                            [](const TextAnnotation& annotation) { return annotation.isLive(); }),
              1)
        << choice;
  }
}

TEST(LoseNothing, AnotherReadersNoteEditedElsewhereWhileMyWordsWentUnrecordedIsKept) {
  // My note waited for its first item while I rewrote it and then restored in place what it said before, so the log
  // keeps no version of the words in between; a rewrite leaves the colour, so the note held its colour all along.
  // Meanwhile another reader pinned a note of another colour on the same spot, which someone edited since. My first
  // create went out only after all that.
  const auto pinned = [](std::string_view words) {
    stepToTheNextInstant();
    return edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                  R"({"kind":"sticky_note","text":)" + jsonString(words) + R"(,"positions":)" +
                      jsonOf({AnnotationPosition{{60, 700}, {60, 700}, 1}}) + "}");
  };
  auto mine = pinned("first");
  const Text id = mine.annotations[0].id;
  for (const std::string_view words : {"edit 5", "edit 40"}) {
    stepToTheNextInstant();
    mine = withText(mine, id, words);
  }
  stepToTheNextInstant();
  const Timestamp theirsMade = systemClock().now();
  auto theirs = pinned("edit 36");
  const Text theirId = theirs.annotations[0].id;
  theirs = edited(quirela_annotations_set_color, theirs, "{" + localId(theirId) + R"(,"color":{"r":1,"g":2,"b":3}})");
  stepToTheNextInstant();
  mine = edited(quirela_annotations_restore, mine, R"({"entryId":)" + jsonString(mine.changeLog[0].id.bytes()) + "}");
  ASSERT_EQ(mine.annotations.size(), 1u);
  ASSERT_EQ(mine.annotations[0].text, "edit 5");
  stepToTheNextInstant();
  mine = withText(mine, id, "edit 87");
  stepToTheNextInstant();
  const std::string item = itemOf(theirs, theirId, "K1", theirsMade);
  const std::string own = itemOf(mine, id, "K6");
  mine = applied(mine, R"({"op":"markSynced","remoteId":"K6","revision":)" + jsonString(revisionToPush(mine)) + "," +
                           localId(id) + "}");
  ASSERT_EQ(mine.annotations[0].pendingOp, Op::none);

  const std::string listing = call(quirela_zotero_annotations_decode, "[" + item + "," + own + "]");
  const std::string envelope = call(quirela_sync_merge_remote, jsonOf(mine), listing);
  EXPECT_EQ(jsonAt(envelope, "conflicts"), "0");
  const auto next = AnnotationWire::decode(stringAt(envelope, "doc"));
  ASSERT_EQ(next.annotations.size(), 2u);
  EXPECT_EQ(next.annotations[0].pendingOp, Op::none);
  EXPECT_EQ(next.annotations[0].text, "edit 87");
  EXPECT_TRUE(next.annotations[1].isLive());
  EXPECT_EQ(next.annotations[1].mendeleyId, "K1");
  EXPECT_EQ(next.annotations[1].text, "edit 36");
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(next), listing), "[]");
}

TEST(LoseNothing, MyLostCreateIsAskedAboutBesideTheMarkItWasMadeOf) {
  // My mark's create went out and its reply was lost; then I wrote in the mark. After the item was made, I marked
  // most of the same line again, without words, as the item still is. The item can only be a push of the first
  // mark: that one is asked about, rather than the later one, beside which the first would be sent again as a
  // second item.
  TextAnnotation first = pending(mark("a"), Op::create);
  first.createdAt = after(longAgo, -60'000);
  first.comment = "written since";
  TextAnnotation later = pending(mark("b"), Op::create);
  first.lastModified = after(longAgo, -20'000);
  later.createdAt = after(longAgo, -10'000);
  later.positions = {lineQuad(65)};
  WireRemoteAnnotation lost = remoteMark("K1", after(longAgo, -30'000));
  lost.created = lost.lastModified;

  const auto flagged = merged(documentOf({first, later}), {lost});
  EXPECT_EQ(flagged.annotations[0].conflictKind, Conflict::duplicate);
  EXPECT_EQ(flagged.annotations[1].pendingOp, Op::create);
  const auto kept =
      edited(quirela_annotations_resolve, flagged, R"({"localId":"a","choice":"keepLocal"})", jsonOf(Remotes{lost}));
  EXPECT_EQ(kept.annotations[0].mendeleyId, "K1");
}

TEST(LoseNothing, AnotherMarkMadeBeforeMyWaitingMarkBeganIsKeptBesideIt) {
  // My mark waits for its create: brought back by a restore as a record of its own, or made just now. In its place
  // stands another reader's mark in my colour, made before: no push of mine. Were the two asked about as one, keeping
  // mine would tie my record to that item and my push would overwrite it, while the device that made it still takes
  // it for its own, and may delete it with my mark. It comes in beside my mark, no merge asks about it, and both reach
  // the remote.
  TextAnnotation earlier = mark("a");
  earlier.createdAt = earlier.lastModified = after(longAgo, -60'000);
  const auto gone = edited(quirela_annotations_delete, documentOf({earlier}), "{" + localId("a") + "}");
  const auto restored =
      edited(quirela_annotations_restore, gone, R"({"entryId":)" + jsonString(gone.changeLog[0].id.bytes()) + "}");
  const auto added = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                            R"({"kind":"highlight","text":"marked words","positions":)" + jsonOf({lineQuad()}) + "}");
  WireRemoteAnnotation other = remoteMark("K1", after(longAgo, -30'000));
  other.created = other.lastModified;
  other.comment = "theirs";

  for (const auto& [waiting, life] : {std::pair(restored, "restored"), std::pair(added, "made")}) {
    SCOPED_TRACE(life);
    const Text id = waiting.annotations.back().id;
    std::string conflicts;
    const auto both = merged(waiting, {other}, &conflicts);
    EXPECT_EQ(conflicts, "0");
    ASSERT_EQ(both.annotations.size(), waiting.annotations.size() + 1);
    EXPECT_EQ(both.annotations.end()[-2].pendingOp, Op::create);
    EXPECT_FALSE(both.annotations.end()[-2].conflictKind);
    EXPECT_TRUE(both.annotations.back().isLive());
    EXPECT_EQ(both.annotations.back().mendeleyId, "K1");
    EXPECT_EQ(merged(both, {other}, &conflicts).annotations, both.annotations);
    EXPECT_EQ(conflicts, "0");

    const std::string tie = R"({"op":"markSynced","remoteId":"K2","revision":)" + jsonString(revisionToPush(both)) +
                            "," + localId(id) + "}";
    WireRemoteAnnotation own = remoteMark("K2", systemClock().now());
    own.created = own.lastModified;
    const auto sent = merged(applied(both, tie), {other, own}, &conflicts);
    EXPECT_EQ(conflicts, "0");
    EXPECT_EQ(std::count_if(sent.annotations.begin(), sent.annotations.end(),
                            [](const TextAnnotation& annotation) { return annotation.isLive(); }),
              2);
    for (const std::string& planned :
         elementsAt(call(quirela_sync_plan_deletes, jsonOf(sent), jsonOf(Remotes{other, own})), "")) {
      EXPECT_EQ(jsonAt(planned, "remoteIds"), "[]");
    }
  }

  // One made since the restore may be its push: that is still asked about, and keeping mine takes it.
  WireRemoteAnnotation since = remoteMark("K3", after(systemClock().now(), 1'000));
  since.created = since.lastModified;
  const auto asked = merged(restored, {since});
  ASSERT_EQ(asked.annotations.size(), restored.annotations.size());
  ASSERT_EQ(asked.annotations.back().conflictKind, Conflict::duplicate);
  const auto tied =
      edited(quirela_annotations_resolve, asked,
             "{" + localId(asked.annotations.back().id) + R"(,"choice":"keepLocal"})", jsonOf(Remotes{since}));
  EXPECT_EQ(tied.annotations.back().mendeleyId, "K3");

  // A document in which an earlier merge asked about the other item: keeping mine leaves that item to its mark, and
  // the next merge brings it in and asks nothing.
  auto stored = restored;
  stored.annotations.back() = inConflict(stored.annotations.back(), Conflict::duplicate);
  const auto kept =
      edited(quirela_annotations_resolve, stored,
             "{" + localId(stored.annotations.back().id) + R"(,"choice":"keepLocal"})", jsonOf(Remotes{other}));
  EXPECT_FALSE(kept.annotations.back().mendeleyId);
  EXPECT_EQ(kept.annotations.back().pendingOp, Op::create);
  std::string conflicts;
  const auto next = merged(kept, {other}, &conflicts);
  EXPECT_EQ(conflicts, "0");
  ASSERT_EQ(next.annotations.size(), kept.annotations.size() + 1);
  EXPECT_EQ(next.annotations.back().mendeleyId, "K1");
  EXPECT_EQ(next.annotations.end()[-2].pendingOp, Op::create);
}

TEST(LoseNothing, MyOtherWaitingMarksLostCreateStaysThatMarksWhenIKeepAMarkBesideIt) {
  // Two marks of mine in one colour and box wait for their first items: the first, of words of its own, asked about
  // beside an item; the second, whose create went out and lost its reply. That item holds the second's words and was
  // made after both came to be: the second's push, which keeping the first must not tie it to, or its push would
  // overwrite the second mark. The first stays due for a create of its own, and keeping the second takes its push.
  TextAnnotation first = inConflict(mark("a"), Conflict::duplicate);
  first.text = "mine";
  const TextAnnotation second = pending(mark("b"), Op::create);
  WireRemoteAnnotation push = remoteMark("K1", after(longAgo, 2'000));
  push.created = push.lastModified;
  const std::string remotes = jsonOf(Remotes{push});
  const auto keptFirst = edited(quirela_annotations_resolve, documentOf({first, second}),
                                R"({"localId":"a","choice":"keepLocal"})", remotes);
  EXPECT_FALSE(keptFirst.annotations[0].mendeleyId);
  EXPECT_EQ(keptFirst.annotations[0].pendingOp, Op::create);

  std::string conflicts;
  const auto asked = merged(keptFirst, {push}, &conflicts);
  EXPECT_EQ(conflicts, "1");
  ASSERT_EQ(asked.annotations.size(), 2u);
  EXPECT_EQ(asked.annotations[0].pendingOp, Op::create);
  ASSERT_EQ(asked.annotations[1].conflictKind, Conflict::duplicate);
  const auto keptBoth = edited(quirela_annotations_resolve, asked, R"({"localId":"b","choice":"keepLocal"})", remotes);
  EXPECT_EQ(keptBoth.annotations[1].mendeleyId, "K1");
  EXPECT_FALSE(keptBoth.annotations[0].mendeleyId);

  // Moved since its create went out, the second may still have been pushed as that item, but no merge asks about it
  // beside the second, which stands elsewhere now: keeping the first takes it, rather than leave the first to be asked
  // about it again at every merge, and never sent.
  const auto moved = edited(quirela_annotations_update_geometry, documentOf({first, second}),
                            R"({"localId":"b","positions":)" + jsonOf({lineQuad(50, 400)}) + "}");
  const auto keptBesideMoved =
      edited(quirela_annotations_resolve, moved, R"({"localId":"a","choice":"keepLocal"})", remotes);
  EXPECT_EQ(keptBesideMoved.annotations[0].mendeleyId, "K1");
  EXPECT_EQ(merged(keptBesideMoved, {push}, &conflicts).annotations[0].pendingOp, Op::update);
  EXPECT_EQ(conflicts, "0");

  // Where no mark here waits for it, such an item in the first mark's colour and box, made in its life, may be its
  // push edited elsewhere within the second of its making, which keeping the first ties it to, as before.
  const auto alone =
      edited(quirela_annotations_resolve, documentOf({first}), R"({"localId":"a","choice":"keepLocal"})", remotes);
  EXPECT_EQ(alone.annotations[0].mendeleyId, "K1");
}

TEST(LoseNothing, AnotherMarksLostPushInAnotherColourStaysThatMarksWhenIKeepMine) {
  // My highlight in the underline colour waits for its create. In its place stands another device's lost push, made
  // since, of its own mark in the highlight colour a little further along the line: the merge asks whether the two are
  // one. Tied to that item, my push would overwrite the other mark, which its device still takes for its own lost push
  // and deletes, and my mark with it. Keeping mine ties it to nothing: my mark is sent as a mark of its own, and the
  // other item comes in beside it without being asked about again, before my create goes out and after.
  const TextAnnotation mine = placed(pending(mark("a"), Op::create), lineQuad());
  auto document = documentOf({mine});
  document.annotations[0].color = AnnotationColors::underline;
  WireRemoteAnnotation other = remoteMark("K1", after(longAgo, 2'000));
  other.created = other.lastModified;
  other.positions = std::vector{lineQuad(53)};
  ASSERT_TRUE(RemoteSync::roughlyMatches(mine.positions, *other.positions));

  std::string conflicts;
  const auto asked = merged(document, {other}, &conflicts);
  EXPECT_EQ(conflicts, "1");
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
  const auto kept =
      edited(quirela_annotations_resolve, asked, R"({"localId":"a","choice":"keepLocal"})", jsonOf(Remotes{other}));
  ASSERT_EQ(kept.annotations.size(), 1u);
  EXPECT_FALSE(kept.annotations[0].mendeleyId);
  EXPECT_EQ(kept.annotations[0].pendingOp, Op::create);

  const auto next = merged(kept, {other}, &conflicts);
  EXPECT_EQ(conflicts, "0");
  ASSERT_EQ(next.annotations.size(), 2u);
  EXPECT_EQ(next.annotations[0].pendingOp, Op::create);
  EXPECT_EQ(next.annotations[1].mendeleyId, "K1");
  const auto pushes = elementsAt(call(quirela_sync_pending_pushes, jsonOf(next)), "");
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(stringAt(pushes[0], "op"), "create");

  const std::string tie =
      R"({"op":"markSynced","remoteId":"K2","revision":)" + jsonString(revisionToPush(next)) + "," + localId("a") + "}";
  WireRemoteAnnotation own = remoteMark("K2", systemClock().now());
  own.created = own.lastModified;
  own.color = AnnotationColors::underline;
  const auto sent = merged(applied(next, tie), {other, own}, &conflicts);
  EXPECT_EQ(conflicts, "0");
  EXPECT_EQ(std::count_if(sent.annotations.begin(), sent.annotations.end(),
                          [](const TextAnnotation& annotation) { return annotation.isLive(); }),
            2);
  for (const std::string& planned :
       elementsAt(call(quirela_sync_plan_deletes, jsonOf(sent), jsonOf(Remotes{other, own})), "")) {
    EXPECT_EQ(jsonAt(planned, "remoteIds"), "[]");
  }

  // Beside such an item in my colour, my own push edited elsewhere within the second of its making, which stamps in
  // whole seconds show unchanged, is what keeping mine ties it to, whichever the pull lists first.
  const auto inWholeSeconds = [](WireRemoteAnnotation remote) {
    remote.lastModified = remote.created =
        Text(formatDate(after(longAgo, 2'000).wholeSeconds(), DateStyle::wholeSeconds));
    return remote;
  };
  WireRemoteAnnotation another = inWholeSeconds(remoteMark("K3"));
  another.positions = other.positions;
  WireRemoteAnnotation pushed = inWholeSeconds(remoteMark("K4"));
  pushed.comment = "written elsewhere";
  for (const Remotes& listing : {Remotes{another, pushed}, Remotes{pushed, another}}) {
    const auto tied = edited(quirela_annotations_resolve, documentOf({inConflict(mark("a"), Conflict::duplicate)}),
                             R"({"localId":"a","choice":"keepLocal"})", jsonOf(listing));
    EXPECT_EQ(tied.annotations[0].mendeleyId, "K4") << listing[0].id->bytes();
  }
}

// Another reader's mark on my line, in the underline colour, with a comment of theirs: unchanged since it was made.
WireRemoteAnnotation theirNote(Timestamp made = after(longAgo, 2'000)) {
  WireRemoteAnnotation theirs = remoteMark("K1", made);
  theirs.created = theirs.lastModified;
  theirs.comment = "their note";
  theirs.color = AnnotationColors::underline;
  return theirs;
}

TEST(LoseNothing, AnotherReadersMarkThatMyKeepPassedOverStaysTheirsWhenIRecolourOrMoveMineOntoIt) {
  // My highlight waits for its create. Another reader's mark with a comment, in another colour or box, comes in: the
  // merge asks, and keeping mine ties it to nothing. Then I recolour mine, or move it, onto theirs before it is sent.
  // What the keep weighed was my mark as it stood then: their item is still another mark, which the next merge brings
  // in beside mine, and which no keep of mine ties to, or my push would write over their comment.
  const TextAnnotation mine = pending(mark("a"), Op::create);
  const WireRemoteAnnotation inTheirColour = theirNote();
  WireRemoteAnnotation inTheirBox = inTheirColour;
  inTheirBox.color.reset();
  inTheirBox.positions = std::vector{lineQuad(53)};
  const std::tuple<WireRemoteAnnotation, decltype(&quirela_annotations_set_color), std::string> cases[] = {
      {inTheirColour, quirela_annotations_set_color, R"({"localId":"a","color":{"r":54,"g":121,"b":224}})"},
      {inTheirBox, quirela_annotations_update_geometry,
       R"({"localId":"a","positions":)" + jsonOf({lineQuad(53)}) + "}"},
  };
  for (const auto& [theirs, edit, onto] : cases) {
    SCOPED_TRACE(onto);
    const std::string remotes = jsonOf(Remotes{theirs});
    std::string conflicts;
    const auto asked = merged(documentOf({mine}), {theirs}, &conflicts);
    ASSERT_EQ(conflicts, "1");
    const auto kept = edited(quirela_annotations_resolve, asked, R"({"localId":"a","choice":"keepLocal"})", remotes);
    ASSERT_FALSE(kept.annotations[0].mendeleyId);
    const auto moved = edited(edit, kept, onto);

    const auto next = merged(moved, {theirs}, &conflicts);
    EXPECT_EQ(conflicts, "0");
    ASSERT_EQ(next.annotations.size(), 2u);
    EXPECT_FALSE(next.annotations[0].mendeleyId);
    EXPECT_EQ(next.annotations[0].pendingOp, Op::create);
    EXPECT_EQ(next.annotations[1].mendeleyId, "K1");
    EXPECT_EQ(next.annotations[1].comment, "their note");
    EXPECT_EQ(next.annotations[1].pendingOp, Op::none);

    // Asked about it again, as a merge that did not know the keep did, keeping mine still ties it to nothing.
    auto askedAgain = moved;
    askedAgain.annotations[0] = inConflict(askedAgain.annotations[0], Conflict::duplicate);
    const auto keptAgain =
        edited(quirela_annotations_resolve, askedAgain, R"({"localId":"a","choice":"keepLocal"})", remotes);
    ASSERT_EQ(keptAgain.annotations.size(), 1u);
    EXPECT_FALSE(keptAgain.annotations[0].mendeleyId);
    EXPECT_EQ(keptAgain.annotations[0].pendingOp, Op::create);
  }
}

TEST(LoseNothing, MyCreateSentJustAfterAKeepIsMineThoughTheRemoteClockDatesItBefore) {
  // My highlight waits for its create; keeping it beside another reader's mark in another colour tied it to nothing.
  // Then I recolour or move mine and its create goes out, and the reply is lost. The remote clock is a little behind
  // ours, so the item is dated before the keep, and in the colour or box that I gave mine since: it still holds my
  // words and box exactly as they are, and is my push, not another mark that the keep passed over, or my mark would
  // come in a second time and go out again.
  const TextAnnotation mine = pending(mark("a"), Op::create);
  const WireRemoteAnnotation theirs = theirNote();
  const std::pair<decltype(&quirela_annotations_set_color), std::string> edits[] = {
      {quirela_annotations_set_color, R"({"localId":"a","color":{"r":230,"g":40,"b":40}})"},
      {quirela_annotations_update_geometry, R"({"localId":"a","positions":)" + jsonOf({lineQuad(53)}) + "}"},
  };
  for (const auto& [edit, onto] : edits) {
    SCOPED_TRACE(onto);
    std::string conflicts;
    const auto asked = merged(documentOf({mine}), {theirs}, &conflicts);
    ASSERT_EQ(conflicts, "1");
    const Timestamp keptAt = systemClock().now();
    const auto kept =
        edited(quirela_annotations_resolve, asked, R"({"localId":"a","choice":"keepLocal"})", jsonOf(Remotes{theirs}));
    ASSERT_FALSE(kept.annotations[0].mendeleyId);
    stepToTheNextInstant();
    const auto changed = edited(edit, kept, onto);
    WireRemoteAnnotation pushed = RemoteSync::makeDTO(changed.annotations[0]);
    pushed.id = "K2";
    pushed.created = pushed.lastModified = Text(stamped(after(keptAt, -500)));
    const Remotes remotes{theirs, pushed};

    auto next = merged(changed, remotes, &conflicts);
    if (conflicts == "1") {
      next = edited(quirela_annotations_resolve, next, R"({"localId":"a","choice":"keepLocal"})", jsonOf(remotes));
      next = merged(next, remotes, &conflicts);
    }
    EXPECT_EQ(conflicts, "0");
    ASSERT_EQ(next.annotations.size(), 2u);
    EXPECT_EQ(next.annotations[0].mendeleyId, "K2");
    EXPECT_NE(next.annotations[0].pendingOp, Op::create);
    EXPECT_EQ(next.annotations[1].mendeleyId, "K1");
    EXPECT_EQ(next.annotations[1].comment, "their note");
  }
}

// A push whose reply was lost, commented on another device a second after it was made.
WireRemoteAnnotation commentedElsewhere(WireRemoteAnnotation pushed) {
  pushed = changedAt(std::move(pushed), after(longAgo, 3'000));
  pushed.created = Text(stamped(after(longAgo, 2'000)));
  pushed.comment = "written elsewhere";
  return pushed;
}

TEST(LoseNothing, MyOtherWaitingMarksPushEditedElsewhereStaysThatMarksWhenIKeepMine) {
  // Two highlights of mine wait in one colour and box, of other words of the paper. The second's create went out and
  // lost its reply, and another device wrote a comment on that item. Changed since it was made, it still holds the
  // second's marked words, which no edit sends: it is the second's push, not the first's. The merge asks about the
  // second; a keep of the first, asked as before, ties it to nothing, or its push would write over that comment and the
  // second would go out again without it.
  TextAnnotation first = pending(mark("a"), Op::create);
  first.text = "other words";
  const TextAnnotation second = pending(mark("b"), Op::create);
  const WireRemoteAnnotation pushed = commentedElsewhere(remoteMark("K1"));
  const std::string remotes = jsonOf(Remotes{pushed});

  std::string conflicts;
  const auto asked = merged(documentOf({first, second}), {pushed}, &conflicts);
  EXPECT_EQ(conflicts, "1");
  ASSERT_EQ(asked.annotations.size(), 2u);
  EXPECT_EQ(asked.annotations[0].pendingOp, Op::create);
  ASSERT_EQ(asked.annotations[1].conflictKind, Conflict::duplicate);
  const auto keptSecond =
      edited(quirela_annotations_resolve, asked, R"({"localId":"b","choice":"keepLocal"})", remotes);
  EXPECT_EQ(keptSecond.annotations[1].mendeleyId, "K1");
  EXPECT_FALSE(keptSecond.annotations[0].mendeleyId);

  const auto keptFirst =
      edited(quirela_annotations_resolve, documentOf({inConflict(first, Conflict::duplicate), second}),
             R"({"localId":"a","choice":"keepLocal"})", remotes);
  EXPECT_FALSE(keptFirst.annotations[0].mendeleyId);
  EXPECT_EQ(keptFirst.annotations[0].pendingOp, Op::create);
  const auto askedAfter = merged(keptFirst, {pushed}, &conflicts);
  EXPECT_EQ(conflicts, "1");
  EXPECT_EQ(askedAfter.annotations[0].pendingOp, Op::create);
  EXPECT_EQ(askedAfter.annotations[1].conflictKind, Conflict::duplicate);
}

TEST(LoseNothing, AnotherDevicesEditOfOneOfMyTwinWaitingMarksStaysWhenIKeepTheOther) {
  // Two highlights of mine wait in one colour and box on the same words of the paper. The second's create went out and
  // lost its reply, and another device wrote a comment on that item. Nothing tells which of the two it is a push of,
  // so keeping the first, which the merge asks about, ties it to nothing rather than write over that comment; the next
  // merge asks about the second, whose keep the first no longer holds back, and the first is not asked again. So too
  // for marks made here, whose logs tell the versions that they held while they waited.
  auto madeHere = AnnotationWire::decode(call(quirela_annotations_empty, "paper"));
  for (int count = 0; count < 2; ++count) {
    madeHere = edited(quirela_annotations_add, madeHere,
                      R"({"kind":"highlight","text":"marked words","positions":)" + jsonOf({lineQuad()}) + "}");
  }
  WireRemoteAnnotation pushedHere = RemoteSync::makeDTO(madeHere.annotations[1]);
  pushedHere.id = "K1";
  pushedHere.created = Text(stamped(systemClock().now()));
  pushedHere = changedAt(pushedHere, after(systemClock().now(), 1'000));
  pushedHere.comment = "written elsewhere";
  stepToTheNextInstant();  // the keeps below come after the item was made, as they would across devices
  const std::pair<AnnotationDocumentFile, WireRemoteAnnotation> cases[] = {
      {documentOf({pending(mark("a"), Op::create), pending(mark("b"), Op::create)}),
       commentedElsewhere(remoteMark("K1"))},
      {madeHere, pushedHere},
  };
  for (const auto& [document, pushed] : cases) {
    SCOPED_TRACE(document.changeLog.size());
    const Text first = document.annotations[0].id;
    const Text second = document.annotations[1].id;
    const std::string remotes = jsonOf(Remotes{pushed});
    std::string conflicts;
    const auto asked = merged(document, {pushed}, &conflicts);
    ASSERT_EQ(conflicts, "1");
    ASSERT_EQ(asked.annotations.size(), 2u);
    ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
    const auto keptFirst = resolvedAs(asked, first, "keepLocal", remotes);
    EXPECT_FALSE(keptFirst.annotations[0].mendeleyId);
    EXPECT_EQ(keptFirst.annotations[0].pendingOp, Op::create);

    const auto askedAfter = merged(keptFirst, {pushed}, &conflicts);
    EXPECT_EQ(conflicts, "1");
    ASSERT_EQ(askedAfter.annotations.size(), 2u);
    EXPECT_EQ(askedAfter.annotations[0].pendingOp, Op::create);
    ASSERT_EQ(askedAfter.annotations[1].conflictKind, Conflict::duplicate);
    for (const auto* choice : {"keepLocal", "keepRemote"}) {
      SCOPED_TRACE(choice);
      const auto settled = merged(resolvedAs(askedAfter, second, choice, remotes), {pushed}, &conflicts);
      EXPECT_EQ(conflicts, "0");
      EXPECT_FALSE(settled.annotations[0].mendeleyId);
      EXPECT_EQ(settled.annotations[0].pendingOp, Op::create);
      const auto holder = std::find_if(settled.annotations.begin(), settled.annotations.end(),
                                       [](const auto& record) { return record.isLive() && record.mendeleyId == "K1"; });
      ASSERT_NE(holder, settled.annotations.end());
      if (std::string(choice) == "keepRemote") {
        EXPECT_EQ(holder->comment, "written elsewhere");
      }
    }
  }
}

TEST(LoseNothing, MyTwoAlikeMarksInOnePlaceBothStayWhicheverSideOfEitherIKeep) {
  // Two highlights of mine stand on the same words in one colour and box: the first is tied to its item K3, the second
  // waits for its item. A create of each went out earlier and lost its reply, and another device wrote on both items
  // since, so nothing in them tells whose push each is. The merge asks about the waiting one. Taking its remote side
  // ties it to the push changed last, rather than leaving that push to the next merge, which took it for the first
  // mark's and, kept, deleted it with the second mark on every device. Either side kept, the other push, which may be
  // the first mark's edited elsewhere, is not deleted with it: the next merge asks the first mark about it, and taking
  // that one's remote side ties it to that push at once, rather than leaving it to a merge that asked the second mark
  // about it and took the two for one.
  TextAnnotation first = synced(mark("r"), "K3");
  first.createdAt = after(longAgo, -60'000);
  first.ackedRemoteModified = first.lastModified = after(longAgo, -30'000);
  first.comment = "mine";
  TextAnnotation second = pending(mark("w"), Op::create);
  second.createdAt = second.lastModified = after(longAgo, -55'000);
  second.comment = "w";
  const Remotes remotes{changedAt(madeAt("K1", -50'000, "r edited"), after(longAgo, -20'000)),
                        changedAt(madeAt("K2", -40'000, "w edited"), after(longAgo, -10'000)),
                        madeAt("K3", -30'000, "mine")};
  const std::string listing = jsonOf(remotes);
  const auto asked = merged(documentOf({first, second}), remotes);
  ASSERT_EQ(asked.annotations[1].conflictKind, Conflict::duplicate);

  struct Case {
    const char* choice;
    const char* then;
    std::multiset<std::string> comments;
  };
  // Whatever a later merge asks about, and whichever side of it the user keeps, both marks stay.
  for (const auto& [choice, then, comments] :
       {Case{"keepLocal", "keepLocal", {"mine", "w"}}, Case{"keepLocal", "keepRemote", {"r edited", "w"}},
        Case{"keepRemote", "keepLocal", {"mine", "w edited"}},
        Case{"keepRemote", "keepRemote", {"r edited", "w edited"}}}) {
    SCOPED_TRACE(std::string(choice) + " then " + then);
    std::string conflicts;
    auto settled = merged(resolvedAs(asked, "w", choice, listing), remotes, &conflicts);
    EXPECT_EQ(settled.at("r").conflictKind, Conflict::duplicate);
    for (int round = 0; conflicts != "0" && round < 3; ++round) {
      for (const TextAnnotation& record : std::vector(settled.annotations)) {
        if (record.pendingOp == Op::conflict) settled = resolvedAs(settled, record.id, then, listing);
      }
      settled = merged(settled, remotes, &conflicts);
    }
    EXPECT_EQ(conflicts, "0");
    EXPECT_EQ(liveComments(settled), comments);
  }
}

AnnotationDocumentFile myHighlight() {
  return edited(
      quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
      R"({"kind":"highlight","text":"t","color":{"r":1,"g":2,"b":3},"positions":)" + jsonOf({lineQuad(50, 490)}) + "}");
}

TEST(LoseNothing, MyLostPushOfAnEarlierVersionEditedElsewhereIsOneMarkWithMineAfterAKeepBesideAnother) {
  // My highlight's create went out and lost its reply; I wrote in it, and a merge asked about another reader's mark in
  // another colour in its place, beside which I kept mine, before any pull listed my item. Then another device wrote
  // on my item. It lacks my words, but it is the push of what my mark held before, which that keep never passed over
  // for another mark: the merge asks about it beside mine, and either side kept leaves one mark on it, rather than my
  // mark twice.
  auto mine = myHighlight();
  const Text id = mine.annotations[0].id;
  WireRemoteAnnotation pushed = RemoteSync::makeDTO(mine.annotations[0]);
  pushed.id = "K2";
  pushed.created = pushed.lastModified = Text(stamped(systemClock().now()));
  stepToTheNextInstant();
  mine = withText(mine, id, "written here");
  WireRemoteAnnotation theirs = theirNote(systemClock().now());
  theirs.positions = std::vector{lineQuad(50, 490)};
  stepToTheNextInstant();
  std::string conflicts;
  const auto asked = merged(mine, {theirs}, &conflicts);
  ASSERT_EQ(conflicts, "1");
  const auto kept = resolvedAs(asked, id, "keepLocal", jsonOf(Remotes{theirs}));
  ASSERT_FALSE(kept.annotations[0].mendeleyId);
  stepToTheNextInstant();
  pushed = changedAt(pushed, systemClock().now());
  pushed.comment = "written elsewhere";
  const Remotes listing{theirs, pushed};

  const auto askedAgain = merged(kept, listing, &conflicts);
  EXPECT_EQ(conflicts, "1");
  ASSERT_EQ(askedAgain.annotations.size(), 2u);
  ASSERT_EQ(askedAgain.annotations[0].conflictKind, Conflict::duplicate);
  EXPECT_EQ(askedAgain.annotations[1].mendeleyId, "K1");
  for (const auto& [choice, words] :
       {std::pair("keepLocal", "written here"), std::pair("keepRemote", "written elsewhere")}) {
    SCOPED_TRACE(choice);
    const auto settled = merged(resolvedAs(askedAgain, id, choice, jsonOf(listing)), listing, &conflicts);
    EXPECT_EQ(conflicts, "0");
    std::map<std::string, std::string> live;  // the words of each live record, by its item
    for (const TextAnnotation& record : settled.annotations) {
      if (record.isLive()) {
        live[std::string(record.mendeleyId.value_or("").bytes())] = record.comment.value_or("").bytes();
      }
    }
    EXPECT_EQ(live, (std::map<std::string, std::string>{{"K1", "their note"}, {"K2", words}}));
  }
}

TEST(LoseNothing, MyLostCreateIsAskedAboutBesideTheMarkWhoseBoxItCovers) {
  // Two marks of one colour, most of one line each and a little apart, both had their creates pushed and both
  // replies lost; then I wrote in the second. Its item still holds the words that both marks had, but the box of the
  // second alone: it is asked about beside the second, rather than beside the first again, beside which the second
  // would be sent anew as another item.
  TextAnnotation first = pending(mark("a"), Op::create);
  TextAnnotation second = pending(mark("b"), Op::create);
  second.positions = {lineQuad(53)};
  second.comment = "written since";
  WireRemoteAnnotation pushedSecond = remoteMark("K2");
  pushedSecond.positions = second.positions;

  const auto flagged = merged(documentOf({first, second}), {remoteMark("K1"), pushedSecond});
  EXPECT_EQ(flagged.annotations[0].conflictKind, Conflict::duplicate);
  EXPECT_EQ(flagged.annotations[1].conflictKind, Conflict::duplicate);
}

TEST(LoseNothing, EachOfTwoMarksWaitingInOnePlaceFindsItsOwnPush) {
  // Both creates were pushed and both replies lost; the second mark has a colour of its own.
  TextAnnotation second = pending(mark("b"), Op::create);
  second.color = {1, 2, 3};
  second.comment = "b's words";
  const auto document = documentOf({pending(mark("a"), Op::create), second});
  WireRemoteAnnotation pushedB = remoteMark("KB");
  pushedB.color = second.color;
  pushedB.comment = second.comment;
  const WireRemoteAnnotation pushedA = remoteMark("KA");

  const auto flagged = merged(document, {pushedB, pushedA});
  for (const auto* id : {"a", "b"}) {
    const auto& record = id == std::string_view("a") ? flagged.annotations[0] : flagged.annotations[1];
    ASSERT_EQ(record.conflictKind, Conflict::duplicate) << id;
    const auto kept = edited(quirela_annotations_resolve, flagged, "{" + localId(id) + R"(,"choice":"keepLocal"})",
                             jsonOf(Remotes{pushedB, pushedA}));
    EXPECT_EQ(kept.annotations[id == std::string_view("a") ? 0 : 1].mendeleyId,
              id == std::string_view("a") ? "KA" : "KB");
  }

  // Edited elsewhere since, the push still has the mark's colour, which another reader's mark there has not.
  pushedB.comment = "edited elsewhere";
  WireRemoteAnnotation theirs = remoteMark("KC");
  theirs.comment = "b's words";
  const auto kept = edited(quirela_annotations_resolve, documentOf({inConflict(second, Conflict::duplicate)}),
                           R"({"localId":"b","choice":"keepLocal"})", jsonOf(Remotes{theirs, pushedB}));
  EXPECT_EQ(kept.annotations[0].mendeleyId, "KB");
}

TEST(LoseNothing, KeepingMyDuplicateDeletesMyOtherPushesOfIt) {
  // Both pushes of the mark had their replies lost, and the first has been edited elsewhere since; another reader has
  // marked the same place in a colour of their own.
  TextAnnotation mine = inConflict(mark("a"), Conflict::duplicate);
  mine.createdAt = after(longAgo, -60'000);
  mine.comment = "mine";
  const auto made = [](Text id, int64_t offset, std::string_view comment) {
    WireRemoteAnnotation remote = remoteMark(std::move(id), after(longAgo, offset));
    remote.created = remote.lastModified;
    remote.comment = Text(comment);
    return remote;
  };
  const Remotes remotes{changedAt(made("K1", -50'000, "edited elsewhere"), after(longAgo, -45'000)),
                        made("K2", -40'000, "mine"),
                        [&] {
                          auto theirs = made("KB", -45'000, "mine");
                          theirs.color = TextAnnotation::RGBColor{1, 2, 3};
                          return theirs;
                        }(),
                        made("K0", -70'000, "mine")};
  const auto kept = edited(quirela_annotations_resolve, documentOf({mine}), R"({"localId":"a","choice":"keepLocal"})",
                           jsonOf(remotes));
  ASSERT_EQ(kept.annotations.size(), 2u);
  EXPECT_EQ(kept.annotations[0].mendeleyId, "K2");
  EXPECT_EQ(kept.annotations[1].mendeleyId, "K1");
  EXPECT_EQ(kept.annotations[1].pendingOp, Op::delete_);
  EXPECT_FALSE(kept.annotations[1].isLive());
  EXPECT_EQ(kept.suppressedRemoteAnnotationIDs, std::vector<Text>{"K1"});

  // The next merge imports the other reader's mark, and the one made before mine.
  const auto next = merged(kept, remotes);
  ASSERT_EQ(next.annotations.size(), 4u);
  EXPECT_EQ(next.annotations[2].mendeleyId, "KB");
  EXPECT_EQ(next.annotations[3].mendeleyId, "K0");
}

// My highlight's first two creates had their replies lost, and the pulls after them lacked their items, so a third
// went out and was confirmed. Another device took each of the first two for a mark of its own and wrote in both.
struct ThriceSentMark {
  TextAnnotation mine;  // tied to the third
  Remotes lostPushes;
  WireRemoteAnnotation confirmedPush;
};

ThriceSentMark thriceSentMark() {
  ThriceSentMark sent{.mine = synced(mark("a"), "K3"),
                      .lostPushes = {changedAt(madeAt("K1", -50'000, "first edited"), after(longAgo, -20'000)),
                                     changedAt(madeAt("K2", -40'000, "second edited"), after(longAgo, -10'000))},
                      .confirmedPush = madeAt("K3", -30'000, "mine")};
  sent.mine.createdAt = after(longAgo, -60'000);
  sent.mine.lastModified = after(longAgo, -30'000);
  sent.mine.ackedRemoteModified = sent.mine.lastModified;
  sent.mine.comment = "mine";
  return sent;
}

// Keeping mine, both other pushes go; taking the remote side, the push changed last takes my mark's place, and my
// item and the other push go. Either way the later reader's mark K4 and the other reader's KB stay.
void expectEitherSideLeavesOneMarkAndTheLaterOne(const AnnotationDocumentFile& asked, const Remotes& remotes) {
  const std::string listing = jsonOf(remotes);
  struct Case {
    const char* choice;
    std::set<std::string> deleted;
    std::set<std::string> live;
  };
  for (const auto& [choice, deleted, live] :
       {Case{"keepLocal", {"K1", "K2"}, {"K3", "K4", "KB"}}, Case{"keepRemote", {"K1", "K3"}, {"K2", "K4", "KB"}}}) {
    SCOPED_TRACE(choice);
    const auto resolved = resolvedAs(asked, "a", choice, listing);
    std::set<std::string> planned;
    for (const std::string& plan : elementsAt(call(quirela_sync_plan_deletes, jsonOf(resolved), listing), "")) {
      for (const std::string& id : elementsAt(plan, "remoteIds")) planned.insert(stringAt(id, ""));
    }
    EXPECT_EQ(planned, deleted);

    std::string conflicts;
    const auto next = merged(resolved, remotes, &conflicts);
    EXPECT_EQ(conflicts, "0");
    std::set<std::string> held;
    for (const TextAnnotation& annotation : next.annotations) {
      if (annotation.isLive()) held.insert(std::string(annotation.mendeleyId.value_or("").bytes()));
    }
    EXPECT_EQ(held, live);
  }
}

// As a service that stamps in whole seconds leaves an item.
WireRemoteAnnotation inWholeSeconds(WireRemoteAnnotation remote) {
  for (std::optional<Text>* date : {&remote.created, &remote.lastModified}) {
    *date = Text(formatDate(RemoteSync::parsedStamp(*date)->wholeSeconds(), DateStyle::wholeSeconds));
  }
  return remote;
}

TEST(LoseNothing, EitherSideOfMyMarkBesideTwoOfItsLostPushesEditedElsewhereLeavesOneMarkAndAnotherReadersLaterOne) {
  // Another reader has marked the place of my thrice sent mark in a colour of their own, and, after the merge that
  // asked about it, one more marked my words in my colour: that one is no push of mine, made after my item. Stamps in
  // whole seconds show it made in my item's second, as they would show a create of mine sent just before it: nothing
  // tells which it is, and either side leaves it, a mark twice at worst, rather than delete it or have it take my
  // mark's place.
  for (const bool wholeSeconds : {false, true}) {
    SCOPED_TRACE(wholeSeconds ? "in whole seconds" : "to the millisecond");
    const auto stampedAsTheService = [&](WireRemoteAnnotation remote) {
      return wholeSeconds ? inWholeSeconds(std::move(remote)) : remote;
    };
    auto [mine, lostPushes, confirmedPush] = thriceSentMark();
    confirmedPush = stampedAsTheService(confirmedPush);
    mine.ackedRemoteModified = RemoteSync::parsedStamp(confirmedPush.lastModified);
    WireRemoteAnnotation theirs = changedAt(madeAt("KB", -45'000, "theirs"), after(longAgo, -5'000));
    theirs.color = TextAnnotation::RGBColor{1, 2, 3};
    Remotes remotes = lostPushes;
    remotes.insert(remotes.end(), {confirmedPush, theirs});
    std::transform(remotes.begin(), remotes.end(), remotes.begin(), stampedAsTheService);
    const auto asked = merged(documentOf({mine}), remotes);
    ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
    remotes.push_back(stampedAsTheService(changedAt(madeAt("K4", -29'900, "later reader"), after(longAgo, -8'000))));
    expectEitherSideLeavesOneMarkAndTheLaterOne(asked, remotes);
  }
}

TEST(LoseNothing, AnotherReadersMarkOnMyLineStampedInWholeSecondsIsKept) {
  // While my mark waited for its item, another reader marked the same words in the same colour, with a comment of
  // their own, and nobody changed that item since. A service that stamps in whole seconds shows it made and changed in
  // one second, as it would a push of my mark edited elsewhere at once: nothing tells the two apart, and a mark shown
  // twice loses nothing, so theirs stays a mark of its own, as stamps to the millisecond show it.
  const auto made = [](Text id, int64_t offset, std::string_view comment, bool inWholeSeconds) {
    const Timestamp at = after(longAgo, offset);
    WireRemoteAnnotation remote = remoteMark(std::move(id));
    remote.created = remote.lastModified =
        Text(inWholeSeconds ? formatDate(at.wholeSeconds(), DateStyle::wholeSeconds) : stamped(at));
    remote.comment = Text(comment);
    return remote;
  };
  const auto deletesPlanned = [](const AnnotationDocumentFile& document, const Remotes& remotes) {
    std::vector<std::string> ids;
    for (const std::string& planned :
         elementsAt(call(quirela_sync_plan_deletes, jsonOf(document), jsonOf(remotes)), "")) {
      for (const std::string& id : elementsAt(planned, "remoteIds")) ids.push_back(stringAt(id, ""));
    }
    return ids;
  };
  const std::multiset<std::string> both{"mine", "theirs"};
  TextAnnotation mine = mark("a");
  mine.createdAt = after(longAgo, -60'000);
  mine.comment = "mine";

  for (const bool inWholeSeconds : {true, false}) {
    // Mine went out and its reply was lost; theirs came after it. Either side of the duplicate deletes nothing, and
    // the next merge brings in what was not taken.
    const Remotes items{made("K2", -40'000, "mine", inWholeSeconds), made("K3", -30'000, "theirs", inWholeSeconds)};
    const auto waiting = documentOf({inConflict(mine, Conflict::duplicate)});
    for (const std::string choice : {"keepLocal", "keepRemote"}) {
      const auto resolved =
          edited(quirela_annotations_resolve, waiting, R"({"localId":"a","choice":")" + choice + "\"}", jsonOf(items));
      EXPECT_EQ(deletesPlanned(resolved, items), std::vector<std::string>{}) << choice << inWholeSeconds;
      std::string conflicts;
      EXPECT_EQ(liveComments(merged(resolved, items, &conflicts)), both) << choice << inWholeSeconds;
      EXPECT_EQ(conflicts, "0") << choice << inWholeSeconds;
    }

    // Theirs went out before mine, and my mark is tied to its item: theirs comes in beside it.
    const Remotes listed{made("K2", -40'000, "theirs", inWholeSeconds), made("K3", -30'000, "mine", inWholeSeconds)};
    std::string conflicts;
    EXPECT_EQ(liveComments(merged(documentOf({synced(mine, "K3")}), listed, &conflicts)), both) << inWholeSeconds;
    EXPECT_EQ(conflicts, "0") << inWholeSeconds;
  }
}

TEST(LoseNothing, KeepingMyMarkThatOnlyAPartialPullLackedKeepsItsItem) {
  TextAnnotation mine = inConflict(synced(mark("a"), "K"), Conflict::remoteDeleted);
  mine.comment = "mine";
  const WireRemoteAnnotation listed = remoteMark("K", after(longAgo, 60'000));
  auto document = edited(quirela_annotations_resolve, documentOf({mine}), R"({"localId":"a","choice":"keepLocal"})",
                         jsonOf(Remotes{listed}));
  EXPECT_EQ(document.annotations[0].mendeleyId, "K");
  EXPECT_EQ(document.annotations[0].pendingOp, Op::update);
  std::string conflicts;
  document = merged(document, {listed}, &conflicts);
  EXPECT_EQ(conflicts, "0");
  EXPECT_EQ(document.annotations[0].pendingOp, Op::update);
  EXPECT_EQ(document.annotations[0].comment, "mine");

  // Where the service does not list it, it is made anew.
  const auto anew = edited(quirela_annotations_resolve, documentOf({mine}), R"({"localId":"a","choice":"keepLocal"})",
                           jsonOf(Remotes{}));
  EXPECT_FALSE(anew.annotations[0].mendeleyId);
  EXPECT_EQ(anew.annotations[0].pendingOp, Op::create);
}

// A pull trusted to show deletions lacked K2, the item of my mark "a", which held an unsent comment; I kept my mark
// against the deletion, passing that pull, so it waits to be sent as a new mark. The listing as it is: K2 and K3.
std::pair<AnnotationDocumentFile, Remotes> keptAgainstAPartialPull() {
  TextAnnotation mine = pending(synced(mark("a"), "K2"), Op::update);
  mine.comment = "mine";
  Remotes remotes{remoteMark("K2"), remoteMark("K3")};
  remotes[1].positions = std::vector{lineQuad(50, 600)};
  auto kept = merged(documentOf({mine, placed(synced(mark("b"), "K3"), lineQuad(50, 600))}), {remotes[1]});
  EXPECT_EQ(kept.annotations[0].conflictKind, Conflict::remoteDeleted);
  kept =
      edited(quirela_annotations_resolve, kept, R"({"localId":"a","choice":"keepLocal"})", jsonOf(Remotes{remotes[1]}));
  EXPECT_EQ(kept.annotations[0].pendingOp, Op::create);
  return {std::move(kept), std::move(remotes)};
}

// My mark's create, sent since that keep: its item K4, made now with my comment, and my document once its reply came.
struct SentAfterTheKeep {
  WireRemoteAnnotation item;
  AnnotationDocumentFile confirmed;
};

SentAfterTheKeep createSentAfterTheKeep(const AnnotationDocumentFile& kept) {
  const Timestamp at = systemClock().now();
  WireRemoteAnnotation item = remoteMark("K4", at);
  item.created = item.lastModified;
  item.comment = "mine";
  auto confirmed =
      applied(kept, R"({"op":"markSynced","localId":"a","remoteId":"K4","lastModified":")" + stamped(at) + "\"}");
  return {std::move(item), std::move(confirmed)};
}

TEST(LoseNothing, MyMarkKeptWithThePartialPullThatLackedItTakesItsItemBackWhenALaterPullListsIt) {
  // The next pull lists the item again.
  const auto [kept, remotes] = keptAgainstAPartialPull();
  ASSERT_FALSE(HasFailure());

  // Unchanged since: its push goes to that item, with my comment, rather than making a second mark beside it.
  std::string conflicts;
  const auto whole = merged(kept, remotes, &conflicts);
  EXPECT_EQ(conflicts, "0");
  ASSERT_EQ(whole.annotations.size(), 2u);
  EXPECT_EQ(whole.annotations[0].mendeleyId, "K2");
  EXPECT_EQ(whole.annotations[0].pendingOp, Op::update);
  EXPECT_EQ(stringAt(call(quirela_sync_update_body, jsonOf(whole), R"({"localId":"a"})"), "annotationComment"), "mine");

  // Written elsewhere meanwhile: I am asked, as for any edit of mine not sent yet, and my comment waits.
  Remotes written = remotes;
  written[0] = changedAt(remotes[0], after(longAgo, 60'000));
  written[0].comment = "theirs";
  const auto asked = merged(kept, written, &conflicts);
  EXPECT_EQ(conflicts, "1");
  ASSERT_EQ(asked.annotations.size(), 2u);
  EXPECT_EQ(asked.annotations[0].mendeleyId, "K2");
  EXPECT_EQ(asked.annotations[0].conflictKind, Conflict::edited);
  EXPECT_EQ(asked.annotations[0].comment, "mine");

  // Where my create went out since, its reply lost, that create is my mark's push, which I am asked about.
  const WireRemoteAnnotation sent = createSentAfterTheKeep(kept).item;
  const auto sentAnew = merged(kept, {remotes[0], remotes[1], sent}, &conflicts);
  EXPECT_EQ(conflicts, "1");
  EXPECT_FALSE(sentAnew.annotations[0].mendeleyId);
  EXPECT_EQ(sentAnew.annotations[0].conflictKind, Conflict::duplicate);
}

TEST(LoseNothing, MyMarkKeptWithThePartialPullThatLackedItAndDeletedSinceHasItsItemDeletedWhenALaterPullListsIt) {
  // As above, but I deleted my mark before any create of it went out: the deletion is for the item that the later
  // pull lists again, whether or not it was written elsewhere meanwhile, as for a mark deleted while tied to its item.
  const auto [kept, remotes] = keptAgainstAPartialPull();
  ASSERT_FALSE(HasFailure());
  const auto deleted = edited(quirela_annotations_delete, kept, R"({"localId":"a"})");
  ASSERT_FALSE(deleted.annotations[0].isLive());

  Remotes written = remotes;
  written[0] = changedAt(remotes[0], after(longAgo, 60'000));
  written[0].comment = "theirs";
  for (const Remotes& listed : {remotes, written}) {
    std::string conflicts;
    const auto whole = merged(deleted, listed, &conflicts);
    EXPECT_EQ(conflicts, "0");
    ASSERT_EQ(whole.annotations.size(), 2u);
    EXPECT_FALSE(whole.annotations[0].isLive());
    EXPECT_EQ(whole.annotations[0].mendeleyId, "K2");
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(whole), jsonOf(listed)),
              R"([{"confirmedAbsent":false,"localId":"a","remoteIds":["K2"]}])");
    // Once sent, no later pull brings the item back.
    const auto sent = applied(whole, R"({"op":"markDeletePushed","localId":"a"})");
    const auto later = merged(sent, listed, &conflicts);
    EXPECT_EQ(later.annotations.size(), 2u);
    EXPECT_EQ(conflicts, "0");
  }
}

// My deleted mark "a", kept as above, against a full pull that lists its former item K2, unchanged or written
// elsewhere since, beside the other mark K3 and my create's item `sent` (K4): the deletion is for both K2 and K4, and
// once it is sent, no later pull brings either back.
void expectBothItemsDeleted(const AnnotationDocumentFile& deleted, const Remotes& remotes,
                            const WireRemoteAnnotation& sent) {
  Remotes written = remotes;
  written[0] = changedAt(remotes[0], after(longAgo, 60'000));
  written[0].comment = "theirs";
  for (Remotes listed : {remotes, written}) {
    SCOPED_TRACE(listed[0].comment ? "K2 written elsewhere" : "K2 unchanged");
    listed.push_back(sent);
    std::string conflicts;
    auto whole = merged(deleted, listed, &conflicts);
    EXPECT_EQ(conflicts, "0");
    EXPECT_EQ(liveMarks(whole), 1);  // the other mark, K3
    std::multiset<std::string> planned;
    for (const std::string& deletion : elementsAt(call(quirela_sync_plan_deletes, jsonOf(whole), jsonOf(listed)), "")) {
      for (const std::string& remoteId : elementsAt(jsonAt(deletion, "remoteIds"), "")) planned.insert(remoteId);
      whole = applied(whole, R"({"op":"markDeletePushed","localId":)" + jsonAt(deletion, "localId") + "}");
    }
    EXPECT_EQ(planned, (std::multiset<std::string>{R"("K2")", R"("K4")"}));
    const auto later = merged(whole, listed, &conflicts);
    EXPECT_EQ(conflicts, "0");
    EXPECT_EQ(liveMarks(later), 1);
  }
}

TEST(LoseNothing, MyMarkKeptWithThePartialPullThatLackedItAndDeletedAfterItsCreateWentOutHasBothItemsDeleted) {
  // As above, but my mark's create went out before I deleted it, and its reply was lost: the later pull lists that
  // create beside the item that the partial pull lacked, and the deletion is for both.
  const auto [kept, remotes] = keptAgainstAPartialPull();
  ASSERT_FALSE(HasFailure());
  const WireRemoteAnnotation sent = createSentAfterTheKeep(kept).item;
  auto deleted = edited(quirela_annotations_delete, kept, R"({"localId":"a"})");
  ASSERT_FALSE(deleted.annotations[0].isLive());

  expectBothItemsDeleted(deleted, remotes, sent);
}

TEST(LoseNothing, MyMarkKeptWithThePartialPullThatLackedItAndDeletedAfterItsCreateWasConfirmedHasBothItemsDeleted) {
  // As above, but the reply to my mark's create came back, so that my mark was tied to that create's item when I
  // deleted it: the deletion is for the item that the partial pull lacked too.
  const auto [kept, remotes] = keptAgainstAPartialPull();
  ASSERT_FALSE(HasFailure());
  const auto [sent, confirmed] = createSentAfterTheKeep(kept);
  ASSERT_EQ(confirmed.annotations[0].pendingOp, Op::none);
  const auto deleted = edited(quirela_annotations_delete, confirmed, R"({"localId":"a"})");
  ASSERT_FALSE(deleted.annotations[0].isLive());
  ASSERT_EQ(deleted.annotations[0].mendeleyId, "K4");

  expectBothItemsDeleted(deleted, remotes, sent);
}

TEST(LoseNothing, MyMarkKeptWithThePartialPullThatLackedItAndSentAnewIsOneMarkWhenALaterPullListsItsFormerItem) {
  // My mark's create went out after the keep: the later pull lists its item beside the one that the partial pull
  // lacked, unchanged since my mark last saw it. That item holds only a version that my mark has moved on from, which
  // lives on in the create's item: it is deleted, whether or not the create's reply came back, rather than staying on
  // every device as a second mark.
  const auto [kept, remotes] = keptAgainstAPartialPull();
  ASSERT_FALSE(HasFailure());
  const auto [sent, confirmed] = createSentAfterTheKeep(kept);
  Remotes listed = remotes;
  listed.push_back(sent);
  ASSERT_EQ(confirmed.annotations[0].mendeleyId, "K4");
  const auto liveItems = [](const AnnotationDocumentFile& document) {
    std::multiset<std::string> ids;
    for (const TextAnnotation& annotation : document.annotations) {
      if (annotation.isLive()) ids.insert(std::string(annotation.mendeleyId.value_or("").bytes()));
    }
    return ids;
  };
  struct Case {
    const char* name;
    AnnotationDocumentFile document;
    std::string conflicts;
  };
  for (const auto& [name, document, asked] : {Case{"confirmed", confirmed, "0"}, Case{"reply lost", kept, "1"}}) {
    SCOPED_TRACE(name);
    std::string conflicts;
    auto whole = merged(document, listed, &conflicts);
    EXPECT_EQ(conflicts, asked);
    if (whole.annotations[0].conflictKind) {
      whole = resolvedAs(whole, "a", "keepLocal", jsonOf(listed));
      whole = merged(whole, listed, &conflicts);
      EXPECT_EQ(conflicts, "0");
    }
    EXPECT_EQ(liveItems(whole), (std::multiset<std::string>{"K3", "K4"}));
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(whole), jsonOf(listed)),
              R"([{"confirmedAbsent":false,"localId":")" + std::string(whole.annotations.back().id.bytes()) +
                  R"(","remoteIds":["K2"]}])");
  }

  // Written elsewhere since my mark last saw it, the former item holds an edit of its own, and stays.
  Remotes written = listed;
  written[0] = changedAt(remotes[0], after(longAgo, 60'000));
  written[0].comment = "theirs";
  std::string conflicts;
  EXPECT_EQ(liveItems(merged(confirmed, written, &conflicts)), (std::multiset<std::string>{"K2", "K3", "K4"}));
  EXPECT_EQ(conflicts, "0");
}

// Sends every deletion that the plan lists against `listed`, and gives the ids sent. Where the service is given, the
// deletions go there as a host sends them: each only while the item is still at the version that the plan names, if
// it names one, and only those that went are confirmed.
std::set<std::string> sendDeletions(AnnotationDocumentFile& document, const Remotes& listed,
                                    Remotes* service = nullptr) {
  std::set<std::string> sent;
  for (const std::string& deletion :
       elementsAt(call(quirela_sync_plan_deletes, jsonOf(document), jsonOf(listed)), "")) {
    const std::string version = jsonAt(deletion, "version");
    bool refused = false;
    for (const std::string& remoteId : elementsAt(jsonAt(deletion, "remoteIds"), "")) {
      const std::string id = stringAt(remoteId, "");
      if (service) {
        const auto item =
            std::find_if(service->begin(), service->end(), [&](const auto& remote) { return remote.id == Text(id); });
        if (item != service->end() && !version.empty() && item->version != std::stoll(version)) {
          refused = true;
          continue;
        }
        if (item != service->end()) service->erase(item);
      }
      sent.insert(id);
    }
    if (refused) continue;
    document = applied(document, R"({"op":"markDeletePushed","localId":)" + jsonAt(deletion, "localId") + "}");
  }
  return sent;
}

// Sends every update that the push list gives, each only while the item is still at the version that it requires, as
// the service stores it: at a version above any it holds, stamped now.
void sendUpdates(AnnotationDocumentFile& document, Remotes& service) {
  for (const std::string& push : elementsAt(call(quirela_sync_pending_pushes, jsonOf(document)), "")) {
    const std::string key = stringAt(push, "remoteKey");
    const auto item =
        std::find_if(service.begin(), service.end(), [&](const auto& remote) { return remote.id == key; });
    if (stringAt(push, "op") != "update" || item == service.end() ||
        jsonAt(push, "version") != std::to_string(item->version.value_or(-1))) {
      continue;
    }
    const TextAnnotation& record = document.at(Text(stringAt(push, "localId")));
    item->text = record.text;
    item->comment = record.comment;
    item->color = record.color;
    *item = changedAt(*item, systemClock().now());
    int64_t version = 0;
    for (const WireRemoteAnnotation& remote : service) version = std::max(version, remote.version.value_or(0));
    item->version = version + 1;
    document =
        applied(document, R"({"op":"markSynced",)" + localId(record.id) + R"(,"lastModified":)" +
                              jsonString(item->lastModified->bytes()) + R"(,"version":)" +
                              std::to_string(*item->version) + R"(,"revision":)" + jsonAt(push, "revision") + "}");
  }
}

// My merge took the listed item `retired` for a second item of a mark that lives on, and plans its deletion. Another
// device holds that item as a mark, and writes on it after my pull and before my deletion arrives: the deletion goes
// only at the version that my pull listed, and the service refuses it. The next pull brings the item back with that
// device's edit, as a mark of its own or into the mark that lives on, and the edit stays, on both devices.
void expectAnEditBeforeTheDeletionArrivesToStay(AnnotationDocumentFile mine, Remotes service, size_t retired) {
  const Remotes pulled = service;
  int64_t latest = 0;
  for (const WireRemoteAnnotation& remote : service) latest = std::max(latest, remote.version.value_or(0));
  WireRemoteAnnotation& written = service[retired];
  stepToTheNextInstant();
  written = changedAt(written, systemClock().now());
  written.comment = "theirs";
  written.version = latest + 1;
  TextAnnotation holder = synced(mark("t"), *written.id);
  holder.comment = written.comment;
  holder.ackedRemoteModified = RemoteSync::parsedStamp(written.lastModified);
  holder.ackedRemoteVersion = written.version;
  AnnotationDocumentFile theirs = documentOf({holder});

  EXPECT_EQ(sendDeletions(mine, pulled, &service), std::set<std::string>{});
  ASSERT_EQ(service.size(), pulled.size());
  for (int sync = 0; sync < 3; ++sync) {
    SCOPED_TRACE(sync);
    std::string conflicts;
    mine = merged(mine, service, &conflicts);
    EXPECT_EQ(conflicts, "0");
    sendDeletions(mine, service, &service);
    sendUpdates(mine, service);
    theirs = merged(theirs, service);
  }
  EXPECT_EQ(liveComments(mine).count("theirs"), 1u);
  EXPECT_EQ(liveComments(theirs), liveComments(mine));
}

// My record, tied to K2 after its first push K1 lost its reply, and the service's items of both, numbered in order.
std::pair<AnnotationDocumentFile, Remotes> pushedAgainWithItsItems() {
  Remotes service{madeAt("K1", -40'000, "first words"), madeAt("K2", -10'000, "second words")};
  service[0].version = 1;
  service[1].version = 2;
  auto document = pushedAgainAfterAnEdit();
  document.annotations[0].ackedRemoteVersion = 2;
  return {document, service};
}

TEST(LoseNothing, AnEditThatAnotherDeviceMakesOnAnItemIRetireBeforeMyDeletionArrivesStays) {
  // My mark's former item, which the mark left when kept against a partial pull and sent anew, listed unchanged since.
  {
    SCOPED_TRACE("former item");
    const auto [kept, remotes] = keptAgainstAPartialPull();
    ASSERT_FALSE(HasFailure());
    const auto [sent, confirmed] = createSentAfterTheKeep(kept);
    Remotes service = remotes;
    service.push_back(sent);
    for (size_t at = 0; at < service.size(); ++at) service[at].version = static_cast<int64_t>(at + 1);
    const auto mine = merged(confirmed, service);
    ASSERT_EQ(liveComments(mine), (std::multiset<std::string>{"", "mine"}));
    expectAnEditBeforeTheDeletionArrivesToStay(mine, service, 0);
  }
  // My create sent again after its reply was lost: its first item, which another device brought in meanwhile.
  {
    SCOPED_TRACE("lost push");
    auto [document, service] = pushedAgainWithItsItems();
    const auto mine = merged(document, service);
    ASSERT_EQ(liveMarks(mine), 1);
    expectAnEditBeforeTheDeletionArrivesToStay(mine, service, 0);
  }
  // My mark's own item, which taking the remote side of its duplicate gave up for its twin.
  {
    SCOPED_TRACE("given up for its twin");
    Remotes service{madeAt("K1", -40'000, ""), madeAt("K2", -50'000, "twin")};
    service[0].version = 1;
    service[1].version = 2;
    TextAnnotation asked = inConflict(synced(mark("a"), "K1"), AnnotationConflictKind::duplicate);
    asked.comment = "mine";
    asked.ackedRemoteVersion = 1;
    const auto mine = resolvedAs(documentOf({asked}), "a", "keepRemote", jsonOf(service));
    ASSERT_EQ(liveMarks(mine), 0);
    expectAnEditBeforeTheDeletionArrivesToStay(mine, service, 0);
  }
  // My lost push, which a pull that hid my item brought in as a mark, retired by the next merge as a copy.
  {
    SCOPED_TRACE("copy retired by a merge");
    auto [document, service] = pushedAgainWithItsItems();
    const auto hidden = merged(document, {service[0]});
    ASSERT_EQ(liveMarks(hidden), 1);
    // That mark deleted by the reader goes as the reader's deletion does, whatever was written on it meanwhile.
    const auto deleted = edited(quirela_annotations_delete, hidden, "{" + localId(hidden.annotations[1].id) + "}");
    const std::string plan = call(quirela_sync_plan_deletes, jsonOf(deleted), jsonOf(service));
    EXPECT_EQ(jsonAt(plan, "0/remoteIds"), R"(["K1"])");
    EXPECT_EQ(jsonAt(plan, "0/version"), "");
    const auto mine = merged(hidden, service);
    ASSERT_EQ(liveComments(mine), (std::multiset<std::string>{"second words"}));
    expectAnEditBeforeTheDeletionArrivesToStay(mine, service, 0);
  }
  // The same copy, written elsewhere after my unsent edit, retired when I keep my side of the duplicate that it makes.
  {
    SCOPED_TRACE("copy retired by keeping my side");
    auto [document, service] = pushedAgainWithItsItems();
    document = merged(withText(document, "a", "mine"), {service[0]});
    ASSERT_EQ(document.annotations[0].conflictKind, Conflict::remoteDeleted);
    document = resolvedAs(document, "a", "keepLocal", jsonOf(service));
    stepToTheNextInstant();
    service[0] = changedAt(service[0], systemClock().now());
    service[0].comment = "written elsewhere";
    service[0].version = 3;
    document = merged(document, service);
    ASSERT_EQ(document.annotations[0].conflictKind, Conflict::duplicate) << jsonOf(document);
    auto mine = resolvedAs(document, "a", "keepLocal", jsonOf(service));
    ASSERT_EQ(liveMarks(mine), 1);
    sendUpdates(mine, service);
    expectAnEditBeforeTheDeletionArrivesToStay(mine, service, 0);
  }
}

// As where my two alike marks stand in one place, but another device writes on the first mark's own item K3 while the
// first mark is asked about. Taking the first mark's remote side ties it to its push K1 and gives K3 up; the deletion
// of K3 goes at the version that the mark last took in, as the mark's own tombstone's would, so the edit made there
// since is refused its deletion and comes back as a mark of its own, rather than going with K3 at the version listed.
// Another device brought in both items of my create sent twice, and shows my mark in two records. Its reader changes
// the record of my second item, then writes the record of my first back to its first words. My merge, which takes in my
// second item's write and finds my first item to be my lost push, must not delete that item and the words changed
// last with it, however the service stamps the two writes: it asks.
TEST(LoseNothing, TheLastEditOfEitherOfTwoRecordsOfOneMarkIsAskedAboutRatherThanDeleted) {
  for (const bool wholeSeconds : {false, true}) {
    SCOPED_TRACE(wholeSeconds ? "whole seconds" : "milliseconds");
    auto [mine, service] = pushedAgainWithItsItems();
    TextAnnotation first = synced(mark("t1"), "K1");
    first.comment = "first words";
    first.ackedRemoteVersion = 1;
    TextAnnotation second = synced(mark("t2"), "K2");
    second.comment = "second words";
    second.ackedRemoteVersion = 2;
    auto theirs = withText(documentOf({first, second}), "t2", "changed first");
    stepToTheNextInstant();
    theirs = withText(theirs, "t1", "changed back");
    theirs = withText(theirs, "t1", "first words");
    sendUpdates(theirs, service);
    if (wholeSeconds) {
      for (WireRemoteAnnotation& remote : service) remote = inWholeSeconds(remote);
    }

    std::string conflicts;
    mine = merged(mine, service, &conflicts);
    EXPECT_EQ(conflicts, "1");
    EXPECT_EQ(mine.at("a").conflictKind, Conflict::duplicate);
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(mine), jsonOf(service)), "[]");
  }
}

TEST(LoseNothing, AnEditElsewhereOfTheItemThatMyMarkGivesUpForItsPushStays) {
  TextAnnotation first = synced(mark("r"), "K3");
  first.createdAt = after(longAgo, -60'000);
  first.ackedRemoteModified = first.lastModified = after(longAgo, -30'000);
  first.ackedRemoteVersion = 3;
  first.comment = "mine";
  TextAnnotation second = pending(mark("w"), Op::create);
  second.createdAt = second.lastModified = after(longAgo, -55'000);
  second.comment = "w";
  Remotes service{changedAt(madeAt("K1", -50'000, "r edited"), after(longAgo, -20'000)),
                  changedAt(madeAt("K2", -40'000, "w edited"), after(longAgo, -10'000)), madeAt("K3", -30'000, "mine")};
  for (int64_t version = 1; WireRemoteAnnotation & item : service) item.version = version++;
  auto document = merged(documentOf({first, second}), service);
  document = merged(resolvedAs(document, "w", "keepRemote", jsonOf(service)), service);
  ASSERT_EQ(document.at("r").conflictKind, Conflict::duplicate);

  service[2] = changedAt(service[2], after(longAgo, -5'000));
  service[2].comment = "mine, edited elsewhere";
  service[2].version = 7;
  document = merged(document, service);
  document = resolvedAs(document, "r", "keepRemote", jsonOf(service));
  sendDeletions(document, service, &service);
  for (int sync = 0; sync < 2; ++sync) {
    document = merged(document, service);
    sendDeletions(document, service, &service);
  }
  EXPECT_TRUE(liveComments(document).contains("mine, edited elsewhere")) << jsonOf(document);
}

// My mark's create went out twice within one second of the service's clock: the first reply was lost, and the second
// tied the mark to its item. The pull after it listed the first item and lacked mine; another device then took that
// item for a mark of its own and wrote on it. Stamps in whole seconds show both items made in my item's second, so once
// the first is written on, nothing that a listing holds tells it from another reader's mark made just after mine; while
// a pull lists it as it was made, its version, below the one that my create took in, shows it made before my item.
TEST(LoseNothing, MyCreateSentTwiceInOneSecondStaysOneMarkThoughThePullThatListsTheFirstLacksMine) {
  const auto added = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                            R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}");
  const Text id = added.annotations[0].id;
  const Timestamp made = after(systemClock().now(), 2'000).wholeSeconds();
  const std::string second = formatDate(made, DateStyle::wholeSeconds);
  const auto item = [&](Text key, int64_t version) {
    WireRemoteAnnotation pushed = RemoteSync::makeDTO(added.annotations[0]);
    pushed.id = std::move(key);
    pushed.created = pushed.lastModified = Text(second);
    pushed.version = version;
    return pushed;
  };
  const auto confirmed = [&](const AnnotationDocumentFile& document, int64_t version) {
    return applied(document, R"({"op":"markSynced",)" + localId(id) + R"(,"remoteId":"K2","lastModified":")" + second +
                                 R"(","version":)" + std::to_string(version) + "}");
  };
  const auto mine = confirmed(added, 2);
  ASSERT_EQ(mine.annotations[0].pendingOp, Op::none);
  // The paired computer answers the pull, which is then not trusted to show deletions.
  const auto mergedFromCompanion = [](const AnnotationDocumentFile& document, const WireRemoteAnnotation& listed) {
    return mergedWith(document, R"({"answeredByPairedPC":true,"remotes":)" + jsonOf(Remotes{listed}) + "}");
  };

  // Another device brings in what the service lists, after my deletions went or before, and writes on the first item:
  // gone first, it never becomes a mark there; written on first, my deletion is refused at the version listed, and
  // that device's edit comes back as a mark of its own beside mine rather than being deleted.
  for (const bool deletedFirst : {true, false}) {
    SCOPED_TRACE(deletedFirst ? "deleted first" : "written on first");
    auto document = mergedFromCompanion(mine, item("K1", 1));
    Remotes service{item("K1", 1), item("K2", 2)};
    const auto writeOnFirst = [&] {
      for (WireRemoteAnnotation& listed : service) {
        if (listed.id != "K1") continue;
        listed.comment = "theirs";
        listed.lastModified = Text(formatDate(after(made, 3'000), DateStyle::wholeSeconds));
        listed.version = 3;
      }
    };
    if (!deletedFirst) writeOnFirst();
    EXPECT_EQ(sendDeletions(document, {item("K1", 1)}, &service),
              deletedFirst ? std::set<std::string>{"K1"} : std::set<std::string>{});
    writeOnFirst();
    for (int sync = 0; sync < 2; ++sync) {
      std::string conflicts;
      document = merged(document, service, &conflicts);
      EXPECT_EQ(conflicts, "0");
      sendDeletions(document, service, &service);
    }
    const std::multiset<std::string> marks =
        deletedFirst ? std::multiset<std::string>{""} : std::multiset<std::string>{"", "theirs"};
    EXPECT_EQ(liveComments(document), marks);
  }
  // Nothing is taken for my create where the version does not show the item made before mine: one at a later version,
  // as another reader's mark made just after mine is, one dated after my item, whatever version a pull gives it, or
  // any where my item has been written since it was made, as an edit that I sent since shows.
  const auto sentSince = confirmed(withText(mine, id, "sent since"), 3);
  WireRemoteAnnotation datedLater = item("K4", 0);
  datedLater.created = datedLater.lastModified = Text(formatDate(after(made, 10'000), DateStyle::wholeSeconds));
  for (const auto& [document, pulled] :
       {std::pair{mine, item("K3", 3)}, std::pair{mine, datedLater}, std::pair{sentSince, item("K1", 1)}}) {
    SCOPED_TRACE(std::string(pulled.id->bytes()));
    auto taken = mergedFromCompanion(document, pulled);
    EXPECT_EQ(sendDeletions(taken, {pulled}), std::set<std::string>{});
  }
}

// My mark's create went out once and was confirmed, but an edit made while it was on its way followed as an update,
// so the version that my mark last took in is that update's, not its create's. Another reader's alike mark, made after
// my create and before my update, stands below it: a pull that lacks my item and lists theirs does not show it made
// before my item, and it stays.
TEST(LoseNothing, AnotherReadersAlikeMarkMadeBetweenMyCreateAndMyUpdateStaysThoughThePullLacksMyItem) {
  const auto added = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                            R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}");
  const Text id = added.annotations[0].id;
  const Timestamp now = systemClock().now();
  const auto confirmed = [&](const AnnotationDocumentFile& document, const std::string& revision, int64_t offset,
                             int64_t version) {
    return applied(document, R"({"op":"markSynced",)" + localId(id) + R"(,"remoteId":"K2","lastModified":")" +
                                 stamped(after(now, offset)) + R"(","version":)" + std::to_string(version) +
                                 R"(,"revision":)" + jsonString(revision) + "}");
  };
  const std::string created = revisionToPush(added);
  stepToTheNextInstant();
  auto mine = confirmed(withText(added, id, "mine"), created, 2'000, 2);
  ASSERT_EQ(mine.annotations[0].pendingOp, Op::update);
  mine = confirmed(mine, revisionToPush(mine), 4'000, 4);
  ASSERT_EQ(mine.annotations[0].pendingOp, Op::none);
  // An item of the record's words made `offset` ms from now, and a merge of a pull that the paired computer answers.
  const auto madeOf = [&](const TextAnnotation& record, Text key, int64_t offset, int64_t version) {
    WireRemoteAnnotation item = RemoteSync::makeDTO(record);
    item.id = std::move(key);
    item.created = item.lastModified = Text(stamped(after(now, offset)));
    item.version = version;
    return item;
  };
  const auto mergedFromCompanion = [](const AnnotationDocumentFile& document, const WireRemoteAnnotation& listed) {
    return mergedWith(document, R"({"answeredByPairedPC":true,"remotes":)" + jsonOf(Remotes{listed}) + "}");
  };

  const WireRemoteAnnotation theirs = madeOf(added.annotations[0], "K3", 3'000, 3);
  auto document = mergedFromCompanion(mine, theirs);
  EXPECT_EQ(sendDeletions(document, {theirs}), std::set<std::string>{});

  // A full listing shows their mark made after my item, and brings it in beside mine.
  WireRemoteAnnotation myItem = madeOf(mine.annotations[0], "K2", 2'000, 4);
  myItem.lastModified = Text(stamped(after(now, 4'000)));
  std::string conflicts;
  document = merged(document, {myItem, theirs}, &conflicts);
  EXPECT_EQ(conflicts, "0");
  EXPECT_EQ(sendDeletions(document, {myItem, theirs}), std::set<std::string>{});
  EXPECT_EQ(liveComments(document), (std::multiset<std::string>{"", "mine"}));

  // Edited before its creates went out, the first of which lost its reply, my mark's version is its second create's:
  // the first, which holds what my mark holds, stands below it and goes.
  const auto editedFirst = withText(added, id, "mine");
  const auto sentTwice = confirmed(editedFirst, revisionToPush(editedFirst), 2'000, 2);
  ASSERT_EQ(sentTwice.annotations[0].pendingOp, Op::none);
  const WireRemoteAnnotation lost = madeOf(sentTwice.annotations[0], "K1", 1'000, 1);
  auto retired = mergedFromCompanion(sentTwice, lost);
  EXPECT_EQ(sendDeletions(retired, {lost}), std::set<std::string>{"K1"});
}

TEST(LoseNothing, MyMarkKeptWithThePartialPullThatLackedItAndDeletedHasItsFormerItemDeletedThoughItsDeletionWentFirst) {
  // As where my mark is deleted after its create went out or was confirmed, but my mark's deletion went out, and was
  // confirmed, before any full pull listed the item that the partial pull lacked: that item is the deleted mark's all
  // the same, and goes too.
  const auto [kept, remotes] = keptAgainstAPartialPull();
  ASSERT_FALSE(HasFailure());
  const Timestamp at = systemClock().now();
  WireRemoteAnnotation sent = remoteMark("K4", at);
  sent.created = sent.lastModified;
  sent.comment = "mine";
  const auto confirmed =
      applied(kept, R"({"op":"markSynced","localId":"a","remoteId":"K4","lastModified":")" + stamped(at) + "\"}");
  ASSERT_EQ(confirmed.annotations[0].pendingOp, Op::none);
  // My create confirmed or its reply lost, and listed when the deletion went or not yet, when it goes later.
  struct Case {
    const char* name;
    const AnnotationDocumentFile& before;
    Remotes listedFirst;
    std::set<std::string> sentFirst;
    Remotes listedLater;
    std::set<std::string> sentLater;
  };
  for (const auto& [name, before, listedFirst, sentFirst, listedLater, sentLater] :
       {Case{"confirmed", confirmed, {remotes[1], sent}, {"K4"}, {remotes[0], remotes[1]}, {"K2"}},
        Case{"reply lost", kept, {remotes[1], sent}, {"K4"}, {remotes[0], remotes[1]}, {"K2"}},
        Case{"reply lost, unlisted", kept, {remotes[1]}, {}, {remotes[0], remotes[1], sent}, {"K2", "K4"}}}) {
    SCOPED_TRACE(name);
    auto document = edited(quirela_annotations_delete, before, R"({"localId":"a"})");
    EXPECT_EQ(sendDeletions(document, listedFirst), sentFirst);
    std::string conflicts;
    document = merged(document, listedLater, &conflicts);
    EXPECT_EQ(conflicts, "0");
    EXPECT_EQ(liveMarks(document), 1);  // the other mark, K3
    EXPECT_EQ(sendDeletions(document, listedLater), sentLater);
    document = merged(document, listedLater, &conflicts);
    EXPECT_EQ(conflicts, "0");
    EXPECT_EQ(liveMarks(document), 1);
  }
}

TEST(LoseNothing, MyMarkKeptTwiceAgainstPartialPullsHasBothItsFormerItemsDeletedWhenALaterPullListsThem) {
  // After my create K4 was confirmed, I edited my mark again, a second partial pull lacked K4, and I kept my mark
  // again, sent anew as K6. A later pull lists both former items, unchanged since my mark left each: each holds only a
  // version that my mark moved on from, and goes, whether my mark lives on in K6 or I deleted it and its deletion went.
  const auto [kept, remotes] = keptAgainstAPartialPull();
  ASSERT_FALSE(HasFailure());
  const auto [first, confirmed] = createSentAfterTheKeep(kept);
  auto again = merged(withText(confirmed, "a", "mine again"), {remotes[1]});
  ASSERT_EQ(again.annotations[0].conflictKind, Conflict::remoteDeleted);
  again = edited(quirela_annotations_resolve, again, R"({"localId":"a","choice":"keepLocal"})",
                 jsonOf(Remotes{remotes[1]}));
  ASSERT_EQ(again.annotations[0].pendingOp, Op::create);
  stepToTheNextInstant();
  const Timestamp at = systemClock().now();
  WireRemoteAnnotation second = remoteMark("K6", at);
  second.created = second.lastModified;
  second.comment = "mine again";
  const auto sentAgain =
      applied(again, R"({"op":"markSynced","localId":"a","remoteId":"K6","revision":)" +
                         jsonString(revisionToPush(again)) + R"(,"lastModified":")" + stamped(at) + "\"}");
  ASSERT_EQ(sentAgain.annotations[0].mendeleyId, "K6");

  std::string conflicts;
  auto live = merged(sentAgain, {remotes[0], remotes[1], first, second}, &conflicts);
  EXPECT_EQ(conflicts, "0");
  EXPECT_EQ(liveComments(live), (std::multiset<std::string>{"", "mine again"}));
  EXPECT_EQ(sendDeletions(live, {remotes[0], remotes[1], first, second}), (std::set<std::string>{"K2", "K4"}));

  auto deleted = edited(quirela_annotations_delete, sentAgain, R"({"localId":"a"})");
  EXPECT_EQ(sendDeletions(deleted, {remotes[1], second}), (std::set<std::string>{"K6"}));
  deleted = merged(deleted, {remotes[0], remotes[1], first}, &conflicts);
  EXPECT_EQ(conflicts, "0");
  EXPECT_EQ(liveComments(deleted), (std::multiset<std::string>{""}));  // the other mark, K3
  EXPECT_EQ(sendDeletions(deleted, {remotes[0], remotes[1], first}), (std::set<std::string>{"K2", "K4"}));
  deleted = merged(deleted, {remotes[0], remotes[1], first}, &conflicts);
  EXPECT_EQ(liveComments(deleted), (std::multiset<std::string>{""}));
}

TEST(LoseNothing, AMarkKeptAgainstARemoteDeletionTakesNoEarlierItemForItsPush) {
  // The record was another device's mark, which that device deleted while this one edited it; kept, it was sent as a
  // new mark. The other device's own mark in that place, made before, is not a second push of it.
  TextAnnotation mine = inConflict(synced(mark("a"), "K1"), Conflict::remoteDeleted);
  mine.createdAt = after(longAgo, -60'000);
  auto document = edited(quirela_annotations_resolve, documentOf({mine}), R"({"localId":"a","choice":"keepLocal"})",
                         jsonOf(Remotes{}));
  const Timestamp sent = after(systemClock().now(), 1'000);
  document =
      applied(document, R"({"op":"markSynced","localId":"a","remoteId":"K3","lastModified":")" + stamped(sent) + "\"}");
  ASSERT_EQ(document.annotations[0].pendingOp, Op::none);
  const auto made = [](Text id, Timestamp at) {
    WireRemoteAnnotation remote = remoteMark(std::move(id), at);
    remote.created = remote.lastModified;
    return remote;
  };
  const auto both = merged(document, {made("K2", longAgo), made("K3", sent)});
  ASSERT_EQ(both.annotations.size(), 2u);
  EXPECT_EQ(both.annotations[1].mendeleyId, "K2");
  EXPECT_TRUE(both.annotations[1].isLive());
}

TEST(LoseNothing, AVersionChangedInTheInstantItCameToBeIsNoOnesPush) {
  // A restore brought the mark back as a new record, which the user gave a colour of its own at once, and which has
  // an item of its own since. Another device's item in the old colour and words is not a push of it, unless the old
  // colour lasted.
  const Timestamp restoredAt = after(longAgo, -30'000);
  TextAnnotation mine = synced(mark("a"), "K2");
  mine.createdAt = after(longAgo, -60'000);
  mine.color = {1, 2, 3};
  const auto withColourSetAfter = [&](int64_t milliseconds) {
    auto document = documentOf({mine});
    TextAnnotation restored = mine;
    restored.color = mark("a").color;
    document.changeLog = {{.id = "u",
                           .at = after(restoredAt, milliseconds),
                           .action = AnnotationHistoryAction::updated,
                           .annotationId = "a",
                           .actorDisplayName = "A",
                           .before = restored},
                          {.id = "r",
                           .at = restoredAt,
                           .action = AnnotationHistoryAction::restored,
                           .annotationId = "a",
                           .actorDisplayName = "A"}};
    return document;
  };
  const auto made = [](Text id, Timestamp at) {
    WireRemoteAnnotation remote = remoteMark(std::move(id), at);
    remote.created = remote.lastModified;
    return remote;
  };
  WireRemoteAnnotation own = made("K2", after(longAgo, -10'000));
  own.color = mine.color;
  const Remotes pull{made("K1", after(longAgo, -20'000)), own};

  const auto theirs = merged(withColourSetAfter(0), pull);
  ASSERT_EQ(theirs.annotations.size(), 2u);
  EXPECT_TRUE(theirs.annotations[1].isLive());
  EXPECT_EQ(theirs.annotations[1].mendeleyId, "K1");
  const auto copy = merged(withColourSetAfter(1'000), pull);
  ASSERT_EQ(copy.annotations.size(), 2u);
  EXPECT_FALSE(copy.annotations[1].isLive());
}

TEST(LoseNothing, AnotherDevicesMarkOfAnotherAreaIsNoPushOfMine) {
  // This reader framed a figure on one device and, on another, most of it in the same colour, which reached the
  // service first. Neither was sent twice: the one item is no lost push of the other's record.
  const AnnotationPosition figure{.topLeft = {50, 500}, .bottomRight = {250, 400}, .page = 1};
  const AnnotationPosition mostOfIt{.topLeft = {60, 495}, .bottomRight = {250, 400}, .page = 1};
  TextAnnotation framed = placed(mark("a", AnnotationKind::image), figure);
  framed.text.reset();
  framed.createdAt = after(longAgo, -60'000);
  const auto item = [](Text key, AnnotationPosition place, int64_t offset) {
    const Text made(stamped(after(longAgo, offset)));
    return WireRemoteAnnotation{.id = std::move(key),
                                .type = "image",
                                .color = AnnotationColors::image,
                                .positions = std::vector{place},
                                .created = made,
                                .lastModified = made};
  };
  const Remotes pull{item("K1", mostOfIt, -30'000), item("K2", figure, -20'000)};

  // Pushed, and the reply came: at most the user is asked whether the two are one.
  const auto both = merged(documentOf({synced(framed, "K2")}), pull);
  EXPECT_TRUE(both.suppressedRemoteAnnotationIDs.empty());
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(both), jsonOf(pull)), "[]");

  // Pushed, the reply lost, and then deleted: the deletion goes to its own item, and the other stays.
  const auto gone = merged(documentOf({deleted(pending(framed, Op::create))}), pull);
  ASSERT_EQ(gone.annotations.size(), 2u);
  EXPECT_EQ(gone.annotations[0].mendeleyId, "K2");
  EXPECT_EQ(gone.annotations[1].mendeleyId, "K1");
  EXPECT_TRUE(gone.annotations[1].isLive());
}

TEST(LoseNothing, AMarkThatAnotherDeviceKeptOnMyItemIsNotTakenBackByMyEarlierCopy) {
  // My highlight's first create lost its reply, and a pull that lacked that item had it sent again. Another device then
  // kept its own mark, in another colour and a little further along the line, against my second item as a duplicate,
  // and the item came to hold that mark, as did my record. A partial pull brought my first item in as a mark of its
  // own, and I edited that.
  const auto highlight = [](double left, std::string_view color) {
    return edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                  R"({"kind":"highlight","text":"t","color":)" + std::string(color) + R"(,"positions":)" +
                      jsonOf({lineQuad(left, 490)}) + "}");
  };
  auto mine = highlight(50, R"({"r":1,"g":2,"b":3})");
  const Text id = mine.annotations[0].id;
  const std::string lost = itemOf(mine, id, "K1");
  stepToTheNextInstant();
  const Timestamp secondMade = systemClock().now();
  mine = applied(mine, R"({"op":"markSynced","remoteId":"K2",)" + localId(id) + "}");
  stepToTheNextInstant();
  auto theirs = highlight(53, R"({"r":4,"g":5,"b":6})");
  theirs = withText(theirs, theirs.annotations[0].id, "theirs");
  const std::string kept = itemOf(theirs, theirs.annotations[0].id, "K2", secondMade);
  const auto merge = [](const AnnotationDocumentFile& document, const std::string& items) {
    const std::string listing = call(quirela_zotero_annotations_decode, "[" + items + "]");
    return mergedWith(document, listing);
  };
  mine = merge(mine, kept);
  ASSERT_EQ(mine.annotations[0].comment, "theirs");
  mine = merge(mine, lost);
  ASSERT_EQ(mine.annotations.size(), 2u);
  stepToTheNextInstant();
  mine = withText(mine, mine.annotations[1].id, "edited as a copy");

  // Once a pull holds both items, the copy goes as the push that it was, and the mark stays as the other device left
  // it, on its item.
  const auto both = merge(mine, lost + "," + kept);
  ASSERT_EQ(both.annotations.size(), 2u);
  const TextAnnotation& record = both.annotations[0];
  EXPECT_TRUE(record.isLive());
  EXPECT_EQ(record.mendeleyId, "K2");
  EXPECT_EQ(record.color, (TextAnnotation::RGBColor{4, 5, 6}));
  ASSERT_EQ(record.positions.size(), 1u);
  EXPECT_EQ(record.positions[0].left(), 53);
  EXPECT_EQ(record.comment, "theirs");
  EXPECT_EQ(record.pendingOp, Op::none);
  EXPECT_FALSE(both.annotations[1].isLive());
  EXPECT_EQ(both.annotations[1].pendingOp, Op::delete_);
  EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(both)), "[]");
}

// A highlight of mine in a colour of its own, waiting for its first create.
TEST(LoseNothing, MyLostPushEditedElsewhereThatAPartialPullBroughtInEndsAsOneMark) {
  // My highlight's first create lost its reply; another device took that item for a mark of its own and edited it. A
  // pull that lacked the item had my create sent again, and a pull that lacked the second item, trusted to show
  // deletions, took my record for deleted and brought the first in as a mark of its own.
  auto mine = myHighlight();
  const Text id = mine.annotations[0].id;
  const Timestamp firstMade = systemClock().now();
  stepToTheNextInstant();
  const std::string second = itemOf(mine, id, "K2");
  mine = applied(mine, R"({"op":"markSynced","remoteId":"K2",)" + localId(id) + "}");
  stepToTheNextInstant();
  const auto sent = mine;
  const std::string editedElsewhere = itemOf(withText(sent, id, "edited elsewhere"), id, "K1", firstMade);
  const auto merge = [](const AnnotationDocumentFile& document, const std::string& items, std::string* conflicts) {
    const std::string listing = call(quirela_zotero_annotations_decode, "[" + items + "]");
    const std::string envelope = call(quirela_sync_merge_remote, jsonOf(document), listing);
    if (conflicts) *conflicts = jsonAt(envelope, "conflicts");
    return AnnotationWire::decode(stringAt(envelope, "doc"));
  };
  mine = merge(mine, editedElsewhere, nullptr);
  ASSERT_EQ(mine.annotations.size(), 2u);
  ASSERT_FALSE(mine.annotations[0].isLive());

  // A pull that holds both brings my record back, and whether the copy is my push or another reader's mark is the
  // user's to say, as it is where the two items come in together. Another reader's mark in my colour on my spot, made
  // after my second item and edited since, comes in as a mark of its own.
  stepToTheNextInstant();
  const Timestamp laterMade = systemClock().now();
  stepToTheNextInstant();
  const std::string theirs = itemOf(withText(sent, id, "theirs"), id, "K3", laterMade);
  const std::string all = editedElsewhere + "," + second + "," + theirs;
  const std::string listing = call(quirela_zotero_annotations_decode, "[" + all + "]");
  std::string conflicts;
  const auto asked = merge(mine, all, &conflicts);
  EXPECT_EQ(conflicts, "1");
  ASSERT_EQ(asked.annotations.size(), 3u);
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
  EXPECT_TRUE(asked.annotations[1].isLive());

  // Either side kept, one mark stays, on one item, and the other item is to be deleted; the other reader's stays.
  for (const auto& [choice, kept, deleted] : {std::tuple("keepLocal", 0, "K1"), std::tuple("keepRemote", 1, "K2")}) {
    const auto resolved = resolvedAs(asked, id, choice, listing);
    const auto next = merge(resolved, all, &conflicts);
    EXPECT_EQ(conflicts, "0") << choice;
    ASSERT_EQ(next.annotations.size(), 3u) << choice;
    EXPECT_TRUE(next.annotations[kept].isLive()) << choice;
    EXPECT_FALSE(next.annotations[1 - kept].isLive()) << choice;
    EXPECT_TRUE(next.annotations[2].isLive()) << choice;
    EXPECT_EQ(next.annotations[2].mendeleyId, "K3") << choice;
    EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(next), listing), "0/remoteIds"),
              "[" + jsonString(deleted) + "]")
        << choice;
  }

  // An edit of the copy made after it came, here and pushed or elsewhere and pulled, is the mark's latest: keeping my
  // side still leaves one mark, which takes that edit and sends it to the item that stays.
  const Text copy = asked.annotations[1].id;
  stepToTheNextInstant();
  auto editedHere = withText(asked, copy, "edited here later");
  const std::string pushedHere = itemOf(editedHere, copy, "K1", firstMade);
  editedHere = applied(editedHere, R"({"op":"markSynced","remoteId":"K1","revision":)" +
                                       jsonString(revisionToPush(editedHere)) + "," + localId(copy) + "}");
  stepToTheNextInstant();
  std::string pulledLater = itemOf(withText(asked, copy, "edited elsewhere later"), copy, "K1", firstMade);
  pulledLater = pulledLater.substr(0, pulledLater.rfind(R"("dateModified":)")) + R"("dateModified":)" +
                jsonString(stamped(after(systemClock().now(), 2'000))) + "}}";
  const auto editedElsewhereLater = merge(asked, pulledLater + "," + second + "," + theirs, nullptr);
  for (const auto& [document, item, words] :
       {std::tuple(editedHere, pushedHere, "edited here later"),
        std::tuple(editedElsewhereLater, pulledLater, "edited elsewhere later")}) {
    ASSERT_EQ(document.annotations[0].conflictKind, Conflict::duplicate) << words;
    ASSERT_EQ(document.annotations[1].comment, Text(words)) << jsonOf(document);
    const std::string items = item + "," + second + "," + theirs;
    const std::string later = call(quirela_zotero_annotations_decode, "[" + items + "]");
    const auto resolved = resolvedAs(document, id, "keepLocal", later);
    EXPECT_EQ(resolved.annotations[0].comment, Text(words));
    EXPECT_EQ(resolved.annotations[0].pendingOp, Op::update) << words;
    EXPECT_EQ(resolved.annotations[0].mendeleyId, "K2") << words;
    EXPECT_FALSE(resolved.annotations[1].isLive()) << words;
    EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(resolved), later), "0/remoteIds"), R"(["K1"])") << words;
    EXPECT_EQ(merge(resolved, items, &conflicts).annotations[0].comment, Text(words));
    EXPECT_EQ(conflicts, "0") << words;
  }
}

TEST(LoseNothing, AnEditOfMyBroughtInPushMadeElsewhereBeforeMyEditWentOutReachesTheMark) {
  // My highlight's first create lost its reply, and its second came. I wrote in it; a pull that lacked my item, trusted
  // to show deletions, asked about it and brought my first item in as a mark of its own, and I kept my side. Then
  // another device, which took that item for a mark of its own, wrote in it, which a pull from the companion brought
  // in, and only then did my edit go out, whose confirmation stamps my record with the service's later time. Once a
  // pull holds both items, the copy goes, and the edit made elsewhere, the mark's latest, stays.
  auto mine = myHighlight();
  const Text id = mine.annotations[0].id;
  const Timestamp firstMade = systemClock().now();
  const auto atFirst = mine;
  // As the service lists an item at each version of the library.
  const auto versioned = [](const std::string& item, int version) {
    return R"({"version":)" + std::to_string(version) + "," + item.substr(1);
  };
  const std::string first = versioned(itemOf(mine, id, "K1"), 1);
  stepToTheNextInstant();
  const Timestamp secondMade = systemClock().now();
  const std::string second = versioned(itemOf(mine, id, "K2"), 2);
  mine = applied(mine, R"({"op":"markSynced","remoteId":"K2",)" + localId(id) + "}");
  stepToTheNextInstant();
  mine = withText(mine, id, "mine");
  const auto listing = [](const std::string& items) {
    return call(quirela_zotero_annotations_decode, "[" + items + "]");
  };
  stepToTheNextInstant();
  mine = mergedWith(mine, listing(first));
  ASSERT_EQ(mine.annotations.size(), 2u);
  ASSERT_EQ(mine.annotations[0].conflictKind, Conflict::remoteDeleted);
  mine = resolvedAs(mine, id, "keepLocal", listing(first + "," + second));
  ASSERT_EQ(mine.annotations[0].pendingOp, Op::update);

  stepToTheNextInstant();
  const std::string theirs = versioned(itemOf(withText(atFirst, id, "theirs"), id, "K1", firstMade), 3);
  const auto unheard = mine;
  mine = mergedWith(mine, R"({"answeredByPairedPC":true,"remotes":)" + listing(theirs) + "}");
  ASSERT_EQ(mine.annotations[1].comment, "theirs");
  stepToTheNextInstant();
  const std::string pushed = versioned(itemOf(mine, id, "K2", secondMade), 4);
  const auto confirmed = [&](const AnnotationDocumentFile& document) {
    return applied(document, R"({"op":"markSynced","remoteId":"K2","revision":)" +
                                 jsonString(revisionToPush(document)) + "," + localId(id) + "}");
  };
  mine = confirmed(mine);
  ASSERT_EQ(mine.annotations[0].comment, "mine");
  ASSERT_EQ(mine.annotations[0].pendingOp, Op::none);

  const auto both = mergedWith(mine, listing(theirs + "," + pushed));
  ASSERT_EQ(both.annotations.size(), 2u);
  EXPECT_EQ(both.annotations[0].comment, "theirs");
  EXPECT_EQ(both.annotations[0].pendingOp, Op::update);
  EXPECT_EQ(both.annotations[1].pendingOp, Op::delete_);

  // Where the pull that brings that edit in holds my item too, whether the copy is my push is the user's to say, and
  // keeping my side hands the edit on.
  const auto asked = mergedWith(confirmed(unheard), listing(theirs + "," + pushed));
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
  ASSERT_EQ(asked.annotations[1].comment, "theirs");
  const auto kept = resolvedAs(asked, id, "keepLocal", listing(theirs + "," + pushed));
  EXPECT_EQ(kept.annotations[0].comment, "theirs");
  EXPECT_EQ(kept.annotations[0].pendingOp, Op::update);
  EXPECT_EQ(kept.annotations[1].pendingOp, Op::delete_);

  // Where my item was written elsewhere later still, the record takes that in the same merge, and the copy's earlier
  // edit does not go over it.
  stepToTheNextInstant();
  const std::string later = versioned(itemOf(withText(mine, id, "later"), id, "K2", secondMade), 5);
  const auto latest = mergedWith(mine, listing(theirs + "," + later));
  ASSERT_EQ(latest.annotations.size(), 2u);
  EXPECT_EQ(latest.annotations[0].comment, "later");
  EXPECT_EQ(latest.annotations[0].pendingOp, Op::none);
  EXPECT_EQ(latest.annotations[1].pendingOp, Op::delete_);
}

TEST(LoseNothing, MyUnsentEditIsAskedAboutBesideAnEditOfMyBroughtInPushSentElsewhereLater) {
  // My highlight's first create lost its reply, and its second came; a pull that lacked my item brought the first in as
  // a mark of its own, and I kept my side. Another device, which took that item for a mark of its own, wrote in it;
  // then I wrote in my mark, and only then did the other device send its edit, which the service stamps later than
  // mine and a pull from the companion brought in. Once a pull holds both items, which edit is the mark's latest is
  // the user's to say, rather than mine, not sent yet, be written over: keeping my side keeps mine, and taking the
  // other keeps theirs, each on one mark.
  auto mine = myHighlight();
  const Text id = mine.annotations[0].id;
  const Timestamp firstMade = systemClock().now();
  const auto atFirst = mine;
  // As the service lists an item at each version of the library.
  const auto versioned = [](const std::string& item, int version) {
    return R"({"version":)" + std::to_string(version) + "," + item.substr(1);
  };
  const auto listing = [](const std::string& items) {
    return call(quirela_zotero_annotations_decode, "[" + items + "]");
  };
  const std::string first = versioned(itemOf(mine, id, "K1"), 1);
  stepToTheNextInstant();
  const Timestamp secondMade = systemClock().now();
  const std::string second = versioned(itemOf(mine, id, "K2"), 2);
  mine = applied(mine, R"({"op":"markSynced","remoteId":"K2",)" + localId(id) + "}");
  stepToTheNextInstant();
  mine = withText(mine, id, "first");
  stepToTheNextInstant();
  mine = mergedWith(mine, listing(first));
  ASSERT_EQ(mine.annotations.size(), 2u);
  ASSERT_EQ(mine.annotations[0].conflictKind, Conflict::remoteDeleted);
  mine = resolvedAs(mine, id, "keepLocal", listing(first + "," + second));
  mine = applied(mine, R"({"op":"markSynced","remoteId":"K2","revision":)" + jsonString(revisionToPush(mine)) + "," +
                           localId(id) + "}");
  ASSERT_EQ(mine.annotations[0].pendingOp, Op::none);
  const std::string pushed = versioned(itemOf(mine, id, "K2", secondMade), 3);

  stepToTheNextInstant();
  mine = withText(mine, id, "mine");
  stepToTheNextInstant();
  const std::string theirs = versioned(itemOf(withText(atFirst, id, "theirs"), id, "K1", firstMade), 4);
  mine = mergedWith(mine, R"({"answeredByPairedPC":true,"remotes":)" + listing(theirs) + "}");
  ASSERT_EQ(mine.annotations[1].comment, "theirs");
  const std::string both = listing(theirs + "," + pushed);
  const std::string envelope = call(quirela_sync_merge_remote, jsonOf(mine), both);
  EXPECT_EQ(jsonAt(envelope, "conflicts"), "1");
  const auto asked = AnnotationWire::decode(stringAt(envelope, "doc"));
  ASSERT_EQ(asked.annotations.size(), 2u);
  EXPECT_EQ(asked.annotations[0].comment, "mine");
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
  EXPECT_EQ(asked.annotations[1].comment, "theirs");

  for (const auto& [choice, words] : {std::pair("keepLocal", "mine"), std::pair("keepRemote", "theirs")}) {
    SCOPED_TRACE(choice);
    const auto settled = mergedWith(resolvedAs(asked, id, choice, both), both);
    std::vector<std::string> live;
    for (const TextAnnotation& record : settled.annotations) {
      if (record.isLive()) live.emplace_back(record.comment.value_or("").bytes());
    }
    EXPECT_EQ(live, std::vector<std::string>{words});
  }
}

TEST(LoseNothing, ALateReplyToAnEarlierPushKeepsTheLaterAcknowledgement) {
  const auto sent = withText(documentOf({synced(mark("a"), "K")}), "a", "first");
  const std::string firstRevision = revisionToPush(sent);
  const auto again = withText(sent, "a", "second");
  const std::string secondRevision = revisionToPush(again);
  const auto confirm = [](const std::string& version, const std::string& revision) {
    return R"({"op":"markSynced","localId":"a","lastModified":"2024-06-01T00:00:0)" + version + R"(Z","version":)" +
           version + R"(,"revision":)" + jsonString(revision) + "}";
  };
  const auto confirmed = applied(again, confirm("7", secondRevision));
  const auto late = applied(confirmed, confirm("5", firstRevision));
  EXPECT_EQ(late.annotations[0], confirmed.annotations[0]);
  EXPECT_EQ(late.annotations[0].ackedRemoteVersion, 7);
  EXPECT_EQ(late.annotations[0].pendingOp, Op::none);
}

TEST(LoseNothing, AnUpdateCanRequireTheVersionThatTheRecordLastTookIn) {
  TextAnnotation changed = pending(synced(mark("a"), "K"), Op::update);
  EXPECT_EQ(jsonAt(call(quirela_sync_pending_pushes, jsonOf(documentOf({changed}))), "0/version"), "");
  changed.ackedRemoteVersion = 12;
  EXPECT_EQ(jsonAt(call(quirela_sync_pending_pushes, jsonOf(documentOf({changed}))), "0/version"), "12");
}

// A document that the library did not write may hold a tombstone that waits to delete a second item of a mark, as
// the merge retires one, where that item is a live mark's own. Its deletion would take that mark with it, and bringing
// it back would leave two live marks on one item: the item is the mark's, and the tombstone's deletion is given up.
TEST(LoseNothing, MyMarkStaysOnceWhenATombstoneWaitsToRetireItsItem) {
  TextAnnotation mine = synced(mark("a"), "K2");
  mine.comment = "mine";
  mine.ackedRemoteModified = longAgo;
  mine.ackedRemoteVersion = 3;
  TextAnnotation retired = deleted(mine);
  retired.id = "b";
  auto document = documentOf({mine, retired});
  document.suppressedRemoteAnnotationIDs = {"K2"};
  WireRemoteAnnotation unchanged = remoteMark("K2");
  unchanged.comment = "mine";
  unchanged.version = 3;
  WireRemoteAnnotation theirs = changedAt(unchanged, after(longAgo, 60'000));
  theirs.comment = "theirs";
  theirs.version = 4;
  for (const WireRemoteAnnotation& item : {unchanged, theirs}) {
    SCOPED_TRACE(item.comment->bytes());
    auto current = document;
    for (int sync = 0; sync < 2; ++sync) {
      current = merged(current, {item});
      EXPECT_EQ(liveComments(current), (std::multiset<std::string>{std::string(item.comment->bytes())}));
      EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(current), jsonOf(Remotes{item})), "[]");
    }
  }
}

TEST(LoseNothing, AListingThatRepeatsAnItemIsRefusedWhenAConflictIsResolved) {
  // A listing read in pages while items change may hold an item twice, once as it was and once as it is now. Taken
  // for two items, the later record of my own item was the push that took my mark's place, and the resolve deleted
  // every other: my item, and my lost pushes edited elsewhere, on every device. Of a mark that waits for its item, the
  // earlier record of its push changed last was a copy of the later one, and that item went too.
  const auto [tied, pushes, confirmedPush] = thriceSentMark();
  TextAnnotation waiting = tied;
  waiting.mendeleyId.reset();
  waiting.ackedRemoteModified.reset();
  waiting.pendingOp = Op::create;
  for (const auto& [mine, listedTwice] : {std::pair{tied, confirmedPush}, std::pair{waiting, pushes[1]}}) {
    SCOPED_TRACE(listedTwice.id->bytes());
    Remotes remotes = pushes;
    if (mine.mendeleyId) remotes.push_back(listedTwice);
    const auto asked = merged(documentOf({mine}), remotes);
    ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
    const std::string listedOnce = jsonOf(remotes);
    remotes.push_back(changedAt(listedTwice, after(longAgo, -5'000)));
    for (const char* choice : {"keepLocal", "keepRemote"}) {
      SCOPED_TRACE(choice);
      const std::string params = "{" + localId("a") + R"(,"choice":")" + choice + "\"}";
      EXPECT_FALSE(tryCall(quirela_annotations_resolve, jsonOf(asked), params, jsonOf(remotes)));
      EXPECT_TRUE(tryCall(quirela_annotations_resolve, jsonOf(asked), params, listedOnce));
    }
  }
}

TEST(LoseNothing, ADeletionUndoneWhileItGoesOutLeavesTheMarkToBeSentAnew) {
  // The reader deletes a mark and takes that back while the deletion is on its way. Its reply then tombstoned the mark
  // that the reader had brought back, and with the item gone it was lost on every device.
  for (const TextAnnotation& before : {synced(mark("a"), "K"), pending(mark("a"), Op::create)}) {
    SCOPED_TRACE(before.mendeleyId ? "synced" : "waiting for its item");
    const auto document = documentOf({before});
    const auto removed = edited(quirela_annotations_delete, document, "{" + localId("a") + "}");
    ASSERT_EQ(elementsAt(call(quirela_sync_plan_deletes, jsonOf(removed), "[]"), "").size(), 1u);
    const auto undone = edited(quirela_annotations_revert, removed, jsonOf(document), R"({"action":"undid"})");
    ASSERT_TRUE(undone.annotations[0].isLive());

    auto confirmed = applied(undone, R"({"op":"markDeletePushed","localId":"a"})");
    EXPECT_TRUE(confirmed.annotations[0].isLive());
    EXPECT_EQ(confirmed.annotations[0].pendingOp, Op::create);
    EXPECT_FALSE(confirmed.annotations[0].mendeleyId);
    // A listing from before the deletion brings no copy of the item back.
    confirmed = merged(confirmed, Remotes(before.mendeleyId ? 1 : 0, remoteMark("K")));
    EXPECT_EQ(liveMarks(confirmed), 1);
    const auto pushes = elementsAt(call(quirela_sync_pending_pushes, jsonOf(confirmed)), "");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(stringAt(pushes[0], "op"), "create");
  }

  // A merge between the undo and the reply finds the item gone and asks about it: the reply leaves the reader's answer
  // to be given, and keeping the mark sends it anew.
  auto document = documentOf({synced(mark("a"), "K"), placed(synced(mark("b"), "L"), lineQuad(50, 600))});
  WireRemoteAnnotation other = remoteMark("L");
  other.positions = std::vector{lineQuad(50, 600)};
  const auto removed = edited(quirela_annotations_delete, document, "{" + localId("a") + "}");
  auto asked = merged(edited(quirela_annotations_revert, removed, jsonOf(document), R"({"action":"undid"})"), {other});
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::remoteDeleted);
  asked = applied(asked, R"({"op":"markDeletePushed","localId":"a"})");
  ASSERT_TRUE(asked.annotations[0].isLive());
  EXPECT_EQ(asked.annotations[0].pendingOp, Op::conflict);
  const auto kept =
      edited(quirela_annotations_resolve, asked, R"({"localId":"a","choice":"keepLocal"})", jsonOf(Remotes{other}));
  EXPECT_EQ(kept.annotations[0].pendingOp, Op::create);
  EXPECT_EQ(liveMarks(merged(kept, {other})), 2);

  // Where the merge still saw the item, as another device left it edited, the reader's answer comes after the item
  // went: either side is sent anew. Taking the other device's words once tied the mark to the gone item, and the next
  // merge buried it.
  WireRemoteAnnotation theirs = remoteMark("K", after(longAgo, 60'000));
  theirs.comment = "theirs";
  for (const std::string choice : {"keepLocal", "keepRemote"}) {
    SCOPED_TRACE(choice);
    asked =
        merged(edited(quirela_annotations_revert, removed, jsonOf(document), R"({"action":"undid"})"), {theirs, other});
    ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::edited);
    asked = applied(asked, R"({"op":"markDeletePushed","localId":"a"})");
    const auto answered = edited(quirela_annotations_resolve, asked, R"({"localId":"a","choice":")" + choice + "\"}",
                                 jsonOf(Remotes{theirs, other}));
    EXPECT_EQ(answered.annotations[0].comment, choice == "keepLocal" ? std::nullopt : std::optional<Text>("theirs"));
    std::string conflicts;
    const auto next = merged(answered, {other}, &conflicts);
    EXPECT_EQ(conflicts, "0");
    EXPECT_EQ(liveMarks(next), 2);
    const auto pushes = elementsAt(call(quirela_sync_pending_pushes, jsonOf(next)), "");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(stringAt(pushes[0], "op"), "create");
  }
}

TEST(LoseNothing, AnAddUndoneWhileItsCreateGoesOutIsDeletedRemotely) {
  // The undo left no trace of the mark, so the create's reply found no record to tie to the item, and the next merge
  // brought the mark back on every device.
  const auto empty = AnnotationWire::decode(call(quirela_annotations_empty, "paper"));
  const auto added = edited(quirela_annotations_add, empty,
                            R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}");
  const Text id = added.annotations[0].id;
  const std::string revision = R"(,"revision":)" + jsonString(revisionToPush(added));
  const auto undone = edited(quirela_annotations_revert, added, jsonOf(empty), R"({"action":"undid"})");
  EXPECT_EQ(liveMarks(undone), 0);

  const auto confirmed = applied(undone, R"({"op":"markSynced","remoteId":"K",)" + localId(id) + revision + "}");
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(confirmed), "[]"),
            R"([{"confirmedAbsent":false,"localId":")" + std::string(id.bytes()) + R"(","remoteIds":["K"]}])");
  EXPECT_EQ(liveMarks(merged(confirmed, {remoteMark("K", after(longAgo, 60'000))})), 0);

  // Where the reply was lost, the delete plan finds the item by its place.
  WireRemoteAnnotation pushed = remoteMark("K", added.annotations[0].createdAt);
  pushed.text = "t";
  pushed.created = pushed.lastModified;
  EXPECT_EQ(elementsAt(call(quirela_sync_plan_deletes, jsonOf(undone), jsonOf(Remotes{pushed})), "0/remoteIds"),
            std::vector<std::string>{"\"K\""});
}

TEST(LoseNothing, ACreatesReplyThatComesAfterTheDeletionWasSettledStillHasTheItemDeleted) {
  // Deleted while its create was on its way, the mark had nothing to delete by the plan of the pull before the item was
  // made, and that was confirmed. The create's reply then tied the settled tombstone to the item with nothing left to
  // send, and the mark lived on every other device.
  auto document = edited(quirela_annotations_add, AnnotationWire::decode(call(quirela_annotations_empty, "paper")),
                         R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}");
  const Text id = document.annotations[0].id;
  const std::string reply = R"({"op":"markSynced","remoteId":"K","lastModified":"2024-06-01T00:00:00.5Z",)" +
                            localId(id) + R"(,"revision":)" + jsonString(revisionToPush(document)) + "}";
  document = edited(quirela_annotations_delete, document, "{" + localId(id) + "}");
  ASSERT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(document), "[]"), "0/confirmedAbsent"), "true");
  document = applied(document, R"({"op":"markDeletePushed",)" + localId(id) + "}");

  document = applied(document, reply);
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(document), "[]"),
            R"([{"confirmedAbsent":false,"localId":")" + std::string(id.bytes()) + R"(","remoteIds":["K"]}])");
  // Repeated once the deletion went, the reply changes nothing.
  document = applied(document, R"({"op":"markDeletePushed",)" + localId(id) + "}");
  EXPECT_EQ(applied(document, reply).annotations, document.annotations);
}

TEST(LoseNothing, ADeletionUndoneAfterItWentSendsTheMarkAnewOrAsksAboutIt) {
  // The undo brought the mark back tied to the item that its deletion had taken away, with the item's id suppressed:
  // its update was refused and no merge asked about it, so the mark was on this device alone. It is sent anew.
  const auto document = documentOf({synced(mark("a"), "K"), placed(synced(mark("b"), "L"), lineQuad(50, 600))});
  WireRemoteAnnotation other = remoteMark("L");
  other.positions = std::vector{lineQuad(50, 600)};
  const auto removed = edited(quirela_annotations_delete, document, "{" + localId("a") + "}");
  auto undone = edited(quirela_annotations_revert, applied(removed, R"({"op":"markDeletePushed","localId":"a"})"),
                       jsonOf(document), R"({"action":"undid"})");
  ASSERT_TRUE(undone.annotations[0].isLive());
  EXPECT_EQ(undone.annotations[0].pendingOp, Op::create);
  EXPECT_FALSE(undone.annotations[0].mendeleyId);
  const auto pushes = elementsAt(call(quirela_sync_pending_pushes, jsonOf(undone)), "");
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(stringAt(pushes[0], "op"), "create");

  // Tombstoned by a pull that lacked the item, the mark keeps it: the update goes there if it is there still, and
  // the next merge asks about it if it is gone.
  undone = edited(quirela_annotations_revert, merged(document, {other}), jsonOf(document), R"({"action":"undid"})");
  EXPECT_EQ(undone.annotations[0].mendeleyId, Text("K"));
  EXPECT_EQ(merged(undone, {remoteMark("K"), other}).annotations[0].pendingOp, Op::update);
  EXPECT_EQ(merged(undone, {other}).annotations[0].conflictKind, Conflict::remoteDeleted);
}

TEST(LoseNothing, AnUndoLeavesWhatASyncSettledSince) {
  // The reader adds a mark, the sync sends it, and an undo takes back a later change: the undo put the mark back to
  // waiting for its create, and the next sync made it a second item, which every device then showed twice.
  const auto empty = AnnotationWire::decode(call(quirela_annotations_empty, "paper"));
  const auto sent = edited(quirela_annotations_add, empty,
                           R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}");
  const Text id = sent.annotations[0].id;
  const std::string reply = R"({"op":"markSynced","remoteId":"K","lastModified":"2024-06-01T00:00:00.5Z",)" +
                            localId(id) + R"(,"revision":)" + jsonString(revisionToPush(sent)) + "}";
  const auto changed = edited(quirela_annotations_add, sent,
                              R"({"kind":"underline","text":"u","positions":)" + jsonOf({lineQuad(50, 600)}) + "}");
  const auto confirmed = applied(changed, reply);
  ASSERT_EQ(confirmed.annotations[0].pendingOp, Op::none);

  const auto undone = edited(quirela_annotations_revert, confirmed, jsonOf(sent), R"({"action":"undid"})");
  EXPECT_EQ(liveMarks(undone), 1);
  EXPECT_EQ(undone.annotations[0], confirmed.annotations[0]);
  EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(undone)), "[]");
}

TEST(LoseNothing, ADeletionUndoneBeforeItWentKeepsTheMarkInTheNextMerge) {
  // The undo left the item's id among those suppressed by the deletion, so the next merge of a pull that lacked the
  // item took the mark for one deleted here and tombstoned it with nothing to send: gone from this device for good, and
  // kept on every other.
  const auto document = documentOf({synced(mark("a"), "K"), placed(synced(mark("b"), "L"), lineQuad(50, 600))});
  WireRemoteAnnotation other = remoteMark("L");
  other.positions = std::vector{lineQuad(50, 600)};
  const auto removed = edited(quirela_annotations_delete, document, "{" + localId("a") + "}");
  const auto undone = edited(quirela_annotations_revert, removed, jsonOf(document), R"({"action":"undid"})");
  EXPECT_TRUE(undone.suppressedRemoteAnnotationIDs.empty());
  const auto sent = applied(undone, R"({"op":"markSynced","remoteId":"K","lastModified":"2024-06-01T00:00:00.5Z",)" +
                                        localId("a") + R"(,"revision":)" + jsonString(revisionToPush(undone)) + "}");
  ASSERT_EQ(sent.annotations[0].pendingOp, Op::none);
  // A pull that lacks the item may take it for deleted; the next that holds it brings the mark back.
  EXPECT_EQ(liveMarks(merged(merged(sent, {other}), {remoteMark("K"), other})), 2);
}

TEST(LoseNothing, AConflictOfAMarkWhoseDeletionWasUndoneBeforeItWentStaysOnItsItem) {
  // The reader deletes a mark and takes that back before the deletion is sent, and another device edits the mark. The
  // item stays, and whichever side the reader keeps goes to it: sent anew, the mark stood twice on every other device.
  const auto document = documentOf({synced(mark("a"), "K"), placed(synced(mark("b"), "L"), lineQuad(50, 600))});
  WireRemoteAnnotation other = remoteMark("L");
  other.positions = std::vector{lineQuad(50, 600)};
  WireRemoteAnnotation theirs = remoteMark("K", after(longAgo, 60'000));
  theirs.comment = "theirs";
  const auto removed = edited(quirela_annotations_delete, document, "{" + localId("a") + "}");
  const auto undone = edited(quirela_annotations_revert, removed, jsonOf(document), R"({"action":"undid"})");
  ASSERT_EQ(call(quirela_sync_plan_deletes, jsonOf(undone), "[]"), "[]");
  const auto asked = merged(undone, {theirs, other});
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::edited);
  for (const std::string choice : {"keepLocal", "keepRemote"}) {
    SCOPED_TRACE(choice);
    const auto answered = edited(quirela_annotations_resolve, asked, R"({"localId":"a","choice":")" + choice + "\"}",
                                 jsonOf(Remotes{theirs, other}));
    EXPECT_EQ(answered.annotations[0].mendeleyId, std::optional<Text>("K"));
    for (const auto& push : elementsAt(call(quirela_sync_pending_pushes, jsonOf(answered)), "")) {
      EXPECT_EQ(stringAt(push, "op"), "update");
    }
    std::string conflicts;
    EXPECT_EQ(liveMarks(merged(answered, {theirs, other}, &conflicts)), 2);
    EXPECT_EQ(conflicts, "0");
  }
}

TEST(LoseNothing, ARedoOfADeletionThatWentDeletesTheMarkThatItsUndoSentAnew) {
  // The undo sends the mark anew, as its item went with the deletion. The redo brought back the tombstone tied to that
  // item, so the deletion went there again, and the item that the create made lived on every other device; where the
  // reply to the create was lost, it came back here too.
  const auto document = documentOf({synced(mark("a"), "K")});
  const auto removed = edited(quirela_annotations_delete, document, "{" + localId("a") + "}");
  const auto settled = applied(removed, R"({"op":"markDeletePushed","localId":"a"})");
  const auto undone = edited(quirela_annotations_revert, settled, jsonOf(document), R"({"action":"undid"})");
  ASSERT_EQ(undone.annotations[0].pendingOp, Op::create);
  const std::string reply = R"({"op":"markSynced","remoteId":"K2",)" + localId("a") + R"(,"revision":)" +
                            jsonString(revisionToPush(undone)) + "}";
  WireRemoteAnnotation made = changedAt(remoteMark("K2"), undone.annotations[0].lastModified);
  made.created = made.lastModified;
  stepToTheNextInstant();

  const std::string deletesTheNewItem = R"([{"confirmedAbsent":false,"localId":"a","remoteIds":["K2"]}])";
  for (const auto& snapshot : {removed, settled}) {
    const auto redone = edited(quirela_annotations_revert, undone, jsonOf(snapshot), R"({"action":"redid"})");
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(applied(redone, reply)), "[]"), deletesTheNewItem);
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(redone), jsonOf({made})), deletesTheNewItem);
    EXPECT_EQ(liveMarks(merged(redone, {made})), 0);
  }
}

TEST(LoseNothing, AnUndoSendsNoDeletionOfAMarkThatPullsLackedBothBeforeAndSince) {
  // A pull that lacked the item tombstoned the mark before the reader's last edit, and another did so again after a
  // full pull had brought it back with an edit made elsewhere. The undo, which changed nothing that the reader could
  // see of the mark, sent its deletion: the mark was gone from every device.
  const auto document = documentOf({synced(mark("a"), "K"), placed(synced(mark("b"), "L"), lineQuad(50, 600))});
  WireRemoteAnnotation other = remoteMark("L");
  other.positions = std::vector{lineQuad(50, 600)};
  const WireRemoteAnnotation editedElsewhere = [] {
    WireRemoteAnnotation remote = changedAt(remoteMark("K"), after(longAgo, 1000));
    remote.comment = "edited elsewhere";
    return remote;
  }();
  const auto beforeEdit = merged(document, {other});
  ASSERT_FALSE(beforeEdit.annotations[0].isLive());
  const auto lackedAgain = merged(merged(withText(beforeEdit, "b", "mine"), {editedElsewhere, other}), {other});
  ASSERT_FALSE(lackedAgain.annotations[0].isLive());
  ASSERT_EQ(lackedAgain.annotations[0].comment, "edited elsewhere");

  const auto undone = edited(quirela_annotations_revert, lackedAgain, jsonOf(beforeEdit), R"({"action":"undid"})");
  EXPECT_EQ(undone.annotations[0], lackedAgain.annotations[0]);
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(undone), jsonOf(Remotes{editedElsewhere, other})), "[]");
  const auto whole = merged(undone, {editedElsewhere, other});
  ASSERT_TRUE(whole.annotations[0].isLive());
  EXPECT_EQ(whole.annotations[0].comment, "edited elsewhere");
}

// A document joined with a copy of itself gives one id to two records, each with its own push waiting. The reader
// deletes the mark while the pushes are on the way, and the deletion takes the first record, whose revision the push
// list gave before: its push carries its own words, and its reply settles it, so that the item that it made or wrote is
// deleted after it. Sent with the other record's words and tied to that one, the item was left behind, and every device
// brought it in as a mark that the reader had deleted, holding words that were never its own.
TEST(LoseNothing, OfTwoRecordsOfOneIdTheOneDeletedWhileItsPushIsOnTheWaySendsAndLeavesNothingOfTheOther) {
  for (const bool firstIsCreated : {true, false}) {
    SCOPED_TRACE(firstIsCreated ? "the first is created" : "the first is updated");
    TextAnnotation first =
        pending(firstIsCreated ? mark("a") : synced(mark("a"), "K1"), firstIsCreated ? Op::create : Op::update);
    first.comment = "one";
    TextAnnotation second = pending(synced(mark("a"), "K2"), Op::update);
    second.comment = "two";
    std::map<std::string, WireRemoteAnnotation> items;
    for (const TextAnnotation& record : {first, second}) {
      if (record.mendeleyId) items.emplace(record.mendeleyId->bytes(), remoteMark(*record.mendeleyId));
    }

    auto document = documentOf({first, second});
    const auto pushes = elementsAt(call(quirela_sync_pending_pushes, jsonOf(document)), "");
    ASSERT_EQ(pushes.size(), 2u);
    document = edited(quirela_annotations_delete, document, R"({"localId":"a"})");
    int64_t version = 10;
    for (const std::string& push : pushes) {
      const std::string revision = jsonString(stringAt(push, "revision"));
      const bool isCreate = stringAt(push, "op") == "create";
      const std::string key = isCreate ? "K3" : stringAt(push, "remoteKey");
      const std::string body =
          isCreate ? call(quirela_sync_create_body, jsonOf(document),
                          R"({"localId":"a","documentId":"P","revision":)" + revision + "}")
                   : call(quirela_sync_update_body, jsonOf(document), R"({"localId":"a","revision":)" + revision + "}");
      const Timestamp written = after(longAgo, 1'000 * ++version);
      WireRemoteAnnotation& item = items.try_emplace(key, remoteMark(Text(key))).first->second;
      item.comment = Text(stringAt(body, "annotationComment"));
      item.lastModified = Text(stamped(written));
      item.version = version;
      if (isCreate) item.created = item.lastModified;
      document = applied(document, R"({"op":"markSynced","localId":"a","remoteId":)" + jsonString(key) +
                                       R"(,"lastModified":)" + jsonString(stamped(written)) + R"(,"version":)" +
                                       std::to_string(version) + R"(,"revision":)" + revision + "}");
    }
    const std::string firstItem = firstIsCreated ? "K3" : "K1";
    EXPECT_EQ(items.at(firstItem).comment, "one");
    EXPECT_EQ(items.at("K2").comment, "two");

    Remotes listing;
    for (const auto& [key, item] : items) listing.push_back(item);
    const std::string plan = call(quirela_sync_plan_deletes, jsonOf(document), jsonOf(listing));
    EXPECT_EQ(jsonAt(plan, "0/remoteIds"), "[" + jsonString(firstItem) + "]");
    for (const std::string& key : elementsAt(plan, "0/remoteIds")) items.erase(stringAt(key, ""));
    document = applied(document, R"({"op":"markDeletePushed","localId":"a"})");

    listing.clear();
    for (const auto& [key, item] : items) listing.push_back(item);
    document = merged(document, listing);
    EXPECT_EQ(liveComments(document), std::multiset<std::string>{"two"});
    for (const TextAnnotation& record : document.annotations) {
      EXPECT_EQ(record.pendingOp, Op::none);
      if (record.isLive()) {
        EXPECT_EQ(record.mendeleyId, "K2");
      }
    }
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(document), jsonOf(listing)), "[]");
  }
}

// A reply that a host hands over twice names a revision that the first handing left behind, as settling the record
// stamps it anew: the repeat goes to the record that holds the item, rather than tying the other, whose push still
// waits, to an item not its own and leaving its own for every device to bring in as a second mark.
TEST(LoseNothing, ARepeatedReplyToThePushOfOneOfTwoRecordsOfOneIdLeavesTheOtherOnItsOwnItem) {
  TextAnnotation first = pending(synced(mark("a"), "K1"), Op::update);
  first.comment = "one";
  TextAnnotation second = pending(synced(mark("a"), "K2"), Op::update);
  second.comment = "two";
  auto document = documentOf({first, second});
  const auto pushes = elementsAt(call(quirela_sync_pending_pushes, jsonOf(document)), "");
  ASSERT_EQ(pushes.size(), 2u);
  const std::string reply = R"({"op":"markSynced","localId":"a","remoteId":"K2","version":7,)"
                            R"("lastModified":"2024-06-01T00:00:00.5Z","revision":)" +
                            jsonString(stringAt(pushes[1], "revision")) + "}";
  document = applied(applied(document, reply), reply);
  EXPECT_EQ(document.annotations[0].mendeleyId, "K1");
  EXPECT_EQ(document.annotations[0].pendingOp, Op::update);
  EXPECT_EQ(document.annotations[1].mendeleyId, "K2");
  EXPECT_EQ(document.annotations[1].pendingOp, Op::none);
  EXPECT_EQ(jsonAt(call(quirela_sync_pending_pushes, jsonOf(document)), "0/remoteKey"), R"("K1")");
}

TEST(LoseNothing, AnEditUndoneWhileItsPushGoesOutIsSentOnceThePushIsConfirmed) {
  // The push list named the mark as it stood before an edit made while the sync ran; the body sent that edit, and an
  // undo made while the push was out gave back, stamp and all, the version that the list had named. The reply took
  // that for what was sent, so the edit stood on every other device and the undone words here alone.
  const auto empty = AnnotationWire::decode(call(quirela_annotations_empty, "paper"));
  const auto waiting = edited(quirela_annotations_add, empty,
                              R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}");
  for (const auto& listed : {waiting, withText(documentOf({synced(mark("a"), "K")}), "a", "words")}) {
    const Text id = listed.annotations[0].id;
    SCOPED_TRACE(listed.annotations[0].mendeleyId ? "its update" : "its create");
    const std::string revision = R"(,"revision":)" + jsonString(revisionToPush(listed));
    stepToTheNextInstant();
    const auto changed = withText(listed, id, "edit");
    stepToTheNextInstant();
    const auto undone = edited(quirela_annotations_revert, changed, jsonOf(listed), R"({"action":"undid"})");
    ASSERT_EQ(undone.annotations[0].comment, listed.annotations[0].comment);

    const auto confirmed =
        applied(undone, R"({"op":"markSynced","remoteId":"K","version":2,)" + localId(id) + R"(,"lastModified":)" +
                            jsonString(stamped(systemClock().now())) + revision + "}");
    EXPECT_EQ(confirmed.annotations[0].pendingOp, Op::update);
    EXPECT_EQ(confirmed.annotations[0].comment, listed.annotations[0].comment);
    EXPECT_EQ(stringAt(call(quirela_sync_update_body, jsonOf(confirmed), "{" + localId(id) + "}"), "annotationComment"),
              std::string(listed.annotations[0].comment.value_or("").bytes()));
  }
}

TEST(LoseNothing, AnUndoKeepsTheDeletionOfAMarkMadeSinceThatWaitsToGo) {
  // The reader deletes a mark made since the snapshot, and the undo comes before the deletion went or before its reply
  // came. The undo dropped the tombstone: its deletion was never sent, so the mark came back with the next pull, and
  // the reply to a deletion or a create already on its way failed.
  for (const TextAnnotation& made : {synced(mark("a"), "K"), pending(mark("a"), Op::create)}) {
    SCOPED_TRACE(made.mendeleyId ? "synced" : "waiting for its item");
    const auto removed = edited(quirela_annotations_delete, documentOf({made}), "{" + localId("a") + "}");
    auto undone = edited(quirela_annotations_revert, removed, jsonOf(documentOf({})), R"({"action":"undid"})");
    EXPECT_EQ(undone.annotations, removed.annotations);
    if (!made.mendeleyId) undone = applied(undone, R"({"op":"markSynced","remoteId":"K",)" + localId("a") + "}");
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(undone), "[]"),
              R"([{"confirmedAbsent":false,"localId":"a","remoteIds":["K"]}])");
    const auto confirmed = applied(undone, R"({"op":"markDeletePushed",)" + localId("a") + "}");
    EXPECT_EQ(liveMarks(merged(confirmed, {remoteMark("K")})), 0);
  }
}

// My highlight, waiting for its create, whose reply was lost: the merge of a listing that holds the item it made, K,
// asks me about that item as its duplicate.
struct AskedAboutMyLostCreate {
  AnnotationDocumentFile waiting;
  Text id;
  std::string item;     // K as the service lists it
  std::string listing;  // decoded, holding K alone
  AnnotationDocumentFile asked;
};

AskedAboutMyLostCreate askedAboutMyLostCreate() {
  AskedAboutMyLostCreate made;
  const auto empty = AnnotationWire::decode(call(quirela_annotations_empty, "paper"));
  made.waiting = edited(quirela_annotations_add, empty,
                        R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}");
  made.id = made.waiting.annotations[0].id;
  stepToTheNextInstant();
  made.item = itemOf(made.waiting, made.id, "K");
  made.listing = call(quirela_zotero_annotations_decode, "[" + made.item + "]");
  stepToTheNextInstant();
  made.asked = mergedWith(made.waiting, made.listing);
  return made;
}

TEST(LoseNothing, AnUndoOfGivingMyMarkUpForTheItemOfItsLostCreateKeepsThatItem) {
  // The reply to my create was lost, the next merge asked about the item that it had made, and I took the remote side,
  // which the merge after brought in as a mark of its own. An undo from before all that brought my waiting mark back
  // and deleted that item, sending the mark anew: an edit made on the item elsewhere meanwhile went with it.
  const auto [waiting, id, item, listing, asked] = askedAboutMyLostCreate();
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
  const auto given = mergedWith(resolvedAs(asked, id, "keepRemote", listing), listing);
  ASSERT_EQ(liveMarks(given), 1);
  stepToTheNextInstant();

  const auto undone = edited(quirela_annotations_revert, given, jsonOf(waiting), R"({"action":"undid"})");
  EXPECT_EQ(liveMarks(undone), 1);
  EXPECT_EQ(undone.annotations[0].mendeleyId, Text("K"));
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(undone), listing), "[]");
  EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(undone)), "[]");
  stepTheClockForward(1'000);  // beyond the reach of a remote stamp
  const std::string theirs =
      call(quirela_zotero_annotations_decode, "[" + itemOf(withText(waiting, id, "theirs"), id, "K") + "]");
  EXPECT_EQ(liveComments(mergedWith(undone, theirs)), std::multiset<std::string>{"theirs"});
}

// My highlight's first create lost its reply, and my second was tied. Another device took the first item for a mark
// of its own and edited it, and a merge asked me about it beside mine; I edited mine while it waited. Then the other
// device wrote my highlight's first words back on that item, and wrote on mine as well. I kept the remote side: my
// record gives its item up for the first one, but that item now holds the other device's edit, so its deletion is
// refused, and the next merge brings my record back with that edit. The first item, the one that I kept, waits beside
// it, at that merge and at the next, until I say whether the two are one: taken for a lost push of the record brought
// back, it was deleted without a word, and what I chose went with it.
TEST(LoseNothing, TheItemIKeptOverMyOwnIsAskedAboutWhenAnEditElsewhereBringsMyOwnBack) {
  const auto withVersion = [](const std::string& item, int64_t version) {
    return item.substr(0, item.size() - 2) + R"(,"version":)" + std::to_string(version) + "}}";
  };
  auto mine = myHighlight();
  const auto asMade = mine;
  const Text id = mine.annotations[0].id;
  const Timestamp firstMade = systemClock().now();
  stepTheClockForward(1'500);
  const Timestamp secondMade = systemClock().now();
  const std::string second = withVersion(itemOf(mine, id, "K3"), 3);
  mine = applied(mine, R"({"op":"markSynced","remoteId":"K3","version":3,"lastModified":)" +
                           jsonString(stamped(secondMade)) + "," + localId(id) + "}");
  stepTheClockForward(1'500);
  const std::string editedFirst = withVersion(itemOf(withText(mine, id, "edited elsewhere"), id, "K1", firstMade), 6);
  mine = mergedWith(mine, call(quirela_zotero_annotations_decode, "[" + editedFirst + "," + second + "]"));
  ASSERT_EQ(mine.annotations[0].conflictKind, Conflict::duplicate);
  mine = withText(mine, id, "mine while asked");

  stepTheClockForward(1'500);
  const std::string wroteBack = withVersion(itemOf(asMade, id, "K1", firstMade), 13);
  const std::string wroteOnMine =
      withVersion(itemOf(withText(mine, id, "written elsewhere"), id, "K3", secondMade), 14);
  const std::string listing = call(quirela_zotero_annotations_decode, "[" + wroteBack + "," + wroteOnMine + "]");
  mine = resolvedAs(mine, id, "keepRemote", listing);
  EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(mine), listing), "0/version"), "3");  // refused at 14

  for (int merge = 0; merge < 2; ++merge) {
    SCOPED_TRACE(merge);
    stepTheClockForward(1'500);
    mine = mergedWith(mine, listing);
    ASSERT_EQ(mine.annotations.size(), 1u);
    EXPECT_EQ(mine.annotations[0].comment, "written elsewhere");
    EXPECT_EQ(mine.annotations[0].conflictKind, Conflict::duplicate);
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(mine), listing), "[]");
  }
}

// My record is asked about an edit made elsewhere on its item while its lost create waits beside it for the answer;
// another device then writes on that lost item. The question stays the one asked, so that the edit elsewhere is seen:
// the item written on was taken for a copy of mine, and asking about it instead left the reader to keep their words
// over both without seeing "theirs". Once answered, the item is asked about in turn, and nothing goes without a word.
TEST(LoseNothing, AConflictAskedStaysAsAskedWhenALostPushBesideItIsWrittenOnElsewhere) {
  auto document = pushedAgainAfterAnEdit();
  document.annotations[0].pendingOp = Op::update;
  document.annotations[0].comment = "mine";
  document.annotations[0].ackedRemoteVersion = 2;
  WireRemoteAnnotation own = madeAt("K2", -10'000, "second words");
  own.lastModified = Text(stamped(after(longAgo, 60'000)));
  own.comment = "theirs";
  own.version = 5;
  WireRemoteAnnotation lost = madeAt("K1", -40'000, "first words");
  lost.version = 1;
  const auto asked = mergedWith(document, jsonOf(Remotes{lost, own}));
  ASSERT_EQ(asked.annotations.size(), 1u);
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::edited);

  lost.lastModified = Text(stamped(after(longAgo, 90'000)));
  lost.comment = "written on K1 elsewhere";
  lost.version = 7;
  const std::string listing = jsonOf(Remotes{lost, own});
  const auto again = mergedWith(asked, listing);
  ASSERT_EQ(again.annotations.size(), 1u);
  EXPECT_EQ(again.annotations[0].conflictKind, Conflict::edited);
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(again), listing), "[]");

  for (const char* choice : {"keepLocal", "keepRemote"}) {
    SCOPED_TRACE(choice);
    const auto answered = mergedWith(resolvedAs(again, "a", choice, listing), listing);
    ASSERT_EQ(answered.annotations.size(), 1u);
    EXPECT_EQ(answered.annotations[0].comment, std::string_view(choice) == "keepLocal" ? "mine" : "theirs");
    EXPECT_EQ(answered.annotations[0].conflictKind, Conflict::duplicate);
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(answered), listing), "[]");
  }
}

// The undo above ties my waiting mark to the item of its lost create again; the redo gives that item back to the
// record that the merge brought it in as. It had left the item to my tombstone, which deleted it, and with it the mark
// on every device.
TEST(LoseNothing, ARedoOfGivingMyMarkUpForTheItemOfItsLostCreateLeavesThatItemToItsRecord) {
  const auto [waiting, id, item, listing, asked] = askedAboutMyLostCreate();
  const auto given = mergedWith(resolvedAs(asked, id, "keepRemote", listing), listing);
  stepToTheNextInstant();
  const auto undone = edited(quirela_annotations_revert, given, jsonOf(waiting), R"({"action":"undid"})");
  ASSERT_EQ(undone.annotations[0].mendeleyId, Text("K"));
  stepToTheNextInstant();

  const auto redone = edited(quirela_annotations_revert, undone, jsonOf(given), R"({"action":"redid"})");
  EXPECT_EQ(redone.annotations, given.annotations);
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(redone), listing), "[]");
  EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(redone)), "[]");
}

// As above, but my mark took another colour after its create went out, set by me or brought back by a restore of an
// earlier version: the item holds a colour that the mark has left. An undo from before I gave the mark up took that
// item for another reader's mark, left it, and sent my mark anew beside it; an undo of the add left it as a mark that
// nobody made.
TEST(LoseNothing, AnUndoOfGivingMyRecolouredMarkUpForTheItemOfItsLostCreateKeepsThatItem) {
  const auto empty = AnnotationWire::decode(call(quirela_annotations_empty, "paper"));
  const std::string otherColor = R"("color":{"r":1,"g":2,"b":3})";
  for (const bool byRestore : {false, true}) {
    for (const bool undoingTheAdd : {false, true}) {
      SCOPED_TRACE(std::string(byRestore ? "restored" : "set") + (undoingTheAdd ? ", add undone" : ""));
      auto waiting = edited(quirela_annotations_add, empty,
                            R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}");
      const Text id = waiting.annotations[0].id;
      stepToTheNextInstant();
      if (byRestore)
        waiting = edited(quirela_annotations_set_color, waiting, "{" + localId(id) + "," + otherColor + "}");
      const std::string listing = call(quirela_zotero_annotations_decode, "[" + itemOf(waiting, id, "K") + "]");
      stepToTheNextInstant();
      waiting = byRestore ? edited(quirela_annotations_restore, waiting,
                                   R"({"entryId":)" + jsonString(waiting.changeLog[0].id.bytes()) + "}")
                          : edited(quirela_annotations_set_color, waiting, "{" + localId(id) + "," + otherColor + "}");
      ASSERT_EQ(waiting.annotations.size(), 1u);
      stepToTheNextInstant();
      const auto asked = mergedWith(waiting, listing);
      ASSERT_EQ(asked.annotations.size(), 1u);
      ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
      const auto given = mergedWith(resolvedAs(asked, id, "keepRemote", listing), listing);
      ASSERT_EQ(liveMarks(given), 1);
      stepToTheNextInstant();

      auto undone =
          edited(quirela_annotations_revert, given, jsonOf(undoingTheAdd ? empty : waiting), R"({"action":"undid"})");
      const std::string deletes = call(quirela_sync_plan_deletes, jsonOf(undone), listing);
      if (undoingTheAdd) {
        EXPECT_EQ(liveMarks(undone), 0);
        EXPECT_EQ(jsonAt(deletes, "0/remoteIds"), R"(["K"])");
        continue;
      }
      EXPECT_EQ(liveMarks(undone), 1);
      EXPECT_EQ(undone.at(id).mendeleyId, Text("K"));
      EXPECT_EQ(undone.at(id).color, waiting.annotations[0].color);
      EXPECT_EQ(deletes, "[]");
      // My colour goes to that item, as the latest edit of the mark.
      const auto pushes = elementsAt(call(quirela_sync_pending_pushes, jsonOf(undone)), "");
      EXPECT_EQ(pushes.size(), 1u);
      EXPECT_EQ(stringAt(pushes.at(0), "op"), "update");
      EXPECT_EQ(jsonAt(pushes.at(0), "remoteKey"), R"("K")");
    }
  }
}

// Another reader marked the same place, and the merge after my keep brought their item in beside the one that my lost
// create made. Nothing tells the two apart, so the undo sends my mark anew rather than tie it to either: tied to the
// other reader's item, it wrote my words over theirs and deleted the item of my create.
TEST(LoseNothing, AnUndoOfGivingMyMarkUpLeavesAnotherReadersMarkInTheSamePlaceItsOwn) {
  const auto [waiting, id, item, listing, asked] = askedAboutMyLostCreate();
  stepTheClockForward(5'000);
  const std::string theirs = itemOf(withText(waiting, id, "theirs"), id, "K9");
  const std::string both = call(quirela_zotero_annotations_decode, "[" + item + "," + theirs + "]");
  const auto given = mergedWith(resolvedAs(asked, id, "keepRemote", listing), both);
  ASSERT_EQ(liveMarks(given), 2);
  stepToTheNextInstant();

  auto undone = edited(quirela_annotations_revert, given, jsonOf(waiting), R"({"action":"undid"})");
  const auto& record = undone.at(id);
  EXPECT_TRUE(record.isLive());
  EXPECT_EQ(record.mendeleyId, std::nullopt);
  EXPECT_EQ(record.pendingOp, Op::create);
  EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(undone)).find("update"), std::string::npos);
}

// As in the recoloured case above, but another device marked the same words in the colour that my mark left, and the
// merge after my keep brought their item in beside the one that my lost create made. A push of that colour went out
// before the change that left it, stamped by a service clock that may run up to 300 s ahead of mine, within the 0.75 s
// reach of a stamp: their item, made by then, may be my create too, and with two candidates the undo sends my mark
// anew. Made any later, it is their mark, which stays theirs, and my mark takes its own item back rather than showing
// twice.
TEST(LoseNothing, AnUndoOfGivingMyRecolouredMarkUpTakesNoMarkOfTheColourItLeftMadeAfterAPushOfItCouldBeStamped) {
  const auto empty = AnnotationWire::decode(call(quirela_annotations_empty, "paper"));
  const std::string otherColor = R"("color":{"r":1,"g":2,"b":3})";
  for (const bool byRestore : {false, true}) {
    for (const int64_t madeAfterLeaving : {300'750, 300'751}) {
      const bool mayBeMine = madeAfterLeaving == 300'750;
      SCOPED_TRACE(std::string(byRestore ? "restored" : "set") + ", made " + std::to_string(madeAfterLeaving) +
                   " ms after");
      auto waiting = edited(quirela_annotations_add, empty,
                            R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}");
      const Text id = waiting.annotations[0].id;
      stepToTheNextInstant();
      if (byRestore)
        waiting = edited(quirela_annotations_set_color, waiting, "{" + localId(id) + "," + otherColor + "}");
      const auto asPushed = waiting;
      const std::string mine = itemOf(asPushed, id, "K");
      stepToTheNextInstant();
      waiting = byRestore ? edited(quirela_annotations_restore, waiting,
                                   R"({"entryId":)" + jsonString(waiting.changeLog[0].id.bytes()) + "}")
                          : edited(quirela_annotations_set_color, waiting, "{" + localId(id) + "," + otherColor + "}");
      ASSERT_EQ(waiting.annotations.size(), 1u);
      const Timestamp leftAt = waiting.changeLog[0].at;
      stepTheClockForward(1'000'000);
      const std::string theirs = itemOf(asPushed, id, "K2", Timestamp{leftAt.milliseconds + madeAfterLeaving});
      const std::string listing = call(quirela_zotero_annotations_decode, "[" + mine + "]");
      const auto asked = mergedWith(waiting, listing);
      ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
      stepToTheNextInstant();
      const std::string both = call(quirela_zotero_annotations_decode, "[" + mine + "," + theirs + "]");
      const auto given = mergedWith(resolvedAs(asked, id, "keepRemote", listing), both);
      ASSERT_EQ(liveMarks(given), 2);
      stepToTheNextInstant();

      auto undone = edited(quirela_annotations_revert, given, jsonOf(waiting), R"({"action":"undid"})");
      EXPECT_EQ(liveMarks(undone), mayBeMine ? 3 : 2);
      EXPECT_TRUE(std::any_of(undone.annotations.begin(), undone.annotations.end(), [](const TextAnnotation& record) {
        return record.mendeleyId == "K2" && record.isLive();
      }));
      const auto& record = undone.at(id);
      EXPECT_EQ(record.mendeleyId, mayBeMine ? std::nullopt : std::optional<Text>("K"));
      EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(undone), both), "[]");
      const auto pushes = elementsAt(call(quirela_sync_pending_pushes, jsonOf(undone)), "");
      ASSERT_EQ(pushes.size(), 1u);
      EXPECT_EQ(stringAt(pushes.at(0), "op"), mayBeMine ? "create" : "update");
      EXPECT_EQ(jsonAt(pushes.at(0), "remoteKey"), mayBeMine ? "" : R"("K")");
    }
  }
}

// As in the recoloured case above, on a service that lists an item without a date. The record that a merge brings in
// for such an item is dated by that merge, long after my mark left the colour that the item holds, so the undo does not
// take it for the item of my lost create and sends my mark anew beside it: the mark shows twice, a known and safe cost.
// Taking an undated item back instead would let another reader's undated mark of the same words, listed by any merge
// after the keep, be taken for mine and recoloured at the service.
TEST(LoseNothing, AnUndoOfGivingMyRecolouredMarkUpTakesBackItsItemOnlyWhereItIsDated) {
  const auto empty = AnnotationWire::decode(call(quirela_annotations_empty, "paper"));
  for (const bool dated : {true, false}) {
    SCOPED_TRACE(dated ? "dated" : "without a date");
    auto waiting = edited(quirela_annotations_add, empty,
                          R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}");
    const Text id = waiting.annotations[0].id;
    WireRemoteAnnotation item = RemoteSync::makeDTO(waiting.annotations[0]);
    item.id = "K";
    if (dated) {
      item.created = item.lastModified;
    } else {
      item.lastModified.reset();
    }
    const std::string listing = jsonOf(Remotes{item});
    stepToTheNextInstant();
    waiting = edited(quirela_annotations_set_color, waiting, "{" + localId(id) + R"(,"color":{"r":1,"g":2,"b":3}})");
    stepTheClockForward(1'000'000);
    const auto asked = mergedWith(waiting, listing);
    ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::duplicate);
    const auto given = mergedWith(resolvedAs(asked, id, "keepRemote", listing), listing);
    ASSERT_EQ(liveMarks(given), 1);
    stepToTheNextInstant();

    auto undone = edited(quirela_annotations_revert, given, jsonOf(waiting), R"({"action":"undid"})");
    const auto pushes = elementsAt(call(quirela_sync_pending_pushes, jsonOf(undone)), "");
    ASSERT_EQ(pushes.size(), 1u);
    if (dated) {
      EXPECT_EQ(liveMarks(undone), 1);
      EXPECT_EQ(undone.at(id).mendeleyId, Text("K"));
      EXPECT_EQ(stringAt(pushes.at(0), "op"), "update");
    } else {
      EXPECT_EQ(liveMarks(undone), 2);
      EXPECT_FALSE(undone.at(id).mendeleyId);
      EXPECT_EQ(stringAt(pushes.at(0), "op"), "create");
    }
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(undone), listing), "[]");
  }
}

// Undone from the document kept before the add, the mark goes, though its item came back from the service as a record
// of its own after I took the remote side of the question about it: the undo left that record as another device's
// mark, so that the add was never taken back anywhere.
TEST(LoseNothing, AnUndoOfAnAddTakesAwayTheItemThatItsLostCreateCameBackAs) {
  const auto [waiting, id, item, listing, asked] = askedAboutMyLostCreate();
  const auto empty = AnnotationWire::decode(call(quirela_annotations_empty, "paper"));
  const auto given = mergedWith(resolvedAs(asked, id, "keepRemote", listing), listing);
  ASSERT_EQ(liveMarks(given), 1);
  stepToTheNextInstant();

  const auto undone = edited(quirela_annotations_revert, given, jsonOf(empty), R"({"action":"undid"})");
  EXPECT_EQ(liveMarks(undone), 0);
  EXPECT_EQ(jsonAt(call(quirela_sync_plan_deletes, jsonOf(undone), listing), "0/remoteIds"), R"(["K"])");
  const auto redone = edited(quirela_annotations_revert, undone, jsonOf(given), R"({"action":"redid"})");
  EXPECT_EQ(liveMarks(redone), 1);
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(redone), listing), "[]");
}

// My highlight, tied to K0 with a comment not sent yet, met a pull that showed K0 deleted. I kept mine, so it was sent
// anew; the reply to that create was lost, and the merge of a listing that holds the item it made, K, asks me about
// that item as its duplicate.
struct KeptAndAskedAboutItsLostCreate {
  AnnotationDocumentFile beforeThePull;
  AnnotationDocumentFile asked;  // in the conflict that the pull raised
  AnnotationDocumentFile kept;
  std::string listing;  // decoded, holding K alone
  AnnotationDocumentFile duplicate;
};

KeptAndAskedAboutItsLostCreate keptAndAskedAboutItsLostCreate() {
  KeptAndAskedAboutItsLostCreate made;
  TextAnnotation mine = pending(synced(mark("a"), "K0"), Op::update);
  mine.comment = "mine";
  mine.ackedRemoteModified.reset();  // so that a pull without K0 is trusted to show its deletion
  made.beforeThePull = documentOf({mine});
  made.asked = merged(made.beforeThePull, {});
  stepToTheNextInstant();
  made.kept = resolvedAs(made.asked, "a", "keepLocal", "[]");
  stepToTheNextInstant();
  made.listing = call(quirela_zotero_annotations_decode, "[" + itemOf(made.kept, "a", "K") + "]");
  stepToTheNextInstant();
  made.duplicate = mergedWith(made.kept, made.listing);
  return made;
}

// My highlight, tied to K0 with a comment not sent yet, met a pull that showed K0 deleted. I kept mine, so it was sent
// anew; the reply to that create was lost, the next merge asked about the item that it had made, K, and I took the
// remote side, which the merge after brought in as a mark of its own. An undo from before the keep, in the conflict or
// before the pull that raised it, brought my mark back without K0 and deleted K, sending the mark anew: an edit made on
// K elsewhere meanwhile went with it.
TEST(LoseNothing, AnUndoFromBeforeKeepingMyMarkAgainstARemoteDeletionKeepsTheItemOfItsLostCreate) {
  const auto [beforeThePull, asked, kept, listing, duplicate] = keptAndAskedAboutItsLostCreate();
  ASSERT_EQ(asked.annotations[0].conflictKind, Conflict::remoteDeleted);
  ASSERT_EQ(kept.annotations[0].pendingOp, Op::create);
  ASSERT_EQ(duplicate.annotations[0].conflictKind, Conflict::duplicate);
  const auto given = mergedWith(resolvedAs(duplicate, "a", "keepRemote", listing), listing);
  ASSERT_EQ(liveMarks(given), 1);

  for (const auto& [name, snapshot] :
       {std::pair("in the conflict", asked), std::pair("before the pull", beforeThePull)}) {
    SCOPED_TRACE(name);
    stepToTheNextInstant();
    auto undone = edited(quirela_annotations_revert, given, jsonOf(snapshot), R"({"action":"undid"})");
    ASSERT_EQ(liveMarks(undone), 1);
    EXPECT_EQ(undone.at("a").mendeleyId, Text("K"));
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(undone), listing), "[]");
    EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(undone)), "[]");
    stepTheClockForward(1'000);  // beyond the reach of a remote stamp
    const std::string theirs =
        call(quirela_zotero_annotations_decode, "[" + itemOf(withText(kept, "a", "theirs"), "a", "K") + "]");
    EXPECT_EQ(liveComments(mergedWith(undone, theirs)), std::multiset<std::string>{"theirs"});
    const auto redone = edited(quirela_annotations_revert, undone, jsonOf(given), R"({"action":"redid"})");
    EXPECT_EQ(redone.annotations, given.annotations);
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(redone), listing), "[]");
  }
}

// As in the two above, but another device's edit of K reached me by a merge before the undo. The undo took K back with
// my snapshot's words, due to be sent over that edit: "mine" where I had kept my mark against a remote deletion, none
// where it waited for its create.
TEST(LoseNothing, AnotherDevicesEditOfTheItemOfMyLostCreateStandsThroughAnUndoThatTakesThatItemBack) {
  struct Given {
    const char* name;
    AnnotationDocumentFile given;  // the reader has taken the remote side, and a merge brought K in
    AnnotationDocumentFile live;   // the mark as K was made from
    Text id;
    std::vector<std::pair<const char*, AnnotationDocumentFile>> snapshots;
  };
  std::vector<Given> cases;
  {
    const auto [waiting, id, item, listing, asked] = askedAboutMyLostCreate();
    cases.push_back({"waiting for its create",
                     mergedWith(resolvedAs(asked, id, "keepRemote", listing), listing),
                     waiting,
                     id,
                     {{"waiting", waiting}}});
  }
  {
    const auto [beforeThePull, asked, kept, listing, duplicate] = keptAndAskedAboutItsLostCreate();
    ASSERT_EQ(duplicate.annotations[0].conflictKind, Conflict::duplicate);
    cases.push_back({"kept against a remote deletion",
                     mergedWith(resolvedAs(duplicate, "a", "keepRemote", listing), listing),
                     kept,
                     "a",
                     {{"in the conflict", asked}, {"before the pull", beforeThePull}}});
  }

  for (const Given& given : cases) {
    SCOPED_TRACE(given.name);
    ASSERT_EQ(liveMarks(given.given), 1);
    stepTheClockForward(1'000);  // beyond the reach of a remote stamp
    const std::string theirs = call(quirela_zotero_annotations_decode,
                                    "[" + itemOf(withText(given.live, given.id, "theirs"), given.id, "K") + "]");
    const auto takenIn = mergedWith(given.given, theirs);
    ASSERT_EQ(liveComments(takenIn), std::multiset<std::string>{"theirs"});
    for (const auto& [name, snapshot] : given.snapshots) {
      SCOPED_TRACE(name);
      stepToTheNextInstant();
      auto undone = edited(quirela_annotations_revert, takenIn, jsonOf(snapshot), R"({"action":"undid"})");
      EXPECT_EQ(liveComments(undone), std::multiset<std::string>{"theirs"});
      EXPECT_EQ(undone.at(given.id).mendeleyId, Text("K"));
      EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(undone)), "[]");
      EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(undone), theirs), "[]");
      EXPECT_EQ(liveComments(mergedWith(undone, theirs)), std::multiset<std::string>{"theirs"});
    }
  }
}

// I gave my mark up for the item of its lost create, K, which was deleted elsewhere before a merge brought it in; then
// another reader marked the same place with words of their own, O, which a merge brought in. An undo from before I gave
// mine up took O for the item of my lost create: it tied my mark to O and sent my words over theirs, or, undoing the
// add, deleted O.
TEST(LoseNothing, AnotherReadersMarkMadeWhereMineWasAfterIGaveMineUpStaysTheirsThroughAnUndo) {
  struct Given {
    const char* name;
    AnnotationDocumentFile resolved;  // the reader has just taken the remote side of the duplicate
    AnnotationDocumentFile live;      // the mark as it stood, whose place and colour the other reader's holds
    Text id;
    std::vector<std::pair<const char*, AnnotationDocumentFile>> snapshots;
    const char* words;  // of the reader's mark brought back; none where the undo takes the add back
  };
  std::vector<Given> cases;
  {
    const auto [waiting, id, item, listing, asked] = askedAboutMyLostCreate();
    const auto empty = AnnotationWire::decode(call(quirela_annotations_empty, "paper"));
    cases.push_back({"waiting for its create",
                     resolvedAs(asked, id, "keepRemote", listing),
                     waiting,
                     id,
                     {{"waiting", waiting}},
                     ""});
    cases.push_back(
        {"made since", resolvedAs(asked, id, "keepRemote", listing), waiting, id, {{"empty", empty}}, nullptr});
  }
  {
    const auto [beforeThePull, asked, kept, listing, duplicate] = keptAndAskedAboutItsLostCreate();
    ASSERT_EQ(duplicate.annotations[0].conflictKind, Conflict::duplicate);
    cases.push_back({"kept against a remote deletion",
                     resolvedAs(duplicate, "a", "keepRemote", listing),
                     kept,
                     "a",
                     {{"in the conflict", asked}, {"before the pull", beforeThePull}},
                     "mine"});
  }

  for (const Given& given : cases) {
    SCOPED_TRACE(given.name);
    stepTheClockForward(1'000);  // beyond the reach of a remote stamp
    const std::string theirs = call(quirela_zotero_annotations_decode,
                                    "[" + itemOf(withText(given.live, given.id, "theirs"), given.id, "O") + "]");
    const auto brought = mergedWith(given.resolved, theirs);
    ASSERT_EQ(liveComments(brought), std::multiset<std::string>{"theirs"});
    for (const auto& [name, snapshot] : given.snapshots) {
      SCOPED_TRACE(name);
      stepToTheNextInstant();
      auto undone = edited(quirela_annotations_revert, brought, jsonOf(snapshot), R"({"action":"undid"})");
      EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(undone), theirs), "[]");
      EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(undone)).find(R"("mendeleyId":"O")"), std::string::npos);
      auto expected = std::multiset<std::string>{"theirs"};
      if (given.words) {
        expected.insert(given.words);
        EXPECT_EQ(undone.at(given.id).pendingOp, Op::create);
      }
      EXPECT_EQ(liveComments(undone), expected);
      const auto redone = edited(quirela_annotations_revert, undone, jsonOf(brought), R"({"action":"redid"})");
      EXPECT_EQ(liveComments(redone), std::multiset<std::string>{"theirs"});
      EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(redone), theirs), "[]");
      EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(redone)), "[]");
    }
  }
}

// An item of a listing as `itemOf` gives it, at `version`, with `over` members that stand over those that it holds.
std::string atVersion(const std::string& item, int64_t version, const std::string& over = "") {
  const std::string opening = R"({"data":{)";
  return opening + over + R"("version":)" + std::to_string(version) + "," + item.substr(opening.size());
}

// My highlight's first create lost its reply and a pull that lacked its item sent it again; the second item was
// confirmed. Another device, whose pull held both items as two marks, deleted the mark in the second. The first holds
// the mark too, and goes the same way rather than coming in here as a mark that nobody made. Nothing but the version
// that my second item was made at tells the first from another reader's mark now, so one written elsewhere since then,
// or made before my mark, stays a mark of its own. So does one stamped in whole seconds in my second item's own second:
// a device whose pull held both may have taken my second item for a create of that one sent again and deleted it,
// keeping the mark in that one, which must not go too.
TEST(LoseNothing, MyMarkDeletedElsewhereInTheItemOfItsSecondCreateTakesItsFirstCreateWithIt) {
  TextAnnotation other = placed(synced(mark("b"), "K9"), lineQuad(50, 600));
  WireRemoteAnnotation otherItem = remoteMark("K9");
  otherItem.positions = std::vector{lineQuad(50, 600)};
  auto document = edited(quirela_annotations_add, documentOf({other}),
                         R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}");
  const Text id = document.annotations[1].id;
  const Timestamp madeAt = document.annotations[1].createdAt;
  stepToTheNextInstant();
  const Timestamp firstAt = systemClock().now();
  const std::string firstCreate = itemOf(document, id, "K1");
  stepTheClockForward(1'000);  // the second create in a later second than the first
  const Timestamp secondAt = systemClock().now();
  document = applied(document, R"({"op":"markSynced","remoteId":"K2","version":5,"lastModified":)" +
                                   jsonString(stamped(secondAt)) + R"(,"revision":)" +
                                   jsonString(revisionToPush(document)) + "," + localId(id) + "}");
  ASSERT_EQ(document.at(id).pendingOp, Op::none);
  stepTheClockForward(2'000);  // to the next sync, past the second of either create

  const auto inWholeSeconds = [](Timestamp time) {
    const std::string stamp = jsonString(formatDate(time.wholeSeconds(), DateStyle::wholeSeconds));
    return R"("dateAdded":)" + stamp + R"(,"dateModified":)" + stamp + ",";
  };
  struct Case {
    const char* name;
    std::string item;
    bool goesWithTheMark;
  };
  const std::array cases{
      Case{.name = "my first create", .item = atVersion(firstCreate, 4), .goesWithTheMark = true},
      Case{.name = "my first create stamped in whole seconds",
           .item = atVersion(firstCreate, 4, inWholeSeconds(firstAt)),
           .goesWithTheMark = true},
      Case{.name = "stamped in whole seconds in my second item's own second",
           .item = atVersion(firstCreate, 4, inWholeSeconds(secondAt)),
           .goesWithTheMark = false},
      Case{.name = "written elsewhere since my second create",
           .item = atVersion(firstCreate, 6,
                             R"("annotationComment":"written elsewhere","dateModified":)" +
                                 jsonString(stamped(systemClock().now())) + ","),
           .goesWithTheMark = false},
      Case{.name = "another reader's, made before my mark",
           .item = atVersion(itemOf(document, id, "K1", after(madeAt, -5'000)), 3),
           .goesWithTheMark = false},
  };
  const std::string others = jsonOf(Remotes{otherItem});
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string item = call(quirela_zotero_annotations_decode, "[" + test.item + "]");
    const std::string listing = others.substr(0, others.size() - 1) + "," + item.substr(1);
    auto after = mergedWith(document, listing);
    EXPECT_FALSE(after.at(id).isLive());
    const std::string deletes = call(quirela_sync_plan_deletes, jsonOf(after), listing);
    if (test.goesWithTheMark) {
      EXPECT_EQ(liveMarks(after), 1);
      ASSERT_EQ(jsonAt(deletes, "0/remoteIds"), R"(["K1"])");
      EXPECT_EQ(jsonAt(deletes, "0/version"), "4");
      // Once deleted, it is gone here for good.
      const auto confirmed =
          applied(after, R"({"op":"markDeletePushed","localId":)" + jsonString(stringAt(deletes, "0/localId")) + "}");
      EXPECT_EQ(liveMarks(merged(confirmed, {otherItem})), 1);
    } else {
      EXPECT_EQ(liveMarks(after), 2);
      EXPECT_EQ(deletes, "[]");
    }
  }
}

// Two marks synced, K and L, and the reader's edit of the second, which the host keeps the document from before.
struct EditBeforeASync {
  AnnotationDocumentFile kept = documentOf({synced(mark("a"), "K"), placed(synced(mark("b"), "L"), lineQuad(50, 600))});
  AnnotationDocumentFile edited = withText(kept, "b", "mine");
  WireRemoteAnnotation other = [] {
    WireRemoteAnnotation remote = remoteMark("L");
    remote.positions = std::vector{lineQuad(50, 600)};
    return remote;
  }();
};

WireRemoteAnnotation commentedAt(Text id, Timestamp time, std::string_view comment) {
  WireRemoteAnnotation remote = changedAt(remoteMark(std::move(id)), time);
  remote.comment = Text(comment);
  return remote;
}

// The parameters of an undo, naming the reader's own profile at the service where the host knows it.
std::string undoParams(const char* reader) {
  return reader ? R"({"action":"undid","actorProfileId":)" + jsonString(reader) + "}" : R"({"action":"undid"})";
}

std::vector<std::string> pushedIds(const AnnotationDocumentFile& document) {
  std::vector<std::string> ids;
  for (const std::string& push : elementsAt(call(quirela_sync_pending_pushes, jsonOf(document)), "")) {
    ids.push_back(stringAt(push, "localId"));
  }
  return ids;
}

TEST(LoseNothing, AnUndoOfLettingARemoteDeletionStandTiesTheMarkToItsItemAgain) {
  // "a" waited to send an edit when a pull lacked its item K; asked, the reader let the deletion stand, then took that
  // back. A pull may lack an item only in part, so nothing here says that K is gone: "a" comes back tied to it with its
  // edit due, rather than sent anew as a second mark. A pull that lists K takes the edit to it; one that lacks it again
  // asks again. Only a host that knows the item gone sends the record anew.
  TextAnnotation mine = synced(mark("a"), "K");
  mine.comment = "mine";
  mine.pendingOp = Op::update;
  WireRemoteAnnotation b = remoteMark("L");
  b.positions = std::vector{lineQuad(50, 600)};
  auto asked = merged(documentOf({mine, placed(synced(mark("b"), "L"), lineQuad(50, 600))}), {b});
  ASSERT_EQ(asked.at("a").conflictKind, Conflict::remoteDeleted);
  auto givenUp = resolvedAs(asked, "a", "keepRemote", jsonOf(Remotes{b}));
  ASSERT_FALSE(givenUp.at("a").isLive());

  auto undone = edited(quirela_annotations_revert, givenUp, jsonOf(asked), R"({"action":"undid"})");
  EXPECT_TRUE(undone.at("a").isLive());
  EXPECT_EQ(undone.at("a").mendeleyId, Text("K"));
  EXPECT_EQ(undone.at("a").comment, Text("mine"));
  const auto pushes = elementsAt(call(quirela_sync_pending_pushes, jsonOf(undone)), "");
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(stringAt(pushes[0], "op"), "update");
  EXPECT_EQ(stringAt(pushes[0], "remoteKey"), "K");

  auto listed = merged(undone, {remoteMark("K"), b});
  EXPECT_EQ(liveMarks(listed), 2);
  EXPECT_EQ(listed.at("a").pendingOp, Op::update);
  EXPECT_EQ(listed.at("a").comment, Text("mine"));
  auto lackingAgain = merged(undone, {b});
  EXPECT_EQ(lackingAgain.at("a").conflictKind, Conflict::remoteDeleted);
}

TEST(LoseNothing, AnUndoLeavesWhatASyncBroughtInSinceItsSnapshot) {
  // After the reader's edit, a sync brought in another device's edit of one mark and a mark made there. The undo of
  // the reader's edit took the document back to the one kept from before it: it sent the older words over the other
  // device's edit, and deleted that device's mark on every device.
  const EditBeforeASync reader;
  WireRemoteAnnotation made = commentedAt("M", after(longAgo, 60'000), "made elsewhere");
  made.positions = std::vector{lineQuad(50, 400)};
  made.created = made.lastModified;
  const Remotes listing{commentedAt("K", after(longAgo, 60'000), "theirs"), reader.other, made};
  auto synced = merged(reader.edited, listing);
  ASSERT_EQ(liveMarks(synced), 3);

  auto undone = edited(quirela_annotations_revert, synced, jsonOf(reader.kept), R"({"action":"undid"})");
  EXPECT_EQ(undone.at("a"), synced.at("a"));
  EXPECT_EQ(undone.at("b").comment, std::nullopt);
  const TextAnnotation& brought = undone.annotations.back();
  EXPECT_EQ(brought, synced.annotations.back());
  EXPECT_EQ(brought.mendeleyId, Text("M"));
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(undone), jsonOf(listing)), "[]");
  EXPECT_EQ(pushedIds(undone), std::vector<std::string>{"b"});
  const auto next = merged(undone, listing);
  EXPECT_EQ(liveComments(next), (std::multiset<std::string>{"", "made elsewhere", "theirs"}));

  // A redo gives back the reader's edit and leaves the rest as it is.
  const auto redone = edited(quirela_annotations_revert, undone, jsonOf(synced), R"({"action":"redid"})");
  EXPECT_EQ(liveComments(redone), (std::multiset<std::string>{"made elsewhere", "mine", "theirs"}));
  EXPECT_EQ(pushedIds(redone), std::vector<std::string>{"b"});
}

TEST(LoseNothing, AnUndoOfAnEditThatAnotherDeviceWroteOverSinceLeavesTheirs) {
  // The reader's edit went out, and another device wrote on the mark after it: undone, the reader's edit is not what
  // the mark holds, and taking the mark back to before it would send the older words over the later edit.
  const EditBeforeASync reader;
  const std::string reply = R"({"op":"markSynced","localId":"b","lastModified":")" + stamped(after(longAgo, 30'000)) +
                            R"(","revision":)" + jsonString(revisionToPush(reader.edited)) + "}";
  WireRemoteAnnotation theirs = commentedAt("L", after(longAgo, 60'000), "theirs");
  theirs.positions = reader.other.positions;
  auto synced = merged(applied(reader.edited, reply), {remoteMark("K"), theirs});
  ASSERT_EQ(synced.at("b").comment, Text("theirs"));

  auto undone = edited(quirela_annotations_revert, synced, jsonOf(reader.kept), R"({"action":"undid"})");
  EXPECT_EQ(undone.annotations, synced.annotations);
  EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(undone)), "[]");

  // Edits made after the sync go back to what it brought in, not past it: the host kept a document from before the
  // reader's first edit, and the reader wrote again on the mark that the sync had changed.
  const auto again = withText(withText(synced, "b", "later"), "a", "also");
  auto allUndone = edited(quirela_annotations_revert, again, jsonOf(reader.kept), R"({"action":"undid"})");
  EXPECT_EQ(allUndone.at("b").comment, Text("theirs"));
  EXPECT_EQ(allUndone.at("a").comment, std::nullopt);
  EXPECT_EQ(stringAt(call(quirela_sync_update_body, jsonOf(allUndone), R"({"localId":"b"})"), "annotationComment"),
            "theirs");
  // So does an undo that comes after another, each from the document kept before its edit.
  auto stepByStep = edited(quirela_annotations_revert,
                           edited(quirela_annotations_revert, again, jsonOf(synced), R"({"action":"undid"})"),
                           jsonOf(reader.kept), R"({"action":"undid"})");
  EXPECT_EQ(stepByStep.at("b").comment, Text("theirs"));
  EXPECT_EQ(stepByStep.at("a").comment, std::nullopt);
}

TEST(LoseNothing, AnUndoKeepsEachRecordItsIdWhateverTheLogsBeforeImagesHold) {
  // The version that the undo would leave of "a" is the before-image of the reader's edit after the sync, which a
  // damaged log holds of "b": taken whole, it gave the document two records "b", which no later undo would read.
  const EditBeforeASync reader;
  auto again =
      withText(merged(reader.edited, {commentedAt("K", after(longAgo, 60'000), "theirs"), reader.other}), "a", "later");
  ASSERT_EQ(again.changeLog[0].annotationId, Text("a"));
  again.changeLog[0].before->id = Text("b");

  auto undone = edited(quirela_annotations_revert, again, jsonOf(reader.kept), R"({"action":"undid"})");
  ASSERT_EQ(undone.annotations.size(), 2u);
  EXPECT_EQ(undone.annotations[0].id, Text("a"));
  EXPECT_EQ(undone.annotations[1].id, Text("b"));
  EXPECT_EQ(undone.at("a").comment, std::nullopt);
  EXPECT_EQ(undone.at("b").comment, std::nullopt);
  EXPECT_TRUE(tryCall(quirela_annotations_revert, jsonOf(undone), jsonOf(reader.kept), R"({"action":"undid"})"));
}

TEST(LoseNothing, AnUndoWhoseSnapshotIsNoEarlierStateOfTheLogTakesEverythingBack) {
  // Where the document's log does not end with the snapshot's, as where the host trimmed it, nothing tells what a sync
  // brought in since: the records go back to the snapshot's, as they always did.
  const EditBeforeASync reader;
  const auto kept = withText(reader.kept, "b", "first");
  WireRemoteAnnotation made = commentedAt("M", after(longAgo, 60'000), "made elsewhere");
  made.positions = std::vector{lineQuad(50, 400)};
  auto synced = merged(withText(kept, "b", "mine"), {remoteMark("K"), reader.other, made});
  for (const bool trimmed : {false, true}) {
    SCOPED_TRACE(trimmed ? "trimmed" : "whole");
    auto document = synced;
    if (trimmed) document.changeLog.pop_back();
    auto undone = edited(quirela_annotations_revert, document, jsonOf(kept), R"({"action":"undid"})");
    EXPECT_EQ(liveMarks(undone), trimmed ? 2 : 3);
    EXPECT_EQ(undone.annotations.back().pendingOp, trimmed ? Op::delete_ : Op::none);
    EXPECT_EQ(undone.at("b").comment, Text("first"));
  }
}

TEST(LoseNothing, AnUndoOfTakingOutMarginStampsLeavesTheMarksThatASyncBroughtInSince) {
  // Taking the stamps out cleans the older entries of the log too, so the document's log no longer ended with the
  // snapshot's, and the undo took every record back: the mark that a merge brought in since went on every device.
  const std::string stamp = "Downloaded from https://example.org on 1 May 2020";
  TextAnnotation stamped = synced(mark("a"), "K");
  stamped.text = Text("Results hold. " + stamp);
  const auto kept = withText(documentOf({stamped}), "a", "mine");
  auto cleaned =
      edited(quirela_annotations_take_out_margin_stamps, kept, R"({"stamps":{"0":[)" + jsonString(stamp) + "]}}");
  ASSERT_EQ(cleaned.at("a").text, Text("Results hold."));
  ASSERT_NE(cleaned.changeLog.back(), kept.changeLog.back());
  WireRemoteAnnotation made = commentedAt("M", after(longAgo, 60'000), "made elsewhere");
  made.positions = std::vector{lineQuad(50, 400)};
  const Remotes listing{remoteMark("K"), made};
  const auto synced = merged(cleaned, listing);
  ASSERT_EQ(liveComments(synced), (std::multiset<std::string>{"made elsewhere", "mine"}));

  auto undone = edited(quirela_annotations_revert, synced, jsonOf(kept), R"({"action":"undid"})");
  EXPECT_EQ(liveComments(undone), (std::multiset<std::string>{"made elsewhere", "mine"}));
  EXPECT_EQ(undone.at("a").text, stamped.text);
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(undone), jsonOf(listing)), "[]");
  EXPECT_EQ(pushedIds(undone), std::vector<std::string>{"a"});
}

TEST(LoseNothing, AnUndoSendsNotAnewAMarkThatASyncBroughtBackSinceInAnotherItem) {
  // Another device took back its deletion of mark "a", or kept it against the deletion made here, and so sent it anew
  // as K2, which the next merge brought in. The undo of the reader's last edit from before brought "a" back too, as a
  // create: the mark stood twice on every device. Here the deletion of "a" went with that of "c", from a pull that
  // lacked too many for the merge to trust, which the host, sure of its listing, confirmed; "c", whose mark no sync
  // brought back, comes back as it did. Or the reader deleted "a", and the undo takes that back.
  const auto kept = documentOf({synced(mark("a"), "K"), placed(synced(mark("b"), "L"), lineQuad(50, 600)),
                                placed(synced(mark("c"), "M"), lineQuad(50, 400))});
  WireRemoteAnnotation b = remoteMark("L");
  b.positions = std::vector{lineQuad(50, 600)};
  WireRemoteAnnotation c = remoteMark("M");
  c.positions = std::vector{lineQuad(50, 400)};
  WireRemoteAnnotation sentAnew = remoteMark("K2", after(longAgo, 60'000));
  sentAnew.created = sentAnew.lastModified;
  // Brought in as it was sent, and written on elsewhere since: still the mark that the undo would bring back.
  WireRemoteAnnotation editedSince = remoteMark("K2", after(longAgo, 120'000));
  editedSince.created = sentAnew.created;
  editedSince.comment = Text("theirs");
  const auto confirmedDeleted = [](AnnotationDocumentFile document, std::vector<std::string_view> ids) {
    for (const std::string_view id : ids) {
      document = applied(document, R"({"op":"markDeletePushed",)" + localId(id) + "}");
    }
    return document;
  };
  struct Case {
    const char* name;
    AnnotationDocumentFile deleted;
    Remotes listing;
    std::vector<std::string> pushed;
    std::optional<WireRemoteAnnotation> writtenSince;  // K2 as a later pull lists it
  };
  const auto deletedHere = confirmedDeleted(edited(quirela_annotations_delete, kept, "{" + localId("a") + "}"), {"a"});
  const Case cases[] = {
      {.name = "deleted elsewhere",
       .deleted = confirmedDeleted(merged(withText(kept, "b", "mine"), {b}), {"a", "c"}),
       .listing = {sentAnew, b},
       .pushed = {"b", "c"}},
      {.name = "deleted here", .deleted = deletedHere, .listing = {sentAnew, b, c}, .pushed = {}},
      {.name = "deleted here, and written on elsewhere since it came in",
       .deleted = deletedHere,
       .listing = {sentAnew, b, c},
       .pushed = {},
       .writtenSince = editedSince},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto synced = merged(test.deleted, test.listing);
    Remotes listing = test.listing;
    if (test.writtenSince) {
      listing.front() = *test.writtenSince;
      synced = merged(synced, listing);
    }
    ASSERT_FALSE(synced.at("a").isLive());
    ASSERT_EQ(liveMarks(synced), static_cast<std::ptrdiff_t>(listing.size()));

    auto undone = edited(quirela_annotations_revert, synced, jsonOf(kept), R"({"action":"undid"})");
    EXPECT_EQ(undone.at("a"), synced.at("a"));
    EXPECT_EQ(undone.at("b").comment, std::nullopt);
    EXPECT_TRUE(undone.at("c").isLive());
    EXPECT_EQ(pushedIds(undone), test.pushed);
    std::string conflicts;
    const auto again = merged(undone, listing, &conflicts);
    EXPECT_EQ(liveMarks(again), 3);
    EXPECT_EQ(conflicts, "0");
    if (test.writtenSince) {
      // The mark shows the other device's words, as that item holds them.
      const auto shown = std::ranges::find(again.annotations, std::optional<Text>("K2"), &TextAnnotation::mendeleyId);
      ASSERT_NE(shown, again.annotations.end());
      EXPECT_EQ(shown->comment, std::optional<Text>("theirs"));
    }
  }
}

TEST(LoseNothing, AnUndoSendsAnewARecordBesideAMarkBroughtInAsItWasThatIsRecolouredOrMovedSince) {
  // The reader deleted "a" here and the deletion went; K2 came in holding all that "a" held, and a later pull has it
  // changed elsewhere. Nothing tells the very mark sent anew there from the reader's own identical mark made there.
  // Another device writing on the very mark changes only its words; recoloured or moved, K2 may be the other mark, and
  // "a" left deleted would mark its colour and its lines on no device. Sent anew, it at worst shows twice.
  const auto kept = documentOf({synced(mark("a"), "K")});
  const auto deletedHere = applied(edited(quirela_annotations_delete, kept, "{" + localId("a") + "}"),
                                   R"({"op":"markDeletePushed","localId":"a"})");
  WireRemoteAnnotation made = remoteMark("K2", after(longAgo, 60'000));
  made.created = made.lastModified;
  struct Case {
    const char* name;
    std::function<void(WireRemoteAnnotation&)> since;
    bool sentAnew;
  };
  const Case cases[] = {
      {"untouched", [](WireRemoteAnnotation&) {}, false},
      {"written on", [](WireRemoteAnnotation& item) { item.comment = Text("theirs"); }, false},
      {"recoloured",
       [](WireRemoteAnnotation& item) {
         item.color = TextAnnotation::RGBColor{0, 200, 0};
       },
       true},
      {"moved to another line", [](WireRemoteAnnotation& item) { item.positions = std::vector{lineQuad(50, 300)}; },
       true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    WireRemoteAnnotation changed = made;
    changed.lastModified = Text(stamped(after(longAgo, 120'000)));
    test.since(changed);
    const auto changedElsewhere = merged(merged(deletedHere, {made}), {changed});
    ASSERT_EQ(liveMarks(changedElsewhere), 1);

    auto undone = edited(quirela_annotations_revert, changedElsewhere, jsonOf(kept), R"({"action":"undid"})");
    EXPECT_EQ(undone.at("a").isLive(), test.sentAnew);
    EXPECT_EQ(liveMarks(undone), test.sentAnew ? 2 : 1);
    EXPECT_EQ(pushedIds(undone), test.sentAnew ? std::vector<std::string>{"a"} : std::vector<std::string>{});
    if (test.sentAnew) {
      EXPECT_TRUE(undone.at("a").hasSameContent(synced(mark("a"), "K")));
    }
  }
}

TEST(LoseNothing, AnUndoSendsAnewARecordWhoseItemWentUnlessAMarkBroughtInSinceHoldsAllOfIt) {
  // The reader deleted "a" here and the deletion went; a merge brought in K2 since, and the undo brings "a" back. Only
  // where K2 holds all that "a" held is the mark on this device already; a mark in other words, one that differs in
  // what a box round its quads does not show, or one that another reader made or may have made, is another mark, and
  // "a" left deleted would be lost.
  const auto base = synced(mark("a"), "K");
  auto onPage2 = base;
  onPage2.positions = {lineQuad(50, 700, 2)};
  auto acrossPages = base;
  acrossPages.positions = {lineQuad(50, 700, 1), lineQuad(50, 700, 2)};
  auto tagged = base;
  tagged.tags = std::vector<Text>{"to-read"};
  auto mine = base;
  mine.authorProfileId = "me";
  auto theirs = base;
  theirs.authorProfileId = "another-reader";
  auto box = synced(mark("a", AnnotationKind::freeText), "K");
  box.text = "a box";
  box.comment.reset();
  box.positions = {lineQuad(50, 700)};
  auto bigBox = box;
  bigBox.fontSize = 20;
  auto smallTurnedBox = bigBox;
  smallTurnedBox.fontSize = 14;
  smallTurnedBox.rotation = 90;
  auto boxInOtherWords = box;
  boxInOtherWords.text = "other words";
  auto commented = base;
  commented.comment = "my words";
  auto commentedOtherwise = base;
  commentedOtherwise.comment = "other words";
  auto frame = synced(mark("a", AnnotationKind::image), "K");
  frame.text.reset();
  auto frameOnPage7 = frame;
  frameOnPage7.positions = {lineQuad(50, 700, 7)};
  struct Case {
    const char* name;
    TextAnnotation deleted;  // "a" as the snapshot holds it
    TextAnnotation twin;     // what another device sent, brought in as K2
    bool heldWhole;
    const char* reader = nullptr;  // the profile that the host names as the reader's
  };
  const Case cases[] = {
      {"the very mark", base, base, true},
      {"a free text without a size, the item holding the size sent", box, box, true},
      {"the same place in other words", commented, commentedOtherwise, false},
      {"a free text in other words", box, boxInOtherWords, false},
      {"the same box on another page", onPage2, base, false},
      {"across a page break, the item on the first page", acrossPages, base, false},
      {"tagged, which no item carries", tagged, base, false},
      {"a free text of another size and rotation", bigBox, smallTurnedBox, false},
      {"an image frame on another page", frame, frameOnPage7, false},
      {"another reader's mark", mine, theirs, false},
      {"another reader's mark, of a record made here, which names no reader", base, theirs, false},
      {"my mark, both naming me", mine, mine, true},
      {"my mark sent from my other device, of a record made here, the host naming me", base, mine, true, "me"},
      {"another reader's mark, of a record made here, the host naming me", base, theirs, false, "me"},
  };
  WireRemoteAnnotation b = remoteMark("L");
  b.positions = std::vector{lineQuad(50, 600)};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto kept = documentOf({test.deleted, placed(synced(mark("b"), "L"), lineQuad(50, 600))});
    TextAnnotation twinRecord = test.twin;
    twinRecord.mendeleyId = "K2";
    WireRemoteAnnotation twin = RemoteSync::makeDTO(twinRecord);
    twin.lastModified = Text(stamped(after(longAgo, 60'000)));
    twin.created = twin.lastModified;
    twin.profileId = test.twin.authorProfileId;
    const auto deletedHere = applied(edited(quirela_annotations_delete, kept, "{" + localId("a") + "}"),
                                     R"({"op":"markDeletePushed",)" + localId("a") + "}");
    auto synced = merged(deletedHere, {twin, b});
    ASSERT_EQ(liveMarks(synced), 2);

    auto undone = edited(quirela_annotations_revert, synced, jsonOf(kept), undoParams(test.reader));
    if (test.heldWhole) {
      EXPECT_EQ(undone.at("a"), synced.at("a"));
      EXPECT_EQ(pushedIds(undone), std::vector<std::string>{});
      continue;
    }
    EXPECT_TRUE(undone.at("a").hasSameContent(test.deleted));
    EXPECT_EQ(undone.at("a").tags, test.deleted.tags);
    EXPECT_EQ(pushedIds(undone), std::vector<std::string>{"a"});
    // Whoever deletes K2 later, "a" stays.
    std::string conflicts;
    auto twinGone = merged(undone, {b}, &conflicts);
    EXPECT_TRUE(twinGone.at("a").isLive());
    EXPECT_EQ(liveMarks(twinGone), 2);
  }
}

TEST(LoseNothing, AnUndoLeavesDeletedOneRecordForEachMarkBroughtInThatHoldsIt) {
  // Two records of one mark, "a" and "d", were deleted here and their deletions went; one item of that mark came in
  // since. The undo leaves one of them deleted, and sends the other anew: two marks do not come back as one.
  const auto kept =
      documentOf({synced(mark("a"), "K"), synced(mark("d"), "K3"), placed(synced(mark("b"), "L"), lineQuad(50, 600))});
  WireRemoteAnnotation b = remoteMark("L");
  b.positions = std::vector{lineQuad(50, 600)};
  WireRemoteAnnotation twin = remoteMark("K2", after(longAgo, 60'000));
  twin.created = twin.lastModified;
  auto gone = kept;
  for (const char* id : {"a", "d"}) {
    gone = applied(edited(quirela_annotations_delete, gone, "{" + localId(id) + "}"),
                   R"({"op":"markDeletePushed",)" + localId(id) + "}");
  }
  const auto synced = merged(gone, {twin, b});
  ASSERT_EQ(liveMarks(synced), 2);

  auto undone = edited(quirela_annotations_revert, synced, jsonOf(kept), R"({"action":"undid"})");
  EXPECT_EQ(liveMarks(undone), 3);
  EXPECT_EQ(pushedIds(undone).size(), 1U);
}

TEST(LoseNothing, AnUndoSendsNotAnewTheSecondRecordOfAMarkThatItsOtherRecordShows) {
  // The device held one mark in two records, "r" and "c", as where both items of a create sent twice came back; "c"
  // went, as a merge retires a copy of a record, and its deletion went out. The undo from before brought "c" back as a
  // create beside "r": the mark twice on every device. Whether "r" waited for its create then or held its item already.
  // A "c" of the same box on another page is another mark, which the undo sends anew. "r", made here, names no one;
  // "c", from a service that names who made each item, names its maker, which is the reader only where the host says
  // so: otherwise "c" may be another reader's mark, which "r" does not stand for.
  struct Case {
    const char* name;
    bool waited;
    bool samePage;
    std::optional<Text> maker;  // whom the item of "c" names
    const char* reader;         // the profile that the host names as the reader's
    bool shownOnce;
  };
  const Case cases[] = {
      {"waiting for its create", true, true, std::nullopt, nullptr, true},
      {"tied to its item", false, true, std::nullopt, nullptr, true},
      {"waiting for its create, on another page", true, false, std::nullopt, nullptr, false},
      {"tied to its item, on another page", false, false, std::nullopt, nullptr, false},
      {"naming me, the host naming me", false, true, Text("me"), "me", true},
      {"waiting, naming me, the host naming me", true, true, Text("me"), "me", true},
      {"naming me, the host naming no one", false, true, Text("me"), nullptr, false},
      {"naming another reader, the host naming me", false, true, Text("another-reader"), "me", false},
      {"naming me, on another page, the host naming me", false, false, Text("me"), "me", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const TextAnnotation first = test.waited ? pending(mark("r"), Op::create) : synced(mark("r"), "K5");
    TextAnnotation other = synced(mark("c"), "K1");
    other.authorProfileId = test.maker;
    if (!test.samePage) {
      for (AnnotationPosition& quad : other.positions) quad.page += 1;
    }
    const auto kept = documentOf({first, other});
    auto retired = applied(edited(quirela_annotations_delete, kept, "{" + localId("c") + "}"),
                           R"({"op":"markDeletePushed","localId":"c"})");
    if (test.waited) {
      retired =
          applied(retired, R"({"op":"markSynced","remoteId":"K5","lastModified":")" + stamped(after(longAgo, 1000)) +
                               R"(",)" + localId("r") + R"(,"revision":)" + jsonString(revisionToPush(retired)) + "}");
    }
    ASSERT_EQ(retired.at("r").mendeleyId, Text("K5"));

    auto undone = edited(quirela_annotations_revert, retired, jsonOf(kept), undoParams(test.reader));
    EXPECT_EQ(undone.at("r").mendeleyId, Text("K5"));
    if (test.shownOnce) {
      EXPECT_EQ(undone.at("c"), retired.at("c"));
      EXPECT_EQ(liveMarks(undone), 1);
      EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(undone)), "[]");
    } else {
      EXPECT_TRUE(undone.at("c").hasSameContent(other));
      EXPECT_EQ(liveMarks(undone), 2);
      EXPECT_EQ(pushedIds(undone), std::vector<std::string>{"c"});
    }
  }
}

TEST(LoseNothing, AnUndoLeavesDeletedTheSecondRecordOfAMarkOnlyWhileItHoldsThatMarkWhateverTheIds) {
  // As above, with a free text: "c" went, and another device then wrote on the item of its other record, which a merge
  // took in. The undo from before weighed "c" against that record as the snapshot held it or as the merge left it, as
  // its id came before or after "c" or a rename changed it. Only their being alike in the snapshot tells that the two
  // records were one mark, and two adds of one selection are alike too. While the other record still holds the words
  // and box of "c", "c" stays deleted; once it is moved far, reworded or recoloured it holds only itself, and "c" is
  // sent anew, shown twice rather than lost.
  const auto box = [](Text id, Text remoteId) {
    TextAnnotation record = synced(mark(std::move(id), AnnotationKind::freeText), std::move(remoteId));
    record.text = "a box";
    record.comment.reset();
    return record;
  };
  struct Edit {
    const char* name;
    void (*apply)(WireRemoteAnnotation&);
    bool standsIn;
  };
  const Edit edits[] = {
      {"only stamped", [](WireRemoteAnnotation&) {}, true},
      {"resized", [](WireRemoteAnnotation& item) { item.fontSize = 20; }, true},
      {"moved a little", [](WireRemoteAnnotation& item) { item.positions = std::vector{lineQuad(50.5, 700)}; }, true},
      {"moved far", [](WireRemoteAnnotation& item) { item.positions = std::vector{lineQuad(300, 100)}; }, false},
      {"reworded", [](WireRemoteAnnotation& item) { item.text = "other words"; }, false},
      {"recoloured",
       [](WireRemoteAnnotation& item) {
         item.color = TextAnnotation::RGBColor{9, 9, 9};
       },
       false},
  };
  for (const Edit& edit : edits) {
    for (const char* naming : {"a", "r", "a renamed r"}) {
      SCOPED_TRACE(std::string(edit.name) + ", the other record " + naming);
      const Text otherId = naming[0] == 'r' ? "r" : "a";
      auto kept = documentOf({box(otherId, "K5"), box("c", "K1")});
      const auto retired = applied(edited(quirela_annotations_delete, kept, "{" + localId("c") + "}"),
                                   R"({"op":"markDeletePushed","localId":"c"})");
      WireRemoteAnnotation item = RemoteSync::makeDTO(kept.at(otherId));
      item.lastModified = Text(stamped(after(longAgo, 60'000)));
      edit.apply(item);
      auto synced = merged(retired, {item});
      Text standIn = otherId;
      if (std::string_view(naming) == "a renamed r") {
        const std::string rename = R"({"renames":[{"from":"a","to":"r"}]})";
        synced = edited(quirela_annotations_rename, synced, rename);
        kept = edited(quirela_annotations_rename, kept, rename);
        standIn = "r";
      }

      auto undone = edited(quirela_annotations_revert, synced, jsonOf(kept), R"({"action":"undid"})");
      EXPECT_EQ(undone.at(standIn), synced.at(standIn));
      if (edit.standsIn) {
        EXPECT_EQ(liveMarks(undone), 1);
        EXPECT_EQ(undone.at("c"), synced.at("c"));
        EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(undone)), "[]");
      } else {
        EXPECT_EQ(liveMarks(undone), 2);
        EXPECT_TRUE(undone.at("c").hasSameContent(kept.at("c")));
        EXPECT_FALSE(undone.at("c").mendeleyId);
        EXPECT_EQ(pushedIds(undone), std::vector<std::string>{"c"});
      }
    }
  }
}

TEST(LoseNothing, MyLaterEditInTheSecondOfAnotherDevicesSameWriteIsStillAsked) {
  // One highlight K at version 1 on devices A and B, and a service that stamps in whole seconds. C writes "x" as
  // version 2; B takes it in and the reader writes "y" there; then A, which has not seen version 2, writes "x", the
  // last edit of the mark. Version 2 is stamped at the start of the second of A's edit, so nothing tells A's push
  // from C's write: settled, A's "x" would give way to B's "y" without a question.
  stepToTheMiddleOfASecond();
  TextAnnotation known = synced(mark("a"), "K");
  known.ackedRemoteVersion = 1;
  const auto start = documentOf({known});
  const Timestamp second = systemClock().now().wholeSeconds();
  WireRemoteAnnotation byC = commentedAt("K", second, "x");
  byC.version = 2;
  auto b = withText(merged(start, {byC}), "a", "y");
  stepToTheNextInstant();
  auto a = withText(start, "a", "x");

  std::string conflicts;
  a = merged(a, {byC}, &conflicts);
  EXPECT_EQ(conflicts, "1");
  EXPECT_EQ(a.annotations[0].pendingOp, Op::conflict);

  b = applied(b, R"({"op":"markSynced","localId":"a","version":3,"lastModified":)" + jsonString(stamped(second)) +
                     R"(,"revision":)" + jsonString(revisionToPush(b)) + "}");
  WireRemoteAnnotation byB = commentedAt("K", second, "y");
  byB.version = 3;
  a = merged(a, {byB}, &conflicts);
  EXPECT_EQ(conflicts, "1");
  EXPECT_EQ(a.annotations[0].pendingOp, Op::conflict);
  EXPECT_EQ(a.annotations[0].comment, "x");

  // Stamped in milliseconds, C's write lies before A's edit, which is then plainly the later one.
  WireRemoteAnnotation byCInMilliseconds = commentedAt("K", after(second, 1), "x");
  byCInMilliseconds.version = 2;
  EXPECT_EQ(merged(withText(start, "a", "x"), {byCInMilliseconds}).annotations[0].pendingOp, Op::conflict);
}

TEST(LoseNothing, ALaggingListingNeitherSettlesALaterEditNorLowersTheAcknowledgedVersion) {
  // Versions 1 ("x") and 2 ("y") fall in one whole second. This device has taken version 2 in, and the reader has
  // since undone back to "x"; then a listing that still shows version 1 comes.
  const Timestamp second{1'704'164'700'000};
  TextAnnotation mine = synced(mark("a"), "K");
  mine.ackedRemoteModified = second;
  mine.ackedRemoteVersion = 2;
  mine.comment = Text("x");
  mine.pendingOp = Op::update;
  mine.lastModified = after(second, 600);
  WireRemoteAnnotation lagging = commentedAt("K", second, "x");
  lagging.version = 1;

  std::string conflicts;
  const auto once = merged(documentOf({mine}), {lagging}, &conflicts);
  EXPECT_EQ(conflicts, "1");
  EXPECT_EQ(once.annotations[0].pendingOp, Op::conflict);
  EXPECT_EQ(once.annotations[0].ackedRemoteVersion, 2);

  WireRemoteAnnotation fresh = commentedAt("K", second, "y");
  fresh.version = 2;
  const auto later = merged(once, {fresh});
  EXPECT_EQ(later.annotations[0].pendingOp, Op::conflict);
  EXPECT_EQ(later.annotations[0].comment, "x");
}

// Two adds of one selection make two records alike in all but their ids. One deleted and its deletion sent, the other
// moved far by another device, the undo of the deletion brings the first back where it was, whichever of the two went.
TEST(LoseNothing, AnUndoBringsBackOneOfTwoAddsOfOneSelectionOnceTheOtherWasMovedElsewhere) {
  auto added = AnnotationWire::decode(call(quirela_annotations_empty, "paper"));
  const std::string add = R"({"kind":"highlight","text":"t","positions":)" + jsonOf({lineQuad()}) + "}";
  added = edited(quirela_annotations_add, added, add);
  added = edited(quirela_annotations_add, added, add);
  const Text first = added.annotations[0].id;
  const Text second = added.annotations[1].id;
  added = applied(added, R"({"op":"markSynced","remoteId":"K5",)" + localId(first) + "}");
  auto kept = applied(added, R"({"op":"markSynced","remoteId":"K1",)" + localId(second) + "}");
  for (const bool firstGoes : {true, false}) {
    SCOPED_TRACE(firstGoes ? "the first deleted" : "the second deleted");
    const Text gone = firstGoes ? first : second;
    const Text stays = firstGoes ? second : first;
    auto retired = applied(edited(quirela_annotations_delete, kept, "{" + localId(gone) + "}"),
                           R"({"op":"markDeletePushed",)" + localId(gone) + "}");
    WireRemoteAnnotation item = RemoteSync::makeDTO(kept.at(stays));
    item.lastModified = Text(stamped(after(kept.at(stays).lastModified, 60'000)));
    item.positions = std::vector{lineQuad(300, 100)};
    auto synced = merged(retired, {item});

    auto undone = edited(quirela_annotations_revert, synced, jsonOf(kept), R"({"action":"undid"})");
    EXPECT_EQ(liveMarks(undone), 2);
    EXPECT_TRUE(undone.at(gone).hasSameContent(kept.at(gone)));
    EXPECT_EQ(undone.at(stays), synced.at(stays));
    EXPECT_EQ(pushedIds(undone), std::vector<std::string>{std::string(gone.bytes())});
  }
}

}  // namespace
}  // namespace quirela::test
