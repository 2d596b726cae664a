#include "annotations/RemoteSync.hpp"

#include <algorithm>
#include <cmath>
#include <ranges>
#include <utility>

#include "platform/Numbers.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::RemoteSync {
namespace {

// With fewer known records than this, the share that is missing says nothing about a pull.
constexpr size_t minKnownToJudgeShare = 3;
constexpr double maxMissingShare = 0.5;

constexpr double maxPointExtent = 1.0;
constexpr double minMatchingOverlap = 0.6;
// Points and lines have no area to overlap; their edges must lie this close instead.
constexpr double maxEdgeDistance = 2.0;

constexpr int64_t maxClockSkewMilliseconds = 300'000;

constexpr std::string_view stickyNoteType = "note";

// Items carry coordinates to three decimals.
constexpr double maxRoundingDistance = 0.0005 + 1e-9;

bool isPoint(const AnnotationPosition& quad) {
  return quad.width() <= maxPointExtent && quad.height() <= maxPointExtent;
}

// Intersection over union.
double iou(const Extents& a, const Extents& b) {
  const double overlap = a.intersection(b).area();
  const double covered = a.area() + b.area() - overlap;
  return covered > 0 ? overlap / covered : 0;
}

bool haveNearEdges(const Extents& a, const Extents& b) {
  const auto near = [](double first, double second) { return std::abs(first - second) <= maxEdgeDistance; };
  return near(a.left, b.left) && near(a.bottom, b.bottom) && near(a.right, b.right) && near(a.top, b.top);
}

// A free text's box follows its words, and hangs from its top-left corner.
bool hangFromNearCorners(const Extents& a, const Extents& b) {
  return std::abs(a.left - b.left) <= maxEdgeDistance && std::abs(a.top - b.top) <= maxEdgeDistance;
}

bool coverSamePlace(const Extents& a, const Extents& b) {
  if (a.area() != 0 && b.area() != 0) return iou(a, b) >= minMatchingOverlap;
  return haveNearEdges(a, b);
}

Timestamp plausibleOrNow(std::optional<Timestamp> stamp, Timestamp now) {
  return stamp && !isImplausible(*stamp, now) ? *stamp : now;
}

// An item has one page, so the quads of a mark across a page break come back all on its first.
bool differOnlyInPage(std::span<const AnnotationPosition> local, std::span<const AnnotationPosition> remote) {
  const auto near = [](double first, double second) { return std::abs(first - second) <= maxRoundingDistance; };
  const auto samePlace = [&](const AnnotationPosition& a, const AnnotationPosition& b) {
    return near(a.left(), b.left()) && near(a.bottom(), b.bottom()) && near(a.right(), b.right()) &&
           near(a.top(), b.top());
  };
  return !local.empty() && std::equal(local.begin(), local.end(), remote.begin(), remote.end(), samePlace);
}

// Kept against a remote deletion without the item that it was tied to, so that its next push makes a new one.
bool lostItsItem(const AnnotationHistoryEntry& entry, const TextAnnotation* leftAs) {
  const auto& before = entry.before;
  return entry.action == AnnotationHistoryAction::conflictKeptLocal && before &&
         before->conflictKind == AnnotationConflictKind::remoteDeleted && before->mendeleyId && leftAs &&
         leftAs->mendeleyId != before->mendeleyId;
}

// Tied to another item after a change that leaves its item as it was: a host sent it anew as a new item, once a pull
// that it did not trust lacked the old one, and confirmed that create. Its pushes since go out after that change.
bool wasSentAnewAfter(const AnnotationHistoryEntry& entry, const TextAnnotation* leftAs) {
  using enum AnnotationHistoryAction;
  const bool keepsTheTie =
      entry.action == updated || entry.action == undid || entry.action == redid || entry.action == conflictKeptLocal;
  const auto& before = entry.before;
  return keepsTheTie && before && before->mendeleyId && leftAs && leftAs->mendeleyId &&
         *leftAs->mendeleyId != *before->mendeleyId;
}

// Whether the change left the record waiting for its first item: made here, or changed while it had none, as the
// record before an edit tells. A restore in place keeps no version, so of one the record as the next change that keeps
// one found it, or as it is now, tells (`leftAs`): nothing unties a record without an entry, but a reply ties one
// without, so a restore of a record tied only since counts as one that left it with its item.
bool leftWithoutItem(const AnnotationHistoryEntry& entry, const TextAnnotation* leftAs) {
  using enum AnnotationHistoryAction;
  if (entry.action == created) return true;
  if (entry.action == restored) return leftAs && !leftAs->mendeleyId;
  return (entry.action == updated || entry.action == undid || entry.action == redid) && entry.before &&
         !entry.before->mendeleyId;
}

// Whether the edit that made the version of such a span changed its words, as only an edit of words does, which
// leaves the colour: it left a summary or a comment other than the record had before.
bool rewroteWords(const AnnotationHistoryEntry& entry, const UnrecordedVersion& version) {
  const auto& before = entry.before;
  return entry.action == AnnotationHistoryAction::updated && before &&
         (entry.summary != AnnotationHistoryEntry::summaryOf(before->text, before->comment) ||
          version.comment != before->comment);
}

// As a push made in such a span sends it.
bool holdsCommentOf(const WireRemoteAnnotation& remote, const UnrecordedVersion& version) {
  return remote.comment.value_or(Text()) == version.pushedComment.value_or(Text());
}

bool holdsSummarisedWords(const WireRemoteAnnotation& remote, const TextAnnotation& local,
                          const UnrecordedVersion& version) {
  if (local.kind == AnnotationKind::image) return true;  // an image sends no words
  return AnnotationHistoryEntry::summaryOf(remote.text, version.comment) == version.summary;
}

// Whether a push made in such a span holds what the reader wrote on the mark: a comment, or the words of a note or a
// box, which are all of it, even where there are none. The text of a highlight, an underline or a frame is the
// paper's, which any reader marking that place sends too.
bool holdsReadersWordsOf(const WireRemoteAnnotation& remote, const TextAnnotation& local,
                         const UnrecordedVersion& version) {
  const bool speaksInText = local.kind == AnnotationKind::stickyNote || local.kind == AnnotationKind::freeText;
  return speaksInText ? holdsSummarisedWords(remote, local, version) : !version.pushedComment.value_or(Text()).empty();
}

// As an item has them.
TextAnnotation::RGBColor itemColorOf(const TextAnnotation::RGBColor& color) {
  const auto channel = [](int64_t value) { return std::clamp<int64_t>(value, 0, 255); };
  return {channel(color.r), channel(color.g), channel(color.b)};
}

TextAnnotation::RGBColor itemColorOf(const WireRemoteAnnotation& remote) {
  return itemColorOf(remote.color.value_or(AnnotationColors::highlight));
}

// A restore that opens a record's log brought it back as a new record.
bool wasRestoredAsNew(const AnnotationHistoryEntry& first) { return first.action == AnnotationHistoryAction::restored; }

// Each walk reads one record's entries, newest first, from the record as it is now, and knows as each entry left it:
// as the next entry found it. Unknown after an entry that keeps no earlier version.
class MadeAnewWalk {
 public:
  explicit MadeAnewWalk(const TextAnnotation* now) : leftAs_(now) {}

