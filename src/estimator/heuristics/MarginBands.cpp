/*
 * Learns from rows that repeat across pages how far running heads and feet reach into the page,
 * and tells which lines stand in those bands. `learnedMarginBands` collects short, clear rows near
 * the edges, clusters them by height and turns the innermost edge of the repeating ones into a
 * reach. `applyingLearnedBands` stores that reach in the lines, where the band predicates read it.
 * It must therefore run before them, or they use the default share of the page height. Heights
 * grow upward from the foot of the page.
 */
#include "estimator/heuristics/MarginBands.hpp"

#include <algorithm>
#include <map>

#include "estimator/heuristics/RunningTitles.hpp"
#include "estimator/heuristics/Runs.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

// Shares of the page height.
constexpr double defaultReach = 0.06;
// A learned reach beyond this is dropped, not cut back to it.
constexpr double largestReach = 0.2;
constexpr double headZoneStart = 0.8;
constexpr double footZoneEnd = 0.2;
constexpr double headNumberZoneStart = 0.88;
constexpr double footNumberZoneEnd = 0.12;

// In points.
constexpr double sameRowTolerance = 2.0;
constexpr double bandMargin = 1.0;

// In characters.
constexpr size_t longestBandLine = 80;
constexpr size_t longestPageNumber = 4;

// A line of the outermost row of its page, near the edge and clear of the text.
struct BandRowCandidate {
  const Line* line = nullptr;
  Text signature;
};

struct BandRowCandidates {
  std::vector<BandRowCandidate> atHead;
  std::vector<BandRowCandidate> atFoot;
  double pageHeight = 0;  // the largest
};

void addCandidatesOfPage(const std::vector<const Line*>& page, double height, BandRowCandidates& candidates) {
  std::vector<const Line*> upright = page;
  // Sideways lines go before the rows are built, so they neither become candidates nor affect
  // whether another line is clear.
  std::erase_if(upright, [](const Line* line) { return line->sideways; });
  const PageRows rows(upright, sameRowTolerance);
  for (const Line* line : upright) {
    const bool atHead = line->top() > headZoneStart * height;
    const bool atFoot = line->bottom() < footZoneEnd * height;
    // Skips lines in neither zone, and also a line so tall that it touches both.
    if (atHead == atFoot) continue;
    const auto standing = rows.standingOf(*line);
    const bool isClear = standing && (atHead ? standing->isClearAbove : standing->isClearBelow);
    if (!isClear || !isShortEnoughForTitle(line->text)) continue;
    (atHead ? candidates.atHead : candidates.atFoot).push_back({line, runningTitleSignature(line->text)});
  }
}

BandRowCandidates bandRowCandidates(std::span<const std::vector<const Line*>> pageGroups) {
  BandRowCandidates candidates;
  for (const std::vector<const Line*>& page : pageGroups) {
    // The first line speaks for the height of its whole page. The negated comparison also skips
    // NaN.
    if (page.empty() || !(page.front()->pageHeight > 0)) continue;
    candidates.pageHeight = std::max(candidates.pageHeight, page.front()->pageHeight);
    addCandidatesOfPage(page, page.front()->pageHeight, candidates);
  }
  return candidates;
}

// The candidates at one height that say the same as those of other pages.
std::vector<const Line*> repeatingLines(std::span<const BandRowCandidate> cluster) {
  // Pages are collected in a set, so a text that stands twice on one page counts once. The keys
  // are views into the signatures of the cluster.
  std::map<TextView, std::set<int64_t>> pagesOfSignature;
  for (const auto& [line, signature] : cluster) pagesOfSignature[signature].insert(line->pageIndex);
  std::vector<const Line*> repeating;
  for (const auto& [line, signature] : cluster) {
    if (std::ssize(pagesOfSignature[signature]) >= fewestRepeats) repeating.push_back(line);
  }
  return repeating;
}

// The rows that repeat along one edge of the pages.
struct Side {
  std::vector<MarginBands::Row> rows;
  std::set<int64_t> pages;
  std::optional<double> innerEdge;  // the height that is furthest into the page
};

