#include "ink/NoteInk.hpp"

#include <array>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "ink/StrokeSet.hpp"
#include "ink/StrokeVersions.hpp"
#include "platform/Failure.hpp"
#include "platform/Sorting.hpp"

namespace quirela::NoteInk {
namespace {

using StrokesByNote = std::map<Text, std::vector<InkNeutralStroke>>;

// Removes the entries with these keys. One that had no strokes is still in the result.
StrokesByNote takeNotes(const std::vector<Text>& keys, InkNeutralDocument& document) {
  if (!document.notes || keys.empty()) return {};
  const std::set<TextView> wanted(keys.begin(), keys.end());
  StrokesByNote taken;
  std::vector<InkNeutralNoteInk> left;
  for (InkNeutralNoteInk& ink : *document.notes) {
    if (wanted.contains(ink.note)) {
      std::ranges::move(ink.strokes, std::back_inserter(taken[ink.note]));
    } else {
      left.push_back(std::move(ink));
    }
  }
  document.setNotes(std::move(left));
  return taken;
}

// Of a stroke sent again: whether it draws what the note holds. The Zotero key is not sent, and goes.
bool isSameDrawing(const InkNeutralStroke& held, const InkNeutralStroke& sent) {
  return held.tool == sent.tool && held.color == sent.color && held.width == sent.width && held.points == sent.points;
}

// The note must have been taken out before.
void putNote(const Text& note, StrokeSet strokes, InkNeutralDocument& document) {
  auto notes = std::move(document.notes).value_or(std::vector<InkNeutralNoteInk>());
  if (!strokes.empty()) notes.push_back({note, strokesInOrder(std::move(strokes))});
  stableSortBy(notes, &InkNeutralNoteInk::note);
  document.setNotes(std::move(notes));
}

// Takes out the note and those it absorbs. Of two strokes with one id, that of the note named first stays.
StrokeSet takePooledStrokes(const SetNoteStrokesParams& params, InkNeutralDocument& document) {
  std::vector<Text> keys = params.from;
  keys.insert(keys.begin(), params.note);
  StrokesByNote taken = takeNotes(keys, document);

  StrokeSet pool;
  for (const Text& key : keys) {
    for (InkNeutralStroke& stroke : std::exchange(taken[key], {})) {
      const auto [entry, isNew] = pool.try_emplace(stroke.id);
      if (isNew) entry->second = std::move(stroke);
    }
  }
  return pool;
}

// The ids of the strokes that the document holds on pages, in buckets and on the notes that are not taken out.
std::set<TextView> idsHeldElsewhere(const InkNeutralDocument& document) {
  std::set<TextView> ids;
  for (const InkNeutralPage& page : document.pdf) {
    for (const InkNeutralStroke& stroke : page.strokes) ids.insert(stroke.id);
  }
  for (const InkNeutralBucket& bucket : document.reading) {
    for (const InkNeutralStroke& stroke : bucket.strokes) ids.insert(stroke.id);
  }
  if (!document.notes) return ids;
  for (const InkNeutralNoteInk& ink : *document.notes) {
    for (const InkNeutralStroke& stroke : ink.strokes) ids.insert(stroke.id);
  }
  return ids;
}

}  // namespace

void setStrokes(InkNeutralDocument& document, const SetNoteStrokesParams& params, Timestamp now, ULID::Generator& ids) {
  require(!params.note.empty(), "empty note key");
  std::set<TextView> erasedNow;
  for (const Text& id : params.erased) {
    if (id.empty()) continue;
    addTombstone(document.tombstones, id, now);
    erasedNow.insert(id);
  }

  StrokeSet pool = takePooledStrokes(params, document);
  StrokeVersions::Latest versions(document.tombstones, pool);
  // A stroke sent with the id of one that the document holds elsewhere was copied or moved here: it is a stroke of its
  // own, which an erase of the other leaves.
  const std::set<TextView> heldElsewhere = idsHeldElsewhere(document);
  std::map<Text, Text> placed;  // the id under which a stroke sent in this call is kept
  for (const SetNoteStrokesParams::Stroke& drawn : params.strokes) {
    if (!drawn.isLine()) continue;
    const auto addAnew = [&] {
      Text id = StrokeVersions::first(ids.make());
      pool.insert_or_assign(id, drawn.named(id));
      return id;
    };
    if (!drawn.id || drawn.id->empty()) {
      addAnew();
      continue;
    }
    const Text& given = *drawn.id;
    if (erasedNow.contains(given)) continue;
    if (const auto earlier = placed.find(given); earlier != placed.end()) {
      pool.insert_or_assign(earlier->second, drawn.named(earlier->second));
      continue;
    }
    if (!pool.contains(given) && heldElsewhere.contains(given)) {
      placed.emplace(given, addAnew());
      continue;
    }
    const auto held = pool.find(given);
    const bool isRemoved = document.tombstones.contains(given);
    if (!isRemoved && (held == pool.end() || isSameDrawing(held->second, drawn.named(given)))) {
      pool.insert_or_assign(given, drawn.named(given));
      placed.emplace(given, given);
      continue;
    }
    // A changed stroke, or one brought back after it was erased.
    const Text fresh = ids.make();
    const Text version = versions.next(given, fresh, ids).value_or(StrokeVersions::first(fresh));
    addTombstone(document.tombstones, given, now);
    pool.erase(given);
    pool.insert_or_assign(version, drawn.named(version));
    placed.emplace(given, version);
  }
  std::erase_if(pool, [&](const auto& entry) { return document.tombstones.contains(entry.first); });
  StrokeVersions::keepLatest(std::array{&pool}, document.tombstones, now);

  putNote(params.note, std::move(pool), document);
  document.updatedAt = now;
}

void retire(InkNeutralDocument& document, const NoteKeysParams& params, Timestamp now) {
  const StrokesByNote taken = takeNotes(params.notes, document);
  for (const auto& [note, strokes] : taken) {
    for (const InkNeutralStroke& stroke : strokes) addTombstone(document.tombstones, stroke.id, now);
  }
  if (!taken.empty()) document.updatedAt = now;
}

void leaveOut(InkNeutralDocument& document, const NoteKeysParams& params) {
  const bool tookLastNote = !takeNotes(params.notes, document).empty() && !document.notes;
  if (tookLastNote && document.schema == InkNeutralDocument::schemaWithNoteInk) {
    document.schema = document.paperCard ? InkNeutralDocument::schemaWithCard : InkNeutralDocument::schemaWithoutCard;
  }
}

}  // namespace quirela::NoteInk
