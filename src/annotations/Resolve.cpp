// Closing a sync conflict. Keeping the local side leaves the record due for a push. Taking the remote side replaces
// it by the remote version or, where there is none to take, buries it with nothing left to send.
#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "annotations/RemoteSync.hpp"
#include "annotations/Versions.hpp"
#include "platform/Failure.hpp"

namespace quirela::AnnotationEdits {
namespace {

using RemoteRecords = std::span<const WireRemoteAnnotation>;

const WireRemoteAnnotation* remoteVersionOf(const TextAnnotation& annotation, RemoteRecords remoteRecords) {
  for (const WireRemoteAnnotation& remote : remoteRecords) {
    if (remote.id && remote.id == annotation.mendeleyId) return &remote;
  }
  return nullptr;
}

// Unlike in a merge, a remote record without a type is no one's twin. Nor is one that belongs to another record of the
// document: the next push would overwrite a live record's words, and a tombstone's deletion would take this one along.
std::vector<const WireRemoteAnnotation*> remoteTwinsOf(const TextAnnotation& annotation,
                                                       const AnnotationDocumentFile& document,
                                                       RemoteRecords remoteRecords) {
  RemoteSync::IdSet taken;
  for (const TextAnnotation& other : document.annotations) {
    if (&other != &annotation && other.mendeleyId) taken.insert(*other.mendeleyId);
  }
  std::vector<const WireRemoteAnnotation*> twins;
  for (const WireRemoteAnnotation& remote : remoteRecords) {
    if (!remote.id || !remote.type || !remote.positions || taken.contains(*remote.id)) continue;
    if (RemoteSync::kindNamed(*remote.type) != annotation.kind) continue;
    if (RemoteSync::roughlyMatches(annotation.positions, *remote.positions)) twins.push_back(&remote);
  }
  return twins;
}

// What the log tells of when the record's pushes can have been made and of what they held.
struct History {
  std::optional<Timestamp> madeAnew;                      // by a restore, or by keeping it against a remote deletion
  std::vector<RemoteSync::UnrecordedVersion> unrecorded;  // those that a twin shows pushed
  std::vector<RemoteSync::UnrecordedVersion> unrecordedAtAll;
  RemoteSync::RecordEntries entries;  // the record's, whose earlier versions the log keeps
  std::vector<RemoteSync::VersionHeldWithoutItem> heldWithoutItem;
  std::optional<RemoteSync::KeptWhileWaiting> keptWhileWaiting;

  // Whether one of the earlier versions that the log keeps is such.
  template <class Predicate>
  bool anyEarlierVersion(const Predicate& isSuch) const {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const AnnotationHistoryEntry* entry) { return entry->before && isSuch(*entry->before); });
  }
};

// The log of every record, read once in a resolve, and looked up as each record stands when it is asked about: keeping
// a side changes the record on the way, and what the log tells of a record depends on how it stands now. The log takes
// no entry, and the document no record, before the edit commits.
class DocumentHistory {
 public:
  explicit DocumentHistory(const AnnotationDocumentFile& document) : document_(document) {}

  // The versions that the log does not keep count only where they tell the record's pushes among the twins. A record
  // that this resolve changed is read as it stood before (`standing`), which is what the resolve's own entry, not in
  // the log until the edit commits, will tell of it there.
  History of(const TextAnnotation& annotation, std::span<const WireRemoteAnnotation* const> twins,
             const TextAnnotation* standing = nullptr) {
    History history;
    const RecordLog* log = logOf(annotation);
    if (log) history.entries = log->entries;
    // Without an entry, the log tells nothing of the record as it stands.
    const TextAnnotation* now = standing ? standing : log ? log->record : nullptr;
    history.madeAnew = RemoteSync::madeAnewAt(now, history.entries);
    history.unrecordedAtAll = RemoteSync::unrecordedVersions(now, history.entries);
    for (const auto& version : history.unrecordedAtAll) {
      if (RemoteSync::tellsPushesDuring(version, annotation, twins)) history.unrecorded.push_back(version);
    }
    history.heldWithoutItem = RemoteSync::versionsHeldWithoutItem(history.entries);
    history.keptWhileWaiting = RemoteSync::keptWhileWaiting(history.entries);
    return history;
  }

  // The newest entry of the record's log, if it has one.
  const AnnotationHistoryEntry* newestEntryOf(const TextAnnotation& annotation) {
    const RecordLog* log = logOf(annotation);
    return log ? log->entries.front() : nullptr;
  }

