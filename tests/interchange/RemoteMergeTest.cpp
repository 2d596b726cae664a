/*
 * Checks how a pull of remote annotations is merged into a local document, mostly by passing both
 * as JSON through the C entry point and decoding the document that comes back. The two merge
 * helpers carry that round trip: the one taking records builds a document and hands it to the one
 * taking text, which condenses the counts and flags into a short string. The tests then compare
 * whole records, history entries and suppressed ids. Two tests work in C++ directly: one compares
 * the two ways of handing over a pull, the other holds the place index against a plain search of
 * every mark.
 */
#include <gtest/gtest.h>

#include "interchange/AnnotationRemoteSync.hpp"
#include "interchange/PlaceIndex.hpp"
#include "quirela/annotations.h"
#include "quirela/interchange.h"
#include "support/AnnotationBuilder.hpp"
#include "support/Fakes.hpp"
#include "support/JsonText.hpp"

namespace quirela::test {
namespace {

using Action = AnnotationHistoryAction;
using Conflict = AnnotationConflictKind;
using Op = AnnotationPendingOp;
using Ids = std::vector<Text>;
using Remotes = std::vector<WireRemoteAnnotation>;

// Deriving from the document lets a test read annotations, changeLog and the rest straight from
// the result, with the account beside them.
struct Merged : AnnotationDocumentFile {
  std::string account;  // such as "1 merged, 0 conflicts, clockSkew"
};

// Flags are appended in the fixed order of the list below, so an expected account has to name them
// in that order, and a flag left out of an expected string means that it was reported as false.
Merged merge(const AnnotationDocumentFile& document, const std::string& pull) {
  const std::string envelope = call(quirela_sync_merge_remote, jsonOf(document), pull);
  std::string account = jsonAt(envelope, "merged") + " merged, " + jsonAt(envelope, "conflicts") + " conflicts";
  for (const std::string flag : {"pullDistrusted", "pullFromPairedPCHeld", "clockSkew"}) {
    if (jsonAt(envelope, flag) != "false") account += ", " + flag;
  }
  return {AnnotationWire::decode(stringAt(envelope, "doc")), account};
}

Merged merge(std::vector<TextAnnotation> records, const Remotes& remotes) {
  return merge(documentOf(std::move(records)), jsonOf(remotes));
}

// Leaves the tie to the remote id in place and drops just the stamp that says which remote version
// was last seen.
TextAnnotation unacknowledged(TextAnnotation annotation) {
  annotation.ackedRemoteModified.reset();
  return annotation;
}

// Shared by many tests, which copy it before changing anything. Its remote id is K, so a pull
// holding remoteMark("K") speaks of this record.
const TextAnnotation clean = synced(mark("a"), "K");

// Read from the system clock at the call, because the merge judges a stamp against the present
// time; a fixed date would sooner or later stop lying in the future.
Timestamp nextHour() { return after(systemClock().now(), 3'600'000); }

TEST(RemoteMerge, ACleanRecordTakesALaterRemoteVersion) {
  TextAnnotation local = clean;
  local.anchor = glyphAnchor();
  // A remote stamp up to 750 ms later than the one acknowledged still counts as the same version,
  // so nothing is taken; 751 ms, just below, is the first that does count as a change.
  EXPECT_EQ(merge({local}, {remoteMark("K", after(longAgo, 750))}).annotations[0], local);

  WireRemoteAnnotation remote = remoteMark("K", after(longAgo, 751));
  remote.profileId = "author";
  const Merged merged = merge({local}, {remote});
  EXPECT_EQ(merged.account, "1 merged, 0 conflicts");
  // The mark was made when it was made here, not when the remote side last wrote it: a later date of making would
  // make an earlier push of it look like another reader's mark.
  TextAnnotation taken = RemoteSync::makeLocal(remote, "a", merged.updatedAt);
  // Makes sure that the two dates really differ, since otherwise the replacement on the next line
  // would prove nothing.
  ASSERT_GT(taken.createdAt, local.createdAt);
  taken.createdAt = local.createdAt;
  EXPECT_EQ(merged.annotations, AnnotationRecords{taken});
  // The earlier date of making wins: a remote date 1 ms before the local one is adopted, while the
  // later one above was not.
  remote.created = Text(formatDate(after(local.createdAt, -1), DateStyle::milliseconds));
  EXPECT_EQ(merge({local}, {remote}).annotations[0].createdAt, after(local.createdAt, -1));
  const AnnotationHistoryEntry& entry = merged.changeLog.at(0);
  EXPECT_EQ(entry.action, Action::syncedFromRemote);
  EXPECT_EQ(entry.actorProfileId, "author");
  EXPECT_EQ(entry.actorDisplayName, "Zotero");
  EXPECT_EQ(entry.before, local);
}

TEST(RemoteMerge, AnUnchangedRecordIsAcknowledged) {
  EXPECT_EQ(merge({unacknowledged(clean)}, {remoteMark("K")}).annotations[0], clean);
  // A stamp that can't be parsed is acknowledged as the distant past and doesn't fail the merge.
  EXPECT_EQ(merge({unacknowledged(clean)}, {{.id = "K", .lastModified = "?"}}).annotations[0].ackedRemoteModified,
            Timestamp::distantPast());
}

TEST(RemoteMerge, APendingChangeIsNeverOverwritten) {
  TextAnnotation local = pending(clean, Op::update);
  local.comment = "not sent yet";
  local.lastModified = after(longAgo, 60'000);
  const WireRemoteAnnotation changed = remoteMark("K", after(longAgo, 1'000));
  EXPECT_EQ(merge({local}, {remoteMark("K")}).annotations[0], local);
  // Without an acknowledged stamp there is nothing to measure the remote change against, so the
  // pending record keeps its state and is neither flagged nor acknowledged.
  EXPECT_EQ(merge({unacknowledged(local)}, {changed}).annotations[0], unacknowledged(local));

  // A pull that holds the record disproves a remote deletion that an earlier one suggested.
  const Merged merged = merge({local, inConflict(local, Conflict::remoteDeleted)}, {changed});
  EXPECT_EQ(merged.account, "0 merged, 2 conflicts");
  EXPECT_EQ(merged.annotations,
            (AnnotationRecords{inConflict(local, Conflict::edited), inConflict(local, Conflict::edited)}));
  // Here the remote version is the one already acknowledged, so the suspected deletion is
  // withdrawn and no other conflict takes its place; the record is simply pending again.
  EXPECT_EQ(merge({inConflict(local, Conflict::remoteDeleted)}, {remoteMark("K")}).annotations[0], local);
}

TEST(RemoteMerge, AWrongRemoteClockIsReportedAndChangesARecordOnlyOnce) {
  const Remotes pull{remoteMark("K", nextHour())};
  const Merged once = merge({unacknowledged(clean)}, pull);
  EXPECT_EQ(once.account, "1 merged, 0 conflicts, clockSkew");
  // The record gets a stamp near the present, not the remote one an hour ahead.
  EXPECT_TRUE(isRecent(once.annotations[0].lastModified));
  // Merging the same pull into the result counts nothing as merged, though the skew is still
  // reported. If the future stamp kept looking newer than the record, every pull would change it
  // again.
  EXPECT_EQ(merge({once.annotations.begin(), once.annotations.end()}, pull).account,
            "0 merged, 0 conflicts, clockSkew");
  // The skew is also noticed on an item that is imported, with no local record to compare it with.
  EXPECT_EQ(merge({}, pull).account, "1 merged, 0 conflicts, clockSkew");
}

TEST(RemoteMerge, WhatATrustedPullLacksIsDeletedOrInConflict) {
  TextAnnotation authored = clean;
  authored.authorDisplayName = "Ada";
  const TextAnnotation changed = pending(synced(mark("b"), "L"), Op::update);
  // Neither K nor L is in this pull. The clean record is deleted and "new" is imported, which
  // makes two merged; the record with an unsent update is kept and flagged, which makes the one
  // conflict.
  const Merged merged = merge({authored, changed}, {remoteMark("new")});
  EXPECT_EQ(merged.account, "2 merged, 1 conflicts");
  EXPECT_TRUE(isRecent(merged.annotations[0].tombstonedAt));
  EXPECT_EQ(merged.annotations[0].pendingOp, Op::none);
  EXPECT_EQ(merged.annotations[1], inConflict(changed, Conflict::remoteDeleted));
  EXPECT_TRUE(merged.suppressedRemoteAnnotationIDs.empty()) << "a later pull that holds it brings it back";
  ASSERT_EQ(merged.changeLog.size(), 2u);
  // The deletion stands second in the log, after the entry of the import, and is credited to the
  // name of the mark's author.
  EXPECT_EQ(merged.changeLog[1].action, Action::deleted);
  EXPECT_EQ(merged.changeLog[1].actorDisplayName, "Ada");
  EXPECT_EQ(merged.changeLog[1].before, authored);
}

TEST(RemoteMerge, ADoubtfulPullDeletesNothing) {
  const auto document = documentOf({clean, synced(mark("b"), "L")});
  EXPECT_EQ(merge(document, "[]").account, "0 merged, 0 conflicts, pullDistrusted");
  // An item without an id vouches for no record, so a pull made up of such items is distrusted
  // just as an empty one is.
  EXPECT_EQ(merge(document, R"({"remotes":[{}]})").account, "0 merged, 0 conflicts, pullDistrusted");
  // L is lacking, one id of two, which a plain pull may do, as the table in the next test shows.
  // It is the answeredByPairedPC field that holds the merge back here.
  const Merged held =
      merge(document, R"({"answeredByPairedPC":true,"remotes":)" + jsonOf(Remotes{remoteMark("K")}) + "}");
  EXPECT_EQ(held.account, "0 merged, 0 conflicts, pullFromPairedPCHeld");
  EXPECT_EQ(held.annotations, document.annotations);
}

// A pull may lack at most half of the remote ids known here, each counted once however many records it ties.
TEST(RemoteMerge, APullIsJudgedByTheDistinctIdsThatItLacks) {
  // The first two rows come out differently if records are counted instead of ids. In the first,
  // two of four records are lacking, which would pass as half, but two of three ids is too many.
  // In the second, three of five records would be too many, but two of four ids is just half.
  const struct {
    Ids tiedTo;
    Ids pulled;
    bool distrusted;
  } cases[] = {
      {{"A", "A", "B", "C"}, {"A"}, true},             // two of three lacking
      {{"A", "B", "C", "C", "D"}, {"A", "B"}, false},  // two of four
      {{"A", "B"}, {"A"}, false},
  };
  for (const auto& row : cases) {
    std::vector<TextAnnotation> records;
    for (const Text& id : row.tiedTo)
      records.push_back(synced(mark(Text("local-" + std::to_string(records.size()))), id));
    Remotes pull;
    for (const Text& id : row.pulled) pull.push_back(remoteMark(id));
    const Merged merged = merge(records, pull);
    // The subtraction gives the row's position in the table, to tell which case failed.
    EXPECT_EQ(merged.account.ends_with("pullDistrusted"), row.distrusted) << merged.account << " " << &row - cases;
    const auto isLacking = [&](const Text& id) { return std::ranges::find(row.pulled, id) == row.pulled.end(); };
    // Deletion goes by record, not by id: the second row expects three tombstones, for C, C and D.
    // A distrusted pull expects none.
    const auto lacking = row.distrusted ? 0 : std::ranges::count_if(row.tiedTo, isLacking);
    EXPECT_EQ(std::ranges::count_if(merged.annotations, [](const auto& record) { return !record.isLive(); }), lacking)
        << &row - cases;
  }
}

TEST(RemoteMerge, ImportsOnlyWhatNoIdAccountsFor) {
  auto document = documentOf({deleted(synced(mark("a"), "buried"))});
  document.suppressedRemoteAnnotationIDs = {"suppressed", "A", "suppressed"};
  // Of the four items, one is tied to a tombstone, one is suppressed and one has no id, so "new"
  // alone is brought in.
  const Merged merged =
      merge(document, jsonOf(Remotes{remoteMark("buried"), remoteMark("suppressed"), {}, remoteMark("new")}));
  ASSERT_EQ(merged.annotations.size(), 2u);
  EXPECT_EQ(merged.annotations[0], document.annotations[0]);
  EXPECT_EQ(merged.annotations[1].mendeleyId, "new");
  EXPECT_FALSE(merged.changeLog.at(0).before);
  // The suppressed ids come back sorted and without the repeat.
  EXPECT_EQ(merged.suppressedRemoteAnnotationIDs, (Ids{"A", "suppressed"}));
}

TEST(RemoteMerge, ARecordWithoutAnIdIsReadWholeAndLeftOutOfEveryStep) {
  WireRemoteAnnotation changed = remoteMark("K", after(longAgo, 60'000));
  changed.created = changed.lastModified;
  // Cutting off the opening bracket lets the same items follow either a bare bracket or the items
  // without ids, which bring their own bracket and a trailing comma.
  const std::string listed = jsonOf(Remotes{changed}).substr(1);
  const std::string withoutIds =
      R"([{},{"type":"highlight","text":"marked words","positions":)" + jsonOf(std::vector{lineQuad()}) + "},{},";
  const auto document = documentOf({clean, pending(deleted(mark("b")), Op::delete_)});

  const Merged alone = merge(document, "[" + listed);
  // The middle item without an id has a type, text and a place, so it could pass for a mark if the
  // steps that pair or import items looked at it.
  const Merged among = merge(document, withoutIds + listed);
  EXPECT_EQ(among.account, alone.account);
  EXPECT_EQ(among.annotations, alone.annotations);
  EXPECT_EQ(merge(document, R"({"remotes":)" + withoutIds + listed + "}").annotations, alone.annotations);
  EXPECT_EQ(call(quirela_sync_plan_deletes, jsonOf(document), withoutIds + listed),
            call(quirela_sync_plan_deletes, jsonOf(document), "[" + listed));

  // One whose fields are of the wrong form still fails the pull, as one with an id would.
  for (const std::string wrong : {R"({"text":5},)", R"({"positions":{}},)", R"({"version":true},)"}) {
    // Both forms of a pull are tried, the bare array and the object with a "remotes" list, since
    // either must reject the bad field even though its item would have been left out.
    EXPECT_FALSE(tryCall(quirela_sync_merge_remote, jsonOf(document), "[" + wrong + listed)) << wrong;
    EXPECT_FALSE(tryCall(quirela_sync_merge_remote, jsonOf(document), R"({"remotes":[)" + wrong + listed + "}"));
    EXPECT_FALSE(tryCall(quirela_sync_plan_deletes, jsonOf(document), "[" + wrong + listed)) << wrong;
  }
}

TEST(RemoteMerge, TheTwinOfAnUnconfirmedRecordGoesToATombstoneOrElseIsADuplicate) {
  const TextAnnotation unconfirmed = pending(mark("a"), Op::create);
  Remotes pull{remoteMark("first"), remoteMark("untyped"), remoteMark("third"), remoteMark("misspelt")};
  pull[1].type.reset();
  pull[3].type = "Highlight";
  const Merged merged = merge({unconfirmed, unconfirmed, deleted(mark("b"))}, pull);
  // The tombstone claims "first" and "misspelt" is imported as a mark of its own, so "untyped" and
  // "third" are the two conflicts. A missing type thus doesn't prevent a pairing, but a different
  // spelling of it does.
  EXPECT_EQ(merged.account, "1 merged, 2 conflicts");
  EXPECT_EQ(merged.annotations.at(0), inConflict(unconfirmed, Conflict::duplicate));
  // Both conflicts fall on the first of the two identical records; the second stays as it was.
  EXPECT_EQ(merged.annotations.at(1), unconfirmed);
  EXPECT_EQ(merged.annotations.at(2), unacknowledged(deleted(synced(mark("b"), "first"))));
  EXPECT_EQ(merged.annotations.at(3).mendeleyId, "misspelt");
  // The id that the tombstone took is suppressed as well, so the deleted mark isn't imported
  // later.
  EXPECT_EQ(merged.suppressedRemoteAnnotationIDs, Ids{"first"});
}

TEST(RemoteMerge, TheRemoteCopyThatTheUserChoseIsImported) {
  const std::string pull = jsonOf(Remotes{remoteMark("K")});
  const Merged flagged = merge(documentOf({pending(mark("a"), Op::create)}), pull);
  auto resolved = edited(quirela_annotations_resolve, flagged, R"({"localId":"a","choice":"keepRemote"})", pull);
  // Placed behind the entries already in the log. With the log in this order the resolved record
  // is left alone and K comes in as a separate record.
  resolved.changeLog.push_back({.action = Action::created, .annotationId = "a"});
  const Merged merged = merge(resolved, pull);
  EXPECT_EQ(merged.annotations.at(0), resolved.annotations[0]);
  EXPECT_EQ(merged.annotations.at(1).mendeleyId, "K");

  // Just the order of the two entries changes, and the outcome with it: now the local record
  // itself is tied to K.
  std::swap(resolved.changeLog[0], resolved.changeLog[1]);
  EXPECT_EQ(merge(resolved, pull).annotations[0].mendeleyId, "K");
}

TEST(RemoteMerge, OnlyAMarkMadeWhileTheDeletedOneLivedIsDeletedToo) {
  const auto isAdopted = [](Op op, std::optional<Text> created) {
    // Never written since it was made, as a push whose reply was lost stands; without a date of making, stamped later.
    WireRemoteAnnotation remote = remoteMark("K", after(longAgo, 60'000));
    // Has to come before the next line, which moves the date out of the parameter.
    if (created) remote.lastModified = created;
    remote.created = std::move(created);
    TextAnnotation tombstone = pending(deleted(mark("a")), op);
    tombstone.createdAt = after(longAgo, -10'000);
    // One record left means that the item was tied to the tombstone; if it had been imported there
    // would be two.
    return merge({tombstone}, {remote}).annotations.size() == 1;
  };
  // The mark was made at 03:03:55.678 and deleted at 03:04:05.678; a stamp in whole seconds stands for all its second.
  for (const Op op : {Op::none, Op::delete_}) {
    // A stamp in whole seconds is judged by the end of its second. 03:04:05Z may mean as late as
    // 05.999, after the deletion at 05.678, and is refused; 03:03:55Z may mean 55.999, after the
    // making at 55.678, and is accepted; 03:03:54Z ends too early.
    EXPECT_FALSE(isAdopted(op, "2024-01-02T03:04:05Z"));
    EXPECT_FALSE(isAdopted(op, "2024-01-02T03:04:05.679Z"));
    EXPECT_TRUE(isAdopted(op, "2024-01-02T03:04:05.678Z"));
    EXPECT_TRUE(isAdopted(op, "2024-01-02T03:04:04Z"));
    EXPECT_TRUE(isAdopted(op, "2024-01-02T03:03:55Z"));
    EXPECT_TRUE(isAdopted(op, "2024-01-02T03:03:55.678Z"));
    EXPECT_FALSE(isAdopted(op, "2024-01-02T03:03:55.677Z"));
    EXPECT_FALSE(isAdopted(op, "2024-01-02T03:03:54Z"));
    EXPECT_TRUE(isAdopted(op, std::nullopt));
  }
}

TEST(RemoteMerge, RefusesAMalformedPull) {
  // The last pull spells one id in two ways, composed and decomposed, which count as the same text
  // and so as a repeated id.
  for (const auto* pull : {"", "{}", R"([{"id":7}])", R"([{"id":"é"},{"id":"e\u0301"}])"}) {
    EXPECT_FALSE(tryCall(quirela_sync_merge_remote, jsonOf(documentOf({})), pull)) << pull;
  }
}

// A merge that lets its pull go as it reads it comes out as one that keeps it: with the pull in the document's order
// and in reverse, its records spanning many stretches of pages that go back, an item that two records hold, and a
// stranger or a record brought in, for which the steps after the tied records read the pull and so keep it.
TEST(RemoteMerge, LettingThePullGoAsItIsReadChangesNothing) {
  AnnotationDocumentFile base = largeDocument(600, 0, 3);
  std::vector<WireRemoteAnnotation> items;
  for (size_t index = 0; index < base.annotations.size(); ++index) {
    TextAnnotation& record = base.annotations[index];
    // Made from the record before its local state is altered below, so that the item shows the
    // mark as the remote side would hold it.
    WireRemoteAnnotation item = RemoteSync::makeDTO(record);
    item.id = Text("K" + std::to_string(index));
    record = synced(record, *item.id);
    if (index % 5 != 0) item.lastModified = "2025-01-01T00:00:00Z";  // the others are as the record last saw them
    // The remainders overlap on purpose of coverage: index 13, for one, is changed remotely,
    // pending locally and deleted locally. About one item in eleven is missing, far below the half
    // at which a pull is distrusted.
    if (index % 4 == 1) record = pending(record, Op::update);
    if (index % 9 == 4) record = deleted(record);
    if (index % 11 != 7) items.push_back(std::move(item));  // the rest are missing from the pull
  }
  const auto pullOf = [](const std::vector<WireRemoteAnnotation>& remotes) {
    return RemotePull{RemoteRecords(remotes.begin(), remotes.end())};
  };
  const std::vector<WireRemoteAnnotation> reversed(items.rbegin(), items.rend());
  AnnotationDocumentFile shared = base;
  // Two records now hold K0, and the item K1 is left with no record tied to it.
  shared.annotations[1].mendeleyId = shared.annotations[0].mendeleyId;
  std::vector<WireRemoteAnnotation> withStranger = items;
  withStranger.push_back(remoteMark("stranger", after(longAgo, 5'000)));
  AnnotationDocumentFile broughtIn = base;
  SeededRandom random;
  broughtIn.changeLog.push_back(AnnotationHistoryEntry::make(
      Action::syncedFromRemote, base.annotations[3], std::nullopt, "Zotero", std::nullopt, Occasion{longAgo, random}));
  const std::vector<std::tuple<std::string, AnnotationDocumentFile, RemotePull>> cases = {
      {"in order", base, pullOf(items)},
      {"reversed", base, pullOf(reversed)},
      {"an item held twice", shared, pullOf(reversed)},
      {"a stranger", base, pullOf(withStranger)},
      {"a record brought in", broughtIn, pullOf(items)},
      {"empty", base, {}},
  };
  for (const auto& [name, document, pull] : cases) {
    const auto merged = [&](bool lettingGo) {
      AnnotationDocumentFile result = document;
      // Each run starts from a new generator and the same fixed time, so that both draw the same
      // values and any difference in the result comes from how the pull was passed.
      SeededRandom entropy;
      const Occasion occasion{after(longAgo, 86'400'000), entropy};
      RemotePull copy = pull;
      // Moving the copy picks the overload that may consume the pull; passing it by name picks the
      // one that leaves it intact.
      const RemoteMergeOutcome outcome = lettingGo
                                             ? AnnotationRemoteMerge::mergeRemote(result, std::move(copy), occasion)
                                             : AnnotationRemoteMerge::mergeRemote(result, copy, occasion);
      return jsonOf(result) + std::to_string(outcome.merged) + " " + std::to_string(outcome.conflicts) +
             std::to_string(outcome.pullDistrusted) + std::to_string(outcome.sawImplausibleRemoteStamp);
    };
    EXPECT_EQ(merged(true), merged(false)) << name;
  }
}

TEST(PlaceIndex, FindsWhatComparingWithEveryMarkFinds) {
  SeededRandom random;
  // Multiples of one half are exact in a double, and drawing from so few of them makes equal edges
  // and marks of no width or height common, where a comparison is likeliest to go wrong.
  const auto halves = [&](size_t bound) { return static_cast<double>(random.below(bound)) / 2; };
  std::vector<TextAnnotation> marks(600);
  for (TextAnnotation& annotation : marks) {
    annotation.kind = random.below(2) == 0 ? AnnotationKind::highlight : AnnotationKind::image;
    // Zero, one or two quads, so some marks have no place at all.
    annotation.positions.resize(random.below(3));
    for (AnnotationPosition& quad : annotation.positions) {
      const CGPoint corner{halves(4) * halves(40), halves(60)};
      quad = {
          corner, {corner.x + halves(5) * halves(80), corner.y + halves(5) * halves(40)}, 1 + int64_t(random.below(2))};
    }
  }
  const PlaceIndex index(marks, [](const TextAnnotation&) { return true; });
  // In three groups, with every seventh mark in none.
  const auto groupOf = [](size_t at) { return at % 7 == 0 ? std::nullopt : std::optional(uint32_t(at % 3)); };
  const PlaceIndex grouped = PlaceIndex::grouped(marks, groupOf);
  const auto any = [](size_t) { return true; };
  for (const TextAnnotation& sought : marks) {
    std::vector<size_t> expected;
    for (size_t at = 0; at < marks.size(); ++at) {
      if (marks[at].kind == sought.kind && RemoteSync::roughlyMatches(marks[at].positions, sought.positions)) {
        expected.push_back(at);
      }
    }
    const auto place = Place::of(sought);
    // A mark that yields no place must also match nothing in the plain search. The matches are
    // expected in ascending order of position.
    ASSERT_EQ(place ? index.matches(*place) : std::vector<size_t>(), expected);
    if (!place) continue;
    for (const uint32_t group : {0U, 1U, 2U}) {
      const auto first =
          std::find_if(expected.begin(), expected.end(), [&](size_t at) { return groupOf(at) == group; });
      const auto odd = [](size_t at) { return at % 2 == 1; };  // the first match of a group that a test passes
      // Starting from the first match of the group loses nothing, as no odd one can come before
      // it.
      const auto firstOdd =
          std::find_if(first, expected.end(), [&](size_t at) { return groupOf(at) == group && odd(at); });
      EXPECT_EQ(grouped.firstMatchIn(group, *place, any, any),
                first == expected.end() ? std::nullopt : std::optional(*first));
      // The test must be applied while searching: if the group's first match is even, a later odd
      // one is still to be found.
      EXPECT_EQ(grouped.firstMatchIn(group, *place, odd, any),
                firstOdd == expected.end() ? std::nullopt : std::optional(*firstOdd));
    }
  }
}

}  // namespace
}  // namespace quirela::test
