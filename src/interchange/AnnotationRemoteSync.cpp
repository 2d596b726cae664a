// Two passes: the records that an id ties to the remote side are brought up to date, and then each remote record that
// no id accounts for is either recognised by its place, as a push whose confirmation was lost, or imported.
#include "interchange/AnnotationRemoteSync.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "annotations/DocumentEdit.hpp"
#include "annotations/RemoteSync.hpp"
#include "interchange/PlaceIndex.hpp"
#include "interchange/RemoteIdIndex.hpp"
#include "platform/Failure.hpp"
#include "platform/Sorting.hpp"
#include "platform/SpentList.hpp"

namespace quirela::AnnotationRemoteMerge {
namespace {

using Action = AnnotationHistoryAction;
using Conflict = AnnotationConflictKind;
using Op = AnnotationPendingOp;

constexpr TextView unnamedRemoteActor = "Zotero";
// A search of more records than this in one place looks them up by their words, where those tell.
constexpr size_t crowdedPlace = 32;

using RemoteSync::isLater;

bool isTied(const TextAnnotation& annotation) { return annotation.isLive() && annotation.mendeleyId; }

bool awaitsCreation(const TextAnnotation& annotation) {
  const bool isDuplicate = annotation.pendingOp == Op::conflict && annotation.conflictKind == Conflict::duplicate;
  return annotation.isLive() && !annotation.mendeleyId && (annotation.pendingOp == Op::create || isDuplicate);
}

bool isUntiedTombstone(const TextAnnotation& annotation) { return !annotation.isLive() && !annotation.mendeleyId; }

// Reads the log, entry by entry, for the untied tombstones whose newest entry gave them up in favour of the remote
// side. Their ids are kept as the log holds them, which no merge changes before it commits; those of the records are
// read only before any record is added.
class GivenUpForRemote {
 public:
  explicit GivenUpForRemote(const AnnotationDocumentFile& document) {
    for (const TextAnnotation& annotation : document.annotations) {
      if (isUntiedTombstone(annotation)) unread_.insert(annotation.id);
    }
  }

  void read(const AnnotationHistoryEntry& entry) {
    if (unread_.erase(entry.annotationId) != 0 && entry.action == Action::conflictKeptRemote) {
      givenUp_.insert(entry.annotationId);
    }
  }

  RemoteSync::IdSet taken() && { return std::move(givenUp_); }

 private:
  RemoteSync::IdSet unread_;
  RemoteSync::IdSet givenUp_;
};

// The tombstones whose twin, should one turn up, is to be deleted too. One that the user gave up in favour of the
// remote side is not among them: its twin is the copy that the user chose.
PlaceIndex adoptingTombstones(const AnnotationDocumentFile& document, const RemoteSync::IdSet& givenUp) {
  return {document.annotations, [&](const TextAnnotation& annotation) {
            return isUntiedTombstone(annotation) && !givenUp.contains(annotation.id);
          }};
}

// Tombstoned only because a pull lacked it: a deletion on this side suppresses the remote id.
bool isInferredDeletion(const TextAnnotation& annotation, const RemoteSync::IdSet& suppressed) {
  return !annotation.isLive() && annotation.mendeleyId && annotation.pendingOp == Op::none &&
         !suppressed.contains(*annotation.mendeleyId);
}

class Merge {
 public:
  Merge(AnnotationDocumentFile& document, std::span<const WireRemoteAnnotation> remotes, bool answeredByPairedPC,
        const Occasion& occasion)
      : document_(document),
        remotes_(remotes),
        answeredByPairedPC_(answeredByPairedPC),
        occasion_(occasion),
        edit_(document, occasion),
        byId_(remotes) {
    // Most merges log about one entry for each remote record, and the log then moves behind them.
    edit_.reserve(remotes.size() + document.changeLog.size());
    std::vector<std::optional<TextView>> remoteIds(document.annotations.size());
    for (size_t index = 0; index < remoteIds.size(); ++index) {
      if (const auto& id = document.annotations[index].mendeleyId) remoteIds[index] = *id;
    }
    itemOf_ = byId_.findEach(remoteIds);
  }

  // The pull is to go as it is read: `spent` holds it.
  void letGoOfItemsOnceRead(SpentList<WireRemoteAnnotation>& spent) { spent_ = &spent; }

  void updateTiedRecords() {
    retieRecordsKeptWithoutTheirItems();
    provesDeletions_ = judgePull();
    auto& suppressedIds = document_.suppressedRemoteAnnotationIDs;
    const RemoteSync::IdSet suppressed(suppressedIds.begin(), suppressedIds.end());
    std::vector<Text> broughtBack;  // whose ids leave the suppressed ones once no view of those is read
    const auto heldByLive = idsHeldByLiveRecordsIfAnyIsRetired();
    const bool lettingGo = spent_ && !laterStepsReadThePull();
    if (lettingGo) countRecordsOfEachItem();
    for (size_t index = 0; index < document_.annotations.size(); ++index) {
      const DoneWithItem doneWithItem(*this, lettingGo ? itemOf(index) : nullptr);
      TextAnnotation& annotation = document_.annotations[index];
      if (!annotation.isLive() && annotation.pendingOp == Op::delete_) {
        if (heldByLive && annotation.mendeleyId && heldByLive->contains(*annotation.mendeleyId) &&
            holdsRetiredItem(annotation)) {
          annotation.pendingOp = Op::none;  // the item is no second one: a live mark holds it as its own
          continue;
        }
        const WireRemoteAnnotation* const remote = itemOf(index);
        if (remote && wasWrittenSinceRetired(*remote, annotation) && holdsRetiredItem(annotation)) {
          broughtBack.push_back(*annotation.mendeleyId);
          cameBackInMerge_.insert(annotation.id);
          takeRemoteVersion(annotation, *remote);
        }
        continue;
      }
      const bool inferredDeletion = isInferredDeletion(annotation, suppressed);
      if (!isTied(annotation) && !inferredDeletion) continue;
      const WireRemoteAnnotation* const remote = itemOf(index);
      if (!remote) {
        if (provesDeletions_ && !inferredDeletion) {
          followRemoteDeletion(annotation);
          if (!annotation.isLive()) deletedInMerge_.push_back(index);
        }
      } else if (inferredDeletion) {
        takeRemoteVersion(annotation, *remote);  // it was never deleted: the pull that lacked it was partial
      } else {
        reconcile(annotation, *remote);
      }
    }
    for (const Text& id : broughtBack) std::erase(suppressedIds, id);
    pullIsSpent_ = lettingGo;
  }

  // Past the steps for tied records, a merge reads the pull only for strangers, the items that no record accounts for,
  // and for the copies among the records brought in, which it looks up by their items. Neither comes to be while tied
  // records are brought up to date: no record's remote id changes, and an id leaves the suppressed ones only for the
  // record that holds its item.
  bool laterStepsReadThePull() {
    if (!unaccountedRemotes().empty()) return true;
    const auto& records = document_.annotations;
    return std::any_of(records.begin(), records.end(),
                       [&](const TextAnnotation& record) { return wasBroughtIn(record); });
  }

  // How many records hold each item, which a document that another writer spoilt may give to two. The item of each
  // record is settled first, as no remote id changes while tied records are brought up to date: none is looked up by
  // its id again, which would read the ids of items that went before.
  void countRecordsOfEachItem() {
    std::vector<const WireRemoteAnnotation*> items(document_.annotations.size());
    recordsLeftOfItem_.assign(remotes_.size(), 0);
    for (size_t index = 0; index < items.size(); ++index) {
      items[index] = itemOf(index);
      if (items[index]) ++recordsLeftOfItem_[placeOf(*items[index])];
    }
    itemOf_ = std::move(items);
    itemsAreSettled_ = true;
  }

  // Once the step for a record is done, its item goes with the last record that holds it.
  class DoneWithItem {
   public:
    DoneWithItem(Merge& merge, const WireRemoteAnnotation* item) : merge_(merge), item_(item) {}
    DoneWithItem(const DoneWithItem&) = delete;
    DoneWithItem& operator=(const DoneWithItem&) = delete;
    ~DoneWithItem() {
      if (item_ && --merge_.recordsLeftOfItem_[merge_.placeOf(*item_)] == 0) merge_.spent_->letGo(*item_);
    }

   private:
    Merge& merge_;
    const WireRemoteAnnotation* item_;
  };

  // The records that a keep against a remote deletion may have left without their items, each yet to be given its
  // newest such keep: those that wait to be created or, deleted, to send their deletion, or whose deletion was sent,
  // and the live ones tied to an item since, which can only have a former item to retire where the pull holds an item
  // that no record holds. Of the tombstones without an item whose deletion was sent, `sentUntied` holds the ids, as
  // only one deleted here counts, which its newest entry tells: not one given up for the remote side, whose twin is the
  // copy that the user chose.
  struct MayHaveLeftTheirItems {
    std::unordered_map<TextView, const AnnotationHistoryEntry*> keeps;  // of each, its newest such keep, once found
    std::unordered_set<TextView> sentUntied;
  };

  MayHaveLeftTheirItems recordsThatMayHaveLeftTheirItems(const RemoteSync::IdSet& suppressed) const {
    MayHaveLeftTheirItems records;
    std::optional<bool> anyUnheld;
    const auto pullHoldsUnheld = [&] {
      if (!anyUnheld) anyUnheld = !unaccountedRemotes().empty();
      return *anyUnheld;
    };
    for (const TextAnnotation& record : document_.annotations) {
      const Op waitsFor = record.isLive() ? Op::create : Op::delete_;
      const bool waits = (!record.mendeleyId || !record.isLive()) && record.pendingOp == waitsFor;
      // Tied, a tombstone whose deletion was sent has its id suppressed, as none that followed a remote deletion has.
      const bool sent = !record.isLive() && record.pendingOp == Op::none &&
                        (!record.mendeleyId || suppressed.contains(*record.mendeleyId));
      const bool tiedSince = isTied(record) && record.pendingOp != Op::conflict && pullHoldsUnheld();
      if (waits || sent || tiedSince) records.keeps.try_emplace(record.id);
      if (sent && !record.mendeleyId) records.sentUntied.insert(record.id);
    }
    return records;
  }