Side learnSide(std::vector<BandRowCandidate> candidates, bool atHead, int64_t needed) {
  // Clusters are contiguous spans, so the candidates must first be in order of height.
  stableSortBy(candidates, [](const BandRowCandidate& c) { return std::pair(c.line->top(), c.line->pageIndex); });
  const auto lieApart = [](const BandRowCandidate& lower, const BandRowCandidate& upper) {
    return !(upper.line->top() - lower.line->top() <= sameRowTolerance);
  };
  Side side;
  for (const std::span<const BandRowCandidate> cluster : runsOf(candidates, lieApart)) {
    const std::vector<const Line*> repeating = repeatingLines(cluster);
    std::set<int64_t> pages;
    for (const Line* line : repeating) pages.insert(line->pageIndex);
    // Pages are counted over all repeating texts at this height together: one title on the even
    // pages and another on the odd ones add up.
    if (std::ssize(pages) < needed) continue;

    side.rows.push_back({repeating.front()->top(), std::ssize(pages), repeating.front()->text, atHead});
    // Takes in pages whose own text at this height does not repeat, so that they get the learned
    // band too.
    for (const BandRowCandidate& candidate : cluster) side.pages.insert(candidate.line->pageIndex);
    for (const Line* line : repeating) {
      // The edge facing the text: the lowest bottom among heads, the highest top among feet.
      const double edge = atHead ? line->bottom() : line->top();
      if (!side.innerEdge || (atHead ? edge < *side.innerEdge : edge > *side.innerEdge)) side.innerEdge = edge;
    }
  }
  return side;
}

// On a page 800 high the limit is 160. A head row whose bottom is at 730 lies 70 from the edge and
// gives 71; one at 630 would give 171, so nothing is learned.
std::optional<double> plausibleReach(double edgeDistance, double pageHeight) {
  const double reach = edgeDistance + bandMargin;
  return reach > 0 && reach <= largestReach * pageHeight ? std::optional(reach) : std::nullopt;
}

BandReach marginBandReach(const Line& line) {
  const double reach = defaultReach * line.pageHeight;
  return line.bandReach.value_or(BandReach{reach, reach});
}

}  // namespace

BandReach MarginBands::reach(int64_t pageIndex, double pageHeight) const {
  const double least = defaultReach * pageHeight;
  const auto reachOfSide = [&](std::optional<double> learned, const std::set<int64_t>& pages) {
    // Learning can only widen a band. At a height of 800 the default is 48: a learned 71 is used,
    // a learned 40 is not, and pages outside the set keep 48.
    return learned && pages.contains(pageIndex) && least <= *learned ? *learned : least;
  };
  return {reachOfSide(head, headPages), reachOfSide(foot, footPages)};
}

MarginBands learnedMarginBands(std::span<const std::vector<const Line*>> pageGroups) {
  if (std::ssize(pageGroups) < fewestRepeats) return {};
  const int64_t needed = pagesNeeded(std::ssize(pageGroups));
  auto [atHead, atFoot, pageHeight] = bandRowCandidates(pageGroups);
  Side head = learnSide(std::move(atHead), true, needed);
  Side foot = learnSide(std::move(atFoot), false, needed);

  MarginBands bands;
  if (head.innerEdge) bands.head = plausibleReach(pageHeight - *head.innerEdge, pageHeight);
  if (foot.innerEdge) bands.foot = plausibleReach(*foot.innerEdge, pageHeight);
  // Pages are handed over only along with a plausible reach. The rows below are kept either way.
  if (bands.head) bands.headPages = std::move(head.pages);
  if (bands.foot) bands.footPages = std::move(foot.pages);
  bands.rows = std::move(head.rows);
  bands.rows.insert(bands.rows.end(), foot.rows.begin(), foot.rows.end());
  return bands;
}

void applyingLearnedBands(const MarginBands& bands, std::span<Line> lines) {
  for (Line& line : lines) {
    // Lines on other pages are left untouched.
    if (bands.headPages.contains(line.pageIndex) || bands.footPages.contains(line.pageIndex)) {
      line.bandReach = bands.reach(line.pageIndex, line.pageHeight);
    }
  }
}

// The outer edge decides, here and at the foot, so a line that starts inside the band belongs to
// it even if it extends beyond.
bool isInHeadBand(const Line& line) { return line.top() > line.pageHeight - marginBandReach(line).head; }

bool isInFootBand(const Line& line) { return line.bottom() < marginBandReach(line).foot; }

bool isInMarginBand(const Line& line) { return isInHeadBand(line) || isInFootBand(line); }

bool isTakenByMarginBand(const Line& line, double bodySize) {
  // 80 characters still fit the band; 81 do not.
  return isInMarginBand(line) && line.fontSize <= bodySize &&
         !text::hasAtLeastGraphemes(line.text, longestBandLine + 1);
}

bool isPageNumberLine(const Line& line) {
  // Fixed shares apply here, not the learned reach: at a height of 800, a bottom below 96 or a top
  // above 704. "1234" can be a page number; "12345" is too long, and "- 5 -" holds more than
  // digits.
  const bool isNearEdge =
      line.bottom() < footNumberZoneEnd * line.pageHeight || line.top() > headNumberZoneStart * line.pageHeight;
  return isNearEdge && !text::hasAtLeastGraphemes(line.text, longestPageNumber + 1) &&
         std::ranges::all_of(text::graphemes(line.text), &Grapheme::isNumber);
}

}  // namespace quirela::DocumentStructureEstimator