  // Whether the entry made the record anew by keeping it without its item.
  bool step(const AnnotationHistoryEntry& entry) {
    const bool lost = lostItsItem(entry, leftAs_);
    leftAs_ = entry.before ? &*entry.before : nullptr;
    return lost;
  }

 private:
  const TextAnnotation* leftAs_;
};

class UnrecordedWalk {
 public:
  explicit UnrecordedWalk(const TextAnnotation* now) : leftAs_(now) {}

  // The span that the entry began, where it ends at a restore that waits for the change before it.
  std::optional<UnrecordedVersion> step(const AnnotationHistoryEntry& entry) {
    std::optional<UnrecordedVersion> closed;
    if (restore_) {
      restore_->from = entry.at;
      restore_->summary = entry.summary;
      if (!restore_->color && rewroteWords(entry, *restore_)) restore_->color = entry.before->color;
      // A restore in place, while the record waited for its first item, began such a span as much as an edit did.
      if (leftWithoutItem(entry, leftAs_)) closed = std::move(restore_);
      restore_.reset();
    }
    const bool isRestore = entry.action == AnnotationHistoryAction::restored;
    if (isRestore && leftAs_) {
      restore_ = UnrecordedVersion{.until = entry.at,
                                   .pushedComment = makeDTO(*leftAs_).comment,
                                   .comment = leftAs_->comment,
                                   .color = entry.replacedColor};
      if (isNewest_ && leftAs_->pendingOp != AnnotationPendingOp::none) {
        restore_->itemUnconfirmedSince = leftAs_->mendeleyId;
      }
    }
    isNewest_ = false;
    // A restore in place keeps the comment, which is all that a span needs of the record as it was left: so the
    // record before a restore is known well enough where the one after it is, and the first of several restores in a
    // row still tells what the record held before them.
    if (entry.before) {
      leftAs_ = &*entry.before;
    } else if (!isRestore) {
      leftAs_ = nullptr;
    }
    return closed;
  }

 private:
  const TextAnnotation* leftAs_;
  std::optional<UnrecordedVersion> restore_;  // that waits for the change before it
  bool isNewest_ = true;                      // the entry that comes next is the record's newest
};

class HeldWithoutItemWalk {
 public:
  // The version that the entry made, where the record held it without an item for a while.
  std::optional<VersionHeldWithoutItem> step(const AnnotationHistoryEntry& entry) {
    std::optional<VersionHeldWithoutItem> held;
    if (replaced_) {
      replaced_->from = entry.at;
      if (entry.at < replaced_->until) held = replaced_;
      replaced_.reset();
    }
    const auto& before = entry.before;
    if (before && before->isLive() && !before->mendeleyId) {
      replaced_ = VersionHeldWithoutItem{.version = &*before, .until = entry.at};
    }
    return held;
  }

 private:
  std::optional<VersionHeldWithoutItem> replaced_;  // by the newest entry so far, which waits for the one that made it
};

}  // namespace

