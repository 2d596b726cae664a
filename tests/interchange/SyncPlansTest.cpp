#include <gtest/gtest.h>

#include "quirela/interchange.h"
#include "support/AnnotationBuilder.hpp"
#include "support/JsonText.hpp"

namespace quirela::test {
namespace {

using Op = AnnotationPendingOp;
using Ids = std::vector<Text>;

AnnotationDocumentFile applied(const AnnotationDocumentFile& document, const std::string& members) {
  const std::string envelope = call(quirela_sync_apply, jsonOf(document), R"({"localId":"a",)" + members + "}");
  return AnnotationWire::decode(stringAt(envelope, "doc"));
}

TEST(SyncPlans, ADeleteNamesTheRemoteIdOrElseEveryTwinThatNoLiveRecordOwns) {
  const std::string document = jsonOf(documentOf(
      {deleted(synced(mark("sent"), "K")), deleted(mark("unsent")), deleted(mark("alone", AnnotationKind::image)),
       pending(deleted(mark("done")), Op::none), synced(mark("live"), "owned")}));
  std::vector remotes{remoteMark("Z"), remoteMark("owned"), remoteMark("nameless"), remoteMark("A")};
  remotes[2].id.reset();
  remotes[3].positions = std::vector{lineQuad(50, 699)};
  EXPECT_EQ(call(quirela_sync_plan_deletes, document, jsonOf(remotes)),
            R"([{"confirmedAbsent":false,"localId":"sent","remoteIds":["K"]},)"
            R"({"confirmedAbsent":false,"localId":"unsent","remoteIds":["Z","A"]},)"
            R"({"confirmedAbsent":true,"localId":"alone","remoteIds":[]}])");
  EXPECT_FALSE(tryCall(quirela_sync_plan_deletes, document, R"({"remotes":[]})"));
}

TEST(SyncPlans, PushesAreTheCreatesAndUpdates) {
  const auto document =
      documentOf({pending(mark("new"), Op::create), mark("clean"), deleted(mark("gone")),
                  pending(mark("open"), Op::conflict), pending(synced(mark("changed"), "K"), Op::update)});
  EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(document)),
            R"([{"localId":"new","op":"create","revision":"8a93416e07efd523"},)"
            R"({"localId":"changed","mendeleyId":"K","op":"update","remoteKey":"K","revision":"c43d6959149cdd2d"}])");
}

// Two records in one place go in the order of their last change, in the places of the list that they hold; a record
// elsewhere keeps its place, whenever it changed.
TEST(SyncPlans, PushesOfRecordsInOnePlaceGoInTheOrderOfTheirChanges) {
  const auto changedAt = [](TextAnnotation annotation, int64_t at) {
    annotation.lastModified = Timestamp{at};
    return pending(std::move(annotation), Op::update);
  };
  const auto document =
      documentOf({changedAt(mark("later"), 30), changedAt(placed(mark("elsewhere"), lineQuad(50, 600)), 10),
                  changedAt(mark("earlier"), 20), changedAt(mark("alike"), 20)});
  std::vector<std::string> order;
  for (const std::string& push : elementsAt(call(quirela_sync_pending_pushes, jsonOf(document)), "")) {
    order.push_back(stringAt(push, "localId"));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"earlier", "elsewhere", "alike", "later"}));
}

