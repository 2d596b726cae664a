// What every synchronisation path shares: how far a pull is trusted, when two records mark the same place, and the
// conversions between local and remote records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "annotations/AnnotationDocumentFile.hpp"
#include "annotations/TextAnnotation.hpp"
#include "annotations/WireRemoteAnnotation.hpp"
#include "platform/Extents.hpp"

namespace quirela::RemoteSync {

using IdSet = std::unordered_set<TextView>;

// Whether the known ids that a pull lacks may be taken as deleted remotely, rather than as lost by a partial answer.
bool pullAllowsDeletion(const IdSet& knownRemoteIDs, const IdSet& returnedRemoteIDs, bool answeredByPairedPC);
// The same from the numbers of distinct known ids and of those among them that the pull lacks.
bool pullAllowsDeletion(size_t knownCount, size_t missingCount, bool pullIsEmpty, bool answeredByPairedPC);

// The kind that a remote type names, in exactly this spelling.
std::optional<AnnotationKind> kindNamed(TextView type);
// The kind that the type names in any case. Failing that, mere points are a sticky note and all else a highlight.
AnnotationKind inferredKind(const std::optional<Text>& type, std::span<const AnnotationPosition> positions);

// No box that covers the same place as this one has its lower left corner further from this one's.
CGSize matchingReach(const Extents& box);

// Services cut a mark into quads differently, so this compares one box per page. No positions match nothing.
bool roughlyMatches(std::span<const AnnotationPosition> local, std::span<const AnnotationPosition> remote);
bool roughlyMatches(const PageUnions& local, const PageUnions& remote);

// A date of a remote record; absent when it is missing or unreadable.
std::optional<Timestamp> parsedStamp(const std::optional<Text>& date);
// So far ahead that the remote clock must be wrong.
bool isImplausible(Timestamp stamp, Timestamp now);

// Whether the remote record holds what a push of the local one would have put there: its colour and its words, and
// also its quads, to the precision and on the page that an item keeps.
bool holdsColorOf(const WireRemoteAnnotation& remote, const TextAnnotation& local);
bool holdsWordsOf(const WireRemoteAnnotation& remote, const TextAnnotation& local);

// What of a local record those compare, viewed, so that a record made of a remote one need not be made to be compared.
struct Content {
  AnnotationKind kind;
  TextAnnotation::RGBColor color;
  const std::optional<Text>& text;
  const std::optional<Text>& comment;

  // As `makeLocal` would make it of the remote record, which must outlive it.
  static Content madeOf(const WireRemoteAnnotation& from);
};

bool holdsWordsOf(const WireRemoteAnnotation& remote, const Content& local);
// Whether it holds the words that the paper gave the local one, which no reader writes and no edit of the mark sends:
// the marked text of a highlight or an underline. A note's or a box's words are the reader's, and an image sends none,
// so of those nothing tells.
bool holdsPapersWordsOf(const WireRemoteAnnotation& remote, const TextAnnotation& local);
bool holdsContentOf(const WireRemoteAnnotation& remote, const TextAnnotation& local);

// What `holdsWordsOf` compares, so that records can be looked up by it: the colour on an item, and the words that a
// push holds, a missing text as an empty one. The remote record holds the words of the local one where the two are
// equal.
struct Words {
  TextAnnotation::RGBColor color;
  Text text;
  Text comment;