bool pullAllowsDeletion(const IdSet& knownRemoteIDs, const IdSet& returnedRemoteIDs, bool answeredByPairedPC) {
  const auto missing = std::count_if(knownRemoteIDs.begin(), knownRemoteIDs.end(),
                                     [&](TextView id) { return !returnedRemoteIDs.contains(id); });
  return pullAllowsDeletion(knownRemoteIDs.size(), static_cast<size_t>(missing), returnedRemoteIDs.empty(),
                            answeredByPairedPC);
}

bool pullAllowsDeletion(size_t knownCount, size_t missingCount, bool pullIsEmpty, bool answeredByPairedPC) {
  if (missingCount == 0) return true;
  if (answeredByPairedPC || pullIsEmpty) return false;
  if (knownCount < minKnownToJudgeShare) return true;
  return static_cast<double>(missingCount) / static_cast<double>(knownCount) <= maxMissingShare;
}

std::optional<AnnotationKind> kindNamed(TextView type) {
  if (type.bytes() == stickyNoteType) return AnnotationKind::stickyNote;
  return json::named<AnnotationKind>(type.bytes());
}

AnnotationKind inferredKind(const std::optional<Text>& type, std::span<const AnnotationPosition> positions) {
  if (const auto named = type ? kindNamed(text::lowercased(*type)) : std::nullopt) return *named;
  const bool isPinned = std::all_of(positions.begin(), positions.end(), isPoint);
  return isPinned ? AnnotationKind::stickyNote : AnnotationKind::highlight;
}

// Generous on both counts, so that rounding cannot matter.
CGSize matchingReach(const Extents& box) {
  return {box.width() + 2 * maxEdgeDistance, box.height() + 2 * maxEdgeDistance};
}

bool roughlyMatches(std::span<const AnnotationPosition> local, std::span<const AnnotationPosition> remote) {
  return roughlyMatches(pageUnions(local), pageUnions(remote));
}

bool roughlyMatches(const PageUnions& local, const PageUnions& remote) {
  const auto pageMatches = [](const auto& a, const auto& b) {
    return a.first == b.first && coverSamePlace(a.second, b.second);
  };
  return !local.empty() && std::equal(local.begin(), local.end(), remote.begin(), remote.end(), pageMatches);
}

std::optional<Timestamp> parsedStamp(const std::optional<Text>& date) {
  return date ? parseDate(date->bytes()) : std::nullopt;
}

bool isImplausible(Timestamp stamp, Timestamp now) {
  return stamp.milliseconds - now.milliseconds > maxClockSkewMilliseconds;
}

bool holdsColorOf(const WireRemoteAnnotation& remote, const TextAnnotation& local) {
  return itemColorOf(remote) == itemColorOf(local.color);
}

bool holdsWordsOf(const WireRemoteAnnotation& remote, const TextAnnotation& local) {
  return holdsWordsOf(remote, {local.kind, local.color, local.text, local.comment});
}

bool holdsWordsOf(const WireRemoteAnnotation& remote, const Content& local) {
  using enum AnnotationKind;
  const AnnotationKind kind = local.kind;
  // As the neutral form of a push has them.
  static const std::optional<Text> none;
  const auto& pushedText = kind != image ? local.text : none;
  const auto& pushedComment = kind != stickyNote && kind != freeText ? local.comment : none;
  // Clearing a text sends an empty one.
  const auto sameWords = [](const std::optional<Text>& a, const std::optional<Text>& b) {
    return a.value_or(Text()) == b.value_or(Text());
  };
  return itemColorOf(remote) == itemColorOf(local.color) && sameWords(remote.text, pushedText) &&
         sameWords(remote.comment, pushedComment);
}

bool holdsPapersWordsOf(const WireRemoteAnnotation& remote, const TextAnnotation& local) {
  using enum AnnotationKind;
  if (local.kind != highlight && local.kind != underline) return true;
  return remote.text.value_or(Text()) == local.text.value_or(Text());
}

size_t WordsHash::operator()(const Words& words) const {
  const auto mixed = [](size_t seed, size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15 + (seed << 6) + (seed >> 2));
  };
  size_t hash = std::hash<Text>()(words.text);
  hash = mixed(hash, std::hash<Text>()(words.comment));
  for (const int64_t channel : {words.color.r, words.color.g, words.color.b}) {
    hash = mixed(hash, std::hash<int64_t>()(channel));
  }
  return hash;
}

Words wordsOf(const TextAnnotation& local) { return wordsOf({local.kind, local.color, local.text, local.comment}); }

Words wordsOf(const Content& local) {
  using enum AnnotationKind;
  const bool pushesText = local.kind != image;
  const bool pushesComment = local.kind != stickyNote && local.kind != freeText;
  return {itemColorOf(local.color), pushesText ? local.text.value_or(Text()) : Text(),
          pushesComment ? local.comment.value_or(Text()) : Text()};
}

Content Content::madeOf(const WireRemoteAnnotation& from) {
  static const std::vector<AnnotationPosition> nowhere;
  return {inferredKind(from.type, from.positions ? *from.positions : nowhere),
          from.color.value_or(AnnotationColors::highlight), from.text, from.comment};
}

Words wordsOf(const WireRemoteAnnotation& remote) {
  return {itemColorOf(remote), remote.text.value_or(Text()), remote.comment.value_or(Text())};
}

