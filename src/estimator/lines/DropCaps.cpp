// A drop capital reaches down over several rows, so assembly leaves it as a line of its own. It belongs in front of the
// highest line that starts just right of it, level with its top.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "estimator/lines/LineAssembly.hpp"
#include "estimator/lines/QuarterPointVote.hpp"
#include "platform/Numbers.hpp"
#include "platform/Sorting.hpp"

namespace quirela::LineAssembly {

namespace {

// In units of the font size.
constexpr double capitalHeight = 0.7;
constexpr double descenderDepth = 0.2;
constexpr double largestOverlap = 0.25;

constexpr double openedLineSizeRatio = 0.6;

double topOf(const Line& line) { return line.baseline + capitalHeight * line.size; }
double topOf(const PageGlyph& cap) { return cap.origin.y + capitalHeight * cap.size; }
double endOf(const PageGlyph& cap) { return cap.origin.x + cap.advance; }

bool isUprightText(const Line& line) { return line.direction == Direction::right; }

// Once a line has received a capital it is no capital itself: moving it would lose a glyph.
bool isLoneGlyph(const Line& line) { return isUprightText(line) && !line.hasDropCap && line.glyphs.size() == 1; }

const PageGlyph& firstGlyph(const Line& line, std::span<const PageGlyph> glyphs) {
  return glyphs[static_cast<size_t>(line.glyphs.front())];
}

// The size of most upright glyphs; 0 when there are none.
double runningSize(std::span<const Line> lines, std::span<const PageGlyph> glyphs) {
  QuarterPointVote sizes;
  for (const Line& line : lines) {
    if (!isUprightText(line)) continue;
    for (const int32_t entry : line.glyphs) {
      if (entry != wordBreak) sizes.add(glyphs[static_cast<size_t>(entry)].size);
    }
  }
  const auto winner = std::move(sizes).winner();
  return winner ? winner->value : 0;
}

std::vector<Line*> uprightLinesFromTheTop(std::span<Line> lines) {
  std::vector<Line*> sorted;
  for (Line& line : lines) {
    if (isUprightText(line)) sorted.push_back(&line);
  }
  stableSortBy(sorted, [](const Line* line) { return -topOf(*line); });
  return sorted;
}

bool opens(const PageGlyph& cap, const Line& line, std::span<const PageGlyph> glyphs) {
  if (line.glyphs.empty() || line.size > openedLineSizeRatio * cap.size) return false;
  const double gap = firstGlyph(line, glyphs).origin.x - endOf(cap);
  const double top = topOf(line);
  const double foot = line.baseline - descenderDepth * line.size;
  return gap >= -largestOverlap * line.size && gap <= line.size && foot <= topOf(cap) &&
         top >= topOf(cap) - 0.5 * (top - foot);
}

// The upright lines, from the top down, filed by where their first glyph starts in columns as wide as the running size.
// A line that a capital opens has its top within the capital's size of the capital's top, and starts at most
// `openedLineSizeRatio` of the capital's size after the capital's end, or a quarter of that before it: so a capital
// looks only at the few lines that start just right of it, however crowded the page is.
class LineStarts {
 public:
  LineStarts(std::span<Line* const> fromTheTop, std::span<const PageGlyph> glyphs, double columnWidth)
      : columnWidth_(columnWidth) {
    const auto hasNoTop = [](const Line* line) { return std::isnan(topOf(*line)); };
    withTop_ = fromTheTop.first(static_cast<size_t>(std::ranges::find_if(fromTheTop, hasNoTop) - fromTheTop.begin()));
    for (size_t position = 0; position < withTop_.size(); ++position) {
      if (!withTop_[position]->glyphs.empty())
        columns_[columnOf(firstGlyph(*withTop_[position], glyphs).origin.x)].insert(position);
    }
  }