  bool operator==(const Words&) const = default;
};

struct WordsHash {
  size_t operator()(const Words& words) const;
};

Words wordsOf(const TextAnnotation& local);
Words wordsOf(const Content& local);
Words wordsOf(const WireRemoteAnnotation& remote);
// The box round its quads, within the reach of a rough match of boxes without area, however a service cuts a mark into
// quads and on whichever page an item puts them: one that covers a little more or less of a line or a figure is a mark
// of its own. A free text's box grows and shrinks with its words, so of one only the corner that it hangs from counts.
bool coversBoxOf(const WireRemoteAnnotation& remote, AnnotationKind kind, std::span<const AnnotationPosition> local);
bool coversBoxOf(const WireRemoteAnnotation& remote, const TextAnnotation& local);
// Its colour and its words, and its box: one that differs in box, made by the same reader on another device, is a mark
// of its own.
bool holdsWordsAndBoxOf(const WireRemoteAnnotation& remote, const TextAnnotation& local);

// Whether a copy of a mark stands where the record stands now, in its colour. A copy that stands elsewhere is a push of
// a version that the record has left for the one that its item came to hold, as where another device took that item for
// a mark of its own: what was done to the copy since was done to that version, not to the mark that the record is now.
bool standsWith(const TextAnnotation& copy, const TextAnnotation& record);
// The same of a copy in the form that a push of it takes (`makeDTO`), where the record stands now in a colour that it
// held (`color`), so that one copy is weighed against several versions without being made again for each.
bool standsWith(const WireRemoteAnnotation& pushed, const TextAnnotation& record,
                const TextAnnotation::RGBColor& color);

// The service stamps an item while the request is out, on its own clock, and rounds the stamp, so the stamp may fall
// this far either side of a change made meanwhile on the device: one stamp is later than another only beyond it.
inline constexpr int64_t stampReachMilliseconds = 750;
bool isLater(Timestamp stamp, Timestamp than);

// A stamp in whole seconds may stand for any instant of its second.
Timestamp latestInstantOf(Timestamp stamp);

// Whether an item made then (`made`) may be a push of a version that the record left at `leftAt`. A push of a version
// went out before the change that replaced it, and the service stamped it then, by a clock that may run ahead of ours
// as far as a stamp stays plausible: an item made later than that is another device's mark of what the record had left.
// An item without a date of making may have been made at any time.
bool mayBePushOfVersionLeftAt(std::optional<Timestamp> made, Timestamp leftAt);

// Whether the remote record may have been made while the local one lived: not surely before it was made, nor possibly
// after its deletion. A record without a date of making may have been made at any time.
bool madeInLifeOf(const TextAnnotation& local, const WireRemoteAnnotation& remote);

// When each record that was made anew began the life that it has now, for those that were: brought back by a restore
// as a new record, or kept against a remote deletion, which sends it again as a new mark. Such a record keeps the date
// of making of the mark that it was, so only this tells that an item made before cannot be a push of it.
std::unordered_map<TextView, Timestamp> madeAnewAt(const AnnotationDocumentFile& document);

// A record that a host sent anew as a new item and confirmed, once a pull that it did not trust lacked its old one:
// tied to another item after a change that left its item as it was. Each push of it since went out after that change,
// and holds what the record held then or after, which the log keeps as the earlier versions that it replaced since.
struct SentAnew {
  Timestamp after;                           // the change after which it was sent
  std::vector<const TextAnnotation*> since;  // newest first
};

// Those records, where that is the newest time each was made anew.
std::unordered_map<TextView, SentAnew> sentAnew(const AnnotationDocumentFile& document);

// Whether the remote record holds the colour, words and box of a version that such a record held since it was sent.
bool holdsVersionSince(const WireRemoteAnnotation& remote, const SentAnew& sent);

// The versions that each record kept against a remote deletion held since its newest keep (`madeAnewAt`): as the keep
// found it, which it kept, and each that a later change replaced. Each push of it went out as a new mark after the
// keep, with one of those or with what it holds now, and never with a version that it left before. One replaced in the
// instant that it came to be was never pushed, and is not among them. Every such record is there, with no version at
// all where it was kept in the instant of the change before.
std::unordered_map<TextView, std::vector<const TextAnnotation*>> versionsSinceKept(
    const AnnotationDocumentFile& document);

// The entries of one record in its log, newest first.
using RecordEntries = std::span<const AnnotationHistoryEntry* const>;

// The same of one record, from its entries and the record as it is now: the first of the document with its id, or null
// where the document holds none, which this tells nothing of but a restore that opens its log.
std::optional<Timestamp> madeAnewAt(const TextAnnotation* record, RecordEntries entries);

// A span of a record's life that its log keeps no version of: up to a restore in place, which records only what it
// brought back and the colour that it replaced, from the change before it, which may be a restore too. Only spans that
// began while the record waited for its first item are kept: a create that went out then, whose reply was lost, holds
// the comment that the restore kept, and words that open as the log summarises those of that change. It holds the
// colour that the restore replaced, which a restore logged without it leaves untold unless that change rewrote the
// words: an edit of words leaves the colour as it was.
struct UnrecordedVersion {
  Timestamp from;
  Timestamp until;
  std::optional<Text> pushedComment;
  std::optional<Text> comment;  // the record's own, which a summary falls back on where the text is blank
  std::optional<Text> summary;
  std::optional<TextAnnotation::RGBColor> color;  // where the log tells it
  // The item that the record is tied to, where the restore that ends the span is its newest change and no reply has
  // confirmed a push of it since: what that item was last sent of the record went out before the restore.
  std::optional<Text> itemUnconfirmedSince;
};

// Those spans of each record.
std::unordered_multimap<TextView, UnrecordedVersion> unrecordedVersions(const AnnotationDocumentFile& document);
// Those of one record, read as `madeAnewAt` reads them: none where the document holds no record with its id.
std::vector<UnrecordedVersion> unrecordedVersions(const TextAnnotation* record, RecordEntries entries);

// Whether the remote record may be a push of the local one made in such a span: it covers the box of the local one,
// holds the comment and the colour of the span, or the local one's where that is untold, may have been made in the
// span, and holds the words of the span unless it was changed since it was made.
bool mayBePushDuring(const WireRemoteAnnotation& remote, const TextAnnotation& local, const UnrecordedVersion& version);

// Whether the remote record holds the words of such a span: its comment, and words that open as its summary does.
bool holdsWordsOf(const WireRemoteAnnotation& remote, const TextAnnotation& local, const UnrecordedVersion& version);

// Whether the item was surely made in such a span, beyond a stamp's reach of either end.
bool wasMadeWellWithin(const WireRemoteAnnotation& item, const UnrecordedVersion& version);

// Whether such a span tells the local record's pushes, among the twins, the remote records in its place that no other
// record holds. Pushes of one version hold one colour: where the twins in colours other than the local record's that
// may have been made in the span differ in colour among themselves, each is as much another reader's mark as a push of
// that version. So is a single one that holds no words that the reader wrote and that nobody changed since it was made,
// as a bare frame or highlight of another reader's in that place is; a second one in its colour shows a create sent
// again.
bool tellsPushesDuring(const UnrecordedVersion& version, const TextAnnotation& local,
                       std::span<const WireRemoteAnnotation* const> twins);

// A version that the log keeps of a record that waited for its first item, and the span in which the record held it:
// from the change that made it up to the one that replaced it. A create that went out then, whose reply was lost,
// holds its colour, its box and its words. One replaced in the instant that it came to be, as a note given another
// colour as it is made, was never pushed, and is not among them.
struct VersionHeldWithoutItem {
  const TextAnnotation* version = nullptr;
  Timestamp from;
  Timestamp until;
};

// Those versions of each record.
std::unordered_multimap<TextView, VersionHeldWithoutItem> versionsHeldWithoutItem(
    const AnnotationDocumentFile& document);
// Those of one record, from its entries.
std::vector<VersionHeldWithoutItem> versionsHeldWithoutItem(RecordEntries entries);

// Whether the remote record may be a push of such a version, in whatever colour the record has now: it holds the
// version's colour and box, and its words, or the paper's words alone where it was changed since it was made, and may
// have been made while the record held it.
bool mayBePushOf(const WireRemoteAnnotation& remote, const VersionHeldWithoutItem& held);

// Whether a push that made the remote record may have gone out while a record held a version from `from` to `until`:
// the service stamps it while the request is out, and a stamp in whole seconds may stand for any instant of its
// second. A record without a date of making may have been made at any time.
bool mayBeMadeWithin(const WireRemoteAnnotation& remote, Timestamp from, Timestamp until);

// Three readings of an item's two stamps, each named for what it takes where they do not tell. A record that lacks a
// stamp "may have changed" since it was made, and "shows" no write.

// An item whose words differ from those of a push may still be one, edited elsewhere since it was made. One whose
// stamps show no change since then is not, even in whole seconds that show the second of its making twice, as those of
// another reader's mark that nobody changed do: a push edited within that second looks the same, and is better left
// beside its mark as a second one than another reader's mark deleted for it.
bool mayHaveChangedSinceMade(const WireRemoteAnnotation& remote);

// Whether the item's own stamps show it written since it was made: changed more than a stamp's reach after its making.
// A push whose reply was lost is never written after it is made, so such an item holds a write made elsewhere, on an
// item that this device never knew: a tombstone that holds no item is no evidence against that write, and does not
// take the item. The two stamps come from one clock, the service's, so they tell this whatever this device's clock
// reads, and the answer does not change with when or where it is asked.
bool showsWriteSinceMade(const WireRemoteAnnotation& remote);

// As `showsWriteSinceMade`, where the write also stands by a clock not so far ahead of `now` that it must be wrong:
// an item's content is taken over the record's only on a write that is plausibly later than the record's own.
bool showsPlausibleWriteSinceMade(const WireRemoteAnnotation& remote, Timestamp now);

// Whether the remote record was made, by the profile that made the item, no later than that item. Without both dates
// of making, nothing tells that it was. Stamps in whole seconds that show both made in one second do not tell which
// came first: there only one that holds the item's words, or shows no change since it was made, counts, as a create
// of the same mark sent twice within that second would, and one written since to hold other words is left a mark of
// its own, a mark twice at worst rather than another reader's mark taken for a push.
bool madeNoLaterThan(const WireRemoteAnnotation& remote, const WireRemoteAnnotation& item);

// A remote record and its date of making, read once for a search that compares it with many.
struct Making {
  const WireRemoteAnnotation* record = nullptr;
  std::optional<Timestamp> made;