TEST(SyncApply, MarkSyncedAcknowledgesTheRemoteStamp) {
  const auto document = documentOf({inConflict(synced(mark("a"), "K"), AnnotationConflictKind::edited)});
  TextAnnotation expected = pending(synced(document.annotations[0], "L"), Op::none);
  expected.ackedRemoteModified = expected.lastModified = Timestamp{1'000};
  const auto confirmed = applied(document, R"("op":"markSynced","remoteId":"L","lastModified":"1970-01-01T00:00:01Z")");
  EXPECT_EQ(confirmed.annotations[0], expected);
  EXPECT_TRUE(isRecent(confirmed.updatedAt));
  EXPECT_TRUE(confirmed.changeLog.empty());

  const auto skewed = applied(document, R"("op":"markSynced","lastModified":"9000-01-01T00:00:00Z")").annotations[0];
  EXPECT_EQ(skewed.mendeleyId, "K");
  EXPECT_EQ(skewed.ackedRemoteModified, parseDate("9000-01-01T00:00:00Z"));
  EXPECT_TRUE(isRecent(skewed.lastModified));
  EXPECT_TRUE(isRecent(applied(document, R"("op":"markSynced")").annotations[0].ackedRemoteModified));
}

TEST(SyncApply, KeepsTheBooksOfRemoteIds) {
  auto document = applied(documentOf({pending(mark("a"), Op::delete_)}), R"("op":"adoptRemoteID","remoteId":"K")");
  EXPECT_EQ(document.annotations[0].pendingOp, Op::delete_);
  document = applied(document, R"("op":"markDeletePushed")");
  EXPECT_TRUE(isRecent(document.annotations[0].tombstonedAt));
  EXPECT_EQ(document.annotations[0].pendingOp, Op::none);

  document.annotations[0].tombstonedAt = longAgo;
  document = applied(applied(document, R"("op":"markDeletePushed")"), R"("op":"suppressRemoteID","remoteId":"A")");
  EXPECT_EQ(document.annotations[0].tombstonedAt, longAgo);
  EXPECT_EQ(document.suppressedRemoteAnnotationIDs, (Ids{"K", "A"}));
}

// A document that the library did not write may give one id to two records. Each waiting deletion is listed, and
// confirming the plan entry by entry settles every one of them, rather than leaving the second asked for at every sync.
TEST(SyncApply, ConfirmingEachPlannedDeletionOfOneIdOnTwoRecordsSettlesBoth) {
  auto document = documentOf({deleted(synced(mark("a"), "K2")), deleted(synced(mark("a"), "K3"))});
  const std::string plan = call(quirela_sync_plan_deletes, jsonOf(document), "[]");
  EXPECT_EQ(plan, R"([{"confirmedAbsent":false,"localId":"a","remoteIds":["K2"]},)"
                  R"({"confirmedAbsent":false,"localId":"a","remoteIds":["K3"]}])");
  for (int entry = 0; entry < 2; ++entry) document = applied(document, R"("op":"markDeletePushed")");
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(document), "[]"), "[]");
  EXPECT_EQ(document.suppressedRemoteAnnotationIDs, (Ids{"K2", "K3"}));

  // Once none waits, a repeat goes to the first record, and changes nothing more.
  const auto again = applied(document, R"("op":"markDeletePushed")");
  EXPECT_EQ(again.annotations, document.annotations);
  EXPECT_EQ(again.suppressedRemoteAnnotationIDs, document.suppressedRemoteAnnotationIDs);
}

// So is a push: its reply goes to the record that the push list gave it for, rather than tying the first record of the
// id to the second's item, which left that record's own item to come in as a copy and the second to be created anew at
// every sync.
TEST(SyncApply, ConfirmingThePushOfTheSecondOfTwoRecordsOfOneIdTiesThatOne) {
  TextAnnotation tied = synced(mark("a"), "K2");
  tied.comment = "mine";
  TextAnnotation waiting = pending(mark("a"), Op::create);
  waiting.comment = "other";
  auto document = documentOf({tied, waiting});
  const auto pushes = elementsAt(call(quirela_sync_pending_pushes, jsonOf(document)), "");
  ASSERT_EQ(pushes.size(), 1u);
  document = applied(document, R"("op":"markSynced","remoteId":"K5","version":5,"revision":)" +
                                   jsonString(stringAt(pushes[0], "revision")));
  EXPECT_EQ(document.annotations[0].mendeleyId, "K2");
  EXPECT_EQ(document.annotations[1].mendeleyId, "K5");
  EXPECT_EQ(document.annotations[1].pendingOp, Op::none);
  EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(document)), "[]");
}

// Two records of one id may be alike in full, as where a document's list was joined with a copy of itself, and then
// the push list gives both one revision, which a reply stamped as the records are leaves as it was: each reply settles
// a record still waiting, rather than tying the first again to every item, which left the second to be created anew at
// every sync and the first's former items as copies.
TEST(SyncApply, ConfirmingThePushesOfTwoAlikeRecordsOfOneIdTiesEach) {
  auto document = documentOf({pending(mark("a"), Op::create), pending(mark("a"), Op::create)});
  const auto pushes = elementsAt(call(quirela_sync_pending_pushes, jsonOf(document)), "");
  ASSERT_EQ(pushes.size(), 2u);
  for (size_t push = 0; push < pushes.size(); ++push) {
    document = applied(document, R"("op":"markSynced","lastModified":"2024-01-02T03:04:05.678Z","remoteId":"K)" +
                                     std::to_string(5 + push) + R"(","version":)" + std::to_string(5 + push) +
                                     R"(,"revision":)" + jsonString(stringAt(pushes[push], "revision")));
  }
  EXPECT_EQ(document.annotations[0].mendeleyId, "K5");
  EXPECT_EQ(document.annotations[1].mendeleyId, "K6");
  EXPECT_EQ(call(quirela_sync_pending_pushes, jsonOf(document)), "[]");

  // A repeat of the first reply, with the second push still waiting, leaves the second to its own.
  auto waiting = documentOf({pending(mark("a"), Op::create), pending(mark("a"), Op::create)});
  const std::string first = R"("op":"markSynced","lastModified":"2024-01-02T03:04:05.678Z","remoteId":"K5",)"
                            R"("version":5,"revision":)" +
                            jsonString(stringAt(pushes[0], "revision"));
  waiting = applied(applied(waiting, first), first);
  EXPECT_EQ(waiting.annotations[1].mendeleyId, std::nullopt);
  EXPECT_EQ(waiting.annotations[1].pendingOp, Op::create);
}

