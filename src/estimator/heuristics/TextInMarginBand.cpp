// The text of a page grows into its bands: a band line that sits at text spacing against a text row, or level with a
// line that was taken back, is text itself, unless it repeats on other pages.
#include "estimator/heuristics/TextInMarginBand.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "estimator/SearchBudget.hpp"
#include "estimator/heuristics/ColumnEdges.hpp"
#include "estimator/heuristics/MarginBands.hpp"
#include "estimator/heuristics/RowGeometry.hpp"
#include "estimator/heuristics/RowSpacing.hpp"
#include "estimator/heuristics/RunningTitles.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

// In points.
constexpr double columnEdgeTolerance = 3.0;
constexpr double sizeTolerance = 0.5;
constexpr double columnSizeTolerance = 0.25;

// In font sizes of the band line.
constexpr double tallestRowEms = 4;
constexpr double gapAlwaysAllowedEms = 0.7;
constexpr double slackOverUsualGapEms = 0.25;
constexpr double largestOverlapEms = 0.5;

constexpr double runOfTextShareOfColumn = 0.5;
constexpr double leastSharedWidth = 0.5;
// Stands in for the width where the column is not known.
constexpr size_t fewestCharactersOfRun = 30;

// Of band lines and text rows held against each other, and of lines held against a page to find their column. The
// most that a page of the test corpus asks is 432, with its first and last three rows taken for running matter.
constexpr uint64_t mostPairsOnAPage = uint64_t{1} << 25;

// The lines of one page, by their part in the question.
struct Page {
  std::vector<size_t> taken;      // labelled as head or foot matter, in a band, and no page number
  std::vector<size_t> text;       // labelled as anything else
  std::vector<const Line*> body;  // all but the furniture, whatever their label
};

std::map<int64_t, Page> marginBandTaken(std::span<const Line> lines, std::span<const LineRole> roles) {
  std::map<int64_t, Page> pages;
  for (size_t index = 0; index < lines.size(); ++index) {
    const Line& line = lines[index];
    Page& page = pages[line.pageIndex];
    if (!line.furniture) page.body.push_back(&line);
    if (roles[index] != LineRole::headerFooter) {
      page.text.push_back(index);
    } else if (isInMarginBand(line) && !isPageNumberLine(line)) {
      page.taken.push_back(index);
    }
  }
  std::erase_if(pages, [](const auto& page) { return page.second.taken.empty(); });
  return pages;
}

// The band lines of the whole document, by what they say.
class BandRunningLines {
 public:
  BandRunningLines(const std::map<int64_t, Page>& pages, std::span<const Line> lines) {
    for (const auto& [pageIndex, page] : pages) {
      for (const size_t index : page.taken) {
        Text signature = runningTitleSignature(lines[index].text);
        if (isTitleSignature(signature)) occurrences_[std::move(signature)].emplace_back(lines[index].top(), pageIndex);
      }
    }
    for (auto& [signature, alike] : occurrences_) {
      stableSortBy(alike);
      alike.erase(std::unique(alike.begin(), alike.end()), alike.end());
    }
  }

  bool repeats(const Line& line) const {
    const auto alike = occurrences_.find(runningTitleSignature(line.text));
    if (alike == occurrences_.end()) return false;
    const auto isTooLow = [&](double top) { return line.top() - top > runningHeightTolerance; };
    const auto first = std::ranges::partition_point(alike->second, isTooLow, &Occurrence::first);
    std::set<int64_t> pages;
    for (const auto& [top, pageIndex] : std::span(first, alike->second.end())) {
      if (!(top - line.top() <= runningHeightTolerance)) break;
      pages.insert(pageIndex);
      if (std::ssize(pages) >= fewestRepeats) return true;
    }
    return false;
  }

 private:
  using Occurrence = std::pair<double, int64_t>;  // top and page

  std::map<Text, std::vector<Occurrence>> occurrences_;  // distinct, from the bottom up
};

// The width of the line's column as the full rows of its own size show it: a footnote may be set wider than the body.
std::optional<double> sizeColumnWidth(const Line& line, std::span<const Line* const> page) {
  if (page.empty()) return std::nullopt;
  const double span =
      std::ranges::max(page, {}, &Line::right)->right() - std::ranges::min(page, {}, &Line::left)->left();
  std::vector<double> rightEdges;
  for (const Line* row : page) {
    const bool isFullRow = row->columnWidth > 0 && row->width() >= narrowestColumnShare * span;
    if (isFullRow && std::abs(row->fontSize - line.fontSize) <= columnSizeTolerance &&
        std::abs(row->columnLeft() - line.columnLeft()) <= columnEdgeTolerance) {
      rightEdges.push_back(row->right());
    }
  }
  const auto right = votedRightEdge(rightEdges);
  return right ? std::optional(*right - line.columnLeft()) : std::nullopt;
}

