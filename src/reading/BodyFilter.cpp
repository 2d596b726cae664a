/*
 * Picks the blocks that make up the body text and records why each of the others was dropped.
 * Headings that belong to a float are found first, because the strict pass keeps every other
 * heading even inside a suppressed zone. If the strict pass leaves nothing, a relaxed pass over
 * the same blocks drops only headers, footers and artifact paragraphs, and replaces the
 * diagnostics of the first. Blocks placed as floats are skipped in both passes without a record.
 */
#include "reading/BodyFilter.hpp"

#include <algorithm>
#include <map>
#include <span>
#include <unordered_set>

#include "platform/Numbers.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"
#include "platform/text/Pattern.hpp"
#include "reading/QuadOverlap.hpp"

namespace quirela::ReadingModeLayoutEngine {
namespace {

constexpr size_t maxPageNumberGraphemes = 4;
// In heights of the heading's last line.
constexpr double maxGapUnderHeading = 3;

// Needs white space after the number: "2.1. Methods" captures "2.1", while "3D" and "2024 Results"
// do not match.
constinit const Pattern sectionNumberPattern(R"(^[\s\u3000]*([0-9]{1,2}(?:\.[0-9]{1,2}){0,4})\.?[\s\u3000])");

using BlockIds = std::unordered_set<TextView>;

// Nothing, a page number, or a lone symbol.
bool isArtifactParagraph(TextView paragraph) {
  // An empty token passes the `all_of` below, which is how a blank paragraph counts as an
  // artifact. "12" is dropped too, and so is a lone "•", but a lone "a" stays.
  const TextView token = text::trimmed(paragraph, unicode::isSpaceOrTab);
  if (text::hasAtLeastGraphemes(token, maxPageNumberGraphemes + 1)) return false;
  if (std::ranges::all_of(text::graphemes(token), &Grapheme::isNumber)) return true;
  return text::scalarCount(token) == 1 && std::ranges::none_of(text::scalars(token), CharacterSets::alphanumerics);
}

// A section heading that strayed into a zone still stands directly over a paragraph of the body.
bool headsBodyText(const DocumentBlock& heading, std::span<const DocumentBlock* const> following,
                   const SuppressZones& zones) {
  // Headers and footers may stand between a heading and its paragraph in block order, so they are
  // passed over.
  const auto next = std::ranges::find_if(
      following, [](const DocumentBlock* block) { return block->kind != DocumentBlockKind::headerFooter; });
  if (next == following.end()) return false;
  const DocumentBlock& paragraph = **next;
  if (paragraph.kind != DocumentBlockKind::paragraph || paragraph.quads.empty()) return false;

  const AnnotationPosition& above = heading.quads.back();
  const AnnotationPosition& below = paragraph.quads.front();
  const double gap = above.bottom() - below.top();
  const bool isDirectlyBelow = gap > -above.height() && gap <= maxGapUnderHeading * above.height();
  return above.page == below.page && isDirectlyBelow && xRangeOverlaps(above, below) && !zones.suppressing(paragraph);
}

struct NumberedHeading {
  TextView id;
  int64_t number;
};

// Headings that count 1, 2, 3 within one float are its panels or steps.
void addConsecutivelyNumbered(const std::vector<NumberedHeading>& headings, BlockIds& ids) {
  // Both members of a pair are added, so 1, 2, 5 yields 1 and 2; a number without a neighbour in
  // its zone yields nothing.
  for (size_t i = 1; i < headings.size(); ++i) {
    if (headings[i - 1].number + 1 == headings[i].number) ids.insert({headings[i - 1].id, headings[i].id});
  }
}

// The ids are views into the blocks, which must outlive the set. Headings outside the zones are
// ignored. Numbered ones are gathered by zone and judged together at the end, since one number
// alone proves nothing.
BlockIds floatHeadingIDs(const BlockList& blocks, const SuppressZones& zones) {
  BlockIds ids;
  std::map<const SuppressZone*, std::vector<NumberedHeading>> numberedByZone;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const DocumentBlock& block = *blocks[i];
    const SuppressZone* zone = block.kind == DocumentBlockKind::heading ? zones.suppressing(block) : nullptr;
    if (!zone) continue;
    if (const auto match = sectionNumberPattern.firstMatch(block.textOrEmpty())) {
      // A number of several parts, such as 2.1, is always a section's.
      const auto number = parseInteger(match->group(1)->text.bytes());
      if (number) numberedByZone[zone].push_back({block.id, *number});
    } else if (!headsBodyText(block, std::span(blocks).subspan(i + 1), zones)) {
      ids.insert(block.id);
    }
  }
  for (const auto& [zone, headings] : numberedByZone) addConsecutivelyNumbered(headings, ids);
  return ids;
}

std::optional<DropReason> relaxedDropReason(const DocumentBlock& block) {
  if (block.kind == DocumentBlockKind::headerFooter) return DropReason::headerFooter;
  const bool isArtifact = block.kind == DocumentBlockKind::paragraph && isArtifactParagraph(block.textOrEmpty());
  return isArtifact ? std::optional(DropReason::artifactToken) : std::nullopt;
}

// The relaxed reasons come first, so a page number inside a figure zone is recorded as an artifact
// and not as part of the zone.
std::optional<DropReason> strictDropReason(const DocumentBlock& block, const SuppressZones& zones,
                                           const BlockIds& floatHeadings) {
  if (const auto reason = relaxedDropReason(block)) return reason;
  if (block.kind == DocumentBlockKind::unknown) return DropReason::unknownKind;
  if (block.kind == DocumentBlockKind::heading && !floatHeadings.contains(block.id)) return std::nullopt;
  return zones.suppressing(block) ? std::optional(DropReason::figureZone) : std::nullopt;
}

bool isPlacedAsFloat(const DocumentBlock& block) {
  return block.kind == DocumentBlockKind::caption || (block.isFloat() && block.captionBlockId);
}

// Keeps the order of the blocks. The record is cleared at the start, so after a second pass it
// describes that pass alone.
template <class ReasonToDrop>
BlockList runPass(const BlockList& blocks, const ReasonToDrop& reasonToDrop, LayoutDiagnostics& diagnostics) {
  BlockList body;
  diagnostics.droppedBlocks.clear();
  for (const DocumentBlock* block : blocks) {
    if (isPlacedAsFloat(*block)) continue;
    if (const auto reason = reasonToDrop(*block)) {
      diagnostics.droppedBlocks.push_back(
          {block->id, block->kind, block->firstPage().value_or(0), *reason, LayoutDiagnostics::prefixOf(*block)});
    } else {
      body.push_back(block);
    }
  }
  return body;
}

}  // namespace

// The body holds pointers, not copies, so the blocks must outlive it. It can still be empty if the
// relaxed pass drops everything too.
BlockList filterBodyBlocks(const BlockList& blocks, const SuppressZones& zones, RetypedBlocks& retyped,
                           LayoutDiagnostics& diagnostics) {
  const BlockIds floatHeadings = floatHeadingIDs(blocks, zones);
  const auto strictly = [&](const DocumentBlock& block) { return strictDropReason(block, zones, floatHeadings); };
  BlockList body = runPass(blocks, strictly, diagnostics);
  if (!body.empty()) return body;

  diagnostics.usedRelaxedFilter = true;
  body = runPass(blocks, relaxedDropReason, diagnostics);
  // Taking each pointer by reference swaps the block in its place. Artifacts were tested before
  // this, and only among paragraphs, so an unknown block that reads "12" stays in the body.
  for (const DocumentBlock*& block : body) {
    if (block->kind == DocumentBlockKind::unknown) block = retyped.asParagraph(*block);
  }
  return body;
}

}  // namespace quirela::ReadingModeLayoutEngine