  static Making of(const WireRemoteAnnotation& record) { return {&record, parsedStamp(record.created)}; }
};

bool madeNoLaterThan(const Making& remote, const Making& item);

// `madeInLifeOf`, with the date of making read once.
bool madeInLifeOf(const TextAnnotation& local, const Making& remote);

// Whether the remote record may have been made as a push of the local one: in its life, and, where the record was
// made anew (`madeAnewAt`), since then, as before it was another mark.
bool mayBeMadeAsPushOf(const TextAnnotation& local, const Making& remote, std::optional<Timestamp> madeAnew);
// The second half alone. Of one without a date of making nothing tells that it was made since.
bool madeSinceMadeAnew(const Making& remote, std::optional<Timestamp> madeAnew);

// A record's newest keep against a duplicate while it waited for its first item, as its log tells: the items in its
// place then were weighed, and those that keeping it did not take are other marks'. With it, the versions that the
// record had by then: as the keep found it, which leaves colour, words and place as they were, and each earlier one
// that the log keeps. What the record became since tells nothing of what the keep weighed.
struct KeptWhileWaiting {
  Timestamp at;
  std::vector<const TextAnnotation*> versions;  // the newest first

  // Whether keeping it then may have tied it to the item: one in the colour that it had and the box of a version.
  bool mayHaveJoined(const WireRemoteAnnotation& remote) const;