  // Whether the item holds a version of the record that a push of it held, in whatever colour, as a merge that finds it
  // beside the record's item takes it for a create sent again (`RemoteSync::holdsPushedVersionOf`).
  bool holdsPushedVersion(const WireRemoteAnnotation& item, const TextAnnotation& annotation) {
    if (!pushes_) pushes_.emplace(document_);
    const auto sent = pushes_->sentAnew.find(annotation.id);
    const auto kept = pushes_->sinceKept.find(annotation.id);
    return RemoteSync::holdsPushedVersionOf(item, RemoteSync::parsedStamp(item.created), annotation,
                                            sent == pushes_->sentAnew.end() ? nullptr : &sent->second,
                                            kept == pushes_->sinceKept.end() ? nullptr : &kept->second, pushes_->log)
        .value_or(false);
  }

 private:
  // What the log tells of the versions that pushes of each record held, read where first asked.
  struct Pushes {
    RemoteSync::LogIndex log;
    std::unordered_map<TextView, RemoteSync::SentAnew> sentAnew;
    std::unordered_map<TextView, std::vector<const TextAnnotation*>> sinceKept;

    explicit Pushes(const AnnotationDocumentFile& document)
        : log(document.changeLog),
          sentAnew(RemoteSync::sentAnew(document)),
          sinceKept(RemoteSync::versionsSinceKept(document)) {}
  };

  struct RecordLog {
    std::vector<const AnnotationHistoryEntry*> entries;  // newest first
    const TextAnnotation* record = nullptr;              // the first that bears the id, where one does
  };

  // Null where the log has no entry of the record.
  const RecordLog* logOf(const TextAnnotation& annotation) {
    if (!isRead_) read();
    const auto found = logs_.find(annotation.id);
    return found == logs_.end() ? nullptr : &found->second;
  }

  void read() {
    isRead_ = true;
    for (const AnnotationHistoryEntry& entry : document_.changeLog) logs_[entry.annotationId].entries.push_back(&entry);
    for (const TextAnnotation& record : document_.annotations) {
      const auto found = logs_.find(record.id);
      if (found != logs_.end() && !found->second.record) found->second.record = &record;
    }
  }

  const AnnotationDocumentFile& document_;
  bool isRead_ = false;
  std::optional<Pushes> pushes_;
  // Keyed by the ids as the log holds them, which stay as they are until the edit commits, while a record may be
  // replaced whole on the way.
  std::unordered_map<TextView, RecordLog> logs_;
};

// A push holds the box of the version that it was made of: the record's own, or one that the log keeps.
bool coversBoxOfAVersion(const TextAnnotation& annotation, const WireRemoteAnnotation& remote, const History& history) {
  return RemoteSync::coversBoxOf(remote, annotation) || history.anyEarlierVersion([&](const TextAnnotation& version) {
    return RemoteSync::coversBoxOf(remote, annotation.kind, version.positions);
  });
}

// And the words of that version, unless it was changed since it was made, when only what another device can write may
// differ: one that holds other words and was never changed, or the paper's words of another place, is another mark. Of
// a version that the log does not keep, its summary tells the words.
bool mayHoldWordsOfAVersion(const TextAnnotation& annotation, const WireRemoteAnnotation& remote,
                            const History& history) {
  const auto holdsAVersion = [&](const auto& holds) {
    return holds(remote, annotation) ||
           history.anyEarlierVersion([&](const TextAnnotation& version) { return holds(remote, version); });
  };
  const auto holdsWords = [](const auto& item, const TextAnnotation& version) {
    return RemoteSync::holdsWordsOf(item, version);
  };
  const auto holdsPapersWords = [](const auto& item, const TextAnnotation& version) {
    return RemoteSync::holdsPapersWordsOf(item, version);
  };
  return holdsAVersion(holdsWords) ||
         (RemoteSync::mayHaveChangedSinceMade(remote) && holdsAVersion(holdsPapersWords)) ||
         std::any_of(history.unrecordedAtAll.begin(), history.unrecordedAtAll.end(),
                     [&](const auto& version) { return RemoteSync::mayBePushDuring(remote, annotation, version); });
}

// Made while the record lived on this device as the mark that it is now.
bool mayBeMadeAsPushOf(const TextAnnotation& annotation, const WireRemoteAnnotation& remote, const History& history) {
  return RemoteSync::mayBeMadeAsPushOf(annotation, RemoteSync::Making::of(remote), history.madeAnew);
}

