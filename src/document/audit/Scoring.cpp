/*
 * Turns the list of findings into a confidence for each graded block, and a score and reflow
 * verdict for each page. Findings are first gathered by block id into lists of distinct codes,
 * whose weights are then summed. A block's confidence uses all its codes, while a page looks only
 * at those that decide reflow: its own page-level codes and the share of its blocks that are weak.
 * Pages can be graded from finished block reports or straight from the summaries, and both ways
 * run through the same tally.
 */
#include "document/audit/Scoring.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "document/audit/Checks.hpp"
#include "platform/Lookup.hpp"
#include "quirela/reading.h"

namespace quirela::DocumentStructureAudit {
namespace {

// The names of the codes are the host's, which the public header declares.
static_assert(traitsOf(Code::paraSplitMidSentence).name == QUIRELA_AUDIT_PARA_SPLIT_MIDSENTENCE);
// The names are looked up by position, so these checks catch two swapped rows of allCodes as well
// as a misspelt name, before anything runs.
static_assert(traitsOf(Code::paraTiny).name == QUIRELA_AUDIT_PARA_TINY);
static_assert(traitsOf(Code::paraFormulaFragment).name == QUIRELA_AUDIT_PARA_FORMULA_FRAGMENT);
static_assert(traitsOf(Code::capOrphanMention).name == QUIRELA_AUDIT_CAP_ORPHAN_MENTION);
static_assert(traitsOf(Code::capWithoutFigure).name == QUIRELA_AUDIT_CAP_WITHOUT_FIGURE);
static_assert(traitsOf(Code::capDuplicateKey).name == QUIRELA_AUDIT_CAP_DUPLICATE_KEY);
static_assert(traitsOf(Code::refListSingleBlock).name == QUIRELA_AUDIT_REF_LIST_SINGLE_BLOCK);
static_assert(traitsOf(Code::refNoYears).name == QUIRELA_AUDIT_REF_NO_YEARS);
static_assert(traitsOf(Code::wordRunNoSpace).name == QUIRELA_AUDIT_WORD_RUN_NO_SPACE);
static_assert(traitsOf(Code::eqNoMathWitness).name == QUIRELA_AUDIT_EQ_NO_MATH_WITNESS);
static_assert(traitsOf(Code::textSuspectScalar).name == QUIRELA_AUDIT_TEXT_SUSPECT_SCALAR);
static_assert(traitsOf(Code::textCombiningMarkBeforeBase).name == QUIRELA_AUDIT_TEXT_COMBINING_MARK_BEFORE_BASE);
static_assert(traitsOf(Code::pageTinyBlocks).name == QUIRELA_AUDIT_PAGE_TINY_BLOCKS);
static_assert(traitsOf(Code::pageMarginExtreme).name == QUIRELA_AUDIT_PAGE_MARGIN_EXTREME);
static_assert(traitsOf(Code::pageColumnMismatch).name == QUIRELA_AUDIT_PAGE_COLUMN_MISMATCH);
static_assert(traitsOf(Code::pageResortedOneColumn).name == QUIRELA_AUDIT_PAGE_RESORTED_ONE_COLUMN);
static_assert(traitsOf(Code::pageGlyphJoinUnreliable).name == QUIRELA_AUDIT_PAGE_GLYPH_JOIN_UNRELIABLE);
static_assert(traitsOf(Code::pageDroppedGlyphs).name == QUIRELA_AUDIT_PAGE_DROPPED_GLYPHS);
static_assert(traitsOf(Code::pageOverlaidDrops).name == QUIRELA_AUDIT_PAGE_OVERLAID_DROPS);
static_assert(traitsOf(Code::pageHiddenDrops).name == QUIRELA_AUDIT_PAGE_HIDDEN_DROPS);

// A block is weak only below this: eqNoMathWitness alone leaves exactly 0.5 and is sound, while
// paraTiny alone leaves 0.4 and is weak.
constexpr double minSoundConfidence = 0.5;
// A page of few blocks is scored as if it had this many, so that one weak block cannot condemn it.
constexpr size_t minBlocksPerPage = 6;
constexpr double scoreSteps = 1000;
constexpr double shownWholeScore = 1.0;

// Distinct and sorted by name.
using Codes = std::vector<Code>;

// Finds the place by binary search, so the list must already be sorted by name. A code already
// present is found at that place and not added again, so a repeated finding weighs once.
void insert(Codes& codes, Code code) {
  const auto nameOf = [](Code each) { return traitsOf(each).name; };
  const auto place = std::ranges::lower_bound(codes, nameOf(code), {}, nameOf);
  if (place == codes.end() || *place != code) codes.insert(place, code);
}

// Confidences are reported unrounded, so the order of this sum shows in them.
double summedWeights(const Codes& codes, bool (*counts)(Code)) {
  // The codes are sorted by name, so the sum does not depend on the order in which the findings
  // were made.
  double sum = 0;
  for (const Code code : codes) {
    if (counts(code)) sum += weight(code);
  }
  return sum;
}

// Advisory codes are left out: paraFormulaFragment weighs 0.6 like paraTiny, yet does not make a
// block weak.
bool isWeak(const Codes& anomalies) { return 1 - summedWeights(anomalies, decidesReflow) < minSoundConfidence; }

bool isGraded(const BlockSummary& block) {
  return isSetAsText(block.kind) || block.kind == DocumentBlockKind::equation;
}

// The anomalies of each block that has any.
std::unordered_map<TextView, Codes> codesByBlockId(std::span<const Finding> findings) {
  // The keys are views of the ids inside the findings, so the findings must outlive this map.
  std::unordered_map<TextView, Codes> codesById;
  for (const Finding& finding : findings) {
    if (finding.blockId && !isPageLevel(finding.code)) insert(codesById[*finding.blockId], finding.code);
  }
  return codesById;
}

// What is gathered for one page before it is scored: the distinct codes found there, and how many
// graded blocks it has and how many are weak.
struct PageTally {
  Codes codes;
  size_t blocks = 0;
  size_t weakBlocks = 0;

