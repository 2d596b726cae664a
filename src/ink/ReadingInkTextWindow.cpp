// Recurring stretches are found by sliding a window of fixed length over the document under a rolling hash.

#include "ink/ReadingInkTextWindow.hpp"

#include <algorithm>
#include <bitset>
#include <compare>
#include <cstdint>

#include "platform/Sorting.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::ReadingInkTextWindow {
namespace {

constexpr uint64_t hashBase = 1'000'003;

// The hash comes first in the comparison and settles most of it; the units decide between windows
// whose hashes collide. They are a view, so the text must outlive the window.
struct Window {
  uint64_t hash;
  std::u16string_view units;

  auto operator<=>(const Window&) const = default;
};

template <class Visit>
void forEachWindow(std::u16string_view units, size_t length, Visit visit) {
  // The weight of a window's first unit is the base to the power of length - 1. For length 3 over
  // "abcd", "abc" is visited, a times the base squared is taken off, and the next step yields the
  // hash of "bcd". Unsigned arithmetic wraps, so the subtraction stays exact.
  uint64_t leadingWeight = 1;
  for (size_t i = 1; i < length; ++i) leadingWeight *= hashBase;

  uint64_t hash = 0;
  for (size_t end = 1; end <= units.size(); ++end) {
    hash = hash * hashBase + units[end - 1];
    if (end < length) continue;
    visit(Window{hash, units.substr(end - length, length)});
    hash -= units[end - length] * leadingWeight;
  }
}

// Counts how often each window of one text occurs in others. Equal windows share a counter, found by bisection, so
// neither a repetitive text nor colliding hashes can make counting quadratic.
class WindowCounts {
 public:
  // Needs a length from 1 to the number of units, so that there is at least one window.
  WindowCounts(std::u16string_view units, size_t length) : length_(length) {
    forEachWindow(units, length, [&](const Window& window) {
      byStart_.push_back(window);
      sieve_.set(sieveSlot(window));
    });
    sorted_ = byStart_;
    stableSortBy(sorted_);
    counts_.resize(sorted_.size());
  }

  void countIn(std::u16string_view units) {
    forEachWindow(units, length_, [&](const Window& window) {
      // A clear slot proves that the window is absent. A set one may belong to another window,
      // hence the comparison after the bisection.
      if (!sieve_[sieveSlot(window)]) return;
      const size_t index = counterOf(window);
      if (index < sorted_.size() && sorted_[index] == window) ++counts_[index];
    });
  }

  bool recursAround(size_t position) const {
    // With 100 units and windows of 32, position 5 uses the window at 0, position 50 the one at
    // 38, and position 90 the last one, at 68.
    const size_t start = std::min(position - std::min<size_t>(position, windowLead), byStart_.size() - 1);
    return counts_[counterOf(byStart_[start])] >= 2;
  }

 private:
  static constexpr int sieveBits = 16;

  static size_t sieveSlot(const Window& window) { return window.hash >> (64 - sieveBits); }

  size_t counterOf(const Window& window) const { return std::ranges::lower_bound(sorted_, window) - sorted_.begin(); }

  size_t length_;
  std::vector<Window> byStart_;
  std::vector<Window> sorted_;
  std::vector<size_t> counts_;
  std::bitset<size_t{1} << sieveBits> sieve_;  // spares most of the document's windows the bisection
};

}  // namespace

// "a-b" gives the units "ab" and the counts 0, 1, 1, 2.
Normalized normalize(std::u16string_view units) {
  Normalized normalized;
  normalized.units.reserve(units.size());
  normalized.keptBefore.reserve(units.size() + 1);
  for (const char16_t unit : units) {
    normalized.keptBefore.push_back(normalized.units.size());
    if (!isRemoved(unit)) normalized.units += unit;
  }
  normalized.keptBefore.push_back(normalized.units.size());
  return normalized;
}

Normalized normalize(TextView text) { return normalize(text::utf16(text)); }

TextRangeList ambiguousRanges(TextView text, std::span<const Text> documentTexts) {
  const auto [units, keptBefore] = normalize(text);
  if (units.empty()) return {};

  // A text shorter than the full window is compared whole, as a single window.
  WindowCounts counts(units, std::min<size_t>(fullWindowLength, units.size()));
  for (const Text& other : documentTexts) counts.countIn(normalize(other).units);

  TextRangeList ranges;
  for (int64_t offset = 0; offset + 1 < std::ssize(keptBefore); ++offset) {
    // Removed units at the end of the text have no kept unit after them and use the last one.
    if (!counts.recursAround(std::min(keptBefore[offset], units.size() - 1))) continue;
    // Ranges exclude their end: recurring offsets 4, 5 and 6 give {4, 7}, and a gap starts a new
    // range.
    if (ranges.empty() || ranges.back()[1] != offset) ranges.push_back({offset, offset});
    ++ranges.back()[1];
  }
  return ranges;
}

}  // namespace quirela::ReadingInkTextWindow
