/*
 * Reorders the suffixes by the bits of their text numbers, one stable split per level, and moves
 * their starts along, so that a position reached below the last level indexes `starts_` directly.
 */
#include "ink_placement/SuffixTexts.hpp"

#include <algorithm>

namespace quirela::InkPlacementResolver {

SuffixTexts::SuffixTexts(std::span<const uint32_t> texts, std::span<const uint32_t> starts, size_t count)
    : starts_(starts.begin(), starts.end()) {
  const size_t size = texts.size();
  std::vector<uint32_t> numbers(texts.begin(), texts.end());
  std::vector<uint32_t> nextNumbers(size);
  std::vector<uint32_t> nextStarts(size);
  // A `count` of 5 gives three levels; 0 or 1 gives none, and `starts_` keeps its order.
  for (int bit = static_cast<int>(std::bit_width(count > 1 ? count - 1 : 0)) - 1; bit >= 0; --bit) {
    Level& level = levels_.emplace_back();
    // The extra word keeps `ones(size)` within bounds when `size` is a multiple of 64.
    level.bits.assign(size / 64 + 1, 0);
    level.onesBefore.assign(size / 64 + 1, 0);
    const auto isOne = [&](size_t position) { return (numbers[position] >> bit & 1) != 0; };
    for (size_t position = 0; position < size; ++position) {
      if (isOne(position)) level.bits[position / 64] |= uint64_t{1} << (position % 64);
    }
    for (size_t word = 1; word < level.bits.size(); ++word) {
      level.onesBefore[word] = level.onesBefore[word - 1] + static_cast<uint32_t>(std::popcount(level.bits[word - 1]));
    }
    level.zeros = size - level.ones(size);
    // Numbers 2, 0, 3, 1 become 0, 1, 2, 3 after bit 1, then 0, 2, 1, 3 after bit 0.
    size_t zero = 0;
    size_t one = level.zeros;
    for (size_t position = 0; position < size; ++position) {
      const size_t to = isOne(position) ? one++ : zero++;
      nextNumbers[to] = numbers[position];
      nextStarts[to] = starts_[position];
    }
    numbers.swap(nextNumbers);
    starts_.swap(nextStarts);
  }
}

}  // namespace quirela::InkPlacementResolver
