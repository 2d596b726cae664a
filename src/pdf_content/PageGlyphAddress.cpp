#include "pdf_content/PageGlyphAddress.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <ranges>
#include <unordered_map>

#include "pdf_content/CutRows.hpp"
#include "platform/Digests.hpp"
#include "platform/Sorting.hpp"

namespace quirela::PageGlyphAddress {
namespace {

using Traits = PageGlyph::Traits;

// A baseline runs along an axis when its unit vector has more than this on that axis.
constexpr double axisAlignment = 0.999;
// Stands in for a size of zero.
constexpr double fallbackSize = 10;
// Invisible text this close to a picture is the recognised text of a scan.
constexpr double pictureMargin = 1;

// In units of the glyph's size, from here on. A font's box is that of its tallest glyph, so it is believed only so far.
constexpr double maxReach = 1;
constexpr double minPlausibleHeight = 0.5;
constexpr PageGlyphInventory::FontExtent plainReach{0.75, 0.25};
// How far a glyph's middle may lie beyond the ends of a box.
constexpr double endTolerance = 0.05;
// A row is a line of its own, rather than scripts of the main row, when it is this far away and this large.
constexpr double ownLineDistance = 0.75;
constexpr double ownLineSize = 0.75;

struct Interval {
  double low = 0;
  double high = 0;

  static Interval spanning(double a, double b) { return {std::min(a, b), std::max(a, b)}; }

