/*
 * Works out, for the rows of a reading list, the bucket number, identity and candidate that tie
 * ink to a block. The constructor of Entries makes one pass over the rows, finding their source
 * blocks and noting the long ones as landmarks. After that an entry can be made for any row by
 * index, without a search for its neighbours. Entries are first made as views into the rows and
 * the model, and copied only where the caller needs to own them.
 */
#include "ink/ReadingInkIdentities.hpp"

#include <algorithm>
#include <string>

#include "document/BlockLookup.hpp"
#include "document/BlockTextNormalizer.hpp"
#include "ink/ReadingInkGeometry.hpp"

namespace quirela::ReadingInkIdentities {
namespace {

// The model's text where the row has a block with text, which is not copied; else one made for the row, in `own`.
TextView normalizedTextOf(const ReadingBlock& row, const DocumentBlock* source, const DocumentBlock* caption,
                          const DocumentBlock* firstBlock, std::span<const Text> normalizedTexts, Text& own) {
  // The distance from the first block serves as the index, so the normalised texts must stand in
  // the same order as the model's blocks.
  if (source && source->text) return normalizedTexts[source - firstBlock];
  if (caption && caption->text) return normalizedTexts[caption - firstBlock];
  // The row's caption text goes before its own text. Writing to `own` ends the validity of a view
  // that an earlier call returned from it.
  own = BlockTextNormalizer::normalize(row.captionText.value_or(row.text.value_or(Text())));
  return own;
}

// The caption's fingerprint stands in when the source block is missing or has none.
std::optional<uint64_t> fingerprintOf(const DocumentBlock* source, const DocumentBlock* caption) {
  if (source && source->fingerprint) return source->fingerprint;
  return caption ? caption->fingerprint : std::nullopt;
}

// A long block has a text of its own that is substantial and unique, which makes it a landmark for its neighbours.
bool isLong(const ReadingBlock& row, const DocumentBlock* source) {
  return source && source->fingerprint && !BlockInkIdentity::hasOrdinal(row.sourceBlockID);
}

std::optional<Text> ownedText(std::optional<TextView> view) { return view ? std::optional(Text(*view)) : std::nullopt; }

}  // namespace

// The candidate is filled by position, so its values must follow the order of the fields in
// Candidate.
Entry EntryView::owned() const {
  return {.bucket = bucket,
          .identity = {.blockID = Text(identity.blockID),
                       .fingerprint = identity.fingerprint,
                       .kind = identity.kind,
                       .sourcePage = identity.sourcePage,
                       .prefix120 = Text(identity.prefix120),
                       .previousLongBlockID = ownedText(identity.previousLongBlockID),
                       .nextLongBlockID = ownedText(identity.nextLongBlockID),
                       .previousLongFingerprint = identity.previousLongFingerprint,
                       .nextLongFingerprint = identity.nextLongFingerprint},
          .candidate = {Text(candidate.blockID), candidate.fingerprint, candidate.kind, candidate.sourcePage,
                        Text(candidate.prefix120), candidate.order}};
}

Text kindToken(const ReadingBlock& block) {
  switch (block.kind) {
    case ReadingBlockKind::heading: return Text("h" + std::to_string(block.headingLevel));
    case ReadingBlockKind::paragraph: return "p";
    case ReadingBlockKind::displayEquation: return "eq";
    case ReadingBlockKind::figure: return "fig";
    case ReadingBlockKind::table: return "tbl";
    case ReadingBlockKind::reference: return "ref";
    case ReadingBlockKind::translation: return "tr";
    case ReadingBlockKind::pageImage: return "page";
  }
  // Reached only by a value outside the enumerators, which gets an empty token.
  return {};
}

Entries::Entries(std::span<const ReadingBlock> rows, const DocumentAST& ast, const BlockIndex& blocks,
                 std::span<const Text> normalizedTexts)
    : rows_(rows), firstBlock_(ast.blocks.data()), normalizedTexts_(normalizedTexts), blocks_(blocks) {
  std::vector<TextView> ids(rows.size());
  std::ranges::transform(rows, ids.begin(), &ReadingBlock::sourceBlockID);
  sources_ = blocks_.findEach(ids);
  landmarksBefore_.reserve(rows.size() + 1);
  for (size_t index = 0; index < rows.size(); ++index) {
    const ReadingBlock& row = rows[index];
    const DocumentBlock* source = sources_[index];
    // The count is taken before the row itself is added, so a long row is never its own previous
    // landmark. Rows long, short, long give 0, 1, 1 and, with the closing count, 2.
    landmarksBefore_.push_back(landmarks_.size());
    // A long row's fingerprint is its block's own.
    if (isLong(row, source)) landmarks_.push_back({lastingIdOf(row, *source), source->fingerprint});
  }
  landmarksBefore_.push_back(landmarks_.size());
}

// A row is given away once its entry is made, while later entries still name it as their previous landmark. Its
// block's id outlives it, and is the same bytes unless the host spelt the two otherwise.
TextView Entries::lastingIdOf(const ReadingBlock& row, const DocumentBlock& source) {
  if (source.id.bytes() == row.sourceBlockID.bytes()) return source.id;
  // A deque leaves its elements in place when it grows at the end, so the views of earlier ids
  // stay valid.
  return respeltIds_.emplace_back(row.sourceBlockID);
}

Entry Entries::at(size_t index) const {
  Text own;
  // `own` may end with this call, because owned() has copied what the view took from it.
  return viewAt(index, own).owned();
}

EntryView Entries::viewAt(size_t index, Text& own) const {
  const ReadingBlock& row = rows_[index];
  const DocumentBlock* source = sources_[index];
  const DocumentBlock* caption = row.captionBlockID ? blocks_.find(*row.captionBlockID) : nullptr;
  const TextView normalized = normalizedTextOf(row, source, caption, firstBlock_, normalizedTexts_, own);
  EntryView entry{.bucket = ReadingInkGeometry::fnv1a(row.sourceBlockID),
                  .identity = {.blockID = row.sourceBlockID,
                               .fingerprint = fingerprintOf(source, caption),
                               .kind = kindToken(row),
                               .sourcePage = row.sourcePage,
                               .prefix120 = BlockInkIdentity::prefixOf(normalized)}};
  // The count before a row is one past the index of its previous landmark; zero means that there
  // is none.
  if (const size_t before = landmarksBefore_[index]; before > 0) {
    entry.identity.previousLongBlockID = landmarks_[before - 1].blockID;
    entry.identity.previousLongFingerprint = landmarks_[before - 1].fingerprint;
  }
  // The count for the following row already includes this one, so a long row skips itself. With
  // the counts 0, 1, 1, 2, the short row in the middle reads 1 here and finds the third row, while
  // the third reads 2, the number of landmarks, and gets no next one.
  if (const size_t next = landmarksBefore_[index + 1]; next < landmarks_.size()) {
    entry.identity.nextLongBlockID = landmarks_[next].blockID;
    entry.identity.nextLongFingerprint = landmarks_[next].fingerprint;
  }
  // The candidate repeats the finished identity, so the two cannot disagree. Its order is the
  // row's logical position, not the index in the span.
  const IdentityView& identity = entry.identity;
  entry.candidate = {identity.blockID,    identity.fingerprint, identity.kind,
                     identity.sourcePage, identity.prefix120,   row.logicalPosition};
  return entry;
}

std::vector<Entry> build(std::span<const ReadingBlock> blocks, const DocumentAST& ast,
                         std::span<const Text> normalizedTexts) {
  // Entries keeps a reference to this index, so it must be declared first and outlive them.
  const BlockIndex modelBlocks(ast);
  const Entries entries(blocks, ast, modelBlocks, normalizedTexts);
  std::vector<Entry> all;
  all.reserve(blocks.size());
  for (size_t index = 0; index < blocks.size(); ++index) all.push_back(entries.at(index));
  return all;
}

}  // namespace quirela::ReadingInkIdentities