bool holdsContentOf(const WireRemoteAnnotation& remote, const TextAnnotation& local) {
  const auto positions = remote.positions.value_or(std::vector<AnnotationPosition>());
  return holdsWordsOf(remote, local) && differOnlyInPage(local.positions, positions);
}

bool isLater(Timestamp stamp, Timestamp than) {
  return stamp.milliseconds - than.milliseconds > stampReachMilliseconds;
}

Timestamp latestInstantOf(Timestamp stamp) {
  constexpr int64_t second = 1000;
  return stamp.milliseconds % second == 0 ? Timestamp{stamp.milliseconds + second - 1} : stamp;
}

bool mayBePushOfVersionLeftAt(std::optional<Timestamp> made, Timestamp leftAt) {
  return !made ||
         made->milliseconds <= saturatingAdd(leftAt.milliseconds, maxClockSkewMilliseconds + stampReachMilliseconds);
}

bool madeInLifeOf(const TextAnnotation& local, const WireRemoteAnnotation& remote) {
  return madeInLifeOf(local, Making::of(remote));
}

bool madeInLifeOf(const TextAnnotation& local, const Making& remote) {
  if (!remote.made) return true;
  // A stamp in whole seconds: the record may have been made at the end of its second, or the other mark at its start.
  const Timestamp latest = latestInstantOf(*remote.made);
  const bool madeBefore = latest < local.createdAt;
  const bool mayBeMadeAfterDeletion = local.tombstonedAt && latest > *local.tombstonedAt;
  return !madeBefore && !mayBeMadeAfterDeletion;
}

bool mayBeMadeAsPushOf(const TextAnnotation& local, const Making& remote, std::optional<Timestamp> madeAnew) {
  return madeInLifeOf(local, remote) && madeSinceMadeAnew(remote, madeAnew);
}

bool madeSinceMadeAnew(const Making& remote, std::optional<Timestamp> madeAnew) {
  return !madeAnew || (remote.made && latestInstantOf(*remote.made) >= *madeAnew);
}

std::unordered_map<TextView, Timestamp> madeAnewAt(const AnnotationDocumentFile& document) {
  std::unordered_map<TextView, Timestamp> madeAnew;
  std::unordered_map<TextView, MadeAnewWalk> walks;
  for (const TextAnnotation& annotation : document.annotations) walks.try_emplace(annotation.id, &annotation);
  for (const AnnotationHistoryEntry& entry : document.changeLog) {
    const auto walk = walks.find(entry.annotationId);
    if (walk == walks.end()) continue;
    if (walk->second.step(entry)) madeAnew.try_emplace(entry.annotationId, entry.at);  // the latest such
  }
  std::unordered_map<TextView, const AnnotationHistoryEntry*> first;
  for (const AnnotationHistoryEntry& entry : document.changeLog | std::views::reverse) {
    first.try_emplace(entry.annotationId, &entry);
  }
  for (const auto& [id, entry] : first) {
    if (wasRestoredAsNew(*entry)) madeAnew.try_emplace(id, entry->at);
  }
  return madeAnew;
}

std::optional<Timestamp> madeAnewAt(const TextAnnotation* record, RecordEntries entries) {
  if (record) {
    MadeAnewWalk walk(record);
    for (const AnnotationHistoryEntry* entry : entries) {
      if (walk.step(*entry)) return entry->at;
    }
  }
  if (!entries.empty() && wasRestoredAsNew(*entries.back())) return entries.back()->at;
  return std::nullopt;
}

std::unordered_map<TextView, SentAnew> sentAnew(const AnnotationDocumentFile& document) {
  struct Walk {
    const TextAnnotation* leftAs;
    bool ended = false;
  };
  std::unordered_map<TextView, Walk> walks;
  for (const TextAnnotation& annotation : document.annotations) walks.try_emplace(annotation.id, Walk{&annotation});
  const ChangeLog& log = document.changeLog;
  std::unordered_map<TextView, size_t> sentAfterEntry;  // by its place in the log
  std::unordered_map<TextView, SentAnew> sent;
  for (size_t at = 0; at < log.size(); ++at) {
    const AnnotationHistoryEntry& entry = log[at];
    const auto found = walks.find(entry.annotationId);
    if (found == walks.end() || found->second.ended) continue;
    Walk& walk = found->second;
    // Only the newest making anew tells what its pushes may hold.
    walk.ended = lostItsItem(entry, walk.leftAs);
    if (!walk.ended && wasSentAnewAfter(entry, walk.leftAs)) {
      sentAfterEntry.emplace(entry.annotationId, at);
      sent.emplace(entry.annotationId, SentAnew{.after = entry.at});
      walk.ended = true;
    }
    // A restore in place keeps no version, and leaves the tie as it was.
    if (entry.before) {
      walk.leftAs = &*entry.before;
    } else if (entry.action != AnnotationHistoryAction::restored) {
      walk.leftAs = nullptr;
    }
  }
  if (sent.empty()) return sent;
  for (size_t at = 0; at < log.size(); ++at) {
    const AnnotationHistoryEntry& entry = log[at];
    const auto found = sentAfterEntry.find(entry.annotationId);
    if (found != sentAfterEntry.end() && at < found->second && entry.before) {
      sent.at(entry.annotationId).since.push_back(&*entry.before);
    }
  }
  return sent;
}

