/*
 * Walks the page's glyphs in drawing order and grows one Run at a time; a glyph that Run::takes
 * refuses closes the run and opens the next. Origins are first turned into the writing direction,
 * so one set of rules for gaps and shifts serves turned text too. Members stay in drawing order
 * while the run grows, because each glyph is judged against the one before it. Only takeLine sorts
 * them, votes for the baseline and places the word breaks.
 */
#include "estimator/lines/LineAssembly.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "estimator/lines/QuarterPointVote.hpp"
#include "platform/Sorting.hpp"

namespace quirela::LineAssembly {

namespace {

using Traits = PageGlyph::Traits;

// Distances are in units of the font size.

constexpr double smallestSize = 0.01;
constexpr double smallestUnit = 1.0;
constexpr double scriptSizeRatio = 0.7;
// The row follows the largest glyph, but not one that is barely larger.
constexpr double rowTakeoverSizeRatio = 1.05;

// How far a glyph may lie above or below the one before it.
constexpr double levelShift = 0.1;
constexpr double freeShift = 0.6;
constexpr double nearShift = 0.85;
constexpr double otherRowShift = 1.0;

// How far a glyph may start from the end of the one before it.
constexpr double touchingGap = 0.05;
constexpr double nearGap = 0.3;
constexpr double superscriptGap = 1.0;
constexpr double shortestGapAfterScript = 0.5;
constexpr double longestGapAfterScript = 3.0;
constexpr double backstepOnLevel = 3.0;
constexpr double backstepOffLevel = 1.0;

constexpr double wordGap = 0.15;
constexpr double wordGapAtReplacedBlank = 0.05;

// What the page drew just before a glyph. Of several blanks, the one named later here counts.
enum class Blank : uint8_t { none, replaced, shown };

// From the end of one glyph to the start of the next.
struct Step {
  double gap = 0;
  double shift = 0;  // up or down; never negative

  // A forward gap has no limit: tab stops and table cells stay in one line as long as they are drawn in sequence.
  bool staysInRow() const {
    // A step back may be three sizes long on the same level, but only one size with a shift of 0.1
    // or more. At size 10, a glyph 9 higher has a shift of 0.9 and stays only if it starts within
    // half a unit of the last end.
    if (gap < -backstepOnLevel || shift >= otherRowShift) return false;
    if (gap < -backstepOffLevel && shift >= levelShift) return false;
    if (shift < freeShift) return true;
    if (shift < nearShift) return gap < nearGap;
    return gap >= -touchingGap && gap < touchingGap;
  }
};

struct Member {
  int32_t index = 0;
  Blank blankBefore = Blank::none;
  TurnedPoint origin;
  double end = 0;
  double size = 0;

  double safeSize() const { return std::max(smallestSize, size); }

  // A shown blank opens a word whatever the gap. Otherwise this glyph's size is the measure: at
  // size 10 a gap of 1 is 0.1, enough after a replaced blank but not without one.
  bool opensWordAfter(double previousEnd) const {
    const double gap = (origin.along - previousEnd) / safeSize();
    return blankBefore == Blank::shown || gap > (blankBefore == Blank::replaced ? wordGapAtReplacedBlank : wordGap);
  }
};

// Takes the extremes of the box's four corners, first in x and then in y, since a turned baseline
// or a negative advance can make any corner the outermost. The result is in page coordinates, not
// in turned ones.
CGRect inkBox(const PageGlyph& glyph, PageGlyphInventory::FontExtent extent) {
  const double up = extent.above * glyph.size;
  const double down = extent.below * glyph.size;
  const CGVector normal{-glyph.baseline.dy, glyph.baseline.dx};
  const auto reach = [&](double start, double along, double across) {
    const double end = start + glyph.advance * along;
    const double corners[] = {start + up * across, start - down * across, end + up * across, end - down * across};
    return std::pair(std::min(std::min(corners[0], corners[1]), std::min(corners[2], corners[3])),
                     std::max(std::max(corners[0], corners[1]), std::max(corners[2], corners[3])));
  };
  const auto [minX, maxX] = reach(glyph.origin.x, glyph.baseline.dx, normal.dx);
  const auto [minY, maxY] = reach(glyph.origin.y, glyph.baseline.dy, normal.dy);
  return {minX, minY, maxX - minX, maxY - minY};
}

// The line being grown.
class Run {
 public:
  explicit Run(const PageGlyphInventory& inventory) : inventory_(inventory) {}

  bool empty() const { return members_.empty(); }

  // The run must not be empty, as its last glyph is read unchecked. The larger of the two sizes is
  // the unit, so a small glyph is not cut off from a big neighbour.
  bool takes(const Member& next, Direction direction) const {
    if (direction != direction_) return false;
    const Member& last = members_.back();
    const double unit = std::max({smallestUnit, last.size, next.size});
    const Step step{(next.origin.along - last.end) / unit, std::abs(next.origin.across - last.origin.across) / unit};
    return step.staysInRow() || isSuperscript(next, step) || returnsFromScript(next, step);
  }