  // A record kept against a remote deletion with the pull that showed it waits to be sent as a new mark, though only a
  // partial pull may have lacked its item. Where a later pull lists that item, the record takes it back as it last knew
  // it, due for a push: the steps for tied records then weigh what was written on the item meanwhile, as for any edit
  // not sent yet, and the push goes to the mark's item rather than making a second mark beside it. Deleted here since,
  // it takes the item back for its deletion, which then goes to it as for any mark deleted while tied to its item. Not
  // once its create may have gone out, as an item in its place made since the keep, or holding its words and box,
  // shows: that create is its push, and the former item comes in beside it; or, deleted here since, goes through a
  // tombstone of its own, as a lost push does, while the record's tombstone takes that create, if it is one. Deleted
  // after that create was confirmed, the record is tied to the create's item, and the former item goes through a
  // tombstone of its own too. Live, the record's mark lives on in that create, whether or not its reply came: the
  // former item, where nothing was written on it since the record last saw it, holds only a version that the record has
  // moved on from, and goes through a tombstone of its own rather than staying beside the mark as a second one. Written
  // since, it holds an edit of its own, and comes in beside the record. A deletion sent before any pull listed the
  // former item counts as one still to send: that item is the deleted mark's all the same. Kept more than once, the
  // record had left the item of each earlier keep by the next one: that item goes as one left since, on the same terms.
  void retieRecordsKeptWithoutTheirItems() {
    const RemoteSync::IdSet suppressed(document_.suppressedRemoteAnnotationIDs.begin(),
                                       document_.suppressedRemoteAnnotationIDs.end());
    auto [keeps, sentUntied] = recordsThatMayHaveLeftTheirItems(suppressed);
    if (keeps.empty()) return;
    GivenUpForRemote givenUp(document_);  // read in the same pass, for the tombstones that take their twins
    // Each keep before a record's newest left an item that the record had moved on from by the next keep.
    std::unordered_multimap<TextView, const AnnotationHistoryEntry*> earlierKeeps;
    for (const AnnotationHistoryEntry& entry : document_.changeLog) {
      givenUp.read(entry);
      const auto keep = keeps.find(entry.annotationId);
      if (keep == keeps.end()) continue;
      if (sentUntied.erase(entry.annotationId) != 0 && entry.action != Action::deleted) {
        keeps.erase(keep);
        continue;
      }
      if (!wasKeptAgainstRemoteDeletion(entry)) continue;
      if (keep->second) {
        earlierKeeps.emplace(entry.annotationId, &entry);
      } else {
        keep->second = &entry;
      }
    }
    givenUpForRemote_ = std::move(givenUp).taken();
    // Copies: a tombstone that takes its item back appends to the suppressed ids on the way.
    std::unordered_set<Text> accounted(document_.suppressedRemoteAnnotationIDs.begin(),
                                       document_.suppressedRemoteAnnotationIDs.end());
    for (const TextAnnotation& record : document_.annotations) {
      if (record.mendeleyId) accounted.insert(*record.mendeleyId);
    }
    std::optional<PlaceIndex> unaccounted;  // the items of the pull that no record holds, made only if asked
    std::vector<const WireRemoteAnnotation*> itemsOfDeleted;
    for (TextAnnotation& record : document_.annotations) {
      const auto keep = keeps.find(record.id);
      if (keep == keeps.end() || !keep->second) continue;
      const TextAnnotation& knew = *keep->second->before;
      leaveItemsOfEarlierKeeps(record, knew, earlierKeeps, accounted, itemsOfDeleted);
      const WireRemoteAnnotation* const item = remoteWithId(*knew.mendeleyId);
      // Without the stamp that the record last saw on its item, nothing would tell what was written there since.
      if (!item || !knew.ackedRemoteModified || accounted.contains(*knew.mendeleyId)) continue;
      if (record.mendeleyId) {  // tied to its confirmed create
        if (record.isLive() && wasWrittenSinceSeen(*item, knew)) continue;
        itemsOfDeleted.push_back(item);
        accounted.insert(*knew.mendeleyId);
        continue;
      }
      if (!unaccounted) {
        unaccounted.emplace(
            remotes_, [&](const WireRemoteAnnotation& remote) { return remote.id && !accounted.contains(*remote.id); });
      }
      if (const auto place = Place::of(record)) {
        const auto sentSince = unaccounted->firstMatch(*place, [&](size_t at) {
          const WireRemoteAnnotation& remote = remotes_[at];
          const auto made = RemoteSync::parsedStamp(remote.created);
          return &remote != item && !accounted.contains(*remote.id) &&
                 (!made || RemoteSync::latestInstantOf(*made) >= keep->second->at ||
                  RemoteSync::holdsWordsAndBoxOf(remote, record));
        });
        if (sentSince) {
          if (!record.isLive() || !wasWrittenSinceSeen(*item, knew)) {
            itemsOfDeleted.push_back(item);
            accounted.insert(*knew.mendeleyId);
          }
          continue;
        }
      }
      record.mendeleyId = knew.mendeleyId;
      record.ackedRemoteModified = knew.ackedRemoteModified;
      record.ackedRemoteVersion = knew.ackedRemoteVersion;
      if (record.isLive()) {
        record.pendingOp = Op::update;
      } else {
        takeForDeletion(record, *knew.mendeleyId);  // as a tombstone that takes the item of its twin
      }
      accounted.insert(*knew.mendeleyId);
    }
    for (const WireRemoteAnnotation* item : itemsOfDeleted) retire(*item);
  }

  // The items of the record's keeps before its newest (`newest` as that keep found the record), which the record had
  // left by the next keep, go with the deleted where listed, held by no record, not the newest keep's, and, for a live
  // record, not written on since.
  void leaveItemsOfEarlierKeeps(const TextAnnotation& record, const TextAnnotation& newest,
                                const std::unordered_multimap<TextView, const AnnotationHistoryEntry*>& earlierKeeps,
                                std::unordered_set<Text>& accounted,
                                std::vector<const WireRemoteAnnotation*>& itemsOfDeleted) const {
    for (auto [at, end] = earlierKeeps.equal_range(record.id); at != end; ++at) {
      const TextAnnotation& left = *at->second->before;
      const WireRemoteAnnotation* const former = remoteWithId(*left.mendeleyId);
      if (!former || !left.ackedRemoteModified || left.mendeleyId == newest.mendeleyId ||
          accounted.contains(*left.mendeleyId) || (record.isLive() && wasWrittenSinceSeen(*former, left))) {
        continue;
      }
      itemsOfDeleted.push_back(former);
      accounted.insert(*left.mendeleyId);
    }
  }

  // Whether the item may have been written since the record, as `seen` with the stamp that it last saw there, last
  // saw it: a later stamp, or, within that stamp, another version or other content than a record with nothing to send
  // holds.
  static bool wasWrittenSinceSeen(const WireRemoteAnnotation& item, const TextAnnotation& seen) {
    const auto stamp = RemoteSync::parsedStamp(item.lastModified);
    return !stamp || stamp->milliseconds > seen.ackedRemoteModified->milliseconds ||
           hasChangedWithinTheStamp(seen, item);
  }

  // The merge retires only an item that no record holds, but a document that it did not write may have a tombstone
  // wait to delete, as a second item, the item of a live record, whose mark the deletion would take with it. Of the
  // records as they stand before the tied ones are brought up to date, the remote ids of the live ones, gathered only
  // where a tombstone waits to delete an item. Copies: a record brought up to date is replaced whole.
  std::optional<std::unordered_set<Text>> idsHeldByLiveRecordsIfAnyIsRetired() const {
    const auto& records = document_.annotations;
    if (std::none_of(records.begin(), records.end(), [](const TextAnnotation& record) {
          return !record.isLive() && record.mendeleyId && record.pendingOp == Op::delete_;
        })) {
      return std::nullopt;
    }
    std::unordered_set<Text> held;
    for (const TextAnnotation& record : records) {
      if (isTied(record)) held.insert(*record.mendeleyId);
    }
    return held;
  }

  // Of a tombstone that waits to send its deletion, whether it waits to delete a second item of a mark that lives on,
  // which no one deleted (`RemoteSync::deletesASecondItem`).
  bool holdsRetiredItem(const TextAnnotation& tombstone) {
    return RemoteSync::deletesASecondItem(document_.changeLog, logIndex(), tombstone.id);
  }

  // The delete plan sends such an item's deletion only at the version that the tombstone took in. A later version
  // was written by a device that holds the item as a mark of its own, before the deletion reached it: that item holds
  // the other device's edit, and comes back as a mark of its own beside the one that lives on, its id no longer
  // suppressed, a mark twice at worst, rather than its deletion taking that edit with it.
  static bool wasWrittenSinceRetired(const WireRemoteAnnotation& item, const TextAnnotation& retired) {
    return item.version && retired.ackedRemoteVersion && *item.version > *retired.ackedRemoteVersion;
  }

  // Its entry holds the record as the conflict found it, tied to its item.
  static bool wasKeptAgainstRemoteDeletion(const AnnotationHistoryEntry& entry) {
    const auto& before = entry.before;
    return entry.action == Action::conflictKeptLocal && before && before->conflictKind == Conflict::remoteDeleted &&
           before->mendeleyId;
  }

  // While a partial pull hid the item of a record made here, a second push of it that the pull held came in as a mark
  // of its own, which may have been edited since. Once a pull holds both items, that copy is retired as the push would
  // have been had they been seen together, and the record takes the copy's edits where they are the later ones.
  //
  // Only a record made here can have been pushed, and no record comes to be made here or starts to join in while copies
  // are retired, so the records that a copy may be a push of are found among those alone: the copies in a crowded place
  // are not each compared with every other copy there.
  void retireImportedCopies() {
    // Of the records as they stand before the first copy, made only if one is found.
    std::optional<ByMaker> madeHere;
    for (size_t index = 0; index < document_.annotations.size(); ++index) {
      TextAnnotation& copy = document_.annotations[index];
      if (!isTied(copy) || !mayJoin(copy) || !wasBroughtIn(copy)) continue;
      const WireRemoteAnnotation* const item = itemOf(index);
      const auto place = item ? Place::of(*item) : std::nullopt;
      if (!place) continue;
      if (!madeHere) {
        madeHere.emplace(byMaker(
            [&](const TextAnnotation& record) { return isTied(record) && mayJoin(record) && wasMadeHere(record); }));
      }
      std::optional<WireRemoteAnnotation> asBroughtIn;  // made and by whom as the item was
      const auto broughtIn = [&]() -> const WireRemoteAnnotation& {
        if (!asBroughtIn) asBroughtIn = asBroughtInBy(copy, *item);
        return *asBroughtIn;
      };
      const MayBeMadeBeforeItem mayBeMade = mayBeMadeBeforeItemOf(*item);
      const auto original = firstMatch(
          *madeHere, *place, mayBeMade, [&] { return std::optional(RemoteSync::wordsOf(broughtIn())); },
          [&](size_t candidate) {
            const TextAnnotation& record = document_.annotations[candidate];
            if (!isTied(record) || !mayJoin(record)) return false;  // flagged as a duplicate since
            return isLostPushOf(candidate, broughtIn(), mayBeMade);
          });
      if (!original) {
        flagPossiblePushOf(copy, *item, *place, *madeHere);
        continue;
      }
      TextAnnotation& record = document_.annotations[*original];
      // Of a record that a host sent anew, a copy that holds only what the record left before it was sent may be a
      // mark that a reader elsewhere brought back from a deletion: it stays a mark of its own.
      if (holdsOnlyWhatItLeftBeforeSentAnew(*item, record)) continue;
      if (const auto handed = handedOnBy(copy, record)) {
        // Where the record holds an edit not sent yet, the copy's stamp tells when the write elsewhere was sent, not
        // when it was written, which may have been before that edit: the user is to say which is the mark's latest,
        // and the copy waits beside the record until then, as a lost push written since does.
        if (record.pendingOp == Op::update) {
          raiseConflict(record, Conflict::duplicate);
          continue;
        }
        takeContentOf(record, *handed);
        tookCopysWordsInMerge_.insert(record.id);
      }
      logMerged(Action::deleted, copy, copy);
      copy.tombstonedAt = copy.lastModified = occasion_.now;
      copy.pendingOp = Op::delete_;
      document_.suppressRemoteId(copy.mendeleyId);
    }
  }

  void takeInStrangers() {
    if (pullIsSpent_) return;  // it went only as there were none
    const auto strangers = unaccountedRemotes();
    if (strangers.empty()) return;

    PlaceIndex tombstones = adoptingTombstones(document_, givenUpForRemote());
    Unconfirmed unconfirmed(document_.annotations);
    ByMaker tied = byMaker(isTied);
    std::optional<PlaceIndex> deleted;  // the records that followed a remote deletion in this merge, if any did
    if (!deletedInMerge_.empty()) {
      deleted = PlaceIndex::grouped(document_.annotations, [&](size_t at) -> std::optional<uint32_t> {
        if (!followedRemoteDeletionInMerge(at)) return std::nullopt;
        return 0;
      });
    }
    document_.annotations.reserve(document_.annotations.size() + strangers.size());
    for (const WireRemoteAnnotation* remote : strangers) {
      const auto place = Place::of(*remote);
      if (!place) {
        importRecord(*remote);
        continue;
      }
      // An item written since it was made is no lost push of a mark deleted here, and a tombstone without an item is
      // no evidence against that write: it comes in unless a live record accounts for it.
      const bool neverWrittenSinceMade = !RemoteSync::showsWriteSinceMade(*remote);
      if ((neverWrittenSinceMade && adopt(*remote, *place, tombstones)) ||
          flagDuplicate(*remote, *place, unconfirmed) || retireLostPush(*remote, *place, tied) ||
          retireLostPushOfDeleted(*remote, *place, deleted) || flagCopy(*remote, *place, tied) ||
          mayBeLostPushOfUnlisted(*remote, *place, tied.all) ||
          (neverWrittenSinceMade &&
           (retireEarlierPushOfDeleted(*remote, *place) || retireSecondPushOfDeleted(*remote, *place)))) {
        continue;
      }
      importRecord(*remote);
    }
  }

  RemoteMergeOutcome finish() {
    auto& suppressed = document_.suppressedRemoteAnnotationIDs;
    stableSortBy(suppressed);
    suppressed.erase(std::unique(suppressed.begin(), suppressed.end()), suppressed.end());
    edit_.commit();
    return outcome_;
  }