std::unordered_map<TextView, std::vector<const TextAnnotation*>> versionsSinceKept(
    const AnnotationDocumentFile& document) {
  std::unordered_map<TextView, MadeAnewWalk> walks;
  for (const TextAnnotation& annotation : document.annotations) walks.try_emplace(annotation.id, &annotation);
  const ChangeLog& log = document.changeLog;
  std::unordered_map<TextView, size_t> keptAtEntry;  // by its place in the log, the newest keep of each
  for (size_t at = 0; at < log.size(); ++at) {
    const AnnotationHistoryEntry& entry = log[at];
    const auto walk = walks.find(entry.annotationId);
    if (walk != walks.end() && walk->second.step(entry)) keptAtEntry.try_emplace(entry.annotationId, at);
  }
  std::unordered_map<TextView, std::vector<const TextAnnotation*>> since;
  if (keptAtEntry.empty()) return since;
  // One kept in the instant of the change before the keep has no version since that lived: it is kept all the same,
  // and only what it holds now can be in a push of it.
  for (const auto& [id, at] : keptAtEntry) since.try_emplace(id);
  // Oldest first, as the log index reads a version's life: from the change before it to the one that replaced it.
  std::unordered_map<TextView, Timestamp> cameToBe;
  for (size_t at = log.size(); at-- > 0;) {
    const AnnotationHistoryEntry& entry = log[at];
    const auto kept = keptAtEntry.find(entry.annotationId);
    if (kept == keptAtEntry.end()) continue;
    const auto [from, isFirst] = cameToBe.try_emplace(entry.annotationId, entry.at);
    const bool lived = isFirst || from->second != entry.at;
    from->second = entry.at;
    if (at <= kept->second && entry.before && lived) since[entry.annotationId].push_back(&*entry.before);
  }
  return since;
}

std::unordered_multimap<TextView, UnrecordedVersion> unrecordedVersions(const AnnotationDocumentFile& document) {
  std::unordered_multimap<TextView, UnrecordedVersion> versions;
  std::unordered_map<TextView, UnrecordedWalk> walks;
  for (const TextAnnotation& annotation : document.annotations) walks.try_emplace(annotation.id, &annotation);
  for (const AnnotationHistoryEntry& entry : document.changeLog) {
    const auto walk = walks.find(entry.annotationId);
    if (walk == walks.end()) continue;
    if (auto version = walk->second.step(entry)) versions.emplace(entry.annotationId, std::move(*version));
  }
  return versions;  // a restore with no change before it brought the record back as a new one
}

std::vector<UnrecordedVersion> unrecordedVersions(const TextAnnotation* record, RecordEntries entries) {
  std::vector<UnrecordedVersion> versions;
  if (!record) return versions;
  UnrecordedWalk walk(record);
  for (const AnnotationHistoryEntry* entry : entries) {
    if (auto version = walk.step(*entry)) versions.push_back(std::move(*version));
  }
  return versions;
}

bool mayBePushDuring(const WireRemoteAnnotation& remote, const TextAnnotation& local,
                     const UnrecordedVersion& version) {
  if (!coversBoxOf(remote, local) || !holdsCommentOf(remote, version)) return false;
  // Where the log does not tell the span's colour, an item of another colour than the record's is as much another
  // reader's mark in that place as a push of that version: better left beside the record as a second mark than deleted.
  if (itemColorOf(remote) != itemColorOf(version.color.value_or(local.color))) return false;
  return mayBeMadeWithin(remote, version.from, version.until) &&
         (holdsSummarisedWords(remote, local, version) || mayHaveChangedSinceMade(remote));
}

bool holdsWordsOf(const WireRemoteAnnotation& remote, const TextAnnotation& local, const UnrecordedVersion& version) {
  return holdsCommentOf(remote, version) && holdsSummarisedWords(remote, local, version);
}

std::unordered_multimap<TextView, VersionHeldWithoutItem> versionsHeldWithoutItem(
    const AnnotationDocumentFile& document) {
  std::unordered_multimap<TextView, VersionHeldWithoutItem> versions;
  std::unordered_map<TextView, HeldWithoutItemWalk> walks;
  for (const AnnotationHistoryEntry& entry : document.changeLog) {
    if (const auto held = walks[entry.annotationId].step(entry)) versions.emplace(entry.annotationId, *held);
  }
  return versions;  // one whose making the log no longer keeps tells no span
}

std::vector<VersionHeldWithoutItem> versionsHeldWithoutItem(RecordEntries entries) {
  std::vector<VersionHeldWithoutItem> versions;
  HeldWithoutItemWalk walk;
  for (const AnnotationHistoryEntry* entry : entries) {
    if (const auto held = walk.step(*entry)) versions.push_back(*held);
  }
  return versions;
}

bool mayBePushOf(const WireRemoteAnnotation& remote, const VersionHeldWithoutItem& held) {
  const TextAnnotation& version = *held.version;
  return holdsColorOf(remote, version) && coversBoxOf(remote, version) &&
         (holdsWordsOf(remote, version) || (mayHaveChangedSinceMade(remote) && holdsPapersWordsOf(remote, version))) &&
         mayBeMadeWithin(remote, held.from, held.until);
}