  double length() const { return high - low; }
  bool contains(double value, double tolerance = 0) const {
    return low - tolerance <= value && value <= high + tolerance;
  }
  bool sharesHalfOfShorter(Interval other) const {
    const double overlap = std::min(high, other.high) - std::max(low, other.low);
    return overlap > 0 && overlap >= std::min(length(), other.length()) / 2;
  }
};

enum class Direction : uint8_t { leftToRight, rightToLeft, vertical, oblique };

// A glyph that can be addressed.
struct Candidate {
  size_t index;
  Direction direction;
  double size;
  double advance;
  double baselineY;
  CGPoint middle;   // of the advance; for an oblique glyph, of the body
  Interval across;  // the body's extent across an upright or vertical baseline
  Interval along;   // the x extent of the advance
};

using Row = std::span<const Candidate* const>;

Direction directionOf(CGVector baseline) {
  if (baseline.dx > axisAlignment) return Direction::leftToRight;
  if (std::abs(baseline.dy) > axisAlignment) return Direction::vertical;
  return baseline.dx < -axisAlignment ? Direction::rightToLeft : Direction::oblique;
}

PageGlyphInventory::FontExtent reach(PageGlyphInventory::FontExtent extent) {
  extent = {std::min(extent.above, maxReach), std::min(extent.below, maxReach)};
  return extent.above + extent.below < minPlausibleHeight ? plainReach : extent;
}

double positiveOr(double value, double fallback) { return std::isfinite(value) && value > 0 ? value : fallback; }

CGPoint middleOf(const PageGlyph& glyph, double advance) {
  return {glyph.origin.x + 0.5 * advance * glyph.baseline.dx, glyph.origin.y + 0.5 * advance * glyph.baseline.dy};
}

Candidate candidateAt(const PageGlyphInventory& inventory, size_t index) {
  const PageGlyph& glyph = inventory.glyphs[index];
  const auto [dx, dy] = glyph.baseline;
  const auto [above, below] = reach(inventory.fontExtent(glyph.font));
  const Direction direction = directionOf(glyph.baseline);
  const double size = positiveOr(glyph.size, fallbackSize);
  const double advance = positiveOr(glyph.advance, 0);
  CGPoint middle = middleOf(glyph, advance);
  Interval across;
  if (direction == Direction::oblique) {
    const double lift = (above - below) / 2 * size;
    middle = {middle.x - lift * dy, middle.y + lift * dx};
  } else if (direction == Direction::vertical) {
    across = Interval::spanning(middle.x - above * size * dy, middle.x + below * size * dy);
  } else {
    across = Interval::spanning(middle.y - below * size * dx, middle.y + above * size * dx);
  }
  const Interval along{glyph.origin.x, glyph.origin.x + advance * dx};
  return {index, direction, size, advance, glyph.origin.y, middle, across, along};
}

bool liesOnPicture(const PageGlyph& glyph, std::span<const CGRect> pictures) {
  const CGPoint middle = middleOf(glyph, glyph.advance);
  return std::any_of(pictures.begin(), pictures.end(), [&](const CGRect& picture) {
    return picture.minX() - pictureMargin <= middle.x && middle.x < picture.maxX() + pictureMargin &&
           picture.minY() - pictureMargin <= middle.y && middle.y < picture.maxY() + pictureMargin;
  });
}

// The glyphs that a reader sees. Invisible ones count too where they are most of the page, as on a scan whose picture
// went unrecorded. Sorted by baseline, lowest first, then by index.
std::vector<Candidate> candidatesOf(const PageGlyphInventory& inventory) {
  std::vector<size_t> onThePaper;
  std::vector<size_t> hidden;
  for (size_t index = 0; index < inventory.glyphs.size(); ++index) {
    const PageGlyph& glyph = inventory.glyphs[index];
    if (glyph.traits.containsAny(Traits::blank | Traits::clipped)) continue;
    const bool leavesNoMark = glyph.traits.contains(Traits::invisible) && !glyph.traits.contains(Traits::clipOnly);
    (leavesNoMark && !liesOnPicture(glyph, inventory.pictures) ? hidden : onThePaper).push_back(index);
  }
  if (hidden.size() > onThePaper.size()) onThePaper.insert(onThePaper.end(), hidden.begin(), hidden.end());
  stableSortBy(onThePaper, [&](size_t index) { return std::pair(inventory.glyphs[index].origin.y, index); });

  std::vector<Candidate> candidates;
  candidates.reserve(onThePaper.size());
  for (const size_t index : onThePaper) candidates.push_back(candidateAt(inventory, index));
  return candidates;
}

bool fits(const Candidate& glyph, const Box& box) {
  const Interval width{box.left, box.right};
  const Interval height{box.bottom, box.top};
  const double tolerance = endTolerance * glyph.size;
  if (glyph.direction == Direction::oblique) return width.contains(glyph.middle.x) && height.contains(glyph.middle.y);
  if (glyph.direction == Direction::vertical) {
    return height.contains(glyph.middle.y, tolerance) && glyph.across.sharesHalfOfShorter(width);
  }
  return width.contains(glyph.middle.x, tolerance) && glyph.across.sharesHalfOfShorter(height);
}

bool shareRow(const Candidate& lower, const Candidate& upper) {
  return upper.baselineY - lower.baselineY <= CutRows::rowTolerance * std::min(lower.size, upper.size);
}

std::vector<Row> rowsOf(Row glyphs) {
  std::vector<Row> rows;
  size_t start = 0;
  for (size_t end = 1; end <= glyphs.size(); ++end) {
    if (end < glyphs.size() && shareRow(*glyphs[end - 1], *glyphs[end])) continue;
    rows.push_back(glyphs.subspan(start, end - start));
    start = end;
  }
  return rows;
}

double median(Row row, double Candidate::*measure) {
  std::vector<double> values;
  values.reserve(row.size());
  for (const Candidate* glyph : row) values.push_back(glyph->*measure);
  stableSortBy(values);
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

CutRows::Row measure(Row row) { return {median(row, &Candidate::baselineY), median(row, &Candidate::size)}; }

bool isOwnLine(CutRows::Row row, CutRows::Row main) {
  return std::abs(row.y - main.y) >= ownLineDistance * main.size && row.size >= ownLineSize * main.size;
}

double totalAdvance(Row row) {
  double total = 0;
  for (const Candidate* glyph : row) total += glyph->advance;
  return total;
}

std::span<const Candidate> nearBaselines(std::span<const Candidate> candidates, Interval ys, double tolerance) {
  const auto first = std::partition_point(candidates.begin(), candidates.end(),
                                          [&](const Candidate& glyph) { return ys.low - glyph.baselineY > tolerance; });
  const auto past = std::partition_point(
      first, candidates.end(), [&](const Candidate& glyph) { return glyph.baselineY - ys.high <= tolerance; });
  return {first, past};
}

// For each row, whether its line of text goes on just outside a side of the box.
std::vector<bool> continueOutside(std::span<const CutRows::Row> rows, const Box& box,
                                  std::span<const Candidate> candidates) {
  const double largestSize = std::ranges::max(rows, {}, &CutRows::Row::size).size;
  const Interval leftSide{box.left - largestSize, box.left};
  const Interval rightSide{box.right, box.right + largestSize};
  std::vector<CutRows::Outsider> onTheLeft;
  std::vector<CutRows::Outsider> onTheRight;
  const Interval baselines{rows.front().y, rows.back().y};
  for (const Candidate& glyph : nearBaselines(candidates, baselines, CutRows::rowTolerance * largestSize)) {
    const bool isLeft = leftSide.contains(glyph.along.high);
    const bool isRight = rightSide.contains(glyph.along.low);
    if (!(isLeft || isRight) || glyph.direction != Direction::leftToRight || fits(glyph, box)) continue;
    if (isLeft) onTheLeft.push_back({glyph.baselineY, glyph.size, glyph.along.high});
    if (isRight) onTheRight.push_back({glyph.baselineY, glyph.size, -glyph.along.low});
  }
  std::vector<bool> isCut(rows.size());
  CutRows::mark(rows, box.left, std::move(onTheLeft), isCut);
  CutRows::mark(rows, -box.right, std::move(onTheRight), isCut);
  return isCut;
}

// A box drawn along one line often grazes the next. Its main row always stays; another stays unless the box cuts it.
std::vector<Row> withoutCutRows(std::vector<Row> rows, const Box& box, std::span<const Candidate> candidates) {
  if (rows.size() < 2) return rows;
  std::vector<double> lengths(rows.size());
  std::vector<CutRows::Row> measures(rows.size());
  std::ranges::transform(rows, lengths.begin(), totalAdvance);
  std::ranges::transform(rows, measures.begin(), measure);
  const CutRows::Row main = measures[std::ranges::max_element(lengths) - lengths.begin()];
  const std::vector<bool> isCut = continueOutside(measures, box, candidates);

  std::vector<Row> kept;
  for (size_t row = 0; row < rows.size(); ++row) {
    if (!isCut[row] || !isOwnLine(measures[row], main)) kept.push_back(rows[row]);
  }
  return kept;
}

// Where a box must reach for a glyph to fit it: `fits` asks no less, and a little slack covers its rounding. A glyph
// whose reach is not a number fits no box.
Box reachOf(const Candidate& glyph) {
  const double tolerance = endTolerance * glyph.size;
  Interval x{glyph.middle.x, glyph.middle.x};
  Interval y{glyph.middle.y, glyph.middle.y};
  if (glyph.direction == Direction::vertical) {
    x = glyph.across;
    y = {y.low - tolerance, y.high + tolerance};
  } else if (glyph.direction != Direction::oblique) {
    x = {x.low - tolerance, x.high + tolerance};
    y = glyph.across;
  }
  const auto slack = [](Interval interval) {
    const auto margin = [](double edge) { return std::isfinite(edge) ? 1e-9 * (1 + std::abs(edge)) : 0; };
    return Interval{interval.low - margin(interval.low), interval.high + margin(interval.high)};
  };
  x = slack(x);
  y = slack(y);
  return {x.low, y.low, x.high, y.high};
}

bool meet(const Box& a, const Box& b) {
  return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

// The candidates whose reach meets a box, found through a tree of nested bounding boxes: each level packs the one
// below it into nodes of a few neighbours, so that a box near a few glyphs visits few nodes.
class ReachIndex {
 public:
  explicit ReachIndex(std::span<const Candidate> candidates) {
    std::vector<Node> nodes;
    for (size_t position = 0; position < candidates.size(); ++position) {
      const Box reach = reachOf(candidates[position]);
      const bool isNumber =
          !std::isnan(reach.left) && !std::isnan(reach.bottom) && !std::isnan(reach.right) && !std::isnan(reach.top);
      if (isNumber) nodes.push_back({reach, position, 1});
    }
    levels_.push_back(pack(std::move(nodes)));
    while (levels_.back().size() > fanOut) levels_.push_back(group(levels_.back()));
  }

  // Positions in `candidates`, ascending.
  std::vector<size_t> meeting(const Box& box) const {
    std::vector<size_t> found;
    if (!levels_.front().empty()) visit(levels_.size() - 1, 0, levels_.back().size(), box, found);
    std::ranges::sort(found);
    return found;
  }

 private:
  static constexpr size_t fanOut = 16;

  // A candidate in the lowest level; above, `first` and `count` name a node's children in the level below.
  struct Node {
    Box box;
    size_t first;
    size_t count;
  };

  // A box from minus to plus infinity has no centre, and is put at 0.
  static double centre(double low, double high) {
    const double middle = low / 2 + high / 2;
    return std::isnan(middle) ? 0 : middle;
  }
  static double centreX(const Node& node) { return centre(node.box.left, node.box.right); }
  static double centreY(const Node& node) { return centre(node.box.bottom, node.box.top); }

  // Slices by x, then orders each slice by y, so that runs of `fanOut` nodes lie close together.
  static std::vector<Node> pack(std::vector<Node> nodes) {
    const auto byX = [](const Node& a, const Node& b) {
      return std::pair(centreX(a), a.first) < std::pair(centreX(b), b.first);
    };
    const auto byY = [](const Node& a, const Node& b) {
      return std::pair(centreY(a), a.first) < std::pair(centreY(b), b.first);
    };
    std::ranges::sort(nodes, byX);
    const size_t leaves = (nodes.size() + fanOut - 1) / fanOut;
    const auto slices = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(leaves))));
    const size_t sliceSize = std::max<size_t>(1, slices) * fanOut;
    for (size_t start = 0; start < nodes.size(); start += sliceSize) {
      const auto end = nodes.begin() + static_cast<std::ptrdiff_t>(std::min(nodes.size(), start + sliceSize));
      std::sort(nodes.begin() + static_cast<std::ptrdiff_t>(start), end, byY);
    }
    return nodes;
  }

