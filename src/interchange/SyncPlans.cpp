#include "interchange/SyncPlans.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <ranges>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "annotations/AnnotationWire.hpp"
#include "annotations/RemoteSync.hpp"
#include "interchange/PlaceIndex.hpp"
#include "platform/Digests.hpp"
#include "platform/Failure.hpp"
#include "platform/Sorting.hpp"
#include "platform/json/Json.hpp"

namespace quirela::SyncPlans {
namespace {

// The remote records that may be taken for the twin of a deleted record: not those that belong to a live one.
PlaceIndex unownedRemotes(const AnnotationDocumentFile& document, std::span<const WireRemoteAnnotation> remotes) {
  RemoteSync::IdSet owned;
  for (const TextAnnotation& annotation : document.annotations) {
    if (annotation.isLive() && annotation.mendeleyId) owned.insert(*annotation.mendeleyId);
  }
  return {remotes, [&](const WireRemoteAnnotation& remote) { return remote.id && !owned.contains(*remote.id); }};
}

// The items that live records hold as their marks, save those whose deletion waits. A deletion of such an item would
// take that mark from every device; a record deleted here that was tied to it as well, as where an undo takes back a
// record that a rename left under its old id, had only that mark, which lives on.
RemoteSync::IdSet heldByLiveRecords(const AnnotationDocumentFile& document) {
  RemoteSync::IdSet held;
  for (const TextAnnotation& annotation : document.annotations) {
    if (annotation.isLive() && annotation.mendeleyId && annotation.pendingOp != AnnotationPendingOp::delete_) {
      held.insert(*annotation.mendeleyId);
    }
  }
  return held;
}

// Whether the record was changed after what was pushed of it. Without the revision that the push list gave, only a
// change stamped after the remote side's stamp is known for one, and only where that stamp is not earlier than the
// record itself: then the two clocks are too far apart to compare.
bool changedSincePushed(const TextAnnotation& annotation, const ApplyOp& operation, Timestamp stamp) {
  if (!annotation.isLive() && annotation.pendingOp == AnnotationPendingOp::delete_) return true;
  if (operation.revision) return *operation.revision != revisionOf(annotation);
  const Timestamp latest = RemoteSync::latestInstantOf(stamp);
  return latest >= annotation.createdAt && annotation.lastModified > latest;
}

// A reply that arrives after the reply to a later write of the item: what it acknowledges is acknowledged already.
// Only versions tell: a stamp may come from the device's clock, where the host passed none.
bool isOvertaken(const TextAnnotation& annotation, const ApplyOp& operation) {
  return operation.version && annotation.ackedRemoteVersion && *operation.version < *annotation.ackedRemoteVersion;
}

void markSynced(TextAnnotation& annotation, const ApplyOp& operation, Timestamp now) {
  if (isOvertaken(annotation, operation)) return;
  // A tombstone whose deletion was settled before the reply to its create came, as where the plan found no item yet:
  // the item that the reply names is still to be deleted.
  if (!annotation.isLive() && operation.remoteId && annotation.mendeleyId != operation.remoteId) {
    annotation.pendingOp = AnnotationPendingOp::delete_;
  }
  if (operation.remoteId) annotation.mendeleyId = operation.remoteId;
  const Timestamp stamp = RemoteSync::parsedStamp(operation.lastModified).value_or(now);
  annotation.ackedRemoteModified = stamp;
  annotation.ackedRemoteVersion = operation.version;
  if (changedSincePushed(annotation, operation, stamp)) {
    // What was pushed is acknowledged; the change made since, or the deletion, is still to be sent.
    if (annotation.pendingOp == AnnotationPendingOp::create && annotation.mendeleyId) {
      annotation.pendingOp = AnnotationPendingOp::update;
    }
    return;
  }
  annotation.pendingOp = AnnotationPendingOp::none;
  annotation.lastModified = RemoteSync::isImplausible(stamp, now) ? now : stamp;
}

// Ids may repeat in a document that the library did not write, and the delete plan lists each record that waits, so a
// confirmation goes to the first record with the id whose deletion still waits: confirmed in the plan's order, every
// such record is confirmed once. With none waiting it is a repeat, which goes to the first deleted record with the id,
// not to a live one beside it, whose item is still on the remote side and no concern of this deletion. Where no record
// with the id is deleted, it goes to the first, as to one whose deletion the reader undid meanwhile.
TextAnnotation& deletionOf(AnnotationDocumentFile& document, TextView id) {
  TextAnnotation* firstDeleted = nullptr;
  for (TextAnnotation& annotation : document.annotations) {
    if (annotation.id != id) continue;
    if (annotation.pendingOp == AnnotationPendingOp::delete_) return annotation;
    if (!firstDeleted && !annotation.isLive()) firstDeleted = &annotation;
  }
  return firstDeleted ? *firstDeleted : document.at(id);
}

void settleDeletion(TextAnnotation& annotation, Timestamp now) {
  annotation.pendingOp = AnnotationPendingOp::none;
  if (annotation.isLive()) annotation.tombstonedAt = now;
}

// A live record with something other than its deletion pending was brought back or changed by the reader after its
// deletion was planned, as an undo of the deletion does while it is on its way. The remote side holds its item no
// longer: a record whose push waits is sent anew, and one in conflict waits for the reader's answer. The plan lists an
// item once, for the first record whose deletion it is; the others that wait to delete it are settled with it.
void markDeletePushed(AnnotationDocumentFile& document, TextAnnotation& annotation, Timestamp now) {
  document.suppressRemoteId(annotation.mendeleyId);
  if (annotation.mendeleyId) {
    for (TextAnnotation& other : document.annotations) {
      if (&other != &annotation && other.pendingOp == AnnotationPendingOp::delete_ &&
          other.mendeleyId == annotation.mendeleyId) {
        settleDeletion(other, now);
      }
    }
  }
  if (annotation.isLive() && annotation.pendingOp == AnnotationPendingOp::conflict) return;
  if (annotation.isLive() &&
      (annotation.pendingOp == AnnotationPendingOp::create || annotation.pendingOp == AnnotationPendingOp::update)) {
    annotation.createAnew();
    return;
  }
  settleDeletion(annotation, now);
}

// The kind, colour and first quad of a record, and how many quads it has: two records that share them stand in one
// place, as the two records of a mark whose create went out twice do.
auto placeOf(const TextAnnotation& annotation) {
  const AnnotationPosition first = annotation.positions.empty() ? AnnotationPosition{} : annotation.positions.front();
  return std::tuple(static_cast<int>(annotation.kind), annotation.color.r, annotation.color.g, annotation.color.b,
                    first.page, first.topLeft.x, first.topLeft.y, first.bottomRight.x, first.bottomRight.y,
                    annotation.positions.size());
}

}  // namespace

std::vector<PlannedDelete> deletes(const AnnotationDocumentFile& document,
                                   std::span<const WireRemoteAnnotation> remotes) {
  const PlaceIndex twins = unownedRemotes(document, remotes);
  std::optional<RemoteSync::LogIndex> log;  // read only if asked
  std::optional<RemoteSync::IdSet> held;    // made only if asked
  // Each item is listed once, for the first record tied to it whose deletion waits; the others tied to it are settled
  // when that deletion is confirmed. A record that finds by its place an item that another entry lists waits, and finds
  // it gone in a later plan.
  RemoteSync::IdSet tied;
  for (const TextAnnotation& annotation : document.annotations) {
    if (annotation.pendingOp != AnnotationPendingOp::delete_ || !annotation.mendeleyId) continue;
    // Its deletion waits while another record holds the item as its mark.
    if (!held) held = heldByLiveRecords(document);
    if (!held->contains(*annotation.mendeleyId)) tied.insert(*annotation.mendeleyId);
  }
  // A second item of a mark that lives on goes only as the merge saw it: another device may hold it as a mark of its
  // own, and write on it before the deletion arrives.
  const auto versionRequired = [&](const TextAnnotation& annotation) -> std::optional<int64_t> {
    if (!annotation.ackedRemoteVersion) return std::nullopt;
    if (!log) log.emplace(document.changeLog);
    if (!RemoteSync::deletesASecondItem(document.changeLog, *log, annotation.id)) return std::nullopt;
    return annotation.ackedRemoteVersion;
  };
  std::unordered_map<TextView, size_t> entryOfItem;
  std::vector<PlannedDelete> plan;
  for (const TextAnnotation& annotation : document.annotations) {
    if (annotation.pendingOp != AnnotationPendingOp::delete_) continue;
    std::vector<Text> remoteIds;
    std::optional<int64_t> version;
    if (annotation.mendeleyId) {
      if (!tied.contains(*annotation.mendeleyId)) continue;
      const auto [entry, isFirst] = entryOfItem.try_emplace(*annotation.mendeleyId, plan.size());
      if (!isFirst) {
        // A deletion that the reader made goes whatever was written there, and so does the item's one entry.
        if (!versionRequired(annotation)) plan[entry->second].version.reset();
        continue;
      }
      remoteIds.push_back(*annotation.mendeleyId);
      version = versionRequired(annotation);
    } else if (const auto place = Place::of(annotation)) {
      // It may have been pushed all the same, more than once even, with the confirmation lost; but not as an item
      // written since it was made, which a merge brings in, or holds back for a pull that tells more.
      bool listedElsewhere = false;
      for (const size_t twin : twins.matches(*place)) {
        const WireRemoteAnnotation& remote = remotes[twin];
        if (!RemoteSync::mayBePushOfDeleted(annotation, remote) || RemoteSync::showsWriteSinceMade(remote)) continue;
        if (tied.contains(*remote.id) || !entryOfItem.try_emplace(*remote.id, plan.size()).second) {
          listedElsewhere = true;
        } else {
          remoteIds.push_back(*remote.id);
        }
      }
      if (listedElsewhere && remoteIds.empty()) continue;
    }
    const bool confirmedAbsent = remoteIds.empty();
    plan.push_back({annotation.id, std::move(remoteIds), confirmedAbsent, version});
  }
  return plan;
}

// In document order, save that records that stand in one place go in the order of their last change, in the places of
// the list that they hold. A device that shows one mark in two records, as where it brought in both items of a create
// sent twice, may change them in one order while they stand in the other; the device that later takes one item for a
// lost push of the other tells the later words by the order of the writes.
std::vector<PendingPush> pushes(const AnnotationDocumentFile& document) {
  std::vector<const TextAnnotation*> waiting;
  for (const TextAnnotation& annotation : document.annotations) {
    const AnnotationPendingOp op = annotation.pendingOp;
    if (op == AnnotationPendingOp::create || op == AnnotationPendingOp::update) waiting.push_back(&annotation);
  }
  std::vector<size_t> byPlace(waiting.size());
  std::iota(byPlace.begin(), byPlace.end(), size_t{0});
  stableSortBy(byPlace, [&](size_t at) { return placeOf(*waiting[at]); });
  std::vector<const TextAnnotation*> inOrder = waiting;
  for (auto group = byPlace.begin(); group != byPlace.end();) {
    const auto place = placeOf(*waiting[*group]);
    const auto end = std::find_if(
        group, byPlace.end(), [&](size_t at) { return !std::is_eq(KeyOrder::compare(placeOf(*waiting[at]), place)); });
    std::vector<const TextAnnotation*> members;
    for (auto at = group; at != end; ++at) members.push_back(waiting[*at]);
    stableSortBy(members, [](const TextAnnotation* annotation) { return annotation->lastModified.milliseconds; });
    for (auto at = group; at != end; ++at) inOrder[*at] = members[static_cast<size_t>(at - group)];
    group = end;
  }
  std::vector<PendingPush> list;
  list.reserve(inOrder.size());
  for (const TextAnnotation* annotation : inOrder) {
    list.push_back({annotation->id, annotation->pendingOp, annotation->mendeleyId, annotation->mendeleyId,
                    revisionOf(*annotation), annotation->mendeleyId ? annotation->ackedRemoteVersion : std::nullopt});
  }
  return list;
}

// Everything but the sync state, which the outcome of the push changes itself.
Text revisionOf(const TextAnnotation& annotation) {
  TextAnnotation content = annotation;
  content.mendeleyId.reset();
  content.pendingOp = AnnotationPendingOp::none;
  content.ackedRemoteModified.reset();
  content.ackedRemoteVersion.reset();
  content.conflictKind.reset();
  uint64_t digest = fnv1a64(json::write(content, AnnotationWire::options));
  std::array<uint8_t, sizeof digest> bytes{};
  for (uint8_t& byte : bytes | std::views::reverse) {
    byte = static_cast<uint8_t>(digest);
    digest >>= 8;
  }
  return Text(hexadecimal(bytes));
}

// Of records that share the id, the first whose revision is the one named that holds the item named, else one whose
// push waits, else any, else the first whose push waits, else the first. Records alike in full share a revision, which
// a reply that settles one may leave as it was: the next reply is the other's, and a repeat of the first is still the
// first's.
//
// A revision that names none of them was left behind since the push list gave it. A record that holds the item named
// is the one the item was written for, as where a reply repeats one that settled it. Otherwise the reader changed the
// record meanwhile, and edits and deletions act on the first record of an id: while that one's push or deletion waits,
// the push was its own, and what goes to its item, or comes back, is not another's, whose item would be left behind
// for every device to take as a mark of its own.
TextAnnotation& pushOf(AnnotationDocumentFile& document, TextView id, const std::optional<Text>& revision,
                       const std::optional<Text>& remoteId) {
  struct Candidate {
    TextAnnotation* record;
    bool isNamed = false;  // its revision is the one named: each record is written once to tell
  };
  std::vector<Candidate> records;
  for (TextAnnotation& annotation : document.annotations) {
    if (annotation.id == id) records.push_back({&annotation});
  }
  if (records.size() < 2) return document.at(id);
  if (revision) {
    for (Candidate& candidate : records) candidate.isNamed = revisionOf(*candidate.record) == *revision;
  }
  const auto waits = [](const Candidate& candidate) {
    const AnnotationPendingOp op = candidate.record->pendingOp;
    return op == AnnotationPendingOp::create || op == AnnotationPendingOp::update;
  };
  const auto holdsItsItem = [&](const Candidate& candidate) {
    return remoteId && candidate.record->mendeleyId == remoteId;
  };
  const auto firstOf = [&](const auto& chosen) {
    const auto found = std::ranges::find_if(records, chosen);
    return found == records.end() ? nullptr : found->record;
  };
  if (TextAnnotation* record = firstOf([&](const Candidate& one) { return one.isNamed && holdsItsItem(one); })) {
    return *record;
  }
  if (TextAnnotation* record = firstOf([&](const Candidate& one) { return one.isNamed && waits(one); })) {
    return *record;
  }
  if (TextAnnotation* record = firstOf(&Candidate::isNamed)) return *record;
  if (revision) {
    if (TextAnnotation* record = firstOf(holdsItsItem)) return *record;
    const Candidate& changedByTheReader = records.front();
    if (waits(changedByTheReader) || changedByTheReader.record->pendingOp == AnnotationPendingOp::delete_) {
      return *changedByTheReader.record;
    }
  }
  if (TextAnnotation* record = firstOf(waits)) return *record;
  return *records.front().record;
}

void apply(AnnotationDocumentFile& document, const ApplyOp& operation, Timestamp now) {
  const auto localId = [&] { return orFail(operation.localId, "no local id"); };
  const auto target = [&]() -> TextAnnotation& { return document.at(localId()); };
  const auto remoteId = [&] { return orFail(operation.remoteId, "no remote id"); };
  switch (operation.op) {
    case ApplyOp::Kind::markSynced:
      markSynced(pushOf(document, localId(), operation.revision, operation.remoteId), operation, now);
      break;
    case ApplyOp::Kind::adoptRemoteID: target().mendeleyId = remoteId(); break;
    case ApplyOp::Kind::markDeletePushed: markDeletePushed(document, deletionOf(document, localId()), now); break;
    case ApplyOp::Kind::suppressRemoteID: document.suppressRemoteId(remoteId()); break;
  }
  document.updatedAt = now;
}

}  // namespace quirela::SyncPlans