bool mayBeMadeWithin(const WireRemoteAnnotation& remote, Timestamp from, Timestamp until) {
  const auto made = parsedStamp(remote.created);
  return !made || (!isLater(from, latestInstantOf(*made)) && !isLater(*made, until));
}

bool wasMadeWellWithin(const WireRemoteAnnotation& item, const UnrecordedVersion& version) {
  const auto made = parsedStamp(item.created);
  return made && isLater(*made, version.from) && isLater(version.until, latestInstantOf(*made));
}

bool tellsPushesDuring(const UnrecordedVersion& version, const TextAnnotation& local,
                       std::span<const WireRemoteAnnotation* const> twins) {
  // The record's own item, made well within that version's time, holds the colour that the version had: where that is
  // the record's colour now, an item of another colour is another reader's mark, not a push of it. Where the record
  // still waits to update its item since the restore, that item was last sent a version from before the restore: made
  // in that version's time, within a stamp's reach of its ends too, it may hold that version as much as an earlier one,
  // so nothing tells that the version had another colour, and an item of another colour is as much another reader's
  // mark, better left beside the record as a second one than deleted for a push of it.
  const auto mayHoldThatVersion = [&](const WireRemoteAnnotation& item) {
    return item.id == version.itemUnconfirmedSince ? mayBeMadeWithin(item, version.from, version.until)
                                                   : wasMadeWellWithin(item, version);
  };
  if (local.mendeleyId && std::any_of(twins.begin(), twins.end(), [&](const WireRemoteAnnotation* twin) {
        return twin->id == local.mendeleyId && holdsColorOf(*twin, local) && mayHoldThatVersion(*twin);
      })) {
    return false;
  }
  std::optional<TextAnnotation::RGBColor> pushedColor;
  size_t pushes = 0;
  bool showsMore = false;
  for (const WireRemoteAnnotation* twin : twins) {
    if (holdsColorOf(*twin, local) || !mayBePushDuring(*twin, local, version)) continue;
    const TextAnnotation::RGBColor color = itemColorOf(*twin);
    if (pushedColor.value_or(color) != color) return false;
    pushedColor = color;
    ++pushes;
    showsMore |= holdsReadersWordsOf(*twin, local, version) || mayHaveChangedSinceMade(*twin);
  }
  return pushes != 1 || showsMore;
}

bool mayHaveChangedSinceMade(const WireRemoteAnnotation& remote) {
  const auto made = parsedStamp(remote.created);
  const auto modified = parsedStamp(remote.lastModified);
  return !made || !modified || *modified > *made;
}

namespace {

// The stamp of the item's write since it was made, where its stamps show one.
std::optional<Timestamp> writtenSinceMadeAt(const WireRemoteAnnotation& remote) {
  const auto made = parsedStamp(remote.created);
  const auto changed = parsedStamp(remote.lastModified);
  if (!made || !changed || !isLater(*changed, *made)) return std::nullopt;
  return changed;
}

}  // namespace

bool showsWriteSinceMade(const WireRemoteAnnotation& remote) { return writtenSinceMadeAt(remote).has_value(); }

bool showsPlausibleWriteSinceMade(const WireRemoteAnnotation& remote, Timestamp now) {
  const auto changed = writtenSinceMadeAt(remote);
  return changed && !isImplausible(*changed, now);
}

bool madeNoLaterThan(const WireRemoteAnnotation& remote, const WireRemoteAnnotation& item) {
  return madeNoLaterThan(Making::of(remote), Making::of(item));
}

bool madeNoLaterThan(const Making& remote, const Making& item) {
  if (!remote.made || !item.made || *remote.made > *item.made || madeByOtherProfiles(*item.record, *remote.record)) {
    return false;
  }
  // Stamped in the item's own second, and in whole seconds, it may have been made just after the item as well as just
  // before. It counts where it holds the item's words, as a create sent again within that second does, or shows no
  // change since it was made, when what it holds tells, as for any push, whether it is one; but one written since to
  // hold other words may be another reader's mark made just after the item, and is left a mark of its own.
  return latestInstantOf(*remote.made) <= *item.made || wordsOf(*remote.record) == wordsOf(*item.record) ||
         !mayHaveChangedSinceMade(*remote.record);
}

namespace {

bool keepsWhileWaiting(const AnnotationHistoryEntry& entry) {
  const auto& before = entry.before;
  return entry.action == AnnotationHistoryAction::conflictKeptLocal && before && !before->mendeleyId &&
         before->conflictKind == AnnotationConflictKind::duplicate;
}

// Reads one record's entries, newest first: its newest keep while it waited, then the versions before it.
void readKeep(std::optional<KeptWhileWaiting>& kept, const AnnotationHistoryEntry& entry) {
  if (kept) {
    if (entry.before) kept->versions.push_back(&*entry.before);
  } else if (keepsWhileWaiting(entry)) {
    kept = KeptWhileWaiting{entry.at, {&*entry.before}};
  }
}

}  // namespace

bool KeptWhileWaiting::mayHaveJoined(const WireRemoteAnnotation& remote) const {
  return holdsColorOf(remote, *versions.front()) &&
         std::any_of(versions.begin(), versions.end(),
                     [&](const TextAnnotation* version) { return coversBoxOf(remote, *version); });
}