// Pushed of the record, as far as can be told: a push whose reply was lost holds the record's colour, the box of a
// version of it and, unless changed since, that version's words, or was made while the record held a version that the
// log does not keep, or in any colour that it had, one that the log keeps from while it waited for its first item, and
// was made as the record's. One in its colour that covers a little more or less of the line is another mark.
bool mayBePushOf(const TextAnnotation& annotation, const WireRemoteAnnotation& remote, const History& history) {
  const bool mayHoldAVersion =
      (RemoteSync::holdsColorOf(remote, annotation) && coversBoxOfAVersion(annotation, remote, history) &&
       mayHoldWordsOfAVersion(annotation, remote, history)) ||
      std::any_of(history.unrecorded.begin(), history.unrecorded.end(),
                  [&](const auto& version) { return RemoteSync::mayBePushDuring(remote, annotation, version); }) ||
      std::any_of(history.heldWithoutItem.begin(), history.heldWithoutItem.end(),
                  [&](const auto& held) { return RemoteSync::mayBePushOf(remote, held); });
  return mayHoldAVersion && mayBeMadeAsPushOf(annotation, remote, history);
}

// Whether the item may be a push of a version that the record held while it waited, or of one that its log does not
// keep that tells its pushes among the twins: of any, or of those that a later one replaced before `replacedBefore`
// (`KeptWhileWaiting::isReplacedIn`).
bool mayBePushOfOtherVersion(const TextAnnotation& annotation, const WireRemoteAnnotation& remote,
                             const History& history, std::optional<Timestamp> replacedBefore) {
  const auto replacedInTime = [&](Timestamp until) {
    return RemoteSync::KeptWhileWaiting::isReplacedIn(until, replacedBefore);
  };
  return std::any_of(
             history.heldWithoutItem.begin(), history.heldWithoutItem.end(),
             [&](const auto& held) { return replacedInTime(held.until) && RemoteSync::mayBePushOf(remote, held); }) ||
         std::any_of(history.unrecorded.begin(), history.unrecorded.end(), [&](const auto& version) {
           return replacedInTime(version.until) && RemoteSync::mayBePushDuring(remote, annotation, version);
         });
}

// Made before the record was last kept beside its twins while it waited, and left beside it then: another mark, as the
// merge takes it, which brings it in beside the record (`KeptWhileWaiting::leftBeside`).
bool wasKeptBeside(const TextAnnotation& annotation, const WireRemoteAnnotation& remote, const History& history) {
  const auto& kept = history.keptWhileWaiting;
  return kept && kept->leftBeside(annotation, RemoteSync::Making::of(remote), [&](std::optional<Timestamp> before) {
    return mayBePushOfOtherVersion(annotation, remote, history, before);
  });
}

// Kept while it waited after the item was made, which holds other words than the record's: that keep passed the item
// over as a push that another record waiting beside it may equally be, and it is that other record's to take
// (`KeptWhileWaiting::passedOver`).
bool wasPassedOverBy(const TextAnnotation& annotation, const WireRemoteAnnotation& remote, const History& history) {
  const auto& kept = history.keptWhileWaiting;
  return kept && kept->passedOver(annotation, RemoteSync::Making::of(remote), [&](std::optional<Timestamp> before) {
    return mayBePushOfOtherVersion(annotation, remote, history, before);
  });
}

// The other live records here that wait for their first item, as a create whose reply was lost does, of the record's
// kind and in the place of one of its twins, each with what its log tells: a twin that one of them, in whose place it
// stands, may have been pushed as is that record's, which takes it when its own duplicate is closed. A merge asks about
// an item only beside a record in its place: one moved since its create went out is never asked about that push, so
// the push does not hold the kept record back, which would be asked about it again at every merge.
std::vector<std::pair<const TextAnnotation*, History>> othersWaitingBeside(
    const AnnotationDocumentFile& document, DocumentHistory& log, const TextAnnotation& annotation,
    std::span<const WireRemoteAnnotation* const> twins) {
  std::vector<std::pair<const TextAnnotation*, History>> waiting;
  for (const TextAnnotation& other : document.annotations) {
    if (&other == &annotation || !other.isLive() || other.mendeleyId || other.kind != annotation.kind) continue;
    if (std::none_of(twins.begin(), twins.end(), [&](const WireRemoteAnnotation* twin) {
          return RemoteSync::roughlyMatches(other.positions, *twin->positions);
        })) {
      continue;
    }
    waiting.emplace_back(&other, log.of(other, twins));
  }
  return waiting;
}

