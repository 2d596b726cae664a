#include "estimator/heuristics/RunningMatter.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <numeric>
#include <set>
#include <span>

#include "estimator/heuristics/RunningTitles.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

// Lines that say the same at nearly the same height on several pages.
struct RunningRow {
  Text signature;
  double top = 0;  // of its lowest line
  std::vector<size_t> indices;
  std::set<int64_t> pages;
  bool isRunningMatter = false;

  // Absent when the row stands on both odd and even pages.
  std::optional<int64_t> parity() const {
    const int64_t first = *pages.begin() % 2;
    const bool isUniform = std::ranges::all_of(pages, [&](int64_t page) { return page % 2 == first; });
    return isUniform ? std::optional(first) : std::nullopt;
  }
};

bool mayBeRunningMatter(const Line& line, LineRole role) {
  return role != LineRole::caption && role != LineRole::equation && isShortEnoughForTitle(line.text);
}

std::map<Text, std::vector<size_t>> linesBySignature(std::span<const Line> lines, std::span<const LineRole> roles) {
  std::map<Text, std::vector<size_t>> groups;
  for (size_t index = 0; index < lines.size(); ++index) {
    if (!mayBeRunningMatter(lines[index], roles[index])) continue;
    Text signature = runningTitleSignature(lines[index].text);
    if (isTitleSignature(signature)) groups[std::move(signature)].push_back(index);
  }
  return groups;
}

std::vector<RunningRow> runningRows(std::span<const Line> lines, std::span<const LineRole> roles) {
  std::vector<RunningRow> rows;
  for (auto& [signature, indices] : linesBySignature(lines, roles)) {
    if (std::ssize(indices) < fewestRepeats) continue;
    stableSortBy(indices, [&](size_t index) { return lines[index].top(); });
    for (auto next = indices.begin(); next != indices.end();) {
      RunningRow row{.signature = signature, .top = lines[*next].top()};
      do {
        row.indices.push_back(*next);
        row.pages.insert(lines[*next].pageIndex);
      } while (++next != indices.end() && lines[*next].top() - row.top <= runningHeightTolerance);
      if (std::ssize(row.pages) >= fewestRepeats) rows.push_back(std::move(row));
    }
  }
  return rows;
}

// Judges rows against the text of their pages, which is all but the lines labelled as head or foot matter.
class RunningRowStanding {
 public:
  RunningRowStanding(std::span<const Line> lines, std::span<const LineRole> roles) : lines_(lines) {
    std::map<int64_t, std::vector<const Line*>> textOfPage;
    for (size_t index = 0; index < lines.size(); ++index) {
      if (roles[index] != LineRole::headerFooter) textOfPage[lines[index].pageIndex].push_back(&lines[index]);
    }
    for (auto& [page, text] : textOfPage) pages_.try_emplace(page, std::move(text), runningHeightTolerance);
  }

  // On two thirds of the pages that have other rows, the row is the first or the last and stands clear of them.
  bool standsApartAtAnEdge(const RunningRow& row) const {
    std::set<int64_t> judged;
    std::set<int64_t> apart;
    for (const size_t index : row.indices) {
      const Line& line = lines_[index];
      const auto page = pages_.find(line.pageIndex);
      const auto standing = page != pages_.end() ? page->second.standingOf(line) : std::nullopt;
      if (!standing) continue;
      judged.insert(line.pageIndex);
      if (standing->isClearAbove || standing->isClearBelow) apart.insert(line.pageIndex);
    }
    return std::ssize(judged) >= fewestRepeats && 3 * apart.size() >= 2 * judged.size();
  }

 private:
  std::span<const Line> lines_;
  std::map<int64_t, PageRows> pages_;
};

// The most of `values` in each window [starts[i], ends[i]), where neither bound ever moves down; 0 in an empty one.
std::vector<int64_t> windowMaxima(std::span<const int64_t> values, std::span<const size_t> starts,
                                  std::span<const size_t> ends) {
  std::vector<int64_t> maxima(starts.size());
  std::deque<size_t> candidates;  // by index, of falling value
  size_t next = 0;
  for (size_t window = 0; window < starts.size(); ++window) {
    for (; next < ends[window]; ++next) {
      while (!candidates.empty() && values[candidates.back()] <= values[next]) candidates.pop_back();
      candidates.push_back(next);
    }
    while (!candidates.empty() && candidates.front() < starts[window]) candidates.pop_front();
    maxima[window] = candidates.empty() ? 0 : values[candidates.front()];
  }
  return maxima;
}