bool KeptWhileWaiting::cameAfterMakingOf(const Making& item) const {
  return item.made && latestInstantOf(*item.made) < at;
}

// As `readKeep` reads each record's entries, holding only the records that have such a keep.
std::unordered_map<TextView, KeptWhileWaiting> keptWhileWaiting(const ChangeLog& log) {
  std::unordered_map<TextView, KeptWhileWaiting> kept;
  for (const AnnotationHistoryEntry& entry : log) {
    if (const auto found = kept.find(entry.annotationId); found != kept.end()) {
      if (entry.before) found->second.versions.push_back(&*entry.before);
    } else if (keepsWhileWaiting(entry)) {
      kept.emplace(entry.annotationId, KeptWhileWaiting{entry.at, {&*entry.before}});
    }
  }
  return kept;
}

std::optional<KeptWhileWaiting> keptWhileWaiting(RecordEntries entries) {
  std::optional<KeptWhileWaiting> kept;
  for (const AnnotationHistoryEntry* entry : entries) readKeep(kept, *entry);
  return kept;
}

bool wasBroughtIn(const AnnotationHistoryEntry& first) {
  return first.action == AnnotationHistoryAction::syncedFromRemote;
}

LogIndex::LogIndex(const ChangeLog& log) {
  std::unordered_map<TextView, Timestamp> cameToBe;
  for (const AnnotationHistoryEntry& entry : log | std::views::reverse) {
    firstEntries.try_emplace(entry.annotationId, &entry);
    newestEntries.insert_or_assign(entry.annotationId, &entry);
    if (entry.before) firstVersions.try_emplace(entry.annotationId, &*entry.before);
    const auto [from, isFirst] = cameToBe.try_emplace(entry.annotationId, entry.at);
    const bool lived = isFirst || from->second != entry.at;
    if (entry.before && lived) earlierVersions.emplace(entry.before->id, EarlierVersion{&*entry.before, entry.at});
    from->second = entry.at;
  }
}

const TextAnnotation* LogIndex::firstVersionOf(TextView id) const {
  const auto version = firstVersions.find(id);
  return version == firstVersions.end() ? nullptr : version->second;
}

bool LogIndex::wasBroughtIn(TextView id) const {
  const auto first = firstEntries.find(id);
  return first != firstEntries.end() && RemoteSync::wasBroughtIn(*first->second);
}

bool LogIndex::wasMadeHere(TextView id) const {
  const auto first = firstEntries.find(id);
  return first != firstEntries.end() && !RemoteSync::wasBroughtIn(*first->second);
}

namespace {

// A merge logs what it does to a mark in the name of the mark's author, as it logged the mark's coming; a reader's own
// deletion names the reader, and no profile.
bool wasLoggedAsItCame(const AnnotationHistoryEntry& deletion, const AnnotationHistoryEntry& first) {
  return wasBroughtIn(first) && deletion.actorProfileId == first.actorProfileId &&
         deletion.actorDisplayName == first.actorDisplayName;
}

// Keeping my side of a duplicate of a mark tied to its item retires its copies in the same change, which the log holds
// as the keep followed by their deletions, and by the edits that the kept mark took from them.
bool followsAKeepOfATiedDuplicate(const ChangeLog& log, const AnnotationHistoryEntry& deletion) {
  using enum AnnotationHistoryAction;
  for (auto older = log.begin() + (&deletion - log.data()) + 1; older != log.end() && older->at == deletion.at;
       ++older) {
    if (older->action == conflictKeptLocal) {
      const auto& kept = older->before;
      return older->annotationId != deletion.annotationId && kept &&
             kept->conflictKind == AnnotationConflictKind::duplicate && kept->mendeleyId;
    }
    if (older->action != deleted && older->action != updated) return false;
  }
  return false;
}

}  // namespace

bool isReadersChange(const AnnotationHistoryEntry& entry, const AnnotationHistoryEntry& first) {
  using enum AnnotationHistoryAction;
  switch (entry.action) {
    case restored:
    case undid:
    case redid:
    case conflictKeptLocal: return true;
    case updated: return !wasLoggedAsItCame(entry, first);
    default: return false;
  }
}

bool deletesASecondItem(const ChangeLog& log, const LogIndex& index, TextView id) {
  const auto newest = index.newestEntries.find(id);
  if (newest == index.newestEntries.end()) return true;
  const AnnotationHistoryEntry& entry = *newest->second;
  switch (entry.action) {
    case AnnotationHistoryAction::conflictKeptRemote: return true;
    case AnnotationHistoryAction::deleted:
      return wasLoggedAsItCame(entry, *index.firstEntries.at(id)) || followsAKeepOfATiedDuplicate(log, entry);
    default: return false;
  }
}

Timestamp lastChangedHere(const TextAnnotation& record, const AnnotationHistoryEntry* newestEntry) {
  return newestEntry ? std::min(record.lastModified, newestEntry->at) : record.lastModified;
}

bool madeByOtherProfiles(const WireRemoteAnnotation& one, const WireRemoteAnnotation& other) {
  return one.profileId && other.profileId && *one.profileId != *other.profileId;
}