 private:
  // The records that wait for their first item, as a create whose reply was lost does, indexed whole and by the colour
  // that an item of each holds. None comes to wait, stops waiting or changes colour while the strangers are taken in.
  struct Unconfirmed {
    // Before the indexes, which fill them.
    std::map<std::tuple<int64_t, int64_t, int64_t>, uint32_t> colors;
    std::vector<size_t> members;
    PlaceIndex all;
    PlaceIndex byColor;
    std::optional<std::optional<Timestamp>> earliest;  // read once

    explicit Unconfirmed(const AnnotationRecords& annotations)
        : all(annotations, awaitsCreation),
          byColor(PlaceIndex::grouped(annotations, [&](size_t at) -> std::optional<uint32_t> {
            if (!awaitsCreation(annotations[at])) return std::nullopt;
            members.push_back(at);
            const auto color = RemoteSync::wordsOf(annotations[at]).color;
            return colors.try_emplace(std::tuple(color.r, color.g, color.b), static_cast<uint32_t>(colors.size()))
                .first->second;
          })) {}

    std::optional<uint32_t> groupOfColor(const WireRemoteAnnotation& remote) const {
      const auto color = RemoteSync::wordsOf(remote).color;
      const auto group = colors.find(std::tuple(color.r, color.g, color.b));
      return group == colors.end() ? std::nullopt : std::optional(group->second);
    }

    // The earliest that a push of any of them can have been made, as each came to be or was made anew. Known only once
    // the merge has read when records were made anew, which it reads where a search first asks, as records stand then.
    std::optional<Timestamp> earliestPush(Merge& merge) {
      if (earliest) return *earliest;
      if (!merge.madeAnewAt_) return std::nullopt;
      std::optional<Timestamp> first;
      for (const size_t at : members) {
        const TextAnnotation& record = merge.document_.annotations[at];
        Timestamp from = record.createdAt;
        if (const auto anew = merge.madeAnewOf(record)) from = std::max(from, *anew);
        if (!first || from < *first) first = from;
      }
      return *(earliest = first);
    }
  };

  // The version that a record's item took in with the reply to its create, as the record tells it (`versionOfMaking`).
  struct VersionOfMaking {
    int64_t version;
    // The record's newest entry is an edit made before it was tied, which may have gone out after the create, as an
    // update whose version this then is.
    bool mayBeOfAnUpdate;
  };

  // What `madeBeforeItemOf` asks first, told from a tied record's index with the dates of making read once, so that the
  // records in a crowded place are mostly passed over without reading their items' stamps again: whether the remote one
  // was made in the record's life, and not after its item. Their items are those of the pull that they held when it
  // was first asked: no tied record takes another remote id during a merge.
  struct MayBeMadeBeforeItem {
    const AnnotationRecords& records;
    const std::vector<std::optional<RemoteSync::Making>>& itemMakings;    // by index
    const std::vector<std::optional<VersionOfMaking>>& versionsOfMaking;  // by index, of items that the pull lacks
    RemoteSync::Making remote;
    // Whether a record whose item the pull lacks is asked by the version that its item was made at, as only the search
    // for a create sent again asks, which retires what it finds: of a push that may have been edited, the user is to
    // say with both items at hand.
    bool byVersionOfMaking = false;

    bool operator()(size_t index) const {
      if (!knowsItemOf(index)) return true;
      const auto& item = itemMakings[index];
      if (!item) return wasLastWrittenBeforeMakingOf(index) && RemoteSync::madeInLifeOf(records[index], remote);
      return RemoteSync::madeNoLaterThan(remote, *item) && RemoteSync::madeInLifeOf(records[index], remote);
    }

    // Of a record whose item the pull lacks, the version that the item was made at tells it: the remote record was
    // last written, and so made, before it. Not of one that names a profile, which the item may not have been made by,
    // nor of one dated after the stamp that the record took in with that version, whose version then says otherwise
    // than its date. Where that may be the version of an update that followed the create, another reader's mark made
    // between the two stands below it too: only a push of what the record holds now, which that mark cannot hold but
    // by chance, was then made before the update and so, as what the update sent, by the create.
    bool wasLastWrittenBeforeMakingOf(size_t index) const {
      const auto& made = versionsOfMaking[index];
      const auto& version = remote.record->version;
      return byVersionOfMaking && made && version && *version < made->version && !remote.record->profileId &&
             !isDatedAfterMakingOf(records[index]) &&
             (!made->mayBeOfAnUpdate || RemoteSync::holdsWordsAndBoxOf(*remote.record, records[index]));
    }

    bool isDatedAfterMakingOf(const TextAnnotation& record) const {
      const auto& stamp = record.ackedRemoteModified;
      return remote.made && stamp && isLater(*remote.made, RemoteSync::latestInstantOf(*stamp));
    }

    // Only records appended since the dates were read are passed unasked.
    bool knowsItemOf(size_t index) const { return index < itemMakings.size(); }
  };

  // Records for a search that only those whose items were made by the remote record's profile, or by none named, can
  // pass, as `MayBeMadeBeforeItem` tells: grouped by that profile, so that the marks of other readers in a crowded
  // place are passed over whole. A remote record that names no profile is compared with all of them.
  struct ByMaker {
    static constexpr uint32_t unnamed = 0;

    PlaceIndex all;
    PlaceIndex grouped;
    std::unordered_map<TextView, uint32_t> groups;  // of the profiles named, from 1
    std::vector<size_t> members;                    // the records indexed, ascending
    size_t contentChanges = 0;                      // that the merge had made when they were indexed

    // The same records by the words that a push of each may hold, each in a group for every version of it that the
    // log keeps and for its item, from 1, or in `anyWords` where a version that the log does not keep may tell.
    // Made only for a crowded place, and read only while the records hold what they held when they were indexed.
    struct ByWords {
      PlaceIndex index;
      std::unordered_map<RemoteSync::Words, uint32_t, RemoteSync::WordsHash> groups;
    };
    static constexpr uint32_t anyWords = 0;
    std::optional<ByWords> byWords;

    // How many records a search of the place reads.
    size_t countNear(const Place& place, const MayBeMadeBeforeItem& mayBeMade) const {
      const auto& profile = mayBeMade.remote.record->profileId;
      if (!profile) return all.countNear(place, 0);
      const auto group = groups.find(*profile);
      return grouped.countNear(place, unnamed) + (group == groups.end() ? 0 : grouped.countNear(place, group->second));
    }

    template <class Predicate>
    std::optional<size_t> firstMatch(const Place& place, const MayBeMadeBeforeItem& mayBeMade,
                                     const Predicate& isWanted) const {
      const auto& profile = mayBeMade.remote.record->profileId;
      if (!profile) return all.firstMatch(place, mayBeMade, isWanted);
      const auto first = grouped.firstMatchIn(unnamed, place, mayBeMade, isWanted);
      const auto group = groups.find(*profile);
      if (group == groups.end()) return first;
      const auto named = grouped.firstMatchIn(group->second, place, mayBeMade, isWanted);
      return named && (!first || *named < *first) ? named : first;
    }
  };

  // Whether the records that the pull lacks may be taken as deleted. The known ids that the pull holds are told apart
  // by the remote record that holds each, so that only those it lacks need a set of their own.
  bool judgePull() {
    std::vector<bool> isKnown(remotes_.size());
    size_t knownReturned = 0;
    RemoteSync::IdSet missing;
    for (size_t index = 0; index < document_.annotations.size(); ++index) {
      const TextAnnotation& annotation = document_.annotations[index];
      if (!isTied(annotation) || !annotation.ackedRemoteModified) continue;
      if (const WireRemoteAnnotation* remote = itemOf(index)) {
        if (markOnce(isKnown, *remote)) ++knownReturned;
      } else {
        missing.insert(*annotation.mendeleyId);
      }
    }

    const bool allowed = RemoteSync::pullAllowsDeletion(knownReturned + missing.size(), missing.size(), byId_.empty(),
                                                        answeredByPairedPC_);
    outcome_.pullFromPairedPCHeld = !allowed && answeredByPairedPC_;
    outcome_.pullDistrusted = !allowed && !answeredByPairedPC_;
    return allowed;
  }

  // Null where the pull holds no record of that id.
  const WireRemoteAnnotation* remoteWithId(TextView id) const {
    expectPullHeld();
    return byId_.find(id);
  }

  // A step that reads the pull after it went fails the merge rather than reading what is gone.
  void expectPullHeld() const {
    if (pullIsSpent_) throw std::logic_error("the pull was let go before a step that reads it");
  }

  size_t placeOf(const WireRemoteAnnotation& remote) const { return static_cast<size_t>(&remote - remotes_.data()); }

  // The same for the remote id of the record at `index`. Each record that the document held before the merge was looked
  // up once, and that item stays its own while the record keeps its remote id.
  const WireRemoteAnnotation* itemOf(size_t index) const {
    expectPullHeld();
    if (itemsAreSettled_) return itemOf_[index];
    const auto& id = document_.annotations[index].mendeleyId;
    if (!id) return nullptr;
    const WireRemoteAnnotation* const known = index < itemOf_.size() ? itemOf_[index] : nullptr;
    return known && known->id->bytes() == id->bytes() ? known : remoteWithId(*id);
  }

  // Whether the remote record was not marked before.
  bool markOnce(std::vector<bool>& marks, const WireRemoteAnnotation& remote) const {
    const size_t index = placeOf(remote);
    const bool isFirst = !marks[index];
    marks[index] = true;
    return isFirst;
  }

  // Notes a remote clock that looks wrong.
  bool checkImplausible(Timestamp stamp) {
    const bool implausible = RemoteSync::isImplausible(stamp, occasion_.now);
    outcome_.sawImplausibleRemoteStamp |= implausible;
    return implausible;
  }

  void reconcile(TextAnnotation& annotation, const WireRemoteAnnotation& remote) {
    if (annotation.pendingOp == Op::conflict && annotation.conflictKind == Conflict::remoteDeleted) {
      // It was not deleted after all, only left out of a partial pull: the local change is still to be sent.
      annotation.pendingOp = Op::update;
      annotation.conflictKind.reset();
    }
    const Timestamp stamp = RemoteSync::parsedStamp(remote.lastModified).value_or(Timestamp::distantPast());
    const bool implausible = checkImplausible(stamp);
    const bool newer = !implausible && isLater(stamp, annotation.lastModified);
    // An acknowledged stamp is from the remote clock too, so it tells a change however wrong that clock is.
    const auto& acknowledged = annotation.ackedRemoteModified;
    const bool changed = (acknowledged ? isLater(stamp, *acknowledged) : implausible || newer) ||
                         hasChangedWithinTheStamp(annotation, remote);

    if (annotation.pendingOp != Op::none) {
      if (changed && !implausible && holdsItsPush(remote, stamp, annotation)) {
        return settleAsPushed(annotation, stamp, remote.version);
      }
      if (changed) raiseConflict(annotation, annotation.conflictKind.value_or(Conflict::edited));
    } else if (changed || newer) {
      return takeRemoteVersion(annotation, remote);
    } else if (!acknowledged) {
      annotation.ackedRemoteModified = stamp;
    }
    if (!changed && !annotation.ackedRemoteVersion) annotation.ackedRemoteVersion = remote.version;
  }

  // A push that waits, for an item written since the record last changed that holds all that the push writes: the
  // reply to that push was lost, or another device wrote the same. Either way the two sides agree, and there is nothing
  // to ask or to send. A record changed after that write holds a later edit, even of the same words, which is still to
  // be sent: taken for written then, it would give way to another device's edit made in between and sent after. A
  // stamp in whole seconds cannot tell that apart within its second, and neither can a version below the acknowledged
  // one, from a listing older than one already merged; those are asked, which loses nothing. A conflict stays the
  // reader's to settle.
  static bool holdsItsPush(const WireRemoteAnnotation& remote, Timestamp stamp, const TextAnnotation& annotation) {
    if (annotation.pendingOp != Op::create && annotation.pendingOp != Op::update) return false;
    if (annotation.lastModified > stamp) return false;
    if (remote.version && annotation.ackedRemoteVersion && *remote.version < *annotation.ackedRemoteVersion) {
      return false;
    }
    const WireRemoteAnnotation pushed = RemoteSync::makeDTO(annotation);
    const auto positions = remote.positions.value_or(std::vector<AnnotationPosition>());
    return RemoteSync::inferredKind(remote.type, positions) == annotation.kind &&
           RemoteSync::holdsContentOf(remote, annotation) && remote.fontSize == pushed.fontSize &&
           remote.rotation == pushed.rotation;
  }

