/*
 * Turns a document model into the rows of reading mode. Captions that can do without a float
 * become paragraphs, the body filter drops blocks, and the notes are set apart; floats are then
 * placed against the remaining text, and a stable sort on insertion keys merges text, notes and
 * captions. Continuations, listings and whole-page images are worked out on the finished rows, in
 * that order. The public functions differ in who supplies the block index and the audited pages,
 * and they all end in layOut.
 */
#include "reading/ReadingModeLayoutEngine.hpp"

#include <set>
#include <unordered_map>

#include "document/TranslationUnitJoin.hpp"
#include "document/audit/DocumentStructureAudit.hpp"
#include "estimator/scholarly_text/CaptionLabel.hpp"
#include "platform/Lookup.hpp"
#include "platform/Sorting.hpp"
#include "reading/BodyFilter.hpp"
#include "reading/FloatPlacement.hpp"
#include "reading/Footnotes.hpp"
#include "reading/PagesShownWhole.hpp"
#include "reading/Rows.hpp"

namespace quirela::ReadingModeLayoutEngine {
namespace {

// A caption that has no float, and need not have one, is read as text.
std::set<Text> textCaptionIDsOf(const DocumentAST& ast, const FigureRegions& regions) {
  std::set<Text> ids;
  for (const DocumentBlock& block : ast.blocks) {
    if (block.kind != DocumentBlockKind::caption || regions.contains(block.id)) continue;
    if (CaptionLabel::isExcusedFromRegion(block.textOrEmpty())) ids.insert(block.id);
  }
  return ids;
}

BlockList sourceBlocksOf(const DocumentAST& ast, const std::set<Text>& textCaptionIDs, RetypedBlocks& retyped) {
  BlockList blocks = inModelOrder(ast);
  for (const DocumentBlock*& block : blocks) {
    // Replaces the pointer in the list and leaves the model's block alone. The lists carry on
    // whatever pointer `retyped` hands out, so `retyped` has to live as long as they are in use.
    if (textCaptionIDs.contains(block->id)) block = retyped.asParagraph(*block);
  }
  return blocks;
}

// Both in reading order.
struct Body {
  BlockList text;
  BlockList notes;
};

// Joins the notes found by footnoteBlockIDs with the blocks that the model marks as margin notes.
// The split goes by id, so blocks that share an id land on the same side.
Body settingNotesApart(const BlockList& blocks, const DocumentAST& ast) {
  auto noteIDs = footnoteBlockIDs(blocks, ast);
  for (const DocumentBlock* block : blocks) {
    if (block->marginNote.value_or(false)) noteIDs.insert(block->id);
  }
  Body body;
  for (const DocumentBlock* block : blocks) (noteIDs.contains(block->id) ? body.notes : body.text).push_back(block);
  return body;
}

struct Pending {
  const DocumentBlock* block;
  InsertionKey key;
};

// A body block at reading order 7 comes first, then a standalone float at 7, then the captioned
// floats placed at 7, then the block at 8. Notes follow all of these, since false sorts before
// true.
std::vector<Pending> inShownOrder(const Body& body, const BlockList& captions,
                                  const std::vector<LayoutDiagnostics::FigurePlacement>& placements) {
  using Slot = InsertionKey::Slot;
  std::vector<Pending> items;
  for (const DocumentBlock* block : body.text) {
    const Slot slot = block->isStandaloneFloat() ? Slot::standaloneFloat : Slot::body;
    items.push_back({block, {.readingOrder = block->readingOrder, .slot = slot}});
  }
  for (const DocumentBlock* note : body.notes) {
    items.push_back({note, {.isNote = true, .readingOrder = note->readingOrder}});
  }
  // Captions that share an id go together, where the last of them was placed.
  std::unordered_map<TextView, InsertionKey> insertionKeys;
  for (const auto& placement : placements) insertionKeys[placement.captionBlockID] = placement.insertionKey;
  // `at` throws for a caption without a placement, so `placements` has to name each caption.
  for (const DocumentBlock* caption : captions) items.push_back({caption, insertionKeys.at(caption->id)});
  stableSortBy(items, &Pending::key);
  return items;
}

ReadingBlock rowFor(const Pending& item, const FigureRegions& regions) {
  if (item.key.isNote) return footnoteReadingBlock(*item.block);
  if (item.key.slot != InsertionKey::Slot::captionedFloat) return readingBlock(*item.block);
  return figureReadingBlock(*item.block, lookUp(regions, item.block->id));
}

ReadingRows rowsFor(const std::vector<Pending>& items, const FigureRegions& regions) {
  ReadingRows rows;
  rows.reserve(items.size());
  for (const Pending& item : items) {
    rows.push_back(rowFor(item, regions));
    rows.back().logicalPosition = std::ssize(rows) - 1;
  }
  return rows;
}

// A listing is shown with every float of its caption's id, also where several floats share that id.
void attachListings(ReadingRows& rows, const std::map<Text, Text>& listings) {
  for (ReadingBlock& row : rows) {
    if (!row.isFloat()) continue;
    // A float without a caption id is looked up by the id of its own block.
    if (auto listing = lookUp(listings, row.captionBlockID.value_or(row.sourceBlockID)))
      row.floatText = std::move(listing);
  }
}

// The caller's regions win over the model's.
const FigureRegions& withRegionsOf(FigureRegions& given, const FigureRegions& model) {
  if (given.empty()) return model;
  FigureRegions added = model;
  // Moves over only the entries whose key `given` lacks, so the caller's stay. It takes them out
  // of its source, which is why it works on a copy of the model's.
  given.merge(added);
  return given;
}

Layout layOut(const DocumentAST& ast, const BlockIndex& blocks, const FigureRegions& regions,
              const std::set<int64_t>& wholePages) {
  LayoutDiagnostics diagnostics;
  diagnostics.pagesShownWhole.assign(wholePages.begin(), wholePages.end());

  RetypedBlocks retyped;
  const std::set<Text> textCaptionIDs = textCaptionIDsOf(ast, regions);
  const BlockList sourceBlocks = sourceBlocksOf(ast, textCaptionIDs, retyped);
  const BlockList captions = inRankOrder(captionsAmong(sourceBlocks));
  const SuppressZones zones(captions, regions, ast);
  diagnostics.suppressZones = zones.all();

  // The filter also writes to `diagnostics`, whose usedRelaxedFilter is read further down, so it
  // has to run before that.
  const Body body = settingNotesApart(inRankOrder(filterBodyBlocks(sourceBlocks, zones, retyped, diagnostics)), ast);
  for (const DocumentBlock* note : body.notes) diagnostics.footnoteBlockIDs.push_back(note->id);
  // Takes the text without the notes, so it comes after the split.
  diagnostics.figurePlacements = placeFloats(captions, body.text, ast);

  auto rows = rowsFor(inShownOrder(body, captions, diagnostics.figurePlacements), regions);
  // Marks are set while the rows of all pages are still there; showingPagesWhole then clears those
  // whose second half is gone.
  TranslationUnitJoin::markContinuations(rows, ast, blocks, textCaptionIDs);
  // The relaxed filter leaves listings in the body, so they must not be shown with their floats too.
  if (!diagnostics.usedRelaxedFilter) attachListings(rows, floatListingTexts(ast, zones));

  // The diagnostics describe the layout before this swap, so a placement can name a caption whose
  // row has given way to a page image.
  return {showingPagesWhole(wholePages, std::move(rows)), std::move(diagnostics)};
}

}  // namespace

Layout buildBlocksWithDiagnostics(const DocumentAST& ast, FigureRegions figureRegions) {
  // The temporary index lives until this call returns.
  return buildBlocksWithDiagnostics(ast, BlockIndex(ast), std::move(figureRegions));
}

// The audit takes the model's regions alone. It reads the model alone too, and lets go of its own working data before
// the rows take their room.
Layout buildBlocksWithDiagnostics(const DocumentAST& ast, const BlockIndex& blocks, FigureRegions figureRegions) {
  const FigureRegions modelRegions = ast.figureRegions();
  const std::set<int64_t> wholePages = DocumentStructureAudit::pagesShownWhole(ast, modelRegions);
  // withRegionsOf returns a reference to one of its two arguments, and both outlive the call to
  // layOut.
  return layOut(ast, blocks, withRegionsOf(figureRegions, modelRegions), wholePages);
}

// Neither audits nor merges: the regions and pages are used as given.
Layout buildAuditedBlocksWithDiagnostics(const DocumentAST& ast, const BlockIndex& blocks,
                                         const FigureRegions& modelRegions, const std::set<int64_t>& pagesShownWhole) {
  return layOut(ast, blocks, modelRegions, pagesShownWhole);
}

}  // namespace quirela::ReadingModeLayoutEngine
