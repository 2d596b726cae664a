/*
 * Builds the line-join text from the display text in one pass from left to right, and maps indexes
 * between the two. `Builder` keeps `consumed_` as the end of the display text dealt with so far;
 * each step copies or replaces the stretch up to a new end and records it as a segment. Lines and
 * changes must therefore come in ascending order without overlap, and one that does not fit makes
 * the whole basis absent. The mapping functions then look up the segment that holds an index.
 */
#include "ink_placement/LineJoinBasis.hpp"

#include <algorithm>
#include <utility>

#include "platform/Sorting.hpp"
#include "platform/text/Operations.hpp"

namespace quirela {
namespace {

using Segment = LineJoinBasis::Segment;

bool splitsSurrogatePair(int64_t position, std::u16string_view units) {
  return position > 0 && position < std::ssize(units) && unicode::isLowSurrogate(units[position]) &&
         unicode::isHighSurrogate(units[position - 1]);
}

std::optional<int64_t> snapped(int64_t index, std::u16string_view units) {
  if (index < 0 || index >= std::ssize(units)) return std::nullopt;
  return splitsSurrogatePair(index, units) ? index - 1 : index;
}

// The units that a shorter run has no room for go to its last one; those of a run that was dropped, to what follows.
int64_t carriedOver(int64_t index, std::span<const Segment> segments, UnitRange Segment::*from,
                    UnitRange Segment::*to) {
  // Runs that are empty on the `from` side end at or before the index and are passed over. The
  // index must lie inside its text, which `snapped` has checked, or there is no segment to
  // dereference. Where 4 to 9 stands for 2 to 4, index 7 is 3 units in, is held to 1, and gives 3.
  const Segment& segment =
      *std::ranges::partition_point(segments, [&](const Segment& earlier) { return (earlier.*from).end <= index; });
  const UnitRange target = segment.*to;
  return target.start + std::min(index - (segment.*from).start, std::max<int64_t>(target.length() - 1, 0));
}

// An edit, or an inserted space, which is an edit that was nothing.
struct Change {
  int64_t at;
  int64_t length;
  TextView was;
  bool isSpace;
};

std::vector<Change> changesInOrder(const LineJoinBasis::Line& line) {
  std::vector<Change> changes;
  changes.reserve(line.edits.size() + line.insertedSpaces.size());
  for (const auto& edit : line.edits) changes.push_back({edit.at, edit.length, edit.was, false});
  for (const int64_t position : line.insertedSpaces) changes.push_back({position, 1, {}, true});
  // An edit of length 0 must come before a change of length 1 at the same place: applied second,
  // it would start before `consumed_` and be refused.
  stableSortBy(changes, [](const Change& change) { return std::pair(change.at, change.length); });
  return changes;
}

// Consumes the display text from the left.
class Builder {
 public:
  explicit Builder(TextView displayText) : basis_{.display = text::utf16(displayText)} {
    basis_.lineJoin.reserve(basis_.display.size());
  }

  bool addLine(const LineJoinBasis::Line& line) {
    const auto range = unconsumedPart(whole(), line.offset, line.length);
    if (!range) return false;
    // The tail of the previous line replaces the gap before this one; without a tail the gap is
    // copied. Either way it is added before `start` is taken, so the range recorded below covers
    // the line alone.
    if (tail_) {
      replaceUpTo(range->start, *tail_);
    } else {
      copyUpTo(range->start);
    }
    const int64_t start = joinedLength();
    for (const Change& change : changesInOrder(line)) {
      if (!apply(change, *range)) return false;
    }
    copyUpTo(range->end);
    basis_.lineJoinLineRanges.push_back({start, joinedLength()});
    tail_ = line.legacyTail;
    return true;
  }

  std::optional<LineJoinBasis> finish() && {
    // A tail stands between two lines, so one on the last line has nothing to replace and the
    // lines do not fit.
    if (tail_) return std::nullopt;
    copyUpTo(whole().end);
    basis_.lineJoinText = Text::fromUtf16(basis_.lineJoin);
    return std::move(basis_);
  }

