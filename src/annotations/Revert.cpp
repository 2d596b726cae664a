// Undo and redo: the records go back to those of a snapshot. What the user did is taken back, but not what was learnt
// since: anchors and glyph runs that the host computed, the identity that the remote service gave a record, and what a
// merge brought in from other devices, where the log tells it.
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <ranges>
#include <set>
#include <unordered_map>
#include <utility>

#include "annotations/RemoteSync.hpp"
#include "annotations/Versions.hpp"
#include "platform/Failure.hpp"

namespace quirela::AnnotationEdits {
namespace {

struct VersionPair {
  const TextAnnotation* current = nullptr;
  TextAnnotation* snapshot = nullptr;
};

// Greatest id first: logging in this order leaves the smallest at the head of the log.
using VersionPairs = std::map<TextView, VersionPair, std::greater<>>;

VersionPairs pairedById(const AnnotationRecords& current, AnnotationRecords& snapshot) {
  VersionPairs pairs;
  for (const TextAnnotation& annotation : current) {
    require(std::exchange(pairs[annotation.id].current, &annotation) == nullptr, "an id repeats in the document");
  }
  for (TextAnnotation& annotation : snapshot) {
    require(std::exchange(pairs[annotation.id].snapshot, &annotation) == nullptr, "an id repeats in the snapshot");
  }
  return pairs;
}

void keepAnchoring(TextAnnotation& reverted, const TextAnnotation& current) {
  if (!current.anchor || reverted.positions != current.positions) return;
  auto& anchor = reverted.anchor;
  if (current.anchor->isCurrent() && !(anchor && anchor->isCurrent())) anchor = current.anchor;
  if (anchor && !anchor->glyphs && anchor->sourceContentSha1 == current.anchor->sourceContentSha1) {
    anchor->glyphs = current.anchor->glyphs;
  }
}

// A tombstone whose deletion went, its item's id suppressed, has lost its item: a record brought back from it is sent
// anew, as one brought back while its deletion is on its way is once that is confirmed. One tombstoned by a merge keeps
// its item, which may be there still, and a merge asks about it if it is not. A record sent anew has lost the
// snapshot's item too: deleted again, it is a tombstone without an item from now, which finds what its create made by
// its place, as any deletion of a mark whose create may have gone does.
bool comesBackWithoutItsItem(const TextAnnotation& reverted, const TextAnnotation& current, bool itemSuppressed) {
  return itemSuppressed && reverted.isLive() && !current.isLive() && current.pendingOp == AnnotationPendingOp::none;
}

void keepRemoteIdentity(TextAnnotation& reverted, const TextAnnotation& current, Timestamp now, bool itemGone) {
  const bool changes = !reverted.hasSameContent(current) || reverted.tombstonedAt != current.tombstonedAt;
  if (!current.mendeleyId && !reverted.mendeleyId) {
    // Its create may be on its way with what the record says now. Stamped, the version brought back is one of its own,
    // which the reply to that create does not settle, though the push list named the snapshot's before the create went.
    if (changes) reverted.lastModified = now;
    return;
  }
  if (comesBackWithoutItsItem(reverted, current, itemGone)) {
    reverted.createAnew();
    reverted.lastModified = now;
    return;
  }
  reverted.mendeleyId = current.mendeleyId;
  reverted.ackedRemoteModified = current.ackedRemoteModified;
  reverted.ackedRemoteVersion = current.ackedRemoteVersion;
  // Nothing to take back here: what a sync settled since stands, or the record would be sent again.
  if (!changes) {
    reverted.lastModified = current.lastModified;
    reverted.pendingOp = current.pendingOp;
    reverted.conflictKind = current.conflictKind;
    return;
  }
  if (!reverted.isLive() && current.isLive() && !reverted.mendeleyId) reverted.tombstonedAt = now;
  reverted.lastModified = now;
  reverted.pendingOp = reverted.isLive() ? reverted.pushOp() : AnnotationPendingOp::delete_;
}

// The reader took the remote side of the record's duplicate: the item that its lost create had made, which a merge
// brought in since as a record of its own. Brought back waiting for its create, the record is that mark still, and
// takes that item again rather than deleting it and sending the mark anew, which would take with it what was written
// on the item elsewhere meanwhile. So is one brought back tied to an item that it left since, as a mark kept against
// that item's deletion is sent anew: it comes back without that item, and waits for its create all the same.
bool wasGivenUpForItsItem(const TextAnnotation& reverted, const TextAnnotation& current,
                          const RemoteSync::LogIndex& log) {
  const bool waits = reverted.mendeleyId || reverted.pendingOp == AnnotationPendingOp::create ||
                     (reverted.pendingOp == AnnotationPendingOp::conflict &&
                      reverted.conflictKind == AnnotationConflictKind::duplicate);
  if (!reverted.isLive() || !waits) return false;
  if (current.isLive() || current.mendeleyId || current.pendingOp != AnnotationPendingOp::none) return false;
  const auto newest = log.newestEntries.find(current.id);
  if (newest == log.newestEntries.end()) return false;
  const AnnotationHistoryEntry& keep = *newest->second;
  return keep.action == AnnotationHistoryAction::conflictKeptRemote && keep.before &&
         keep.before->conflictKind == AnnotationConflictKind::duplicate;
}

// The item of the lost create was there for the merge that asked about it, before the reader answered: one made beyond
// the reach of a remote stamp after that answer is another reader's mark, which the reader never gave theirs up for.
bool madeAfterTheKeep(const TextAnnotation& item, Timestamp keptAt) {
  return RemoteSync::isLater(item.createdAt, keptAt);
}

// The colours and boxes that the log keeps of each record: the versions that a later change found, and the colours that
// restores in place replaced, which they log alone. A create sent while the record held one of them made its item so:
// recoloured or moved since, a record given up for that item is still the mark that the item was made of. Only an item
// made while a push of that version could still be stamped: one made later is another reader's mark of what the record
// had left.
class VersionsKept {
 public:
  VersionsKept(const ChangeLog& changeLog, const RemoteSync::LogIndex& log) : log_(log) {
    for (const AnnotationHistoryEntry& entry : changeLog) {
      if (entry.action == AnnotationHistoryAction::restored && entry.replacedColor) {
        replacedColors_.emplace(entry.annotationId, ReplacedColor{*entry.replacedColor, entry.at});
      }
    }
  }

