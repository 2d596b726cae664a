// A drop capital reaches down over several rows, so assembly leaves it as a line of its own. It belongs in front of the
// highest line that starts just right of it, level with its top.
#include <algorithm>
#include <utility>

#include "estimator/SearchBudget.hpp"
#include "estimator/lines/LineAssembly.hpp"
#include "estimator/lines/QuarterPointVote.hpp"
#include "platform/Sorting.hpp"

namespace quirela::LineAssembly {

namespace {

// In units of the font size.
constexpr double capitalHeight = 0.7;
constexpr double descenderDepth = 0.2;
constexpr double largestOverlap = 0.25;

constexpr double openedLineSizeRatio = 0.6;

// Enough for ten thousand capitals side by side.
constexpr uint64_t mostLinesTried = uint64_t{1} << 28;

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

// Only a line whose top is within the capital's size of the capital's top can qualify.
Line* lineOpenedBy(const PageGlyph& cap, std::span<Line* const> fromTheTop, std::span<const PageGlyph> glyphs,
                   SearchBudget& budget) {
  const auto isTooHigh = [&](const Line* line) { return topOf(*line) > topOf(cap) + cap.size; };
  for (Line* line : std::span(std::ranges::partition_point(fromTheTop, isTooHigh), fromTheTop.end())) {
    if (topOf(*line) < topOf(cap) - cap.size || !budget.spend(1)) break;
    if (opens(cap, *line, glyphs)) return line;
  }
  return nullptr;
}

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
  SearchBudget budget(mostLinesTried);
  for (Line& line : lines) {
    if (!isLoneGlyph(line)) continue;
    const PageGlyph& cap = firstGlyph(line, glyphs);
    if (cap.size < dropCapSizeRatio * running) continue;
    if (Line* opened = lineOpenedBy(cap, fromTheTop, glyphs, budget)) {
      putInFront(line.glyphs.front(), cap, *opened);
      line.glyphs.clear();
    }
  }
  std::erase_if(lines, [](const Line& line) { return line.glyphs.empty(); });
  return lines;
}

}  // namespace quirela::LineAssembly