// The authors on the even pages and the title on the odd ones count together: two rows at nearly one height, on
// pages of different parity, with enough pages between them. The rows are sorted by height, so the rows level with a
// row and above it form a window that only moves up, as do those level with it and below; the most pages of each
// parity in those windows settle the row.
void markAlternatingRows(std::vector<RunningRow>& rows, int64_t needed) {
  std::vector<RunningRow*> oneSided;
  std::vector<int64_t> parities;
  for (RunningRow& row : rows) {
    if (const auto parity = row.parity()) {
      oneSided.push_back(&row);
      parities.push_back(*parity);
    }
  }
  const size_t count = oneSided.size();
  const auto isLevel = [&](size_t lower, size_t upper) {
    return oneSided[upper]->top - oneSided[lower]->top <= runningHeightTolerance;
  };
  std::vector<size_t> above(count);  // each row's window of level rows above it is (row, above[row])
  for (size_t row = 0, end = 0; row < count; ++row) {
    for (end = std::max(end, row + 1); end < count && isLevel(row, end);) ++end;
    above[row] = end;
  }
  std::vector<size_t> below(count);  // and that below it is [below[row], row)
  for (size_t row = 0, start = 0; row < count; ++row) {
    while (above[start] <= row) ++start;
    below[row] = start;
  }
  std::vector<size_t> aboveStarts(count);
  std::iota(aboveStarts.begin(), aboveStarts.end(), size_t{1});
  std::vector<size_t> belowEnds(count);
  std::iota(belowEnds.begin(), belowEnds.end(), size_t{0});

  // Page numbers are the host's, so a parity is -1, 0 or 1.
  for (const int64_t parity : {int64_t{-1}, int64_t{0}, int64_t{1}}) {
    std::vector<int64_t> pages(count);
    for (size_t row = 0; row < count; ++row)
      pages[row] = parities[row] == parity ? std::ssize(oneSided[row]->pages) : 0;
    const std::vector<int64_t> mostAbove = windowMaxima(pages, aboveStarts, above);
    const std::vector<int64_t> mostBelow = windowMaxima(pages, below, belowEnds);
    for (size_t row = 0; row < count; ++row) {
      if (parities[row] == parity) continue;
      const int64_t most = std::max(mostAbove[row], mostBelow[row]);
      if (most > 0 && std::ssize(oneSided[row]->pages) + most >= needed) oneSided[row]->isRunningMatter = true;
    }
  }
}

std::vector<RunningRow> rowsOfRunningMatter(std::span<const Line> lines, std::span<const LineRole> roles,
                                            int64_t needed) {
  std::vector<RunningRow> rows = runningRows(lines, roles);
  const RunningRowStanding standing(lines, roles);
  std::erase_if(rows, [&](const RunningRow& row) { return !standing.standsApartAtAnEdge(row); });
  stableSortBy(rows, &RunningRow::top);
  for (RunningRow& row : rows) row.isRunningMatter = std::ssize(row.pages) >= needed;
  markAlternatingRows(rows, needed);
  std::erase_if(rows, [](const RunningRow& row) { return !row.isRunningMatter; });
  return rows;
}

std::set<TextView> wordsOf(TextView signature) {
  const std::vector<TextView> words = text::split(signature, [](Grapheme c) { return c.bytes() == " "; });
  return {words.begin(), words.end()};
}

// A row found to be running matter, of which the host may have cut a page's copy into several lines.
struct RunningWords {
  double top = 0;
  std::set<TextView> words;
};

// The rows come sorted by height, NaN last, so that those level with the line stand together.
bool isRunningPiece(const Line& line, std::span<const RunningWords> rows) {
  const double top = line.top();
  const auto isBelow = [&](const RunningWords& row) { return row.top - top < -runningHeightTolerance; };
  const auto isNotAbove = [&](const RunningWords& row) { return row.top - top <= runningHeightTolerance; };
  const auto first = std::ranges::partition_point(rows, isBelow);
  const std::span<const RunningWords> level(first, std::partition_point(first, rows.end(), isNotAbove));
  if (level.empty()) return false;
  const Text signature = runningTitleSignature(line.text);
  const std::set<TextView> words = wordsOf(signature);
  return !words.empty() &&
         std::ranges::any_of(level, [&](const RunningWords& row) { return std::ranges::includes(row.words, words); });
}

}  // namespace

std::vector<size_t> runningMatter(std::span<const Line> lines, std::span<const LineRole> roles, int64_t pageCount) {
  if (pageCount < fewestRepeats) return {};
  const std::vector<RunningRow> rows = rowsOfRunningMatter(lines, roles, pagesNeeded(pageCount));
  std::vector<bool> isInRow(lines.size());
  std::vector<RunningWords> runningWords;
  for (const RunningRow& row : rows) {
    for (const size_t index : row.indices) isInRow[index] = true;
    runningWords.push_back({row.top, wordsOf(row.signature)});
  }
  std::vector<size_t> found;
  for (size_t index = 0; index < lines.size(); ++index) {
    if (roles[index] == LineRole::headerFooter || !mayBeRunningMatter(lines[index], roles[index])) continue;
    if (isInRow[index] || isRunningPiece(lines[index], runningWords)) found.push_back(index);
  }
  return found;
}

std::vector<size_t> demotedRunningTitles(std::span<const Line> lines, std::span<const LineRole> roles,
                                         int64_t pageCount) {
  if (pageCount < fewestRepeats) return {};
  struct Headings {
    std::vector<size_t> indices;
    std::set<int64_t> pages;
  };
  std::map<Text, Headings> bySignature;
  for (size_t index = 0; index < lines.size(); ++index) {
    if (roles[index] != LineRole::heading) continue;
    Headings& alike = bySignature[runningTitleSignature(lines[index].text)];
    alike.indices.push_back(index);
    alike.pages.insert(lines[index].pageIndex);
  }
  std::vector<size_t> demoted;
  for (const auto& [signature, alike] : bySignature) {
    if (std::ssize(alike.pages) >= pagesNeeded(pageCount))
      std::ranges::copy(alike.indices, std::back_inserter(demoted));
  }
  stableSortBy(demoted);
  return demoted;
}

}  // namespace quirela::DocumentStructureEstimator