// A document joined with a copy of itself, in which one of a record's two copies was deleted since and the other
// edited, whichever comes first: what is done for the one is never done to the other.
TEST(SyncApply, OfTwoRecordsOfOneIdTheDeletedOneLeavesTheEditedOneAsItIs) {
  TextAnnotation edited = pending(synced(mark("a"), "K2"), Op::update);
  edited.comment = "edited";
  const TextAnnotation gone = deleted(synced(mark("a"), "K1"));
  for (const bool deletedFirst : {true, false}) {
    SCOPED_TRACE(deletedFirst);
    const auto document = documentOf(deletedFirst ? std::vector{gone, edited} : std::vector{edited, gone});
    const size_t live = deletedFirst ? 1 : 0;
    EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(document), "[]"),
              R"([{"confirmedAbsent":false,"localId":"a","remoteIds":["K1"]}])");
    EXPECT_EQ(jsonAt(call(quirela_sync_update_body, jsonOf(document), R"({"localId":"a"})"), "annotationComment"),
              R"("edited")");

    // The confirmation of the deletion, and a repeat of it, settle the deleted one and no other.
    const auto once = applied(document, R"("op":"markDeletePushed")");
    const auto twice = applied(once, R"("op":"markDeletePushed")");
    for (const auto& confirmed : {once, twice}) {
      EXPECT_EQ(confirmed.annotations[live], edited);
      EXPECT_EQ(confirmed.annotations[1 - live].pendingOp, Op::none);
      EXPECT_EQ(confirmed.suppressedRemoteAnnotationIDs, Ids{"K1"});
    }
  }
}

// Two such copies, each edited its own way: the push list's revision tells the host which body is which.
TEST(SyncApply, TheBodiesOfTwoRecordsOfOneIdAreEachTheirOwn) {
  std::vector<TextAnnotation> records;
  for (const char* comment : {"one", "two"}) {
    TextAnnotation& record =
        records.emplace_back(pending(synced(mark("a"), Text(std::string("K") + comment)), Op::update));
    record.comment = Text(comment);
  }
  const std::string document = jsonOf(documentOf(records));
  const auto pushes = elementsAt(call(quirela_sync_pending_pushes, document), "");
  ASSERT_EQ(pushes.size(), 2u);
  for (size_t push = 0; push < pushes.size(); ++push) {
    const std::string params = R"({"localId":"a","revision":)" + jsonString(stringAt(pushes[push], "revision")) + "}";
    EXPECT_EQ(stringAt(call(quirela_sync_update_body, document, params), "annotationComment"),
              records[push].comment->bytes());
    EXPECT_EQ(stringAt(call(quirela_sync_create_body, document,
                            params.substr(0, params.size() - 1) + R"(,"documentId":"P"})"),
                       "annotationComment"),
              records[push].comment->bytes());
  }
}

// A host that passes no revision, or one that an edit made since has left behind, gets the body that it always got
// where the id is the record's own; where it is not, that of the first record whose push waits, not an earlier one's
// that would go over the waiting one's item.
TEST(SyncApply, ABodyWithoutTheRevisionOfItsRecordIsThatOfTheRecordWhosePushWaits) {
  TextAnnotation edited = pending(synced(mark("a"), "K2"), Op::update);
  edited.comment = "edited";
  TextAnnotation settled = synced(mark("a"), "K1");
  settled.comment = "settled";
  const std::string own = jsonOf(documentOf({edited}));
  const std::string shared = jsonOf(documentOf({settled, edited}));
  const std::string revision = stringAt(elementsAt(call(quirela_sync_pending_pushes, own), "")[0], "revision");
  for (const std::string& document : {own, shared}) {
    const std::vector<std::string> revisions{"", R"(,"revision":"0000000000000000")",
                                             R"(,"revision":)" + jsonString(revision)};
    for (const std::string& members : revisions) {
      SCOPED_TRACE(members);
      const std::string params = R"({"localId":"a")" + members;
      const std::string update = call(quirela_sync_update_body, document, params + "}");
      const std::string create = call(quirela_sync_create_body, document, params + R"(,"documentId":"P"})");
      EXPECT_EQ(update, call(quirela_sync_update_body, own, R"({"localId":"a"})"));
      EXPECT_EQ(create, call(quirela_sync_create_body, own, R"({"localId":"a","documentId":"P"})"));
      EXPECT_EQ(stringAt(update, "annotationComment"), "edited");
    }
  }
}

TEST(SyncApply, RefusesAnIncompleteOperation) {
  for (const auto* op :
       {R"({"op":"MarkSynced","localId":"a"})", R"({"op":"markSynced"})", R"({"op":"markDeletePushed","localId":"b"})",
        R"({"op":"adoptRemoteID","localId":"a"})", R"({"op":"suppressRemoteID"})"}) {
    EXPECT_FALSE(tryCall(quirela_sync_apply, jsonOf(documentOf({mark("a")})), op)) << op;
  }
}

}  // namespace
}  // namespace quirela::test