// Tells the rows of running text on one page from labels and cells, judging each line once.
class RunsOfText {
 public:
  RunsOfText(const Page& page, SearchBudget& budget) : page_(page), budget_(budget) {}

  bool contains(const Line& line) {
    const auto [verdict, isNew] = verdicts_.try_emplace(&line);
    if (isNew) verdict->second = isRunOfText(line);
    return verdict->second;
  }

 private:
  bool isRunOfText(const Line& line) const {
    if (!(line.columnWidth > 0)) return text::hasAtLeastGraphemes(line.text, fewestCharactersOfRun);
    budget_.spend(page_.body.size());
    return line.width() >= runOfTextShareOfColumn * sizeColumnWidth(line, page_.body).value_or(line.columnWidth);
  }

  const Page& page_;
  SearchBudget& budget_;
  std::map<const Line*, bool> verdicts_;
};

double allowedGap(const Line& band, const Line& text, const RowSpacing& spacing) {
  std::optional<double> usual = spacing.usualGap(band.fontSize);
  if (!usual) usual = spacing.usualGap(text.fontSize);
  return std::max(gapAlwaysAllowedEms * band.fontSize, usual ? *usual + slackOverUsualGapEms * band.fontSize : 0);
}

// Whether the band line is the next row of `text` towards the edge of the page.
bool isSetAt(const Line& band, const Line& text, const RowSpacing& spacing) {
  if (!(std::abs(text.fontSize - band.fontSize) <= sizeTolerance)) return false;
  const double overlap = horizontalOverlap(band, text);
  if (!(overlap > 0 && overlap >= leastSharedWidth * std::min(band.width(), text.width()))) return false;
  const bool isBelowText = text.top() > band.top();
  if (!(isBelowText ? isInFootBand(band) : isInHeadBand(band))) return false;
  const double gap = isBelowText ? text.bottom() - band.top() : band.bottom() - text.top();
  return gap >= -largestOverlapEms * band.fontSize && gap <= allowedGap(band, text, spacing);
}

// Every text line, and then every line taken back, draws in its neighbours among the open band lines.
std::vector<size_t> bandLinesReadAgain(std::vector<size_t> open, const Page& page, std::span<const Line> lines,
                                       const RowSpacing& spacing) {
  SearchBudget budget(mostPairsOnAPage);
  RunsOfText runsOfText(page, budget);
  std::vector<size_t> text = page.text;
  for (size_t next = 0; next < text.size() && !open.empty(); ++next) {
    budget.spend(open.size());
    const Line& row = lines[text[next]];
    const bool wasTakenBack = next >= page.text.size();
    std::erase_if(open, [&](size_t index) {
      const Line& band = lines[index];
      const bool joins = (isSetAt(band, row, spacing) && (runsOfText.contains(band) || runsOfText.contains(row))) ||
                         (wasTakenBack && standsLevel(band, row));
      if (joins) text.push_back(index);
      return joins;
    });
  }
  return {text.begin() + std::ssize(page.text), text.end()};
}

}  // namespace

std::vector<size_t> textInMarginBand(std::span<const Line> lines, std::span<const LineRole> roles) {
  const std::map<int64_t, Page> pages = marginBandTaken(lines, roles);
  if (pages.empty()) return {};
  const BandRunningLines running(pages, lines);
  const RowSpacing spacing(lines, roles, std::vector<bool>(lines.size()));
  const auto mayBeText = [&](size_t index) {
    return lines[index].top() - lines[index].bottom() <= tallestRowEms * lines[index].fontSize &&
           !running.repeats(lines[index]);
  };

  std::vector<size_t> found;
  for (const auto& [pageIndex, page] : pages) {
    std::vector<size_t> open;
    std::ranges::copy_if(page.taken, std::back_inserter(open), mayBeText);
    std::ranges::copy(bandLinesReadAgain(std::move(open), page, lines, spacing), std::back_inserter(found));
  }
  stableSortBy(found);
  return found;
}

}  // namespace quirela::DocumentStructureEstimator
