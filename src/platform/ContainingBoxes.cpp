#include "platform/ContainingBoxes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quirela {
namespace {

using Keys = std::array<double, 4>;

constexpr uint32_t none = std::numeric_limits<uint32_t>::max();

Keys keysOf(const Extents& box) { return {box.left, box.bottom, -box.right, -box.top}; }

bool hasNaN(const Keys& keys) {
  return std::ranges::any_of(keys, [](double key) { return std::isnan(key); });
}

size_t middleOf(size_t begin, size_t end) { return begin + (end - begin) / 2; }

bool allAtMost(const Keys& keys, const Keys& bound) {
  return keys[0] <= bound[0] && keys[1] <= bound[1] && keys[2] <= bound[2] && keys[3] <= bound[3];
}

}  // namespace

ContainingBoxes::ContainingBoxes(std::span<const Extents> boxes) {
  nodes_.reserve(boxes.size());
  for (size_t index = 0; index < boxes.size() && index < none; ++index) {
    const Keys keys = keysOf(boxes[index]);
    if (!hasNaN(keys)) nodes_.push_back({keys, keys, keys, static_cast<uint32_t>(index), static_cast<uint32_t>(index)});
  }
  build(0, nodes_.size(), 0);
}

// The subtree of [begin, end) has its root at the middle, split by one key, and its summary in that root.
void ContainingBoxes::build(size_t begin, size_t end, size_t depth) {
  if (begin >= end) return;
  const size_t middle = middleOf(begin, end);
  const size_t key = depth % 4;
  std::nth_element(nodes_.begin() + static_cast<ptrdiff_t>(begin), nodes_.begin() + static_cast<ptrdiff_t>(middle),
                   nodes_.begin() + static_cast<ptrdiff_t>(end), [key](const Node& a, const Node& b) {
                     return a.keys[key] < b.keys[key] || (a.keys[key] == b.keys[key] && a.index < b.index);
                   });
  build(begin, middle, depth + 1);
  build(middle + 1, end, depth + 1);
  Node& root = nodes_[middle];
  root.least = root.keys;
  root.greatest = root.keys;
  root.leastIndex = root.index;
  for (const auto& [from, to] : {std::pair(begin, middle), std::pair(middle + 1, end)}) {
    if (from >= to) continue;
    const Node& below = nodes_[middleOf(from, to)];
    for (size_t each = 0; each < 4; ++each) {
      root.least[each] = std::min(root.least[each], below.least[each]);
      root.greatest[each] = std::max(root.greatest[each], below.greatest[each]);
    }
    root.leastIndex = std::min(root.leastIndex, below.leastIndex);
  }
}

void ContainingBoxes::search(size_t begin, size_t end, const Keys& question, uint32_t& best) const {
  if (begin >= end) return;
  const size_t middle = middleOf(begin, end);
  const Node& root = nodes_[middle];
  if (root.leastIndex >= best || !allAtMost(root.least, question)) return;
  if (allAtMost(root.greatest, question)) {
    best = root.leastIndex;
    return;
  }
  if (root.index < best && allAtMost(root.keys, question)) best = root.index;
  // The half with the earlier box is tried first, so that the other is more often passed over whole.
  const bool lowerFirst = middle == begin || end == middle + 1 ||
                          nodes_[middleOf(begin, middle)].leastIndex <= nodes_[middleOf(middle + 1, end)].leastIndex;
  if (lowerFirst) {
    search(begin, middle, question, best);
    search(middle + 1, end, question, best);
  } else {
    search(middle + 1, end, question, best);
    search(begin, middle, question, best);
  }
}

std::optional<size_t> ContainingBoxes::first(const Extents& inner) const {
  const Keys question = keysOf(inner);
  if (hasNaN(question)) return std::nullopt;
  uint32_t best = none;
  search(0, nodes_.size(), question, best);
  return best == none ? std::nullopt : std::optional<size_t>(best);
}

}  // namespace quirela
