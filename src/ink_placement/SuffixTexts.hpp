// Which text each sorted suffix comes from, arranged so that the suffixes of a span of texts among a span of sorted
// suffixes are found in time that grows with the bits of a text's number and with the suffixes found, never with those
// passed over. A search on a few pages of a long document then costs what those pages hold, however often a window is
// quoted elsewhere.
//
// The numbers are split bit by bit, from the highest: at each level the suffixes whose number has a 0 there go first,
// in their order, then those with a 1, and a count of the 1s before every position tells where a span goes next.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quirela::InkPlacementResolver {

class SuffixTexts {
 public:
  SuffixTexts() = default;
  // `texts[i]` is the number of the text that `starts[i]`, the ith sorted suffix, comes from; all are below `count`.
  SuffixTexts(std::span<const uint32_t> texts, std::span<const uint32_t> starts, size_t count);

  // Calls `isEnough` with the start of each suffix from `first` to `last` in sorted order (half open) whose text is
  // numbered from `lowest` to `highest` (half open), until it returns true.
  template <class Test>
  bool any(size_t first, size_t last, uint64_t lowest, uint64_t highest, Test isEnough) const {
    return visit(0, first, last, 0, uint64_t{1} << levels_.size(), lowest, highest, isEnough);
  }

 private:
  struct Level {
    std::vector<uint64_t> bits;
    std::vector<uint32_t> onesBefore;  // of each word
    size_t zeros = 0;

    size_t ones(size_t position) const {
      const uint64_t below = (uint64_t{1} << (position % 64)) - 1;
      return onesBefore[position / 64] + static_cast<size_t>(std::popcount(bits[position / 64] & below));
    }
  };

  // The suffixes from `first` to `last` at `level` are those whose numbers lie from `from` to `to`.
  template <class Test>
  bool visit(size_t level, size_t first, size_t last, uint64_t from, uint64_t to, uint64_t lowest, uint64_t highest,
             Test& isEnough) const {
    if (first == last || to <= lowest || highest <= from) return false;
    if (level == levels_.size()) {
      for (size_t position = first; position < last; ++position) {
        if (isEnough(starts_[position])) return true;
      }
      return false;
    }
    const Level& here = levels_[level];
    const uint64_t middle = from + (to - from) / 2;
    const size_t onesFirst = here.ones(first);
    const size_t onesLast = here.ones(last);
    return visit(level + 1, first - onesFirst, last - onesLast, from, middle, lowest, highest, isEnough) ||
           visit(level + 1, here.zeros + onesFirst, here.zeros + onesLast, middle, to, lowest, highest, isEnough);
  }

  std::vector<Level> levels_;
  std::vector<uint32_t> starts_;  // in the order of the last level
};

}  // namespace quirela::InkPlacementResolver
