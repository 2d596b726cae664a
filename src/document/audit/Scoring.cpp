#include "document/audit/Scoring.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "document/audit/Checks.hpp"
#include "platform/Lookup.hpp"

namespace quirela::DocumentStructureAudit {
namespace {

constexpr double minSoundConfidence = 0.5;
// A page of few blocks is scored as if it had this many, so that one weak block cannot condemn it.
constexpr size_t minBlocksPerPage = 6;
constexpr double scoreSteps = 1000;
constexpr double shownWholeScore = 1.0;

// Distinct and sorted by name.
using Codes = std::vector<Code>;

void insert(Codes& codes, Code code) {
  const auto nameOf = [](Code each) { return traitsOf(each).name; };
  const auto place = std::ranges::lower_bound(codes, nameOf(code), {}, nameOf);
  if (place == codes.end() || *place != code) codes.insert(place, code);
}

// Confidences are reported unrounded, so the order of this sum shows in them.
double summedWeights(const Codes& codes, bool (*counts)(Code)) {
  double sum = 0;
  for (const Code code : codes) {
    if (counts(code)) sum += weight(code);
  }
  return sum;
}

bool isWeak(const BlockReport& block) { return 1 - summedWeights(block.anomalies, decidesReflow) < minSoundConfidence; }

struct PageTally {
  Codes codes;
  size_t blocks = 0;
  size_t weakBlocks = 0;

  double score() const {
    const double ofPage = summedWeights(codes, [](Code code) { return isPageLevel(code) && decidesReflow(code); });
    const double ofBlocks = static_cast<double>(weakBlocks) / static_cast<double>(std::max(blocks, minBlocksPerPage));
    return std::round((ofPage + ofBlocks) * scoreSteps) / scoreSteps;
  }
};

}  // namespace

std::vector<BlockReport> gradeBlocks(const BlockList& ordered, std::span<const Finding> findings) {
  std::unordered_map<TextView, Codes> codesById;
  for (const Finding& finding : findings) {
    if (finding.blockId && !isPageLevel(finding.code)) insert(codesById[*finding.blockId], finding.code);
  }
  std::vector<BlockReport> reports;
  reports.reserve(ordered.size());
  for (const DocumentBlock* block : ordered) {
    if (!isSetAsText(block->kind) && block->kind != DocumentBlockKind::equation) continue;
    Codes codes = lookUp(codesById, block->id).value_or(Codes());
    const double confidence = std::max(0.0, 1 - summedWeights(codes, [](Code) { return true; }));
    reports.push_back({block->id, firstPage(*block), confidence, std::move(codes)});
  }
  return reports;
}

std::vector<PageReport> gradePages(std::span<const BlockReport> blocks, std::span<const Finding> findings) {
  std::map<int64_t, PageTally> tallies;
  for (const Finding& finding : findings) insert(tallies[finding.page].codes, finding.code);
  for (const BlockReport& block : blocks) {
    PageTally& tally = tallies[block.page];
    ++tally.blocks;
    tally.weakBlocks += isWeak(block);
  }
  std::vector<PageReport> reports;
  reports.reserve(tallies.size());
  for (auto& [page, tally] : tallies) {
    const double score = tally.score();
    reports.push_back({page, std::move(tally.codes), score, score < shownWholeScore});
  }
  return reports;
}

}  // namespace quirela::DocumentStructureAudit