  // The highest line that the capital opens, the first of equals; its position from the top.
  std::optional<size_t> openedBy(const PageGlyph& cap, std::span<const PageGlyph> glyphs) const {
    const auto isTooHigh = [&](const Line* line) { return topOf(*line) > topOf(cap) + cap.size; };
    const auto isLowEnough = [&](const Line* line) { return !(topOf(*line) < topOf(cap) - cap.size); };
    const auto first = static_cast<size_t>(std::ranges::partition_point(withTop_, isTooHigh) - withTop_.begin());
    const auto end = static_cast<size_t>(
        std::partition_point(withTop_.begin() + static_cast<std::ptrdiff_t>(first), withTop_.end(), isLowEnough) -
        withTop_.begin());

    const double reachBefore = largestOverlap * openedLineSizeRatio * cap.size;
    const double reachAfter = openedLineSizeRatio * cap.size;
    const double slack = startSlack * (std::abs(endOf(cap)) + cap.size);
    const double least = endOf(cap) - reachBefore - slack;
    const double most = endOf(cap) + reachAfter + slack;
    const bool isBounded = least <= most;
    const auto from = isBounded ? columns_.lower_bound(columnOf(least)) : columns_.begin();
    const auto to = isBounded ? columns_.upper_bound(columnOf(most)) : columns_.end();
    std::optional<size_t> highest;
    for (auto column = from; column != to; ++column) {
      for (auto position = column->second.lower_bound(first);
           position != column->second.end() && *position < std::min(end, highest.value_or(end)); ++position) {
        if (opens(cap, *withTop_[*position], glyphs)) {
          highest = *position;
          break;
        }
      }
    }
    return highest;
  }

  // The line at the position, which started at `oldX`, now starts at `x`, or has no glyph when `x` is absent.
  void move(size_t position, double oldX, std::optional<double> x) {
    const auto column = columns_.find(columnOf(oldX));
    if (column == columns_.end() || column->second.erase(position) == 0) return;  // a line without a top
    if (column->second.empty()) columns_.erase(column);
    if (x) columns_[columnOf(*x)].insert(position);
  }

 private:
  // Bounds are widened by this share of their size, so that rounding never hides a line.
  static constexpr double startSlack = 1e-9;

  int64_t columnOf(double x) const { return saturatingInteger(std::floor(x / columnWidth_)); }

  std::span<Line* const> withTop_;
  double columnWidth_;
  std::map<int64_t, std::set<size_t>> columns_;
};

// The box grows sideways only: the line must not cover the rows beside the rest of the capital.
void putInFront(int32_t index, const PageGlyph& cap, Line& line) {
  line.glyphs.insert(line.glyphs.begin(), index);
  line.hasDropCap = true;
  const double left = std::min(cap.origin.x, line.box.minX());
  line.box = {left, line.box.minY(), std::max(line.box.maxX(), endOf(cap)) - left, line.box.height()};
}

}  // namespace

std::vector<Line> withDropCapsInFront(std::vector<Line> lines, std::span<const PageGlyph> glyphs) {
  if (std::ranges::none_of(lines, isLoneGlyph)) return lines;
  const double running = runningSize(lines, glyphs);
  if (running <= 0) return lines;

  const std::vector<Line*> fromTheTop = uprightLinesFromTheTop(lines);
  std::vector<std::optional<size_t>> positionFromTheTop(lines.size());
  for (size_t position = 0; position < fromTheTop.size(); ++position) {
    positionFromTheTop[static_cast<size_t>(fromTheTop[position] - lines.data())] = position;
  }
  LineStarts starts(fromTheTop, glyphs, running);
  for (Line& line : lines) {
    if (!isLoneGlyph(line)) continue;
    const PageGlyph& cap = firstGlyph(line, glyphs);
    if (cap.size < dropCapSizeRatio * running) continue;
    const auto opened = starts.openedBy(cap, glyphs);
    if (!opened) continue;
    Line& target = *fromTheTop[*opened];
    starts.move(*opened, firstGlyph(target, glyphs).origin.x, cap.origin.x);
    putInFront(line.glyphs.front(), cap, target);
    if (const auto position = positionFromTheTop[static_cast<size_t>(&line - lines.data())]) {
      starts.move(*position, cap.origin.x, std::nullopt);
    }
    line.glyphs.clear();
  }
  std::erase_if(lines, [](const Line& line) { return line.glyphs.empty(); });
  return lines;
}

}  // namespace quirela::LineAssembly