// What keeping the record may join it with where no twin holds what a push of it would: one in its colour and the box
// of a version of it, which differs only in words that another device may have written within the second of its making
// (stamps in whole seconds show no change then). One in another colour or box is another mark, however the user
// answers: tied to it, the record's push would overwrite that mark, which the device that made it still takes for its
// own, and may delete with the record's words.
bool mayBeJoinedWith(const TextAnnotation& annotation, const WireRemoteAnnotation& remote, const History& history) {
  return RemoteSync::holdsColorOf(remote, annotation) && coversBoxOfAVersion(annotation, remote, history) &&
         mayBeMadeAsPushOf(annotation, remote, history);
}

// One that holds the record's own words, as its push whose reply was lost does, goes before one that holds only its
// colour, as such a push edited elsewhere since does, and that before one that keeping may join it with. Of several
// such pushes, the last made. One made before the record lived as the mark that it is, or in another colour or box, is
// another mark's, whose item the record must not take over. So is one that another record here that waits for its item
// may have been pushed as, and one that an earlier keep of the record passed over. None where all are such: the record
// is sent as a mark of its own, and the next merge brings those items in beside it.
const WireRemoteAnnotation* chosenTwin(const AnnotationDocumentFile& document, DocumentHistory& log,
                                       const TextAnnotation& annotation,
                                       std::span<const WireRemoteAnnotation* const> twins, const History& history) {
  const auto likeness = [&](const WireRemoteAnnotation& remote) {
    return std::pair(RemoteSync::holdsWordsOf(remote, annotation),
                     RemoteSync::parsedStamp(remote.created).value_or(Timestamp::distantPast()));
  };
  std::optional<std::vector<std::pair<const TextAnnotation*, History>>> othersWaiting;  // read once, if asked
  const auto isPushOfAnother = [&](const WireRemoteAnnotation& twin) {
    if (!othersWaiting) othersWaiting = othersWaitingBeside(document, log, annotation, twins);
    return std::any_of(othersWaiting->begin(), othersWaiting->end(), [&](const auto& other) {
      return RemoteSync::roughlyMatches(other.first->positions, *twin.positions) &&
             mayBePushOf(*other.first, twin, other.second) && !wasPassedOverBy(*other.first, twin, other.second);
    });
  };
  const WireRemoteAnnotation* push = nullptr;
  for (const WireRemoteAnnotation* twin : twins) {
    if (wasKeptBeside(annotation, *twin, history)) continue;
    if (!mayBePushOf(annotation, *twin, history)) continue;
    if (!RemoteSync::holdsWordsOf(*twin, annotation) && isPushOfAnother(*twin)) continue;
    if (!push || likeness(*twin) > likeness(*push)) push = twin;
  }
  if (push) return push;
  const auto other = std::find_if(twins.begin(), twins.end(), [&](const WireRemoteAnnotation* twin) {
    return mayBeJoinedWith(annotation, *twin, history) && !wasKeptBeside(annotation, *twin, history) &&
           !isPushOfAnother(*twin);
  });
  return other == twins.end() ? nullptr : *other;
}

// Where the user takes the remote side, the push changed last, or else the twin that keeping the record would choose.
const WireRemoteAnnotation* latestPush(const AnnotationDocumentFile& document, DocumentHistory& log,
                                       const TextAnnotation& annotation,
                                       std::span<const WireRemoteAnnotation* const> twins, const History& history) {
  const auto changed = [](const WireRemoteAnnotation& remote) {
    return RemoteSync::parsedStamp(remote.lastModified).value_or(Timestamp::distantPast());
  };
  const WireRemoteAnnotation* latest = nullptr;
  for (const WireRemoteAnnotation* twin : twins) {
    if (mayBePushOf(annotation, *twin, history) && (!latest || changed(*twin) > changed(*latest))) latest = twin;
  }
  return latest ? latest : chosenTwin(document, log, annotation, twins, history);
}

// Of a record tied to its item, the twins other than that item that were made no later than it: its creates that went
// out before the one confirmed, which are all that can be its pushes. None told where it had no item, or where that
// item is not among the twins. One that whole-second stamps show made in the item's own second, and written since to
// hold other words, is not among them (`RemoteSync::madeNoLaterThan`): taking it for the record's push would delete
// another reader's mark, or have it take the mark's place, where leaving it is a mark twice at worst.
std::optional<std::vector<const WireRemoteAnnotation*>> madeBeforeItsItem(
    const TextAnnotation& annotation, std::span<const WireRemoteAnnotation* const> twins) {
  const auto own = std::find_if(twins.begin(), twins.end(), [&](const WireRemoteAnnotation* twin) {
    return annotation.mendeleyId && twin->id == annotation.mendeleyId;
  });
  if (own == twins.end()) return std::nullopt;
  std::vector<const WireRemoteAnnotation*> earlier;
  std::copy_if(twins.begin(), twins.end(), std::back_inserter(earlier), [&](const WireRemoteAnnotation* twin) {
    return twin != *own && RemoteSync::madeNoLaterThan(*twin, **own);
  });
  return earlier;
}