  // As the reply to the push would have left it.
  static void settleAsPushed(TextAnnotation& annotation, Timestamp stamp, std::optional<int64_t> version) {
    annotation.pendingOp = Op::none;
    annotation.ackedRemoteModified = annotation.lastModified = stamp;
    annotation.ackedRemoteVersion = version;
  }

  // Two writes close together on the remote clock can have one stamp, but not one version. Where the versions are not
  // known, a record with nothing to send must hold what the remote one holds.
  static bool hasChangedWithinTheStamp(const TextAnnotation& annotation, const WireRemoteAnnotation& remote) {
    if (annotation.ackedRemoteVersion && remote.version) return *remote.version != *annotation.ackedRemoteVersion;
    return annotation.ackedRemoteModified && annotation.pendingOp == Op::none &&
           !RemoteSync::holdsContentOf(remote, annotation);
  }

  void takeRemoteVersion(TextAnnotation& annotation, const WireRemoteAnnotation& remote) {
    auto before = std::exchange(annotation, RemoteSync::replacedByRemote(annotation, remote, occasion_.now));
    std::swap(annotation.id, before.id);  // one id: the record keeps the very one it held, which a view may read
    noteChangedInMerge(annotation);
    takenOverAt_.try_emplace(static_cast<size_t>(&annotation - document_.annotations.data()), edit_.logged().size());
    logMerged(Action::syncedFromRemote, annotation, std::move(before));
  }

  // The record as it stood before this merge took its item's later version, if it did: a version of it as much as
  // those that the log keeps, which it joins once the merge is done, so its pushes are told by it now too.
  const TextAnnotation* versionTakenOver(size_t index) const {
    const auto entry = takenOverAt_.find(index);
    return entry == takenOverAt_.end() ? nullptr : &*edit_.logged()[entry->second].before;
  }

  void followRemoteDeletion(TextAnnotation& annotation) {
    if (annotation.pendingOp == Op::update || annotation.pendingOp == Op::conflict) {
      return raiseConflict(annotation, Conflict::remoteDeleted);
    }
    logMerged(Action::deleted, annotation, annotation);
    annotation.tombstonedAt = annotation.lastModified = occasion_.now;
    annotation.pendingOp = Op::none;
    annotation.conflictKind.reset();
    // The remote id is not suppressed: the pull may have been partial, and a later one that holds it brings it back.
  }

  // Nothing or an edit to send: a conflict is the user's to settle.
  static bool mayJoin(const TextAnnotation& annotation) {
    return annotation.pendingOp == Op::none || annotation.pendingOp == Op::update;
  }

  // The later edit of one mark wins, and is sent to the item that stays.
  void takeContentOf(TextAnnotation& record, const TextAnnotation& copy) {
    noteChangedInMerge(record);
    ++contentChanges_;
    TextAnnotation before = record;
    record.takeContentOf(copy);
    record.markEdited(copy.lastModified);
    logMerged(Action::updated, record, std::move(before));
  }

  // The item as the record held it when a merge brought it in: its words then, before edits of it here or elsewhere.
  WireRemoteAnnotation asBroughtInBy(const TextAnnotation& record, const WireRemoteAnnotation& item) {
    const TextAnnotation* const version = logIndex().firstVersionOf(record.id);
    const TextAnnotation* first = version ? version : &record;
    WireRemoteAnnotation brought = item;
    brought.color = first->color;
    brought.text = first->text;
    brought.comment = first->comment;
    brought.positions = first->positions;
    return brought;
  }

  // Not brought in by a merge: its pushes are this device's.
  bool wasMadeHere(const TextAnnotation& record) { return logIndex().wasMadeHere(record.id); }

  bool wasBroughtIn(const TextAnnotation& record) { return logIndex().wasBroughtIn(record.id); }

  // In the order of the pull: those whose id is neither suppressed nor held by a record, live or not.
  std::vector<const WireRemoteAnnotation*> unaccountedRemotes() const {
    expectPullHeld();
    std::vector<bool> isAccounted(remotes_.size());
    const auto account = [&](TextView id) {
      if (const WireRemoteAnnotation* remote = remoteWithId(id)) markOnce(isAccounted, *remote);
    };
    for (const Text& id : document_.suppressedRemoteAnnotationIDs) account(id);
    for (size_t index = 0; index < document_.annotations.size(); ++index) {
      if (const WireRemoteAnnotation* remote = itemOf(index)) markOnce(isAccounted, *remote);
    }
    std::vector<const WireRemoteAnnotation*> remotes;
    for (size_t index = 0; index < remotes_.size(); ++index) {
      if (remotes_[index].id && !isAccounted[index]) remotes.push_back(&remotes_[index]);
    }
    return remotes;
  }

  // An earlier push of a mark made here and deleted that waits to delete the item of its create, as where the reply to
  // a create sent again came only after the deletion, and that no live record here may be a push of, goes with it
  // rather than coming in as the mark that the reader deleted: made in the mark's life and no later than that item,
  // which the pull holds, of the version that the mark was deleted in or of one that it held while it waited for its
  // first item. Asked only of an item never written since it was made.
  bool retireEarlierPushOfDeleted(const WireRemoteAnnotation& remote, const Place& place) {
    const bool isPush = std::ranges::any_of(waitingToDeleteOwnItem(), [&](size_t at) {
      const TextAnnotation& tombstone = document_.annotations[at];
      const WireRemoteAnnotation* const item = itemOf(at);
      return tombstone.kind == place.kind && item && RemoteSync::madeNoLaterThan(remote, *item) &&
             isPushOfDeleted(tombstone, remote);
    });
    if (isPush) retire(remote);
    return isPush;
  }

  // The tombstones of marks made here that wait to delete the item of their create, by index, as the document held
  // them: not one that waits to delete a second item of a mark that lives on, nor one that the reader gave up for the
  // remote side, whose twin is the copy that the reader chose (`holdsRetiredItem`). One that this merge tied to an
  // item is among them too, which changes nothing: a push of it made no later than that item is one all the same.
  const std::vector<size_t>& waitingToDeleteOwnItem() {
    if (waitingToDeleteOwnItem_) return *waitingToDeleteOwnItem_;
    auto& waiting = waitingToDeleteOwnItem_.emplace();
    for (size_t at = 0; at < itemOf_.size(); ++at) {
      const TextAnnotation& record = document_.annotations[at];
      if (!record.isLive() && record.mendeleyId && record.pendingOp == Op::delete_ &&
          logIndex().wasMadeHere(record.id) && !holdsRetiredItem(record)) {
        waiting.push_back(at);
      }
    }
    return waiting;
  }

  // Ties the remote record to the tombstone of its twin, if there is one, so that the deletion can be pushed. Asked
  // only of an item never written since it was made.
  bool adopt(const WireRemoteAnnotation& remote, const Place& place, PlaceIndex& tombstones) {
    const auto index = tombstones.firstMatch(
        place, [&](size_t candidate) { return isPushOfDeleted(document_.annotations[candidate], remote); });
    if (!index) return false;
    tombstones.remove(*index);
    tiedForDeletion_.push_back(*index);
    takeForDeletion(document_.annotations[*index], *remote.id);
    return true;
  }

  // A second push of a tombstone that this merge tied to an item, as where the mark was deleted while two of its
  // creates had lost their replies, and that no live record here may be a push of, goes with it rather than coming
  // in as the mark that the reader deleted. Asked only of an item never written since it was made.
  bool retireSecondPushOfDeleted(const WireRemoteAnnotation& remote, const Place& place) {
    const bool isPush = std::ranges::any_of(tiedForDeletion_, [&](size_t at) {
      const TextAnnotation& tombstone = document_.annotations[at];
      return tombstone.kind == place.kind && isPushOfDeleted(tombstone, remote);
    });
    if (isPush) retire(remote);
    return isPush;
  }

  // A push of the version that the mark was deleted in, or, made while it waited for its first item, of one that it
  // held before: a create whose reply was lost went out with it, and the reader deleted that mark since.
  bool isPushOfDeleted(const TextAnnotation& tombstone, const WireRemoteAnnotation& remote) {
    return RemoteSync::mayBePushOfDeleted(tombstone, remote) ||
           (RemoteSync::madeInLifeOf(tombstone, remote) &&
            mayBePushOfOtherVersion(tombstone, remote, std::optional<Timestamp>()));
  }

  // Ties the tombstone to the item, whose id is suppressed, so that its deletion goes there.
  void takeForDeletion(TextAnnotation& tombstone, const Text& remoteId) {
    tombstone.mendeleyId = remoteId;
    tombstone.pendingOp = Op::delete_;
    document_.suppressRemoteId(tombstone.mendeleyId);
  }

  // Where several records wait in one place, the one whose colour and box the remote record holds is the one it was
  // pushed of, as one in its colour that covers a little more or less of the line is another mark; of those, or failing
  // them, one whose words it holds, or else one whose colour it holds. A record that came to be, or was made anew, only
  // after the remote one was made cannot have been pushed as it: that is another mark, and comes in beside the record,
  // as keeping the record must not tie it to that mark's item, which its push would overwrite and which the device that
  // made it would still take for its own. So does one that the user kept the record beside, which keeping it did not
  // take: asked again, the record would wait in conflict at every merge and never be sent.
  //
  // Of those in its colour and box whose words it does not hold, one whose marked words from the paper it holds goes
  // first: no edit elsewhere changes those, so they still tell an item edited since it was made. One whose keep while
  // it waited passed such an item over, as a push that another of them may equally be, is not asked again: the other
  // is, or, where none is left, the item comes in beside it, with what was written on it elsewhere. A push of a version
  // that it left before the one that the keep weighed is still asked about: it lacks the record's words as the
  // record's own create, sent before an edit here, does.
  //
  // All but the last choice ask for the remote record's colour, so only the records in that colour are read for them,
  // each once; and a remote record made before every waiting record came to be is no push of any.
  bool flagDuplicate(const WireRemoteAnnotation& remote, const Place& place, Unconfirmed& unconfirmed) {
    const auto making = RemoteSync::Making::of(remote);
    if (const auto earliest = unconfirmed.earliestPush(*this);
        earliest && making.made && RemoteSync::latestInstantOf(*making.made) < *earliest) {
      return false;
    }
    const auto mayBePush = [&](const TextAnnotation& record) {
      return RemoteSync::mayBeMadeAsPushOf(record, making, madeAnewOf(record)) && !wasKeptBeside(record, making) &&
             !wasPassedOverBy(record, making);
    };
    std::optional<size_t> index;
    if (const auto group = unconfirmed.groupOfColor(remote)) {
      enum class Likeness { wordsAndBox, papersWordsAndBox, colorAndBox, words, color };
      const auto likenessOf = [&](const TextAnnotation& record) {
        const bool holdsWords = RemoteSync::holdsWordsOf(remote, record);
        const bool holdsBox = RemoteSync::coversBoxOf(remote, record);
        if (holdsWords && holdsBox) return Likeness::wordsAndBox;
        if (holdsBox && RemoteSync::holdsPapersWordsOf(remote, record)) return Likeness::papersWordsAndBox;
        if (holdsBox) return Likeness::colorAndBox;
        return holdsWords ? Likeness::words : Likeness::color;
      };
      std::optional<std::pair<Likeness, size_t>> likest;
      unconfirmed.byColor.firstMatchIn(
          *group, place, [](size_t) { return true; },
          [&](size_t candidate) {
            const TextAnnotation& record = document_.annotations[candidate];
            const auto likeness = std::pair(likenessOf(record), candidate);
            if ((!likest || likeness < *likest) && mayBePush(record)) likest = likeness;
            return false;  // each is read
          });
      if (likest) index = likest->second;
    }
    if (!index) {
      index = unconfirmed.all.firstMatch(place,
                                         [&](size_t candidate) { return mayBePush(document_.annotations[candidate]); });
    }
    if (index) raiseConflict(document_.annotations[*index], Conflict::duplicate);
    return index.has_value();
  }