  // Whether the item was made before the keep, however late in its second: the keep weighed it, or could have.
  bool cameAfterMakingOf(const Making& item) const;

  // Both tests below ask `mayBePushOfOtherVersion(replacedBefore)` last: whether the item may be a push of a version
  // that the record held while it waited, or of one that its log does not keep, of any such version where
  // `replacedBefore` is none, or else of those that a later one replaced before that time, which this tells of a
  // version held until `until`.
  static bool isReplacedIn(Timestamp until, std::optional<Timestamp> replacedBefore) {
    return !replacedBefore || until < *replacedBefore;
  }

  // Whether the keep left the record beside the item as another mark, which a merge brings in beside it and a resolve
  // does not tie it to: made before the keep, and not what the keep may have tied it to, by the record as it stood
  // then, nor a push of any such version. Recoloured or moved onto the item since, the record is still not that mark,
  // whose words its push would overwrite, unless the item holds its words and box as they are now, as its own create
  // sent since holds them: a remote clock a little behind ours dates that before the keep.
  template <class Predicate>
  bool leftBeside(const TextAnnotation& record, const Making& item, const Predicate& mayBePushOfOtherVersion) const {
    return cameAfterMakingOf(item) && !mayHaveJoined(*item.record) && !holdsWordsAndBoxOf(*item.record, record) &&
           !mayBePushOfOtherVersion(std::optional<Timestamp>());
  }

  // Whether the keep passed the item over as a push that another record waiting beside it may equally be, and it is
  // that other record's to take: made before the keep, and holding other words than the record's. Not a push of a
  // version that the record left before the one that the keep weighed: lacking the record's words, such a push is
  // still the record's own, edited here since it went out, and the keep may never have seen it.
  template <class Predicate>
  bool passedOver(const TextAnnotation& record, const Making& item, const Predicate& mayBePushOfOtherVersion) const {
    return cameAfterMakingOf(item) && !holdsWordsOf(*item.record, record) &&
           !mayBePushOfOtherVersion(std::optional<Timestamp>(at));
  }
};

// That of each record that has one, and that of one record, from its entries.
std::unordered_map<TextView, KeptWhileWaiting> keptWhileWaiting(const ChangeLog& log);
std::optional<KeptWhileWaiting> keptWhileWaiting(RecordEntries entries);

// Whether a merge brought the record in, as its first entry, the oldest in its log, tells.
bool wasBroughtIn(const AnnotationHistoryEntry& first);

// What the log tells of each record, read once from its oldest entry on, for a search among all the records of a
// document.
struct LogIndex {
  std::unordered_map<TextView, const AnnotationHistoryEntry*> firstEntries;
  std::unordered_map<TextView, const AnnotationHistoryEntry*> newestEntries;
  // The record as the first change since it came to be found it: as a merge brought it in, where one did. None where
  // nothing changed it since.
  std::unordered_map<TextView, const TextAnnotation*> firstVersions;
  // One that was changed in the instant that it came to be, as a restored mark given a colour of its own, was never
  // pushed, and is not among them. Each with the time of the change that replaced it.
  struct EarlierVersion {
    const TextAnnotation* version = nullptr;
    Timestamp leftAt;
  };
  std::unordered_multimap<TextView, EarlierVersion> earlierVersions;

