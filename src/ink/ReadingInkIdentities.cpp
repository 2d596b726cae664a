#include "ink/ReadingInkIdentities.hpp"

#include <string>

#include "document/BlockLookup.hpp"
#include "document/BlockTextNormalizer.hpp"
#include "ink/ReadingInkGeometry.hpp"

namespace quirela::ReadingInkIdentities {
namespace {

// The model's blocks by id, and their normalised texts.
class Model : public BlockIndex {
 public:
  Model(const DocumentAST& ast, std::span<const Text> normalizedTexts)
      : BlockIndex(ast), firstBlock_(ast.blocks.data()), normalizedTexts_(normalizedTexts) {}

  const Text& normalizedTextOf(const DocumentBlock* block) const { return normalizedTexts_[block - firstBlock_]; }

 private:
  const DocumentBlock* firstBlock_;
  std::span<const Text> normalizedTexts_;
};

// The model's text where the row has a block with text, which is not copied; else one made for the row, in `own`.
TextView normalizedTextOf(const ReadingBlock& row, const DocumentBlock* source, const DocumentBlock* caption,
                          const Model& model, Text& own) {
  if (source && source->text) return model.normalizedTextOf(source);
  if (caption && caption->text) return model.normalizedTextOf(caption);
  own = BlockTextNormalizer::normalize(row.captionText.value_or(row.text.value_or(Text())));
  return own;
}

std::optional<uint64_t> fingerprintOf(const DocumentBlock* source, const DocumentBlock* caption) {
  if (source && source->fingerprint) return source->fingerprint;
  return caption ? caption->fingerprint : std::nullopt;
}

Entry entryWithoutNeighbours(const ReadingBlock& row, const Model& model) {
  const DocumentBlock* source = model.find(row.sourceBlockID);
  const DocumentBlock* caption = row.captionBlockID ? model.find(*row.captionBlockID) : nullptr;
  Text own;
  const TextView normalized = normalizedTextOf(row, source, caption, model, own);
  const BlockInkIdentity identity{.blockID = row.sourceBlockID,
                                  .fingerprint = fingerprintOf(source, caption),
                                  .kind = kindToken(row),
                                  .sourcePage = row.sourcePage,
                                  .prefix120 = Text(BlockInkIdentity::prefixOf(normalized))};
  return {ReadingInkGeometry::fnv1a(row.sourceBlockID),
          identity,
          {identity.blockID, identity.fingerprint, identity.kind, identity.sourcePage, identity.prefix120,
           row.logicalPosition}};
}

// A long block has a text of its own that is substantial and unique, which makes it a landmark for its neighbours.
bool isLong(const BlockInkIdentity& identity, const BlockIndex& model) {
  const DocumentBlock* source = model.find(identity.blockID);
  return source && source->fingerprint && !identity.hasOrdinal();
}

void nameLongNeighbours(std::vector<Entry>& entries, const BlockIndex& model) {
  const BlockInkIdentity* previous = nullptr;
  size_t firstWithoutNext = 0;
  for (size_t index = 0; index < entries.size(); ++index) {
    BlockInkIdentity& identity = entries[index].identity;
    if (previous) {
      identity.previousLongBlockID = previous->blockID;
      identity.previousLongFingerprint = previous->fingerprint;
    }
    if (!isLong(identity, model)) continue;
    previous = &identity;
    for (; firstWithoutNext < index; ++firstWithoutNext) {
      entries[firstWithoutNext].identity.nextLongBlockID = identity.blockID;
      entries[firstWithoutNext].identity.nextLongFingerprint = identity.fingerprint;
    }
  }
}

}  // namespace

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
  return {};
}

std::vector<Entry> build(std::span<const ReadingBlock> blocks, const DocumentAST& ast,
                         std::span<const Text> normalizedTexts) {
  const Model model(ast, normalizedTexts);
  std::vector<Entry> entries;
  entries.reserve(blocks.size());
  for (const ReadingBlock& row : blocks) entries.push_back(entryWithoutNeighbours(row, model));
  nameLongNeighbours(entries, model);
  return entries;
}

}  // namespace quirela::ReadingInkIdentities