  // Kept against a duplicate after the remote record was made, and left beside it (`KeptWhileWaiting::leftBeside`).
  bool wasKeptBeside(const TextAnnotation& record, const RemoteSync::Making& remote) {
    const RemoteSync::KeptWhileWaiting* kept = keptWhileWaitingOf(record);
    return kept && kept->leftBeside(record, remote, [&](std::optional<Timestamp> before) {
      return mayBePushOfOtherVersion(record, *remote.record, before);
    });
  }

  // Kept while it waited after the item was made, which holds other words than the record's: that keep passed the item
  // over as a push that another record waiting beside it may equally be (`KeptWhileWaiting::passedOver`).
  bool wasPassedOverBy(const TextAnnotation& record, const RemoteSync::Making& remote) {
    const RemoteSync::KeptWhileWaiting* kept = keptWhileWaitingOf(record);
    return kept && kept->passedOver(record, remote, [&](std::optional<Timestamp> before) {
      return mayBePushOfOtherVersion(record, *remote.record, before);
    });
  }

  // Of the versions below, those that a later one replaced before `replacedBefore`, where it is given
  // (`KeptWhileWaiting::isReplacedIn`).
  bool mayBePushOfOtherVersion(const TextAnnotation& record, const WireRemoteAnnotation& remote,
                               std::optional<Timestamp> replacedBefore) {
    return mayBePushOfVersionHeldWithoutItem(record, remote, replacedBefore) ||
           mayBePushOfUnrecordedVersion(record, remote, replacedBefore);
  }

  // The record's newest keep against a duplicate while it waited for its first item, if it has one.
  const RemoteSync::KeptWhileWaiting* keptWhileWaitingOf(const TextAnnotation& record) {
    if (!keptWhileWaiting_) keptWhileWaiting_ = RemoteSync::keptWhileWaiting(document_.changeLog);
    const auto kept = keptWhileWaiting_->find(record.id);
    return kept == keptWhileWaiting_->end() ? nullptr : &kept->second;
  }

  // A second item of a record that is tied already: a create whose reply was lost, sent again because the pull that
  // followed lacked the first item. It holds the words and box that the record has or once had, and was made between
  // the record and the item that the record is tied to. It is deleted remotely, through a tombstone of its own, so that
  // no device keeps it as a mark of its own.
  bool retireLostPush(const WireRemoteAnnotation& remote, const Place& place, ByMaker& tied) {
    MayBeMadeBeforeItem mayBeMade = mayBeMadeBeforeItemOf(remote);
    mayBeMade.byVersionOfMaking = true;
    const auto index = firstMatch(
        tied, place, mayBeMade, [&] { return std::optional(RemoteSync::wordsOf(remote)); },
        [&](size_t candidate) { return isLostPushOf(candidate, remote, mayBeMade); });
    if (!index) return false;
    TextAnnotation& record = document_.annotations[*index];
    // One that a conflict of the record may be about waits beside it for the user's answer.
    if (!mayJoin(record)) return true;
    // A record that a merge brought in and that was never made anew here has made no create but those that a host sent
    // it anew with, so an item written elsewhere since it was made, to hold other than the record, may as well be the
    // other device's own mark of it, sent anew there and edited since, as a lost push of the record: deleting it would
    // take that mark from every device, whenever the record last changed here. It comes in beside the record, a mark
    // twice at worst; asked about, it could stay a question that keeping the record does not settle, as it may hold a
    // colour that the record has left.
    if (isBroughtInNeverMadeAnew(record) && RemoteSync::showsWriteSinceMade(remote) &&
        !RemoteSync::holdsContentOf(remote, record)) {
      return false;
    }
    // Brought back from the deletion of its item by another device's edit there, the record may stand beside the very
    // item that the reader gave its own up for: the reader is to say whether the two are one, as for one written since.
    if (wasWrittenSince(remote, record) || cameBackInMerge_.contains(record.id)) {
      // Without the record's own item, which the user would weigh it against, it waits for a pull that holds both.
      if (!itemOf(*index)) return false;
      // Written back to what the record held while it was made, it may have been edited and edited back, or only
      // written again as it was: the document cannot tell that from the record's later edit being the mark's last, so
      // the user is to say which is. It waits beside the record until then, as for any conflict the record has open.
      // So it does where the record holds an edit not sent yet, or sent only with the push that its own item confirmed
      // since the write elsewhere: the item's stamp tells when that write was sent, not when it was written, which may
      // have been before the record's edit.
      if (record.pendingOp == Op::update || wentOutSinceWriteOn(remote, record) ||
          holdsVersionOfItsMaking(remote, record, versionTakenOver(*index)) || cameBackInMerge_.contains(record.id) ||
          holdsOnlyWhatItLeftBeforeSentAnew(remote, record)) {
        raiseConflict(record, Conflict::duplicate);
        return true;
      }
      takeContentOf(record, RemoteSync::replacedByRemote(record, remote, occasion_.now));
    }
    retire(remote);
    return true;
  }

  // Its item's creates were those of the device that made the mark, as its log tells.
  bool isBroughtInNeverMadeAnew(const TextAnnotation& record) {
    return wasBroughtIn(record) && !madeAnewOf(record).has_value();
  }

  // A second item of a record made here whose own item this merge found deleted, as where another device deleted the
  // mark in the item that the record took while a pull of that device held both: the create sent first, whose reply
  // was lost, holds the mark too, and goes the same way rather than coming in as a mark that nobody made. Without the
  // record's item, only the version that the item was made at tells a push of the record's from another reader's mark
  // (`versionOfMaking`): written before the record's create was confirmed, and so never written since, holding the
  // words and box that the record has or once had.
  bool retireLostPushOfDeleted(const WireRemoteAnnotation& remote, const Place& place,
                               const std::optional<PlaceIndex>& deleted) {
    if (!deleted) return false;
    MayBeMadeBeforeItem mayBeMade = mayBeMadeBeforeItemOf(remote);
    mayBeMade.byVersionOfMaking = true;
    const auto index = deleted->firstMatch(place, mayBeMade, [&](size_t candidate) {
      return !mayBeTheOneKeptOver(remote, document_.annotations[candidate]) &&
             isLostPushOf(candidate, remote, mayBeMade);
    });
    if (!index) return false;
    retire(remote);
    return true;
  }

  // Made in the second that the record's own item was, in whole seconds, it may as well have been made just after that
  // item: a device whose pull held both then took the record's item for a second create of this one and deleted it,
  // and this one is the mark that it kept.
  static bool mayBeTheOneKeptOver(const WireRemoteAnnotation& remote, const TextAnnotation& record) {
    const auto made = RemoteSync::parsedStamp(remote.created);
    return made && record.ackedRemoteModified && *made <= *record.ackedRemoteModified &&
           RemoteSync::latestInstantOf(*made) >= *record.ackedRemoteModified;
  }

  bool followedRemoteDeletionInMerge(size_t index) const {
    return std::binary_search(deletedInMerge_.begin(), deletedInMerge_.end(), index);
  }

  // Deletes the item remotely, through a tombstone that takes its id. The records may move: no view of one is read
  // after it, unless room was made for it first, as for the strangers.
  void retire(const WireRemoteAnnotation& remote) {
    TextAnnotation& copy =
        document_.annotations.emplace_back(RemoteSync::makeLocal(remote, occasion_.newId(), occasion_.now));
    copy.tombstonedAt = occasion_.now;
    copy.pendingOp = Op::delete_;
    document_.suppressRemoteId(copy.mendeleyId);
  }

  // What a copy retired as a push of the record hands on to it, where the copy holds the later edit: all that it says,
  // while it stands in the record's colour and box, but what a highlight or underline marks on the page, and only if
  // it was changed beyond the reach of the record's stamp where this merge brought the record's content in from
  // another device (not from another copy, whose words were written on this device's clock); its words alone, in the
  // record's colour and box, where it stands where the record stood before the reader moved or recoloured the record
  // here. One that stands elsewhere holds a push of a version that the record left for another
  // device's: what was done to it since was not done to the mark that the record is.
  std::optional<TextAnnotation> handedOnBy(const TextAnnotation& copy, const TextAnnotation& record) {
    if (record.hasSameContent(copy) || !holdsTheLaterEdit(copy, record)) return std::nullopt;
    if (RemoteSync::standsWith(copy, record)) {
      const bool takenInByThisMerge =
          idsChangedInMerge().contains(record.id) && !tookCopysWordsInMerge_.contains(record.id);
      if (takenInByThisMerge && !isLater(lastChangedHere(copy), RemoteSync::latestInstantOf(lastChangedHere(record)))) {
        return std::nullopt;
      }
      TextAnnotation whole = copy;
      if (writesInTheComment(whole)) whole.text = record.text;
      return whole;
    }
    if (holdsTheSameWords(copy, record) || !placeLeftByTheReaderAlone(copy, record)) return std::nullopt;
    TextAnnotation words = record;
    readersWordsOf(words) = readersWordsOf(copy);
    words.lastModified = copy.lastModified;
    return words;
  }

  // A highlight or an underline: the reader writes in its comment, and its text is what it marks on the page, which
  // another device may have changed.
  static bool writesInTheComment(const TextAnnotation& mark) {
    return mark.kind != AnnotationKind::stickyNote && mark.kind != AnnotationKind::freeText;
  }

  // The words that a reader writes in a mark: a note's or a text box's text, the comment on a highlight or underline.
  template <class Mark>
  static auto readersWordsOf(Mark& mark) -> decltype((mark.text)) {
    return writesInTheComment(mark) ? mark.comment : mark.text;
  }

  static bool holdsTheSameWords(const TextAnnotation& one, const TextAnnotation& other) {
    return readersWordsOf(one) == readersWordsOf(other);
  }

  // Of two records of one mark, whether the copy holds what was written last: changed after the record last changed
  // here, or, where stamps in whole seconds cannot tell the two apart, changed here by the reader after all that the
  // record holds had reached this device, as the order of the log tells. The copy's change is read as the record's
  // is: the stamp of the reply to a push of the copy's own tells when the service took the push, which may be after
  // the reader changed the record, not when the reader wrote what the push carried.
  bool holdsTheLaterEdit(const TextAnnotation& copy, const TextAnnotation& record) {
    return lastChangedHere(copy) > lastChangedHere(record) || wasChangedByTheReaderSince(copy, record) ||
           (tookItsItemIn(copy) && wasWrittenAfterItsItemTakenIn(copy.ackedRemoteVersion, record));
  }

  // The record stood in the copy's colour and box before its newer entries, each of which is logged here in the
  // reader's name (as a merge logs what it takes in too) or took in another device's words and left colour and box
  // alone. Words from elsewhere do not stop the walk: the copy holds the later edit, so its words are newer than
  // theirs. A record that this merge brought back from its tombstone in the box it went in, with what another device
  // gave it before the reader last wrote the copy's words, is walked from its tombstone, whose deletion is passed.
  bool placeLeftByTheReaderAlone(const TextAnnotation& copy, const TextAnnotation& record) {
    const TextAnnotation* standing = &record;  // as the record stood after the entry
    bool cameBack = false;
    if (idsChangedInMerge().contains(record.id)) {
      const TextAnnotation* const taken = versionTakenOver(static_cast<size_t>(&record - document_.annotations.data()));
      if (!taken || taken->isLive() || !cameBackWhereItWent(copy, record, *taken)) return false;
      cameBack = true;
      standing = taken;
    }
    const auto& index = logIndex();
    const auto newest = index.newestEntries.find(record.id);
    if (newest == index.newestEntries.end()) return false;
    const AnnotationHistoryEntry& first = *index.firstEntries.at(record.id);
    const auto& log = document_.changeLog;
    for (auto entry = log.begin() + (newest->second - log.data()); entry != log.end(); ++entry) {
      if (entry->annotationId != record.id) continue;
      if (!entry->before) return false;
      if (std::exchange(cameBack, false) && entry->action == Action::deleted) continue;
      const bool tookOnlyWords =
          entry->action == Action::syncedFromRemote && RemoteSync::standsWith(*entry->before, *standing);
      if (!RemoteSync::isReadersChange(*entry, first) && !tookOnlyWords) return false;
      if (RemoteSync::standsWith(copy, *entry->before)) return true;
      standing = &*entry->before;
    }
    return false;
  }