  explicit LogIndex(const ChangeLog& log);

  // Null where the log has none.
  const TextAnnotation* firstVersionOf(TextView id) const;
  // As the record's first entry tells. Neither, where the log has no entry of it.
  bool wasBroughtIn(TextView id) const;
  bool wasMadeHere(TextView id) const;
};

// Whether the remote record holds the colour, words and box of a version of the local one that a push of it held, in
// whatever colour the local one holds now: its own, or one that the log keeps (`log`). Of a record that a host sent
// anew (`sent`), one that it held since, or, where the remote record was made by then (`made`), one from before; of one
// kept against a remote deletion (`sinceKept`, its versions since the newest keep), only one held since then, as
// another device's item of one that it left before is that device's mark; of one that the log keeps, only by an item
// made before the record left it, by a service clock as far ahead of ours as a stamp stays plausible. False where what
// it holds went out as another device's write; none where it holds no version that the log keeps. A merge takes such an
// item, made before the record's own, for a create sent again, and keeping the record against it retires the same item.
std::optional<bool> holdsPushedVersionOf(const WireRemoteAnnotation& remote, std::optional<Timestamp> made,
                                         const TextAnnotation& local, const SentAnew* sent,
                                         const std::vector<const TextAnnotation*>* sinceKept, const LogIndex& log);

// Whether the entry is a change that the reader made to a live record here, and not one that a merge logged in the name
// of the author of a mark that it brought in (`first`, the record's first entry).
bool isReadersChange(const AnnotationHistoryEntry& entry, const AnnotationHistoryEntry& first);

// Of a tombstone that waits to send its deletion, whether, by its entries in `log`, which `index` indexes, it deletes a
// second item of a mark that lives on: one that the log has no entry of was made only for that, as a push whose reply
// was lost, or an item that the mark has left; one that took the remote side of its duplicate gave its item up for its
// twin; a mark brought in that a merge, or keeping my side of a duplicate, retired was a copy of mine, whose edits my
// mark took. No reader deleted a mark there.
bool deletesASecondItem(const ChangeLog& log, const LogIndex& index, TextView id);

// When the record last changed on this device, as its newest entry in the log tells, if it has one: a confirmed push
// stamps the record with the service's time of the write, which may come well after the edit that it carried.
Timestamp lastChangedHere(const TextAnnotation& record, const AnnotationHistoryEntry* newestEntry);

// Whether the two remote records name different profiles as their makers: a co-author's mark is no push of one's own,
// however like one it looks. Where either names none, nothing tells.
bool madeByOtherProfiles(const WireRemoteAnnotation& one, const WireRemoteAnnotation& other);

// Whether the remote record may be a deleted record that was pushed with its confirmation lost: it holds the record's
// words and box and was made while the record lived. Any other one in its place is someone else's mark.
bool mayBePushOfDeleted(const TextAnnotation& tombstone, const WireRemoteAnnotation& remote);

TextAnnotation makeLocal(const WireRemoteAnnotation& from, Text existingID, Timestamp now);
// The remote version of a local record, which keeps its own quads where the remote ones are only their form on an item:
// on its lowest page, to three decimals. It keeps its date of making where the remote one is later, as that of a second
// push is: the mark is as old as it is, and a push made before that date would look like another reader's mark.
TextAnnotation replacedByRemote(const TextAnnotation& local, const WireRemoteAnnotation& remote, Timestamp now);
WireRemoteAnnotation makeDTO(const TextAnnotation& annotation);

}  // namespace quirela::RemoteSync
