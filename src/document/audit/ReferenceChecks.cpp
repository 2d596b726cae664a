// A reference list that was read properly has one block for each entry, and entries give years.
#include <algorithm>
#include <span>

#include "document/audit/Checks.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/text/Pattern.hpp"

namespace quirela::DocumentStructureAudit {
namespace {

// Takes "1998" and "2004a". The digit guards on both sides keep out parts of longer numbers, such
// as "12019" or "19995".
constinit const Pattern yearPattern("(?<![0-9])(19|20)[0-9]{2}[a-z]?(?![0-9])");

// Looks as far as the next heading. A single year anywhere among the entries clears the list, and
// a heading with no entries under it gives false, so it is not reported.
bool hasEntriesButNoYear(std::span<const BlockSummary* const> afterHeading) {
  bool hasEntries = false;
  for (const BlockSummary* block : afterHeading) {
    if (block->kind == DocumentBlockKind::heading) break;
    // Other kinds are passed over without ending the list, and a year inside them does not count.
    if (block->kind != DocumentBlockKind::reference && block->kind != DocumentBlockKind::paragraph) continue;
    if (yearPattern.occursIn(block->text)) return false;
    hasEntries = true;
  }
  return hasEntries;
}

}  // namespace

void findUnsplitReferences(const Subject& subject, Findings& findings) {
  const std::span blocks(subject.ordered);
  const auto isEntry = [](const BlockSummary* block) { return block->kind == DocumentBlockKind::reference; };
  // Exactly one entry is the sign of a list read as a lump. With none there is no block to report.
  if (std::ranges::count_if(blocks, isEntry) == 1) {
    findings.push_back(findingAbout(**std::ranges::find_if(blocks, isEntry), Code::refListSingleBlock));
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const BlockSummary& block = *blocks[i];
    // For a heading that is the last block, the span after it is empty, which is valid and yields
    // no finding.
    if (block.kind == DocumentBlockKind::heading && DocumentStructureEstimator::isReferencesHeading(block.text) &&
        hasEntriesButNoYear(blocks.subspan(i + 1))) {
      findings.push_back(findingAbout(block, Code::refNoYears));
    }
  }
}

}  // namespace quirela::DocumentStructureAudit