  // Brought back from its tombstone, `went`, as it went, where the reader wrote words in the copy (written there, they
  // are later than the record's, which went before the copy came), or in the box it went in with what another device
  // gave it while it lay deleted here, before the reader last wrote the copy's words. Their stamp and the reader's are
  // read on two clocks: where they lie within a stamp's reach of each other, what came back stands, and a stamp in
  // whole seconds may stand for any instant of its second. Words that another copy handed on in this merge were
  // written here, on the reader's own clock, and the later of the two is plainly the later.
  bool cameBackWhereItWent(const TextAnnotation& copy, const TextAnnotation& record, const TextAnnotation& went) {
    if (record.hasSameContent(went)) return wordsLastWrittenHere(copy).has_value();
    if (!RemoteSync::coversBoxOf(RemoteSync::makeDTO(went), record)) return false;
    const auto written = wordsLastWrittenHere(copy);
    if (!written) return false;
    const Timestamp changed = lastChangedHere(record);
    if (tookCopysWordsInMerge_.contains(record.id)) return *written > changed;
    return isLater(*written, RemoteSync::latestInstantOf(changed));
  }

  // When the reader last changed the copy's words, as the newest of its entries that did tells: a re-anchor, a
  // recolour, or a restore in place of a highlight or underline (which keeps the comment) leaves the words as old as
  // they were. A copy that an undo gave back the very words it came in with holds none of the reader's; one that the
  // reader wrote them in again holds the reader's latest.
  // Where the log cannot tell (this merge changed the copy, the log holds none of the reader's entries that wrote
  // them, or an entry from elsewhere stands between), the copy has no words of the reader's to hand on.
  std::optional<Timestamp> wordsLastWrittenHere(const TextAnnotation& copy) {
    if (idsChangedInMerge().contains(copy.id)) return std::nullopt;
    const auto& index = logIndex();
    const auto newest = index.newestEntries.find(copy.id);
    if (newest == index.newestEntries.end()) return std::nullopt;
    const AnnotationHistoryEntry& first = *index.firstEntries.at(copy.id);
    const auto& log = document_.changeLog;
    const TextAnnotation* standing = &copy;  // as the copy stood after the entry
    std::optional<Timestamp> written;
    bool undone = false;  // the words were last changed by an undo
    for (auto entry = log.begin() + (newest->second - log.data()); entry != log.end(); ++entry) {
      if (entry->annotationId != copy.id) continue;
      if (&*entry == &first) return written && undone && holdsTheSameWords(*standing, copy) ? std::nullopt : written;
      const bool keptTheComment = entry->action == Action::restored && !entry->before && writesInTheComment(*standing);
      if (keptTheComment) continue;
      if (!entry->before || !RemoteSync::isReadersChange(*entry, first)) return written;
      if (!written && !holdsTheSameWords(*entry->before, *standing)) {
        written = entry->at;
        undone = entry->action == Action::undid;
      }
      standing = &*entry->before;
    }
    return written;
  }

  // The copy's newest entry is a change that the reader made here, logged after the record's newest entry, and neither
  // record changed in this merge: what the copy holds was written after what the record holds.
  bool wasChangedByTheReaderSince(const TextAnnotation& copy, const TextAnnotation& record) {
    const auto& changed = idsChangedInMerge();
    if (changed.contains(copy.id) || changed.contains(record.id)) return false;
    const auto& index = logIndex();
    const auto ofCopy = index.newestEntries.find(copy.id);
    const auto ofRecord = index.newestEntries.find(record.id);
    if (ofCopy == index.newestEntries.end() || ofRecord == index.newestEntries.end()) return false;
    const AnnotationHistoryEntry& entry = *ofCopy->second;
    return RemoteSync::isReadersChange(entry, *index.firstEntries.at(copy.id)) &&
           ofCopy->second < ofRecord->second;  // the log runs newest first
  }

  // Written on another device, where it was a mark of its own, after it was made and after the record last changed
  // here, to hold other than the record holds: that edit is the mark's latest, even where it gave the push back words
  // that the record once had.
  bool wasWrittenSince(const WireRemoteAnnotation& item, const TextAnnotation& record) {
    if (!showsPlausibleWriteSinceMade(item)) return false;
    const auto changed = RemoteSync::parsedStamp(item.lastModified);
    return changed &&
           (isLater(*changed, lastChangedHere(record)) || wasWrittenAfterItsItemTakenIn(item.version, record)) &&
           !RemoteSync::holdsContentOf(item, record);
  }

  // This merge brought the record up to its own item, and nothing else has changed it since.
  bool tookItsItemIn(const TextAnnotation& record) const {
    const auto index = static_cast<size_t>(&record - document_.annotations.data());
    return takenOverAt_.contains(index) && record.pendingOp == Op::none;
  }

  // Of an item at `version` and the one that this merge brought the record up to, the service numbers its writes, so
  // the versions tell which was written last, also where their stamps lie within one another's reach, as two pushes
  // from one device do.
  bool wasWrittenAfterItsItemTakenIn(std::optional<int64_t> version, const TextAnnotation& record) const {
    return tookItsItemIn(record) && version && record.ackedRemoteVersion && *version > *record.ackedRemoteVersion;
  }

  // Written after it was made, as its stamps tell where both are read and the later is plausible.
  bool showsPlausibleWriteSinceMade(const WireRemoteAnnotation& item) const {
    return RemoteSync::showsPlausibleWriteSinceMade(item, occasion_.now);
  }

  // What the record holds went out with the push that its item confirmed no earlier than the item's latest write, as
  // the record's stamp of that push tells.
  static bool wentOutSinceWriteOn(const WireRemoteAnnotation& item, const TextAnnotation& record) {
    const auto changed = RemoteSync::parsedStamp(item.lastModified);
    return changed && record.ackedRemoteModified && !isLater(*changed, *record.ackedRemoteModified);
  }

  // As the log tells, unless this merge changed the record, whose stamp then tells when what it holds was written.
  Timestamp lastChangedHere(const TextAnnotation& record) {
    if (idsChangedInMerge().contains(record.id)) return record.lastModified;
    const auto& newest = logIndex().newestEntries;
    const auto entry = newest.find(record.id);
    return RemoteSync::lastChangedHere(record, entry == newest.end() ? nullptr : entry->second);
  }

  // Whether the item holds the words and box of a version that the record held while the item may have been made. Of
  // a version that a restore in place replaced, the log keeps only the comment that the restore left and the summary
  // of the change that made it, so its words are all that tell; the versions before it are known again. A version
  // that this merge took over is the newest that the log will keep, as it is once the merge is done.
  bool holdsVersionOfItsMaking(const WireRemoteAnnotation& item, const TextAnnotation& record,
                               const TextAnnotation* takenOver) const {
    constexpr Timestamp stillHeld{std::numeric_limits<int64_t>::max() / 2};
    const TextAnnotation* version = &record;
    const TextAnnotation* restoredOver = nullptr;  // as a restore in place left the record, the version before unknown
    Timestamp until = stillHeld;
    if (takenOver) {
      if (RemoteSync::mayBeMadeWithin(item, occasion_.now, until) && RemoteSync::holdsWordsAndBoxOf(item, record)) {
        return true;
      }
      version = takenOver;
      until = occasion_.now;
    }
    for (const AnnotationHistoryEntry& entry : document_.changeLog) {
      if (entry.annotationId != record.id) continue;
      if (restoredOver) {
        const RemoteSync::UnrecordedVersion replaced{.from = entry.at,
                                                     .until = until,
                                                     .pushedComment = RemoteSync::makeDTO(*restoredOver).comment,
                                                     .comment = restoredOver->comment,
                                                     .summary = entry.summary};
        if (RemoteSync::mayBeMadeWithin(item, entry.at, until) && RemoteSync::holdsWordsOf(item, record, replaced)) {
          return true;
        }
      } else if (RemoteSync::mayBeMadeWithin(item, entry.at, until) && RemoteSync::holdsWordsAndBoxOf(item, *version)) {
        return true;
      }
      const bool replacedUnrecorded = !entry.before && entry.action == Action::restored;
      restoredOver = replacedUnrecorded ? (restoredOver ? restoredOver : version) : nullptr;
      if (!entry.before && !replacedUnrecorded) return false;  // nothing came before it
      version = entry.before ? &*entry.before : nullptr;
      until = entry.at;
    }
    return version && RemoteSync::mayBeMadeWithin(item, Timestamp::distantPast(), until) &&
           RemoteSync::holdsWordsAndBoxOf(item, *version);
  }

  // One in the colour and the box of a tied record, or of a version that the log keeps of it from while it waited for
  // its first item, made while it held that version, or in any colour where a restore in place left no version of what
  // it replaced, made while it waited for its item, whose words it does not hold, may be such a push edited elsewhere
  // since, or another reader's mark: the user is to say whether the two are one. One in its colour that covers a little
  // more or less of the line is another mark, and so is one of other words that was never changed since it was made.
  bool flagCopy(const WireRemoteAnnotation& remote, const Place& place, ByMaker& tied) {
    const MayBeMadeBeforeItem mayBeMade = mayBeMadeBeforeItemOf(remote);
    const auto index = firstMatch(
        tied, place, mayBeMade, [&] { return wordsOfEditedPush(remote); },
        [&](size_t candidate) { return mayBeEditedPushOf(candidate, remote, mayBeMade); });
    // A record already asked about keeps that question, and the item waits beside it for the answer.
    if (index && mayJoin(document_.annotations[*index])) {
      raiseConflict(document_.annotations[*index], Conflict::duplicate);
    }
    return index.has_value();
  }

  // The words that such a push holds of a version of the record, unless it may have been changed since it was made.
  static std::optional<RemoteSync::Words> wordsOfEditedPush(const WireRemoteAnnotation& remote) {
    if (RemoteSync::mayHaveChangedSinceMade(remote)) return std::nullopt;
    return RemoteSync::wordsOf(remote);
  }

  bool mayBeEditedPushOf(size_t index, const WireRemoteAnnotation& remote, const MayBeMadeBeforeItem& mayBeMade) {
    const TextAnnotation& record = document_.annotations[index];
    const bool mayHoldAVersion = (RemoteSync::holdsColorOf(remote, record) && coversBoxOfAVersion(record, remote) &&
                                  mayHoldWordsOfAVersion(record, remote)) ||
                                 mayBePushOfVersionHeldWithoutItem(record, remote) ||
                                 mayBePushOfUnrecordedVersion(record, remote);
    return mayHoldAVersion && madeBeforeItemOf(index, mayBeMade);
  }

  // A copy brought in that may be such a push edited elsewhere, or another reader's mark, is the user's to tell, as it
  // would have been had a pull held both items: keeping the record retires the copy with its item. Only one that holds
  // its item and has nothing to send, so that it goes without loss. `madeHere` indexes the records made here.
  void flagPossiblePushOf(const TextAnnotation& copy, const WireRemoteAnnotation& item, const Place& place,
                          ByMaker& madeHere) {
    if (copy.pendingOp != Op::none || !RemoteSync::holdsContentOf(item, copy)) return;
    const MayBeMadeBeforeItem mayBeMade = mayBeMadeBeforeItemOf(item);
    const auto index = firstMatch(
        madeHere, place, mayBeMade, [&] { return wordsOfEditedPush(item); },
        [&](size_t candidate) {
          const TextAnnotation& record = document_.annotations[candidate];
          return isTied(record) && mayJoin(record) && mayBeEditedPushOf(candidate, item, mayBeMade);
        });
    if (index) raiseConflict(document_.annotations[*index], Conflict::duplicate);
  }

  // A push holds the box of the version that it was made of: the record's own, or an earlier one.
  bool coversBoxOfAVersion(const TextAnnotation& record, const WireRemoteAnnotation& remote) {
    if (RemoteSync::coversBoxOf(remote, record)) return true;
    const auto [first, last] = logIndex().earlierVersions.equal_range(record.id);
    return std::any_of(first, last,
                       [&](const auto& version) { return RemoteSync::coversBoxOf(remote, *version.second.version); });
  }