  bool holdOneOf(const TextAnnotation& item, const TextAnnotation& record) const {
    const WireRemoteAnnotation pushed = RemoteSync::makeDTO(item);
    if (RemoteSync::standsWith(pushed, record, record.color)) return true;
    const auto mayBePushOfVersionLeftAt = [&](Timestamp leftAt) {
      return RemoteSync::mayBePushOfVersionLeftAt(item.createdAt, leftAt);
    };
    const auto [first, last] = log_.earlierVersions.equal_range(record.id);
    if (std::any_of(first, last, [&](const auto& entry) {
          const TextAnnotation& version = *entry.second.version;
          return mayBePushOfVersionLeftAt(entry.second.leftAt) &&
                 RemoteSync::standsWith(pushed, version, version.color);
        })) {
      return true;
    }
    const auto [from, to] = replacedColors_.equal_range(record.id);
    return std::any_of(from, to, [&](const auto& replaced) {
      return mayBePushOfVersionLeftAt(replaced.second.leftAt) &&
             RemoteSync::standsWith(pushed, record, replaced.second.color);
    });
  }

 private:
  struct ReplacedColor {
    TextAnnotation::RGBColor color;
    Timestamp leftAt;
  };

  const RemoteSync::LogIndex& log_;
  std::unordered_multimap<TextView, ReplacedColor> replacedColors_;
};

// Of the records made since the snapshot, the one brought in after the keep, and made before it, that holds the colour
// and the box of the record given up, or of a version of it that the log keeps. Where several do, another reader marked
// the same place, and nothing tells which item the lost create made: the record is sent anew rather than tied to
// another reader's mark.
const TextAnnotation* itemBroughtInFor(const TextAnnotation& reverted, Timestamp keptAt, const VersionPairs& pairs,
                                       const RemoteSync::LogIndex& log, const VersionsKept& versionsKept,
                                       const std::set<TextView>& taken) {
  const TextAnnotation* found = nullptr;
  for (const auto& [id, versions] : pairs) {
    const TextAnnotation* made = versions.current;
    if (versions.snapshot || !made->isLive() || !made->mendeleyId || taken.contains(id) ||
        madeAfterTheKeep(*made, keptAt)) {
      continue;
    }
    const auto first = log.firstEntries.find(id);
    if (first == log.firstEntries.end() || !RemoteSync::wasBroughtIn(*first->second) || first->second->at < keptAt) {
      continue;
    }
    if (made->kind != reverted.kind || !versionsKept.holdOneOf(*made, reverted)) continue;
    if (found) return nullptr;
    found = made;
  }
  return found;
}

struct ItemsTakenBack {
  std::map<TextView, const TextAnnotation*> byTaker;  // by the id of the record that takes each
  std::set<TextView> taken;                           // the ids of the records that held them
};

ItemsTakenBack itemsTakenBackIn(const VersionPairs& pairs, const RemoteSync::LogIndex& log,
                                const VersionsKept& versionsKept) {
  ItemsTakenBack items;
  for (const auto& [id, versions] : pairs) {
    if (!versions.current || !versions.snapshot || !wasGivenUpForItsItem(*versions.snapshot, *versions.current, log)) {
      continue;
    }
    const TextAnnotation* item =
        itemBroughtInFor(*versions.snapshot, log.newestEntries.at(id)->at, pairs, log, versionsKept, items.taken);
    if (!item) continue;
    items.byTaker.emplace(id, item);
    items.taken.insert(item->id);
  }
  return items;
}

// The items that merges brought in for records made since the snapshot and given up for the items of their lost
// creates: each is the reader's own mark come back from the service, which an undo of making it takes away too.
std::set<TextView> itemsOfMarksMadeSince(const VersionPairs& pairs, const RemoteSync::LogIndex& log,
                                         const VersionsKept& versionsKept) {
  std::set<TextView> items;
  for (const auto& [id, versions] : pairs) {
    if (!versions.current || versions.snapshot) continue;
    const auto keep = log.newestEntries.find(id);
    if (keep == log.newestEntries.end() || !keep->second->before) continue;
    const TextAnnotation& givenUp = *keep->second->before;
    if (!wasGivenUpForItsItem(givenUp, *versions.current, log)) continue;
    if (const TextAnnotation* item = itemBroughtInFor(givenUp, keep->second->at, pairs, log, versionsKept, items)) {
      items.insert(item->id);
    }
  }
  return items;
}

// The item as the record would hold it: the service keeps a quad by its corners, to two decimals, in an order of its
// own, so the record's quads stand for the same boxes.
TextAnnotation asHeldBy(const TextAnnotation& reverted, TextAnnotation item) {
  using CoordinateMapper::roundPDF;
  const auto sameBox = [](const AnnotationPosition& one, const AnnotationPosition& other) {
    return one.page == other.page && roundPDF(one.left()) == roundPDF(other.left()) &&
           roundPDF(one.right()) == roundPDF(other.right()) && roundPDF(one.bottom()) == roundPDF(other.bottom()) &&
           roundPDF(one.top()) == roundPDF(other.top());
  };
  if (std::ranges::equal(reverted.positions, item.positions, sameBox)) item.positions = reverted.positions;
  return item;
}

// What merges since the snapshot left of each record, as the entries logged since tell it. The document's log holds
// the snapshot's as its tail where the document is a later state of the snapshot's and the log was kept whole; where it
// does not, nothing tells which entries came since, and every record goes back to the snapshot's. An entry is known by
// its id: taking out margin stamps rewrites the words of older entries, which are the same entries still.
class LeftByMerges {
 public:
  LeftByMerges(const ChangeLog& current, const ChangeLog& snapshot) {
    if (current.size() < snapshot.size()) return;
    const auto since = static_cast<std::ptrdiff_t>(current.size() - snapshot.size());
    const auto sameEntry = [](const AnnotationHistoryEntry& one, const AnnotationHistoryEntry& other) {
      return one.id == other.id;
    };
    if (!std::equal(snapshot.begin(), snapshot.end(), current.begin() + since, sameEntry)) return;
    for (const AnnotationHistoryEntry& entry :
         std::ranges::subrange(current.begin(), current.begin() + since) | std::views::reverse) {
      const auto [found, isFirst] = byRecord_.try_emplace(entry.annotationId, Changes{.first = &entry});
      Changes& changes = found->second;
      if (!isFirst && !changes.afterFirst) changes.afterFirst = &entry;
      if (entry.action == AnnotationHistoryAction::syncedFromRemote) {
        changes.lastMerge = &entry;
        changes.nextAfterMerge = nullptr;
      } else if (changes.lastMerge && !changes.nextAfterMerge) {
        changes.nextAfterMerge = &entry;
      }
    }
  }