// Whether another live record here, in the item's place, may take the item for a push of its own, as keeping that
// record's side of a duplicate, or a merge that asks about it, would.
bool mayBePushOfAnother(const AnnotationDocumentFile& document, DocumentHistory& log, const TextAnnotation& annotation,
                        const WireRemoteAnnotation& item, RemoteRecords remoteRecords) {
  if (!item.positions) return false;
  return std::any_of(document.annotations.begin(), document.annotations.end(), [&](const TextAnnotation& other) {
    if (other.id == annotation.id || !other.isLive() || other.kind != annotation.kind) return false;
    if (!RemoteSync::roughlyMatches(other.positions, *item.positions)) return false;
    return mayBePushOf(other, item, log.of(other, remoteTwinsOf(other, document, remoteRecords), &other));
  });
}

// The pushes of a record but the one that the user keeps, or the one that takes its place, are copies of it, which
// would stay on every device as marks of their own: each is deleted remotely, through a tombstone that takes its id.
// They were all made by the profile that made that one. Of a record that was tied to its item, only those made no later
// than that item count: one made after it is another mark. Where the user takes the remote side of such a record's
// duplicate, its item goes with it, and of those pushes the one changed last takes its place: the others are copies as
// well, which no device could tell from marks of their own once the record is gone. `standing` is the record as it
// stood before the resolve: a restore in place left it as it was then, not tied by a keep. Of a record that waited for
// its item, a push written since it was made that another live mark here may take for its own is not among them: it may
// be that mark's lost push edited elsewhere, whose edit would go with it though both marks stay; the next merge asks
// that mark about it.
void retireOtherPushes(AnnotationDocumentFile& document, DocumentHistory& log, const TextAnnotation& annotation,
                       std::span<const WireRemoteAnnotation* const> allTwins, RemoteRecords remoteRecords,
                       const Occasion& occasion, const TextAnnotation& standing) {
  TextAnnotation living = annotation;  // as it was while its pushes were made
  living.tombstonedAt.reset();
  const bool keepsItsItem = living.mendeleyId && annotation.isLive();
  const auto earlier = madeBeforeItsItem(standing, allTwins);
  // Without its item listed, a record that gives it up takes no other in its place.
  const bool weighsNone = !earlier && standing.mendeleyId && !keepsItsItem;
  std::span<const WireRemoteAnnotation* const> twins = earlier ? *earlier : allTwins;
  if (weighsNone) twins = {};
  const History history = log.of(living, allTwins, &standing);
  const WireRemoteAnnotation* kept = keepsItsItem ? nullptr : latestPush(document, log, living, twins, history);
  const WireRemoteAnnotation* own = kept;
  for (const WireRemoteAnnotation* twin : allTwins) {
    if (keepsItsItem && twin->id == living.mendeleyId) own = twin;
  }
  const auto mayBeAnothersEditedPush = [&](const WireRemoteAnnotation& twin) {
    return !standing.mendeleyId && RemoteSync::mayHaveChangedSinceMade(twin) &&
           mayBePushOfAnother(document, log, annotation, twin, remoteRecords);
  };
  // A record that keeps its item also retires each create of it sent before that item which holds a version that it
  // has left, in that version's colour: a merge takes such an item for one and asks about it only where it was written
  // elsewhere since, and left here it would be asked about again.
  const auto mayBeItsPush = [&](const WireRemoteAnnotation& twin) {
    return mayBePushOf(living, twin, history) || (keepsItsItem && earlier && log.holdsPushedVersion(twin, living) &&
                                                  mayBeMadeAsPushOf(living, twin, history));
  };
  const auto isCopy = [&](const WireRemoteAnnotation& twin) {
    return &twin != own && twin.id != living.mendeleyId && mayBeItsPush(twin) &&
           !wasKeptBeside(living, twin, history) && !(own && RemoteSync::madeByOtherProfiles(*own, twin)) &&
           !mayBeAnothersEditedPush(twin);
  };
  std::vector<TextAnnotation> copies;
  for (const WireRemoteAnnotation* twin : twins) {
    if (!isCopy(*twin)) continue;
    TextAnnotation& copy = copies.emplace_back(RemoteSync::makeLocal(*twin, occasion.newId(), occasion.now));
    copy.tombstonedAt = occasion.now;
    copy.pendingOp = AnnotationPendingOp::delete_;
    document.suppressRemoteId(twin->id);
  }
  std::move(copies.begin(), copies.end(), std::back_inserter(document.annotations));
}