 private:
  UnitRange whole() const { return {0, std::ssize(basis_.display)}; }
  int64_t joinedLength() const { return std::ssize(basis_.lineJoin); }

  // The given stretch of `outer`, if it lies inside it, is still to be consumed and cuts no character in two.
  std::optional<UnitRange> unconsumedPart(UnitRange outer, int64_t at, int64_t length) const {
    // Subtracting cannot overflow here, since `at` is not negative by then; `at + length` could,
    // and is formed only after this test.
    if (at < 0 || length < 0 || length > outer.length() - at) return std::nullopt;
    const UnitRange part{outer.start + at, outer.start + at + length};
    if (part.start < consumed_ || splitsSurrogatePair(part.start, basis_.display) ||
        splitsSurrogatePair(part.end, basis_.display)) {
      return std::nullopt;
    }
    return part;
  }

  bool apply(const Change& change, UnitRange line) {
    const auto range = unconsumedPart(line, change.at, change.length);
    if (!range || (change.isSpace && basis_.display[range->start] != u' ')) return false;
    copyUpTo(range->start);
    replaceUpTo(range->end, change.was);
    return true;
  }

  void copyUpTo(int64_t end) {
    if (end <= consumed_) return;
    // Neighbouring copies grow into one segment, even across lines, and a copy is never empty.
    if (basis_.segments.empty() || !basis_.segments.back().isCopy) openSegment(true);
    extendSegment(end, UnitRange{consumed_, end}.of(basis_.display));
  }

  void replaceUpTo(int64_t end, TextView replacement) {
    openSegment(false);
    extendSegment(end, text::utf16(replacement));
  }

  void openSegment(bool isCopy) {
    basis_.segments.push_back({{consumed_, consumed_}, {joinedLength(), joinedLength()}, isCopy});
  }

  void extendSegment(int64_t displayEnd, std::u16string_view joinedUnits) {
    basis_.lineJoin += joinedUnits;
    basis_.segments.back().lineJoin.end = joinedLength();
    basis_.segments.back().display.end = consumed_ = displayEnd;
  }

  LineJoinBasis basis_;
  int64_t consumed_ = 0;
  std::optional<TextView> tail_;  // of the line added last
};

}  // namespace

std::optional<LineJoinBasis> LineJoinBasis::make(TextView displayText, std::span<const Line> lines) {
  Builder builder(displayText);
  for (const Line& line : lines) {
    if (!builder.addLine(line)) return std::nullopt;
  }
  return std::move(builder).finish();
}

std::optional<int64_t> LineJoinBasis::lineJoinFromDisplay(int64_t index) const {
  const auto source = snapped(index, display);
  if (!source) return std::nullopt;
  return snapped(carriedOver(*source, segments, &Segment::display, &Segment::lineJoin), lineJoin);
}

std::optional<int64_t> LineJoinBasis::displayFromLineJoin(int64_t index) const {
  const auto source = snapped(index, lineJoin);
  if (!source) return std::nullopt;
  // Ink on text that the display has dropped from its very end must still be shown somewhere.
  const int64_t lastUnit = std::ssize(display) - 1;
  // A run dropped from the end maps to one past the last unit, hence the limit. With an empty
  // display the limit is -1, which `snapped` turns into an absent result.
  return snapped(std::min(carriedOver(*source, segments, &Segment::lineJoin, &Segment::display), lastUnit), display);
}

bool LineJoinBasis::isJoinPunctuation(char32_t scalar) {
  // The full-width forms follow ASCII at a fixed distance: U+FF0C shifts to a comma and counts as
  // punctuation, U+FF21 shifts to "A" and does not.
  constexpr char32_t fullWidthShift = 0xFF01 - '!';
  const bool isFullWidthForm = scalar >= 0xFF01 && scalar <= 0xFF65;
  return (scalar >= 0x3001 && scalar <= 0x303F) || (isFullWidthForm && !ascii::isAlphanumeric(scalar - fullWidthShift));
}

}  // namespace quirela