  // What the last merge that took a remote change into the record since the snapshot left: the record as it is, or,
  // where the reader changed it after, the record as the first of those changes found it. The reader takes back their
  // own edits, not another device's: a mark made there stays, and so does an edit made there, which came after any of
  // the reader's that it replaced. Null where the record goes back to the snapshot's: no merge took a remote change
  // into it since; the reader made it since; the log lacks that version, or it is no live mark of this record; or it is
  // deleted now and not live in the snapshot, which shows the reader nothing to take back, whoever deleted it.
  const TextAnnotation* versionOf(const TextAnnotation& current, const TextAnnotation* snapshot) const {
    if (!current.isLive() && !(snapshot && snapshot->isLive())) return nullptr;
    const auto found = byRecord_.find(current.id);
    if (found == byRecord_.end() || !found->second.lastMerge) return nullptr;
    const Changes& changes = found->second;
    const bool broughtIn = changes.first->action == AnnotationHistoryAction::syncedFromRemote && !changes.first->before;
    if (!snapshot && !broughtIn) return nullptr;
    const auto& after = changes.nextAfterMerge;
    const TextAnnotation* left = !after ? &current : after->before ? &*after->before : nullptr;
    return left && left->isLive() && left->id == current.id ? left : nullptr;
  }

  // What the merge that brought a record in since the snapshot brought: the record as the change after it found it, or
  // as it is where none came after. Null where no merge brought the record in since.
  const TextAnnotation* versionBroughtIn(const TextAnnotation& current) const {
    const auto found = byRecord_.find(current.id);
    if (found == byRecord_.end()) return nullptr;
    const Changes& changes = found->second;
    if (changes.first->action != AnnotationHistoryAction::syncedFromRemote || changes.first->before) return nullptr;
    const auto& after = changes.afterFirst;
    const TextAnnotation* broughtIn = !after ? &current : after->before ? &*after->before : nullptr;
    return broughtIn && broughtIn->isLive() && broughtIn->id == current.id ? broughtIn : nullptr;
  }