bool coversBoxOf(const WireRemoteAnnotation& remote, AnnotationKind kind, std::span<const AnnotationPosition> local) {
  if (!remote.positions || remote.positions->empty() || local.empty()) return false;
  const Extents remoteBox = Extents::of(*remote.positions);
  const Extents localBox = Extents::of(local);
  if (kind == AnnotationKind::freeText) return hangFromNearCorners(remoteBox, localBox);
  return haveNearEdges(remoteBox, localBox);
}

bool coversBoxOf(const WireRemoteAnnotation& remote, const TextAnnotation& local) {
  return coversBoxOf(remote, local.kind, local.positions);
}

bool standsWith(const TextAnnotation& copy, const TextAnnotation& record) {
  return standsWith(makeDTO(copy), record, record.color);
}

bool standsWith(const WireRemoteAnnotation& pushed, const TextAnnotation& record,
                const TextAnnotation::RGBColor& color) {
  return itemColorOf(pushed) == itemColorOf(color) && coversBoxOf(pushed, record);
}

bool holdsWordsAndBoxOf(const WireRemoteAnnotation& remote, const TextAnnotation& local) {
  return holdsWordsOf(remote, local) && coversBoxOf(remote, local);
}

bool holdsVersionSince(const WireRemoteAnnotation& remote, const SentAnew& sent) {
  return std::ranges::any_of(sent.since,
                             [&](const TextAnnotation* version) { return holdsWordsAndBoxOf(remote, *version); });
}

std::optional<bool> holdsPushedVersionOf(const WireRemoteAnnotation& remote, std::optional<Timestamp> made,
                                         const TextAnnotation& local, const SentAnew* sent,
                                         const std::vector<const TextAnnotation*>* sinceKept, const LogIndex& log) {
  if (holdsWordsAndBoxOf(remote, local)) return true;
  if (sent) {
    if (holdsVersionSince(remote, *sent)) return true;
    // Made since, it holds a version that the record had left before it was sent: another device's write of the mark,
    // later than the record's own edit, and no push of the record. A stamp in whole seconds may be of a moment after
    // an edit made within its second, and an item without a date of making may have been made at any time.
    if (!made || latestInstantOf(*made) > sent->after) return false;
  }
  const auto holdsVersion = [&](const TextAnnotation* version) { return holdsWordsAndBoxOf(remote, *version); };
  if (sinceKept) return std::ranges::any_of(*sinceKept, holdsVersion) ? std::optional(true) : std::nullopt;
  const auto [first, last] = log.earlierVersions.equal_range(local.id);
  return std::any_of(first, last,
                     [&](const auto& version) {
                       return mayBePushOfVersionLeftAt(made, version.second.leftAt) &&
                              holdsVersion(version.second.version);
                     })
             ? std::optional(true)
             : std::nullopt;
}

bool mayBePushOfDeleted(const TextAnnotation& tombstone, const WireRemoteAnnotation& remote) {
  return madeInLifeOf(tombstone, remote) && holdsWordsAndBoxOf(remote, tombstone);
}

TextAnnotation makeLocal(const WireRemoteAnnotation& from, Text existingID, Timestamp now) {
  const auto modified = parsedStamp(from.lastModified);
  const auto created = parsedStamp(from.created);
  auto positions = from.positions.value_or(std::vector<AnnotationPosition>());
  const AnnotationKind kind = inferredKind(from.type, positions);
  return {
      .id = std::move(existingID),
      .mendeleyId = from.id,
      .kind = kind,
      .positions = std::move(positions),
      .color = from.color.value_or(AnnotationColors::highlight),
      .text = from.text,
      .comment = from.comment,
      .fontSize = from.fontSize,
      .rotation = from.rotation,
      .createdAt = plausibleOrNow(created ? created : modified, now),
      .lastModified = plausibleOrNow(modified, now),
      .authorProfileId = from.profileId,
      .pendingOp = AnnotationPendingOp::none,
      // Only ever compared with later stamps of the same clock, so it is kept however wrong that clock is.
      .ackedRemoteModified = modified,
      .ackedRemoteVersion = from.version,
  };
}

TextAnnotation replacedByRemote(const TextAnnotation& local, const WireRemoteAnnotation& remote, Timestamp now) {
  TextAnnotation replaced = makeLocal(remote, local.id, now);
  if (differOnlyInPage(local.positions, replaced.positions)) replaced.positions = local.positions;
  replaced.createdAt = std::min(replaced.createdAt, local.createdAt);
  return replaced;
}

WireRemoteAnnotation makeDTO(const TextAnnotation& annotation) {
  using enum AnnotationKind;
  const AnnotationKind kind = annotation.kind;
  WireRemoteAnnotation remote{
      .id = annotation.mendeleyId,
      .type = Text(kind == stickyNote ? stickyNoteType : json::nameOf(kind)),
      .color = annotation.color,
      .positions = annotation.positions,
      .lastModified = Text(formatDate(annotation.lastModified, DateStyle::milliseconds)),
  };
  if (kind != image) remote.text = annotation.text;
  if (kind != stickyNote && kind != freeText) remote.comment = annotation.comment;
  if (kind == freeText) {
    remote.fontSize = annotation.fontSize.value_or(TextAnnotation::defaultFontSize);
    remote.rotation = annotation.rotation.value_or(0);
  }
  return remote;
}

}  // namespace quirela::RemoteSync