  // And the words of that version, unless it was changed since it was made: one that holds other words and was never
  // changed is another reader's mark. Of a version that the log does not keep, its summary tells the words.
  bool mayHoldWordsOfAVersion(const TextAnnotation& record, const WireRemoteAnnotation& remote) {
    if (RemoteSync::mayHaveChangedSinceMade(remote) || RemoteSync::holdsWordsOf(remote, record)) return true;
    const auto [first, last] = logIndex().earlierVersions.equal_range(record.id);
    if (std::any_of(first, last,
                    [&](const auto& version) { return RemoteSync::holdsWordsOf(remote, *version.second.version); })) {
      return true;
    }
    if (!unrecordedVersions_) unrecordedVersions_ = RemoteSync::unrecordedVersions(document_);
    const auto [from, to] = unrecordedVersions_->equal_range(record.id);
    return std::any_of(
        from, to, [&](const auto& version) { return RemoteSync::mayBePushDuring(remote, record, version.second); });
  }

  // Or one made while the record, waiting for its first item, held a version that its log keeps, in that colour.
  bool mayBePushOfVersionHeldWithoutItem(const TextAnnotation& record, const WireRemoteAnnotation& remote,
                                         std::optional<Timestamp> replacedBefore = std::nullopt) {
    const auto [first, last] = versionsHeldWithoutItem().equal_range(record.id);
    return std::any_of(first, last, [&](const auto& held) {
      return RemoteSync::KeptWhileWaiting::isReplacedIn(held.second.until, replacedBefore) &&
             RemoteSync::mayBePushOf(remote, held.second);
    });
  }

  // Read from the log alone, so the same whenever it is first asked for.
  const std::unordered_multimap<TextView, RemoteSync::VersionHeldWithoutItem>& versionsHeldWithoutItem() {
    if (!versionsHeldWithoutItem_) versionsHeldWithoutItem_ = RemoteSync::versionsHeldWithoutItem(document_);
    return *versionsHeldWithoutItem_;
  }

  // Or one made while the record held a version that its log does not keep, in whatever colour that had, where that
  // version tells the record's pushes among the items in its place as a resolve of it weighs them.
  bool mayBePushOfUnrecordedVersion(const TextAnnotation& record, const WireRemoteAnnotation& remote,
                                    std::optional<Timestamp> replacedBefore = std::nullopt) {
    if (!unrecordedVersions_) unrecordedVersions_ = RemoteSync::unrecordedVersions(document_);
    const auto [first, last] = unrecordedVersions_->equal_range(record.id);
    std::optional<std::vector<const WireRemoteAnnotation*>> twins;
    return std::any_of(first, last, [&](const auto& version) {
      if (!RemoteSync::KeptWhileWaiting::isReplacedIn(version.second.until, replacedBefore)) return false;
      if (!RemoteSync::mayBePushDuring(remote, record, version.second)) return false;
      if (!twins) twins = twinsOf(record, remote);
      return RemoteSync::tellsPushesDuring(version.second, record, *twins);
    });
  }

  // The items of the pull in the record's place that no other record holds, and the one asked about where another does,
  // as a mark that a merge brought in does: it is weighed among them as it was before it came in.
  std::vector<const WireRemoteAnnotation*> twinsOf(const TextAnnotation& record,
                                                   const WireRemoteAnnotation& asked) const {
    std::vector<const WireRemoteAnnotation*> twins;
    const auto place = Place::of(record);
    if (!place) return twins;
    RemoteSync::IdSet taken;
    for (const TextAnnotation& other : document_.annotations) {
      if (&other != &record && other.mendeleyId) taken.insert(*other.mendeleyId);
    }
    for (const WireRemoteAnnotation& remote : remotes_) {
      if (!remote.id || taken.contains(*remote.id)) continue;
      const auto remotePlace = Place::of(remote);
      if (remotePlace && remotePlace->kind == place->kind &&
          RemoteSync::roughlyMatches(place->boxes, remotePlace->boxes)) {
        twins.push_back(&remote);
      }
    }
    if (asked.id && taken.contains(*asked.id)) twins.push_back(&asked);
    return twins;
  }

  // One in the colour of a tied record, made in its life, when a pull that is not trusted to show deletions lacks the
  // record's own item: whether it is a create of the record sent again can only be told beside that item, so it waits
  // for a pull that holds both rather than becoming a second mark.
  bool mayBeLostPushOfUnlisted(const WireRemoteAnnotation& remote, const Place& place, const PlaceIndex& tied) {
    return !provesDeletions_ && tied.firstMatch(place,
                                                [&](size_t candidate) {
                                                  const TextAnnotation& record = document_.annotations[candidate];
                                                  return !itemOf(candidate) &&
                                                         RemoteSync::holdsColorOf(remote, record) &&
                                                         RemoteSync::madeInLifeOf(record, remote);
                                                })
                                    .has_value();
  }

  // Made by the profile that made the item that the record at `index` is tied to, which the pull holds, after the
  // record came to be on this device, or was made anew, and not after that item. Of a record that `mayBeMade` passed,
  // which knows its item, only whether it was made anew is left to ask. Not one that keeping the record while it
  // waited left beside it (`wasKeptBeside`), as a resolve that keeps the record again leaves it: made before that keep,
  // it is a push of no version that the record held until then, but another mark, which comes in beside the record.
  bool madeBeforeItemOf(size_t index, const MayBeMadeBeforeItem& mayBeMade) {
    const TextAnnotation& record = document_.annotations[index];
    const RemoteSync::Making& remote = mayBeMade.remote;
    if (!mayBeMade.knowsItemOf(index)) {
      const WireRemoteAnnotation* const item = remoteWithId(*record.mendeleyId);
      if (!item || !RemoteSync::madeNoLaterThan(remote, RemoteSync::Making::of(*item)) ||
          !RemoteSync::madeInLifeOf(record, remote)) {
        return false;
      }
    }
    return RemoteSync::madeSinceMadeAnew(remote, madeAnewOf(record)) && !wasKeptBeside(record, remote);
  }

  MayBeMadeBeforeItem mayBeMadeBeforeItemOf(const WireRemoteAnnotation& remote) {
    const auto& makings = itemMakings();
    return {document_.annotations, makings, *versionsOfMaking_, RemoteSync::Making::of(remote)};
  }

  // Of each record of the document, by index, its item as it was first asked for and when that was made. Where a pull
  // that is not trusted to show deletions lacks a tied record's item, the version that the item was made at, if the
  // record tells it (`versionOfMaking`).
  const std::vector<std::optional<RemoteSync::Making>>& itemMakings() {
    if (!itemMakings_) {
      itemMakings_.emplace(document_.annotations.size());
      versionsOfMaking_.emplace(document_.annotations.size());
      for (size_t index = 0; index < itemMakings_->size(); ++index) {
        if (const WireRemoteAnnotation* const item = itemOf(index)) {
          (*itemMakings_)[index] = RemoteSync::Making::of(*item);
        } else if ((!provesDeletions_ && isTied(document_.annotations[index])) ||
                   followedRemoteDeletionInMerge(index)) {
          (*versionsOfMaking_)[index] = versionOfMaking(document_.annotations[index]);
        }
      }
    }
    return *itemMakings_;
  }

  // The version that a record made here took in with the reply to its create, where nothing has written its item
  // since as far as the record knows: its newest change was made before it was tied, so no remote version was taken
  // in, and no update was sent but that of an edit made while the create was on its way, which the log does not tell
  // from one made before it went out. A service that numbers the writes to its items in their order, as Zotero's
  // library versions do, gives every item written before that create a lower version, which tells a create of the
  // record sent earlier, whose reply was lost, where whole-second stamps cannot and the pull lacks the item to compare
  // with. A service that numbers each item's writes on its own gives no item a version below that of a first write.
  std::optional<VersionOfMaking> versionOfMaking(const TextAnnotation& record) {
    const RemoteSync::LogIndex& log = logIndex();
    if (!log.wasMadeHere(record.id) || !record.ackedRemoteVersion) return std::nullopt;
    const auto newest = log.newestEntries.find(record.id);
    if (newest == log.newestEntries.end()) return std::nullopt;
    const AnnotationHistoryEntry& entry = *newest->second;
    const bool changedOnlyUntied = entry.before ? !entry.before->mendeleyId : entry.action == Action::created;
    if (!changedOnlyUntied) return std::nullopt;
    return VersionOfMaking{.version = *record.ackedRemoteVersion, .mayBeOfAnUpdate = entry.before.has_value()};
  }

  // The records for which `isCandidate` holds, indexed both whole and by the profile that made their items.
  template <class Predicate>
  ByMaker byMaker(const Predicate& isCandidate) {
    const auto& makings = itemMakings();
    std::unordered_map<TextView, uint32_t> groups;
    std::vector<size_t> members;
    PlaceIndex grouped = PlaceIndex::grouped(document_.annotations, [&](size_t index) -> std::optional<uint32_t> {
      if (!isCandidate(document_.annotations[index])) return std::nullopt;
      members.push_back(index);
      if (index >= makings.size()) return ByMaker::unnamed;  // the test passes it, whoever made the remote record
      const auto& making = makings[index];
      if (!making || !making->made) return std::nullopt;  // the test passes it for none
      const auto& profile = making->record->profileId;
      if (!profile) return ByMaker::unnamed;
      return groups.try_emplace(*profile, static_cast<uint32_t>(groups.size() + 1)).first->second;
    });
    return {PlaceIndex(document_.annotations, isCandidate), std::move(grouped), std::move(groups), std::move(members),
            contentChanges_};
  }

  // The first record of `index` in the place that `mayBeMade` and `isWanted` pass. Where a search by its maker would
  // read many, and it must hold in a version of it the words that `soughtWords` gives, it is looked for among those
  // that may hold them, if they are fewer: the marks of a crowded place that hold other words are passed over whole.
  // Either search finds the same, since each reads every record that can pass. Not while the records hold other than
  // when they were indexed, nor while the versions that the log does not keep are yet to be read, as the first record
  // that asks for them reads them, and they tell otherwise of a record that this merge changed since.
  template <class SoughtWords, class Predicate>
  std::optional<size_t> firstMatch(ByMaker& index, const Place& place, const MayBeMadeBeforeItem& mayBeMade,
                                   const SoughtWords& soughtWords, const Predicate& isWanted) {
    const size_t byMakerCount = index.contentChanges == contentChanges_ ? index.countNear(place, mayBeMade) : 0;
    const auto sought =
        byMakerCount > crowdedPlace && (unrecordedVersions_ || !anyUnrecordedVersions()) ? soughtWords() : std::nullopt;
    if (sought) {
      const ByMaker::ByWords& byWords = wordsIndexOf(index);
      const auto group = byWords.groups.find(*sought);
      const bool isHeld = group != byWords.groups.end();
      const size_t alikeCount = byWords.index.countNear(place, ByMaker::anyWords) +
                                (isHeld ? byWords.index.countNear(place, group->second) : 0);
      if (alikeCount < byMakerCount) {
        const auto any = byWords.index.firstMatchIn(ByMaker::anyWords, place, mayBeMade, isWanted);
        const auto alike =
            isHeld ? byWords.index.firstMatchIn(group->second, place, mayBeMade, isWanted) : std::nullopt;
        return alike && (!any || *alike < *any) ? alike : any;
      }
    }
    return index.firstMatch(place, mayBeMade, isWanted);
  }