  static std::vector<Node> group(const std::vector<Node>& below) {
    std::vector<Node> above;
    for (size_t first = 0; first < below.size(); first += fanOut) {
      const size_t count = std::min(fanOut, below.size() - first);
      Box box = below[first].box;
      for (size_t child = first; child < first + count; ++child) {
        const Box& other = below[child].box;
        box = {std::min(box.left, other.left), std::min(box.bottom, other.bottom), std::max(box.right, other.right),
               std::max(box.top, other.top)};
      }
      above.push_back({box, first, count});
    }
    return pack(std::move(above));
  }

  void visit(size_t level, size_t first, size_t count, const Box& box, std::vector<size_t>& found) const {
    for (const Node& node : std::span(levels_[level]).subspan(first, count)) {
      if (!meet(node.box, box)) continue;
      if (level == 0) {
        found.push_back(node.first);
      } else {
        visit(level - 1, node.first, node.count, box, found);
      }
    }
  }

  std::vector<std::vector<Node>> levels_;  // The candidates first, the root's children last.
};

// `positions` are those in `candidates` that may fit the box, ascending.
template <class Positions>
void select(const Box& box, std::span<const Candidate> candidates, const Positions& positions,
            std::vector<bool>& selected) {
  std::vector<const Candidate*> leftToRight;
  for (const size_t position : positions) {
    const Candidate& glyph = candidates[position];
    if (!fits(glyph, box)) continue;
    if (glyph.direction == Direction::leftToRight) {
      leftToRight.push_back(&glyph);
    } else {
      selected[glyph.index] = true;
    }
  }
  for (const Row row : withoutCutRows(rowsOf(leftToRight), box, candidates)) {
    for (const Candidate* glyph : row) selected[glyph->index] = true;
  }
}

bool isFinite(const Box& box) {
  return std::isfinite(box.left) && std::isfinite(box.bottom) && std::isfinite(box.right) && std::isfinite(box.top);
}

std::vector<GlyphRange> runsOf(const std::vector<bool>& selected) {
  std::vector<GlyphRange> runs;
  for (int64_t index = 0; index < std::ssize(selected); ++index) {
    if (!selected[index]) continue;
    if (runs.empty() || runs.back().upper != index) runs.push_back({index, index});
    ++runs.back().upper;
  }
  return runs;
}

// Continues FNV-1a over font names. Only the low byte of the hash meets the input; the rest is just multiplied. So a
// very long name is hashed once for each low byte, not once for each of its glyphs.
class FontNameHasher {
 public:
  uint32_t operator()(uint32_t font, std::string_view name, uint32_t hash) {
    if (name.size() <= shortName) return fnv1a32(name, hash);
    const uint32_t lowByte = hash & 0xFF;
    const auto [entry, isNew] = steps_.try_emplace(uint64_t{font} << 8 | lowByte);
    Step& step = entry->second;
    if (isNew) {
      step.ofLowByte = fnv1a32(name, lowByte);
      step.perUnitAbove = fnv1a32(name, lowByte + 0x100) - step.ofLowByte;
    }
    return step.ofLowByte + (hash >> 8) * step.perUnitAbove;
  }