// Of a record whose duplicate the user took the remote side of, the push that takes its place, as `retireOtherPushes`
// finds it.
const WireRemoteAnnotation* placeTakerOf(const AnnotationDocumentFile& document, DocumentHistory& log,
                                         const TextAnnotation& annotation,
                                         std::span<const WireRemoteAnnotation* const> twins,
                                         const TextAnnotation& standing) {
  TextAnnotation living = annotation;
  living.tombstonedAt.reset();
  const auto earlier = madeBeforeItsItem(standing, twins);
  return latestPush(document, log, living, earlier ? *earlier : twins, log.of(living, twins, &standing));
}

// The remote records by id, each the first of the pull with its id, as a search from the start finds it: read once for
// a search among all the records of a document.
std::unordered_map<TextView, const WireRemoteAnnotation*> remotesById(RemoteRecords remoteRecords) {
  std::unordered_map<TextView, const WireRemoteAnnotation*> byId;
  byId.reserve(remoteRecords.size());
  for (const WireRemoteAnnotation& remote : remoteRecords) {
    if (remote.id) byId.try_emplace(*remote.id, &remote);
  }
  return byId;
}

// What a copy was made to hold since it came, here or elsewhere, is the mark's latest edit where it is later than the
// record's own, while the copy stands in the record's box and colour, as a merge that retires a copy hands it on: the
// record takes it and sends it to the item that stays. What the copy held when it came is what the user weighed. Not
// where the record held an edit that its item lacks, not sent yet: the merge asks about such a copy because its stamp
// cannot tell which edit was written last, and keeping the record is the user's answer.
bool holdsLaterEditFor(const RemoteSync::LogIndex& log, const TextAnnotation& copy, const TextAnnotation& annotation,
                       const WireRemoteAnnotation& own, Timestamp lastChanged) {
  const TextAnnotation* came = log.firstVersionOf(copy.id);
  return came && !came->hasSameContent(copy) && copy.lastModified > lastChanged &&
         RemoteSync::standsWith(copy, annotation) && RemoteSync::holdsContentOf(own, annotation);
}

// A mark that a pull brought in while it lacked the record's own item, from an item that may be a push of the record
// made before that one, and that holds that item and has nothing to send: a copy, which goes with its item when the
// user keeps the record. `lastChanged` is when the record last changed before the user kept it.
void retireBroughtInCopies(AnnotationDocumentFile& document, DocumentHistory& documentLog, TextAnnotation& annotation,
                           RemoteRecords remoteRecords, DocumentEdit& edit, const ResolveParams& params,
                           const Occasion& occasion, Timestamp lastChanged) {
  const WireRemoteAnnotation* own = remoteVersionOf(annotation, remoteRecords);
  if (!own) return;
  const TextAnnotation kept = annotation;  // as the user kept it, which tells its copies
  std::optional<std::vector<const WireRemoteAnnotation*>> twins;
  // Read once, and only when a record is to be looked up, so that many records in the record's place cost no search
  // of the whole pull or log for each. The log takes no entry before the edit commits.
  std::optional<std::unordered_map<TextView, const WireRemoteAnnotation*>> itemsById;
  std::optional<RemoteSync::LogIndex> log;
  for (TextAnnotation& copy : document.annotations) {
    if (&copy == &annotation || !copy.isLive() || !copy.mendeleyId || copy.pendingOp != AnnotationPendingOp::none) {
      continue;
    }
    if (!itemsById) itemsById = remotesById(remoteRecords);
    const auto found = itemsById->find(*copy.mendeleyId);
    const WireRemoteAnnotation* item = found == itemsById->end() ? nullptr : found->second;
    if (!item || !item->type || !item->positions || RemoteSync::kindNamed(*item->type) != kept.kind) continue;
    if (!RemoteSync::roughlyMatches(kept.positions, *item->positions)) continue;
    if (!RemoteSync::holdsContentOf(*item, copy)) continue;
    if (!log) log.emplace(document.changeLog);
    if (!log->wasBroughtIn(copy.id)) continue;
    if (!RemoteSync::madeNoLaterThan(*item, *own)) continue;
    // The copy's item is weighed among the twins, as it was before a merge brought it in, though the copy holds it.
    if (!twins) twins = remoteTwinsOf(kept, document, remoteRecords);
    std::vector<const WireRemoteAnnotation*> weighed = *twins;
    weighed.push_back(item);
    if (!mayBePushOf(kept, *item, documentLog.of(kept, weighed))) continue;
    if (holdsLaterEditFor(*log, copy, kept, *own, lastChanged)) {
      TextAnnotation taken = annotation;
      annotation.takeContentOf(copy);
      annotation.markForSync();
      lastChanged = copy.lastModified;
      edit.log(AnnotationHistoryAction::updated, annotation, params, std::move(taken));
    }
    TextAnnotation before = copy;
    copy.tombstonedAt = copy.lastModified = occasion.now;
    copy.pendingOp = AnnotationPendingOp::delete_;
    document.suppressRemoteId(copy.mendeleyId);
    edit.log(AnnotationHistoryAction::deleted, copy, params, std::move(before));
  }
}