  // What merges left of a record made since the snapshot where one took a remote change into it after the merge that
  // brought it in; null where none did.
  const TextAnnotation* versionChangedSinceBroughtIn(const TextAnnotation& current) const {
    const auto found = byRecord_.find(current.id);
    if (found == byRecord_.end() || found->second.lastMerge == found->second.first) return nullptr;
    return versionOf(current, nullptr);
  }

 private:
  struct Changes {
    const AnnotationHistoryEntry* first = nullptr;
    const AnnotationHistoryEntry* afterFirst = nullptr;
    const AnnotationHistoryEntry* lastMerge = nullptr;
    const AnnotationHistoryEntry* nextAfterMerge = nullptr;
  };
  std::map<TextView, Changes> byRecord_;
};

// The record given up for the item of its lost create takes that item back. Another device's edit of the item that a
// merge took in since it came stands, as it would on the item's own record: the snapshot's words are not sent over it.
void takeItemBack(TextAnnotation& reverted, const TextAnnotation& item, const LeftByMerges& leftByMerges,
                  Timestamp now) {
  if (const TextAnnotation* left = leftByMerges.versionChangedSinceBroughtIn(item)) reverted.takeContentOf(*left);
  keepRemoteIdentity(reverted, asHeldBy(reverted, item), now, false);
  // The duplicate that it waited in is answered: it is that item's mark.
  if (reverted.pendingOp != AnnotationPendingOp::conflict) reverted.conflictKind.reset();
}

// A mark that the undo leaves tied to an item, as it stands after the undo, and as it stood when it was one mark with
// the records that it may stand for: the snapshot's, or as the merge that brought it in since brought it.
struct MarkOnItem {
  TextAnnotation left;
  TextAnnotation came;
};

// A mark brought in since the snapshot, as it came, stands for a record only while it still marks what it marked then:
// another device may write on the very mark sent anew there, but a mark recoloured or moved since may be another one,
// the reader's own identical mark made there, whose record must not stand in for this one.
bool onlyItsWordsChanged(const TextAnnotation& came, const TextAnnotation& left) {
  TextAnnotation withItsFirstWords = left;
  withItsFirstWords.text = came.text;
  withItsFirstWords.comment = came.comment;
  return withItsFirstWords.hasSameContent(came);
}

// The marks that the undo leaves tied to an item: those that merges brought in since the snapshot (another device's,
// or the reader's own sent anew there, as where that device took back its deletion of it), and those live in both
// whose words and box the undo leaves as the snapshot holds them, as another record of one mark whose create went out
// twice. The snapshot alone tells that two records live in both are one mark, by holding them alike, and two adds of
// one selection are alike too: once another device has moved, reworded or recoloured one of them, it may stand for
// only itself, and the record deleted is sent anew, shown twice rather than lost. Taken as values, before the undo
// changes any record, so that what it finds does not hang on the order of ids.
std::vector<MarkOnItem> marksLeftOnItems(const VersionPairs& pairs, const LeftByMerges& leftByMerges,
                                         const std::set<TextView>& going) {
  std::vector<MarkOnItem> marks;
  for (const auto& [id, versions] : pairs) {
    const auto& [current, snapshot] = versions;
    if (!current || !current->isLive() || !current->mendeleyId) continue;
    if (!snapshot) {
      const TextAnnotation* left = going.contains(id) ? nullptr : leftByMerges.versionOf(*current, nullptr);
      const TextAnnotation* came = left ? leftByMerges.versionBroughtIn(*current) : nullptr;
      if (left) marks.push_back({*left, came && onlyItsWordsChanged(*came, *left) ? *came : *left});
    } else if (snapshot->isLive()) {
      const TextAnnotation* left = leftByMerges.versionOf(*current, snapshot);
      const TextAnnotation& stays = left ? *left : *snapshot;
      if (stays.kind == snapshot->kind && RemoteSync::holdsWordsAndBoxOf(RemoteSync::makeDTO(stays), *snapshot)) {
        marks.push_back({stays, *snapshot});
      }
    }
  }
  return marks;
}

// A record whose item went, the reader's own deletion of it or another device's followed here, is sent anew when an
// undo brings it back. Where another record is the very mark that it would bring back, on an item that the undo leaves,
// as it stands after the undo or as it stood when the two were one mark, the mark is on this device already, and sent
// anew it would stand twice on every device; the record stays as it is.
// The very mark holds all that the record holds: its kind, pages, every quad as the service rounds it, colour, words,
// font size and rotation (a free text's unset ones count as those that a push sends), while the record holds no tags,
// which no item carries; and both are the same reader's. A record made here names no one, and is the reader's; an item
// that names a reader may be another reader's, who may delete it later, and is the reader's only where the host names
// the reader's own profile (`reader`) and the item names that. Each such record answers for one record only, so that
// two marks do not come back as one. Where in doubt the record is sent anew: a mark shown twice loses nothing.
bool isTheVeryMark(const TextAnnotation& reverted, const TextAnnotation& mark, const std::optional<Text>& reader) {
  if (reverted.tags && !reverted.tags->empty()) return false;
  // The one who made a record where that is not the reader, who made every record that names no one.
  const auto otherMaker = [&](const TextAnnotation& record) -> std::optional<Text> {
    if (record.authorProfileId == reader) return std::nullopt;
    return record.authorProfileId;
  };
  if (otherMaker(reverted) != otherMaker(mark)) return false;
  TextAnnotation held = asHeldBy(reverted, mark);
  if (reverted.kind == AnnotationKind::freeText) {
    if (!reverted.fontSize && held.fontSize == TextAnnotation::defaultFontSize) held.fontSize.reset();
    if (!reverted.rotation && held.rotation == 0) held.rotation.reset();
  }
  return reverted.hasSameContent(held);
}

bool claimsTheVeryMark(const TextAnnotation& reverted, std::vector<MarkOnItem>& unclaimed,
                       const std::optional<Text>& reader) {
  const auto found = std::ranges::find_if(unclaimed, [&](const MarkOnItem& mark) {
    return isTheVeryMark(reverted, mark.left, reader) || isTheVeryMark(reverted, mark.came, reader);
  });
  if (found == unclaimed.end()) return false;
  unclaimed.erase(found);
  return true;
}

bool isSuppressed(const AnnotationDocumentFile& document, const std::optional<Text>& remoteId) {
  return remoteId && std::ranges::find(document.suppressedRemoteAnnotationIDs, *remoteId) !=
                         document.suppressedRemoteAnnotationIDs.end();
}

std::vector<Text> sortedUnion(const std::vector<Text>& a, const std::vector<Text>& b) {
  std::set<Text> both(a.begin(), a.end());
  both.insert(b.begin(), b.end());
  return {both.begin(), both.end()};
}

}  // namespace

void revert(AnnotationDocumentFile& document, AnnotationDocumentFile snapshot, const RevertParams& params,
            const Occasion& occasion) {
  DocumentEdit edit(document, occasion);
  std::vector<TextAnnotation> madeSince;  // records made since the snapshot that stay
  std::set<Text> undeleted;               // items of deletions taken back before they were sent
  const VersionPairs pairs = pairedById(document.annotations, snapshot.annotations);
  const RemoteSync::LogIndex log(document.changeLog);
  const LeftByMerges leftByMerges(document.changeLog, snapshot.changeLog);
  const VersionsKept versionsKept(document.changeLog, log);
  const auto [itemsTakenBack, taken] = itemsTakenBackIn(pairs, log, versionsKept);
  const std::set<TextView> ownMarksBroughtIn = itemsOfMarksMadeSince(pairs, log, versionsKept);
  std::set<TextView> heldInSnapshot;  // items that live records of the snapshot hold
  for (const TextAnnotation& annotation : snapshot.annotations) {
    if (annotation.isLive() && annotation.mendeleyId) heldInSnapshot.insert(*annotation.mendeleyId);
  }
  std::set<TextView> goingWithTheirItems = taken;  // records made since that the undo takes away
  goingWithTheirItems.insert(ownMarksBroughtIn.begin(), ownMarksBroughtIn.end());
  auto unclaimedOnItems = marksLeftOnItems(pairs, leftByMerges, goingWithTheirItems);
  for (const auto& [id, versions] : pairs) {
    auto [current, reverted] = versions;
    if (current && !taken.contains(id) && !itemsTakenBack.contains(id) && !ownMarksBroughtIn.contains(id)) {
      if (const TextAnnotation* left = leftByMerges.versionOf(*current, reverted)) {
        reverted = reverted ? &(*reverted = *left) : &madeSince.emplace_back(*left);
      }
    }
    if (current == nullptr) {
      edit.log(params.action, *reverted, params);
    } else if (reverted == nullptr) {
      // Made since the snapshot. A live one leaves a tombstone only if the remote side has it, or may have it by the
      // time the reply to its push comes: the deletion then goes to that item.
      const bool mayBeRemote = current->mendeleyId || current->pendingOp != AnnotationPendingOp::none;
      if (!current->isLive() && current->pendingOp == AnnotationPendingOp::delete_) {
        // Deleted already, with the deletion still to go or on its way: the item is still to be deleted, and the reply
        // to that deletion, or to the create before it, needs the record.
        madeSince.push_back(*current);
        continue;
      }
      if (mayBeRemote && current->isLive() && !taken.contains(id)) {
        madeSince.emplace_back(*current).markDeleted(occasion.now);
      }
      edit.log(params.action, *current, params, *current);
    } else if (!reverted->isLive() && !reverted->mendeleyId && current->mendeleyId &&
               heldInSnapshot.contains(*current->mendeleyId)) {
      // A redo of giving the mark up for the item of its lost create, which the undo had tied it to again: the item
      // goes back to the record that holds it in the snapshot, and the tombstone stays without one, deleting nothing.
      edit.log(params.action, *reverted, params, *current);
    } else if (!reverted->isLive() && !current->isLive()) {
      // Deleted in both, the mark shows the reader nothing to take back. It stays as it is now, so that no deletion
      // goes out that no reader made here, as where a pull that lacked its item tombstoned it.
      *reverted = *current;
    } else if (comesBackWithoutItsItem(*reverted, *current, isSuppressed(document, current->mendeleyId)) &&
               claimsTheVeryMark(*reverted, unclaimedOnItems, params.actorProfileId)) {
      *reverted = *current;
    } else {
      if (reverted->isLive() && !current->isLive() && current->pendingOp == AnnotationPendingOp::delete_ &&
          current->mendeleyId) {
        undeleted.insert(*current->mendeleyId);
      }
      keepAnchoring(*reverted, *current);
      if (const auto item = itemsTakenBack.find(id); item != itemsTakenBack.end()) {
        takeItemBack(*reverted, *item->second, leftByMerges, occasion.now);
      } else {
        keepRemoteIdentity(*reverted, *current, occasion.now, isSuppressed(document, current->mendeleyId));
      }
      if (*reverted != *current) edit.log(params.action, *reverted, params, *current);
    }
  }

  document.annotations = std::move(snapshot.annotations);
  document.annotations.insert(document.annotations.end(), std::move_iterator(madeSince.rbegin()),
                              std::move_iterator(madeSince.rend()));
  document.suppressedRemoteAnnotationIDs =
      sortedUnion(document.suppressedRemoteAnnotationIDs, snapshot.suppressedRemoteAnnotationIDs);
  // Left suppressed, the item of a deletion taken back would read as deleted here, and a merge would tombstone the
  // mark.
  std::erase_if(document.suppressedRemoteAnnotationIDs, [&](const Text& id) {
    return undeleted.contains(id) && std::ranges::find(snapshot.suppressedRemoteAnnotationIDs, id) ==
                                         snapshot.suppressedRemoteAnnotationIDs.end();
  });
  edit.commit();
}

}  // namespace quirela::AnnotationEdits