  double score() const {
    // Block codes are in the list too, but are skipped here because they count through the weak
    // blocks instead.
    const double ofPage = summedWeights(codes, [](Code code) { return isPageLevel(code) && decidesReflow(code); });
    // One weak block of two gives 1/6, not 1/2, and four of eight give 0.5. The floor also keeps
    // the divisor from being zero on a page without graded blocks.
    const double ofBlocks = static_cast<double>(weakBlocks) / static_cast<double>(std::max(blocks, minBlocksPerPage));
    // Rounding comes before the comparison with 1, so a sum of 0.9996 becomes 1 and the page is
    // not reflowable.
    return std::round((ofPage + ofBlocks) * scoreSteps) / scoreSteps;
  }
};

// `eachBlock(count)` calls `count(page, weak)` for every graded block, `weak` telling whether it is.
template <class EachBlock>
std::vector<PageReport> pagesOf(std::span<const Finding> findings, const EachBlock& eachBlock) {
  std::map<int64_t, PageTally> tallies;
  // Findings about blocks are entered as well, so a page gets a report even if it has no graded
  // block, and page 0 gets one for findings without a place.
  for (const Finding& finding : findings) insert(tallies[finding.page].codes, finding.code);
  // Blocks mostly stand on the page of the block before, whose tally is kept at hand rather than sought in the tree.
  std::map<int64_t, PageTally>::iterator last = tallies.end();
  eachBlock([&](int64_t page, bool weak) {
    // Inserting into a std::map leaves its iterators valid, so the kept one can be used across new
    // pages. try_emplace() returns the existing tally if there is one.
    if (last == tallies.end() || last->first != page) last = tallies.try_emplace(page).first;
    ++last->second.blocks;
    last->second.weakBlocks += weak;
  });
  std::vector<PageReport> reports;
  reports.reserve(tallies.size());
  for (auto& [page, tally] : tallies) {
    // Must be taken before the codes are moved into the report on the next line. The map yields
    // the pages in ascending order.
    const double score = tally.score();
    reports.push_back({page, std::move(tally.codes), score, score < shownWholeScore});
  }
  return reports;
}

}  // namespace

std::vector<BlockReport> gradeBlocks(const Summaries& ordered, std::span<const Finding> findings) {
  const auto codesById = codesByBlockId(findings);
  std::vector<BlockReport> reports;
  reports.reserve(ordered.size());
  for (const BlockSummary* block : ordered) {
    if (!isGraded(*block)) continue;
    // A block without findings gets an empty list, and so a confidence of 1.
    Codes codes = lookUp(codesById, block->id).value_or(Codes());
    // Advisory codes count here, unlike in isWeak(), so a block can show a low confidence without
    // weighing on its page. The floor is needed because the weights may sum to more than 1.
    const double confidence = std::max(0.0, 1 - summedWeights(codes, [](Code) { return true; }));
    reports.push_back({Text(block->id), block->firstPage, confidence, std::move(codes)});
  }
  return reports;
}

// Grades from finished block reports. Weakness is worked out again from the anomalies, since the
// reported confidence also includes advisory codes.
std::vector<PageReport> gradePages(std::span<const BlockReport> blocks, std::span<const Finding> findings) {
  return pagesOf(findings, [&](const auto& count) {
    for (const BlockReport& block : blocks) count(block.page, isWeak(block.anomalies));
  });
}

// Gives the same pages as grading the reports of gradeBlocks() for the same input, without
// building those reports.
std::vector<PageReport> gradePages(const Summaries& ordered, std::span<const Finding> findings) {
  const auto codesById = codesByBlockId(findings);
  // Stands in for blocks without findings. Both sides of the choice below are const lists, so it
  // binds by reference and copies nothing.
  const Codes none;
  return pagesOf(findings, [&](const auto& count) {
    for (const BlockSummary* block : ordered) {
      if (!isGraded(*block)) continue;
      const auto codes = codesById.find(block->id);
      count(block->firstPage, isWeak(codes == codesById.end() ? none : codes->second));
    }
  });
}

}  // namespace quirela::DocumentStructureAudit