// The remote version that the local one is now to replace counts as seen, or the next merge raises the conflict again.
void acknowledge(TextAnnotation& annotation, const WireRemoteAnnotation& remote) {
  annotation.ackedRemoteModified = RemoteSync::parsedStamp(remote.lastModified).value_or(Timestamp::distantPast());
  annotation.ackedRemoteVersion = remote.version;
}

// Gives the twins of a duplicate.
std::vector<const WireRemoteAnnotation*> keepLocal(const AnnotationDocumentFile& document, DocumentHistory& log,
                                                   TextAnnotation& annotation, RemoteRecords remoteRecords,
                                                   Timestamp now) {
  std::vector<const WireRemoteAnnotation*> twins;
  const auto* listed = remoteVersionOf(annotation, remoteRecords);
  if (annotation.conflictKind == AnnotationConflictKind::remoteDeleted && listed) {
    // Only a partial pull lacked it: the local version is to replace the remote one, as for an edit.
    acknowledge(annotation, *listed);
  } else if (annotation.conflictKind == AnnotationConflictKind::remoteDeleted) {
    annotation.createAnew();
  } else if (annotation.conflictKind == AnnotationConflictKind::duplicate) {
    twins = remoteTwinsOf(annotation, document, remoteRecords);
    // A record tied already keeps its item, whose copy was the twin.
    const auto* twin = listed ? listed : chosenTwin(document, log, annotation, twins, log.of(annotation, twins));
    if (twin) {
      annotation.mendeleyId = twin->id;
      acknowledge(annotation, *twin);
    }
  } else if (listed) {
    acknowledge(annotation, *listed);
  }
  annotation.pendingOp = annotation.pushOp();
  annotation.conflictKind.reset();
  annotation.lastModified = now;
  return twins;
}

// Gives the twins of a duplicate.
std::vector<const WireRemoteAnnotation*> takeRemote(const AnnotationDocumentFile& document, TextAnnotation& annotation,
                                                    RemoteRecords remoteRecords, Timestamp now) {
  std::vector<const WireRemoteAnnotation*> twins;
  if (annotation.conflictKind == AnnotationConflictKind::edited) {
    if (const auto* remote = remoteVersionOf(annotation, remoteRecords)) {
      // The whole record is replaced, so its anchor and tags go; the before-image keeps them.
      annotation = RemoteSync::replacedByRemote(annotation, *remote, now);
      return twins;
    }
  }
  // The remote id is not suppressed: what tells of a remote deletion is only a pull that lacked the record, and a
  // later pull that holds it brings it back. The twin of a duplicate is wanted too; where the record has an item of its
  // own, the twin takes its place, and the item is to be deleted.
  const bool isDuplicate = annotation.conflictKind == AnnotationConflictKind::duplicate;
  if (isDuplicate) twins = remoteTwinsOf(annotation, document, remoteRecords);
  annotation.tombstonedAt = now;
  annotation.pendingOp =
      isDuplicate && annotation.mendeleyId ? AnnotationPendingOp::delete_ : AnnotationPendingOp::none;
  annotation.conflictKind.reset();
  return twins;
}

// A listing names each item once, as the merge requires: where two records carry one id, the records of the pull that
// stand for the record's own item and for each of its pushes cannot be told apart, and one taken for a copy of the
// other would have the item that the record keeps, or gives its place to, deleted.
void requireDistinctIds(RemoteRecords remoteRecords) {
  RemoteSync::IdSet ids;
  ids.reserve(remoteRecords.size());
  for (const WireRemoteAnnotation& remote : remoteRecords) {
    require(!remote.id || ids.insert(*remote.id).second, "the pull repeats an id");
  }
}