  // The records of `index` by the words that a push of each may hold: those of the record, of each version that the
  // log keeps, earlier or held while it waited for its first item, and of its item. One with a version that the log
  // does not keep may hold any, and one whose item was made at no known date passes no search.
  const ByMaker::ByWords& wordsIndexOf(ByMaker& index) {
    if (index.byWords) return *index.byWords;
    const auto& makings = itemMakings();
    const auto& earlierVersions = logIndex().earlierVersions;
    std::unordered_map<RemoteSync::Words, uint32_t, RemoteSync::WordsHash> groups;
    const auto groupOf = [&](const RemoteSync::Words& words) {
      return groups.try_emplace(words, static_cast<uint32_t>(groups.size() + 1)).first->second;
    };
    std::vector<std::vector<uint32_t>> groupsAt(document_.annotations.size());
    for (const size_t at : index.members) {
      std::vector<uint32_t>& ofRecord = groupsAt[at];
      const TextAnnotation& record = document_.annotations[at];
      if (at >= makings.size() || hasUnrecordedVersions(record)) {
        ofRecord.push_back(ByMaker::anyWords);
        continue;
      }
      const auto& making = makings[at];
      // Without its item, only a record that the version of its making tells passes, in its words and those of its
      // versions.
      if (making ? !making->made : !(*versionsOfMaking_)[at]) continue;
      ofRecord.push_back(groupOf(RemoteSync::wordsOf(record)));
      const auto [first, last] = earlierVersions.equal_range(record.id);
      for (auto version = first; version != last; ++version) {
        ofRecord.push_back(groupOf(RemoteSync::wordsOf(*version->second.version)));
      }
      if (const TextAnnotation* before = versionTakenOver(at))
        ofRecord.push_back(groupOf(RemoteSync::wordsOf(*before)));
      const auto [from, to] = versionsHeldWithoutItem().equal_range(record.id);
      for (auto held = from; held != to; ++held)
        ofRecord.push_back(groupOf(RemoteSync::wordsOf(*held->second.version)));
      if (making) ofRecord.push_back(groupOf(RemoteSync::wordsOf(RemoteSync::Content::madeOf(*making->record))));
      stableSortBy(ofRecord);
      ofRecord.erase(std::unique(ofRecord.begin(), ofRecord.end()), ofRecord.end());
    }
    PlaceIndex byWords =
        PlaceIndex::inGroups(document_.annotations, [&](size_t at) { return std::move(groupsAt[at]); });
    return index.byWords.emplace(ByMaker::ByWords{std::move(byWords), std::move(groups)});
  }

  bool hasUnrecordedVersions(const TextAnnotation& record) { return withUnrecordedVersions().contains(record.id); }
  bool anyUnrecordedVersions() { return !withUnrecordedVersions().empty(); }

  // Read with the keeps where a merge seeks those, or else on its own.
  const RemoteSync::IdSet& givenUpForRemote() {
    if (!givenUpForRemote_) {
      GivenUpForRemote givenUp(document_);
      for (const AnnotationHistoryEntry& entry : document_.changeLog) givenUp.read(entry);
      givenUpForRemote_ = std::move(givenUp).taken();
    }
    return *givenUpForRemote_;
  }

  // Which records have versions that the log does not keep depends on the log alone, unlike what those versions hold.
  const RemoteSync::IdSet& withUnrecordedVersions() {
    if (!withUnrecordedVersions_) {
      auto& ids = withUnrecordedVersions_.emplace();
      for (const auto& [id, version] : RemoteSync::unrecordedVersions(document_)) ids.insert(id);
    }
    return *withUnrecordedVersions_;
  }

  // When the record was made anew, if it was.
  std::optional<Timestamp> madeAnewOf(const TextAnnotation& record) {
    if (!madeAnewAt_) madeAnewAt_ = RemoteSync::madeAnewAt(document_);
    const auto anew = madeAnewAt_->find(record.id);
    return anew == madeAnewAt_->end() ? std::nullopt : std::optional(anew->second);
  }

  // Of a record that a host sent anew, a lost push written since that holds only a version that the record left before
  // it was sent: the write may be another device's of the same mark, or of another mark that a reader brought back from
  // a deletion there, which the record was kept against. Taking it would overwrite what the record was sent anew with.
  bool holdsOnlyWhatItLeftBeforeSentAnew(const WireRemoteAnnotation& remote, const TextAnnotation& record) {
    const RemoteSync::SentAnew* sent = sentAnewOf(record);
    return sent && !RemoteSync::holdsWordsAndBoxOf(remote, record) && !RemoteSync::holdsVersionSince(remote, *sent);
  }

  // Null for a record that a host did not send anew (`RemoteSync::sentAnew`).
  const RemoteSync::SentAnew* sentAnewOf(const TextAnnotation& record) {
    if (!sentAnew_) sentAnew_ = RemoteSync::sentAnew(document_);
    const auto found = sentAnew_->find(record.id);
    return found == sentAnew_->end() ? nullptr : &found->second;
  }

  bool isLostPushOf(size_t index, const WireRemoteAnnotation& remote, const MayBeMadeBeforeItem& mayBeMade) {
    const TextAnnotation& record = document_.annotations[index];
    if (!madeBeforeItemOf(index, mayBeMade)) return false;
    if (const auto held = RemoteSync::holdsPushedVersionOf(remote, mayBeMade.remote.made, record, sentAnewOf(record),
                                                           versionsSinceKeptOf(record), logIndex())) {
      return *held;
    }
    // The record as it stood before this merge is the latest of its versions, held since any keep.
    if (const TextAnnotation* before = versionTakenOver(index);
        before && RemoteSync::holdsWordsAndBoxOf(remote, *before)) {
      return true;
    }
    // Or what the record's own item holds, as two pushes of one version do, where the log keeps no such version: a
    // restore in place replaced it. Taken for one, it holds nothing that the item does not.
    const WireRemoteAnnotation* const item = remoteWithId(*record.mendeleyId);
    if (!item) return false;
    const auto content = RemoteSync::Content::madeOf(*item);
    return (RemoteSync::holdsWordsOf(remote, content) &&
            RemoteSync::coversBoxOf(
                remote, content.kind,
                item->positions ? std::span(*item->positions) : std::span<const AnnotationPosition>())) ||
           isLostPushOfReplacedVersion(record, *item, remote);
  }

  // Null for a record that was never kept against a remote deletion (`RemoteSync::versionsSinceKept`).
  const std::vector<const TextAnnotation*>* versionsSinceKeptOf(const TextAnnotation& record) {
    if (!versionsSinceKept_) versionsSinceKept_ = RemoteSync::versionsSinceKept(document_);
    const auto kept = versionsSinceKept_->find(record.id);
    return kept == versionsSinceKept_->end() ? nullptr : &kept->second;
  }

  // Or the create of a version that a restore in place replaced, held while the record waited for its first item,
  // where that item was made well within the version's time: the create that made the item held the version too, so
  // one made before it that holds the version's colour, box and words, as the restore's entry tells them, is that
  // create sent before.
  bool isLostPushOfReplacedVersion(const TextAnnotation& record, const WireRemoteAnnotation& item,
                                   const WireRemoteAnnotation& remote) {
    if (!unrecordedVersions_) unrecordedVersions_ = RemoteSync::unrecordedVersions(document_);
    const auto [first, last] = unrecordedVersions_->equal_range(record.id);
    return std::any_of(first, last, [&](const auto& version) {
      return RemoteSync::wasMadeWellWithin(item, version.second) &&
             RemoteSync::mayBePushDuring(remote, record, version.second) &&
             RemoteSync::holdsWordsOf(remote, record, version.second);
    });
  }

  // Most merges never ask whether a record changed in them, so a change is noted by the record's place, and ids are
  // read only when asked: a merge changes no record's id, and adds records only after the others.
  void noteChangedInMerge(const TextAnnotation& record) {
    changedInMerge_.push_back(static_cast<size_t>(&record - document_.annotations.data()));
  }

  const std::unordered_set<Text>& idsChangedInMerge() {
    for (; idsGatheredOfChanged_ < changedInMerge_.size(); ++idsGatheredOfChanged_) {
      idsChangedInMerge_.insert(document_.annotations[changedInMerge_[idsGatheredOfChanged_]].id);
    }
    return idsChangedInMerge_;
  }

  const RemoteSync::LogIndex& logIndex() {
    if (!logIndex_) logIndex_.emplace(document_.changeLog);
    return *logIndex_;
  }

  void importRecord(const WireRemoteAnnotation& remote) {
    const auto& imported =
        document_.annotations.emplace_back(RemoteSync::makeLocal(remote, occasion_.newId(), occasion_.now));
    if (imported.ackedRemoteModified) checkImplausible(*imported.ackedRemoteModified);
    logMerged(Action::syncedFromRemote, imported, std::nullopt);
  }

  void raiseConflict(TextAnnotation& annotation, Conflict kind) {
    annotation.pendingOp = Op::conflict;
    annotation.conflictKind = kind;
    ++outcome_.conflicts;
  }

  void logMerged(Action action, const TextAnnotation& annotation, std::optional<TextAnnotation> before) {
    edit_.log(AnnotationHistoryEntry::make(action, annotation, annotation.authorProfileId,
                                           annotation.authorDisplayName.value_or(Text(unnamedRemoteActor)),
                                           std::move(before), occasion_));
    ++outcome_.merged;
  }

  AnnotationDocumentFile& document_;
  std::span<const WireRemoteAnnotation> remotes_;  // of the pull
  bool answeredByPairedPC_ = false;
  Occasion occasion_;
  DocumentEdit edit_;
  RemoteIdIndex byId_;
  std::vector<const WireRemoteAnnotation*> itemOf_;  // of the records as the document held them, by index
  bool provesDeletions_ = false;
  SpentList<WireRemoteAnnotation>* spent_ = nullptr;  // where the pull goes as it is read
  std::vector<uint32_t> recordsLeftOfItem_;           // by the item's place in the pull, while it goes
  bool itemsAreSettled_ = false;                      // `itemOf_` holds the item of every record, found or not
  bool pullIsSpent_ = false;
  std::optional<RemoteSync::LogIndex> logIndex_;
  // By the place of each record whose item's later version this merge took, the place of the entry that logged it.
  std::unordered_map<size_t, size_t> takenOverAt_;
  // The records whose content this merge took from elsewhere, by their places in the document, and the ids of those
  // read so far: a record is asked about by its id, which another record of a malformed document may share.
  std::vector<size_t> changedInMerge_;
  std::unordered_set<Text> idsChangedInMerge_;
  size_t idsGatheredOfChanged_ = 0;
  std::optional<std::vector<std::optional<RemoteSync::Making>>> itemMakings_;
  std::optional<std::vector<std::optional<VersionOfMaking>>> versionsOfMaking_;  // read with them
  std::optional<std::unordered_map<TextView, Timestamp>> madeAnewAt_;
  std::optional<std::unordered_map<TextView, RemoteSync::SentAnew>> sentAnew_;
  std::optional<std::unordered_map<TextView, std::vector<const TextAnnotation*>>> versionsSinceKept_;
  std::unordered_set<Text> cameBackInMerge_;        // the tombstones that a refused deletion brought back
  std::unordered_set<Text> tookCopysWordsInMerge_;  // the records that a copy retired in this merge handed on to
  std::vector<size_t> deletedInMerge_;              // the records that followed a remote deletion, by index, ascending
  std::optional<std::vector<size_t>> waitingToDeleteOwnItem_;  // read where a stranger first asks
  std::vector<size_t> tiedForDeletion_;  // the untied tombstones that this merge tied to an item, by index
  std::optional<std::unordered_map<TextView, RemoteSync::KeptWhileWaiting>> keptWhileWaiting_;
  std::optional<std::unordered_multimap<TextView, RemoteSync::UnrecordedVersion>> unrecordedVersions_;
  std::optional<std::unordered_multimap<TextView, RemoteSync::VersionHeldWithoutItem>> versionsHeldWithoutItem_;
  std::optional<RemoteSync::IdSet> withUnrecordedVersions_;
  std::optional<RemoteSync::IdSet> givenUpForRemote_;  // the untied tombstones that take no twin (`GivenUpForRemote`)
  size_t contentChanges_ = 0;  // of records by this merge, which leave the indexes by words behind
  RemoteMergeOutcome outcome_;
};

}  // namespace

RemoteMergeOutcome mergeRemote(AnnotationDocumentFile& document, const RemotePull& pull, const Occasion& occasion) {
  Merge merge(document, pull.remotes, pull.answeredByPairedPC, occasion);
  merge.updateTiedRecords();
  merge.retireImportedCopies();
  merge.takeInStrangers();
  return merge.finish();
}

RemoteMergeOutcome mergeRemote(AnnotationDocumentFile& document, RemotePull&& pull, const Occasion& occasion) {
  SpentList<WireRemoteAnnotation> spent(std::move(pull.remotes));
  Merge merge(document, spent.records(), pull.answeredByPairedPC, occasion);
  merge.letGoOfItemsOnceRead(spent);
  merge.updateTiedRecords();
  merge.retireImportedCopies();
  merge.takeInStrangers();
  return merge.finish();
}

}  // namespace quirela::AnnotationRemoteMerge