 private:
  static constexpr size_t shortName = 256;

  struct Step {
    uint32_t ofLowByte;
    uint32_t perUnitAbove;
  };

  std::unordered_map<uint64_t, Step> steps_;
};

}  // namespace

std::optional<Address> address(const PageGlyphInventory& inventory, std::span<const Box> boxes) {
  if (inventory.truncated) return std::nullopt;
  // A few boxes are tested against every glyph sooner than the glyphs are indexed.
  constexpr size_t boxesWorthAnIndex = 16;
  const std::vector<Candidate> candidates = candidatesOf(inventory);
  std::vector<bool> selected(inventory.glyphs.size());
  auto finite = boxes | std::views::filter(isFinite);
  if (boxes.size() < boxesWorthAnIndex) {
    for (const Box& box : finite) select(box, candidates, std::views::iota(size_t{0}, candidates.size()), selected);
  } else {
    const ReachIndex index(candidates);
    for (const Box& box : finite) select(box, candidates, index.meeting(box), selected);
  }
  return Address{std::ssize(inventory.glyphs), digest(inventory), runsOf(selected)};
}

Text digest(const PageGlyphInventory& inventory) {
  FontNameHasher hashName;
  uint32_t hash = fnv1a32Basis;
  for (const PageGlyph& glyph : inventory.glyphs) {
    hash = hashName(glyph.font, inventory.fontName(glyph.font).bytes(), hash);
    const auto code = std::bit_cast<std::array<char, 4>>(glyph.code);
    hash = fnv1a32({code.data(), code.size()}, fnv1a32({"\0", 1}, hash));
  }
  auto bytes = std::bit_cast<std::array<uint8_t, 4>>(hash);
  std::reverse(bytes.begin(), bytes.end());
  return Text(hexadecimal(bytes));
}

}  // namespace quirela::PageGlyphAddress