// A live record whose item was deleted from here has nothing left to write to, as where the reader brought the mark
// back while the deletion was on its way and a merge asked about it before the deletion was confirmed: whichever side
// the reader keeps is sent anew.
void createAnewWhereItsItemWent(const AnnotationDocumentFile& document, TextAnnotation& annotation) {
  const auto& gone = document.suppressedRemoteAnnotationIDs;
  if (annotation.isLive() && annotation.mendeleyId && std::ranges::find(gone, *annotation.mendeleyId) != gone.end()) {
    annotation.createAnew();
  }
}

// Of records that share the id, as in a document joined with a copy of itself, the first that is in conflict: one
// behind another of its id would otherwise wait in its conflict for good, and its edits would never be sent.
TextAnnotation& recordToResolve(AnnotationDocumentFile& document, TextView id) {
  for (TextAnnotation& annotation : document.annotations) {
    if (annotation.id == id && annotation.pendingOp == AnnotationPendingOp::conflict && annotation.conflictKind) {
      return annotation;
    }
  }
  return document.at(id);
}

}  // namespace

void resolve(AnnotationDocumentFile& document, const ResolveParams& params, RemoteRecords remoteRecords,
             const Occasion& occasion) {
  TextAnnotation& annotation = recordToResolve(document, params.localId);
  require(annotation.pendingOp == AnnotationPendingOp::conflict && annotation.conflictKind, "no conflict to resolve");
  const auto position = static_cast<size_t>(&annotation - document.annotations.data());  // records are only added
  requireDistinctIds(remoteRecords);

  DocumentEdit edit(document, occasion);
  DocumentHistory log(document);  // read once, where asked
  const TextAnnotation before = annotation;
  if (params.choice == "keepLocal") {
    const auto twins = keepLocal(document, log, annotation, remoteRecords, occasion.now);
    const bool wasTiedDuplicate = before.conflictKind == AnnotationConflictKind::duplicate && before.mendeleyId;
    const Timestamp lastChanged =
        wasTiedDuplicate ? RemoteSync::lastChangedHere(before, log.newestEntryOf(before)) : before.lastModified;
    edit.log(AnnotationHistoryAction::conflictKeptLocal, annotation, params, before);
    if (wasTiedDuplicate) {
      retireBroughtInCopies(document, log, annotation, remoteRecords, edit, params, occasion, lastChanged);
    }
    if (annotation.mendeleyId) retireOtherPushes(document, log, annotation, twins, remoteRecords, occasion, before);
  } else {
    const auto twins = takeRemote(document, annotation, remoteRecords, occasion.now);
    const TextAnnotation buried = annotation;
    // The record takes the push that takes its place where another mark here may take that push for its own: left to
    // the next merge to bring in, it could go first as a copy of that mark, or be asked about beside it, and go with
    // it. Where the record gives its own item up, a tombstone of its own takes that item.
    std::optional<TextAnnotation> formerItem;
    if (before.conflictKind == AnnotationConflictKind::duplicate) {
      const auto* placeTaker = placeTakerOf(document, log, buried, twins, before);
      const auto* own = before.mendeleyId ? remoteVersionOf(before, remoteRecords) : nullptr;
      if (placeTaker && (own || !before.mendeleyId) &&
          mayBePushOfAnother(document, log, annotation, *placeTaker, remoteRecords)) {
        if (own) {
          formerItem = RemoteSync::makeLocal(*own, occasion.newId(), occasion.now);
          formerItem->tombstonedAt = occasion.now;
          formerItem->pendingOp = AnnotationPendingOp::delete_;
          // Deleted only at the version that the record last took in, as through its own tombstone: a later one holds
          // an edit made elsewhere that the record never took in, which comes back as a mark of its own.
          formerItem->ackedRemoteVersion = before.ackedRemoteVersion;
        }
        annotation = RemoteSync::replacedByRemote(before, *placeTaker, occasion.now);
      }
    }
    edit.log(AnnotationHistoryAction::conflictKeptRemote, annotation, params, before);
    retireOtherPushes(document, log, buried, twins, remoteRecords, occasion, before);
    if (formerItem) {
      document.suppressRemoteId(formerItem->mendeleyId);
      document.annotations.push_back(*std::move(formerItem));
    }
  }
  createAnewWhereItsItemWent(document, document.annotations[position]);
  edit.commit();
}

}  // namespace quirela::AnnotationEdits