  void add(const Member& next, Direction direction) {
    // An empty run takes its row and size from the first glyph, so takeLine need not reset them.
    // After that, a row of size 12 yields only to a glyph larger than 12.6.
    if (empty() || next.size > rowTakeoverSizeRatio * size_) {
      row_ = next.origin.across;
      size_ = next.safeSize();
    }
    direction_ = direction;
    members_.push_back(next);
  }

  // Leaves the run empty.
  Line takeLine() {
    // Has to come first: the word breaks and the drop capital test rely on the order along the
    // line. Glyphs that start at the same place stay in drawing order.
    stableSortBy(members_, [](const Member& member) { return member.origin.along; });
    QuarterPointVote baselines;
    for (const Member& member : members_) baselines.add(member.origin.across, member.size);
    const QuarterPointVote::Winner baseline = *std::move(baselines).winner();
    const auto isOffBaseline = [&](const Member& member) {
      return std::abs(member.origin.across - baseline.value) > levelShift * baseline.size;
    };
    Line line{.glyphs = glyphsWithWordBreaks(),
              .box = box(),
              .baseline = baseline.value,
              .size = baseline.size,
              .direction = direction_,
              .hasMixedBaselines = std::ranges::any_of(members_, isOffBaseline),
              .hasDropCap = members_.front().size >= dropCapSizeRatio * baseline.size};
    members_.clear();
    return line;
  }

 private:
  // Accepts what staysInRow refuses: after a glyph of size 12, one of size 8 that stands 11 higher
  // has a shift of 0.92 and may still start almost a whole size away.
  bool isSuperscript(const Member& next, Step step) const {
    const Member& last = members_.back();
    return next.size <= scriptSizeRatio * last.safeSize() && next.origin.across > last.origin.across &&
           step.shift < otherRowShift && step.gap >= -touchingGap && step.gap < superscriptGap;
  }

  // The last glyph is off the row here, so the next is compared with the row itself. With a row of
  // size 12 at 100 and a script of size 8 at 111, a glyph back at 100 is 0.92 from the script but
  // level with the row.
  bool returnsFromScript(const Member& next, Step step) const {
    const Member& last = members_.back();
    const double unit = std::max({smallestUnit, size_, next.size});
    const auto shiftFromRow = [&](const Member& member) { return std::abs(member.origin.across - row_) / unit; };
    return last.safeSize() <= scriptSizeRatio * size_ && shiftFromRow(last) > levelShift &&
           shiftFromRow(next) <= levelShift && step.gap >= shortestGapAfterScript && step.gap < longestGapAfterScript;
  }

  std::vector<int32_t> glyphsWithWordBreaks() const {
    std::vector<int32_t> entries;
    entries.reserve(members_.size() + members_.size() / 4);
    // The furthest end so far counts, not the latest: after glyphs from 0 to 10 and from 2 to 4,
    // one that starts at 10 has a gap of 0, not 6.
    double end = members_.front().end;
    for (const Member& member : members_) {
      if (!entries.empty() && member.opensWordAfter(end)) entries.push_back(wordBreak);
      entries.push_back(member.index);
      end = std::max(end, member.end);
    }
    return entries;
  }

  CGRect box() const {
    const auto inkOf = [&](const Member& member) {
      const PageGlyph& glyph = inventory_.glyphs[static_cast<size_t>(member.index)];
      return inkBox(glyph, inventory_.fontExtent(glyph.font));
    };
    CGRect all = inkOf(members_.front());
    for (const Member& member : std::span(members_).subspan(1)) all = all.unionWith(inkOf(member));
    return all;
  }

  const PageGlyphInventory& inventory_;
  std::vector<Member> members_;
  Direction direction_ = Direction::right;
  double row_ = 0;   // where the run's largest glyph stands
  double size_ = 0;  // and its size
};

}  // namespace

std::vector<Line> lines(const PageGlyphInventory& inventory) {
  std::vector<Line> found;
  Run run(inventory);
  Blank blank = Blank::none;
  for (size_t index = 0; index < inventory.glyphs.size(); ++index) {
    const PageGlyph& glyph = inventory.glyphs[index];
    if (glyph.traits.contains(Traits::blank)) {
      blank = std::max(blank, glyph.traits.contains(Traits::hiddenByActualText) ? Blank::replaced : Blank::shown);
      continue;
    }
    // The pending blank is kept for the next glyph that does join a line.
    if (glyph.traits.contains(Traits::clipped)) continue;

    const Direction direction = directionOf(glyph);
    const TurnedPoint origin = turned(glyph.origin, direction);
    Member next{static_cast<int32_t>(index), std::exchange(blank, Blank::none), origin, origin.along + glyph.advance,
                glyph.size};
    if (!run.empty() && !run.takes(next, direction)) found.push_back(run.takeLine());
    // A blank before a line's first drawn glyph separates no words. Sorting may move that glyph
    // behind others, where the blank would wrongly open a word.
    if (run.empty()) next.blankBefore = Blank::none;
    run.add(next, direction);
  }
  if (!run.empty()) found.push_back(run.takeLine());
  return withDropCapsInFront(std::move(found), inventory.glyphs);
}

}  // namespace quirela::LineAssembly
