#include "platform/ContainingBoxes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "platform/Sorting.hpp"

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

// A box or a question among all of them, by the ranks of its keys: twice the rank of the edge, and one more for a
// question, so that a box's key is below a question's exactly where the box's edge is at most the question's.
struct Ranked {
  std::array<uint64_t, 4> keys;
  uint32_t index;  // of the box, or of the question

  bool isBox() const { return keys[0] % 2 == 0; }
};

class Together {
 public:
  // `levels` is more than the halvings of `count` items can go deep.
  Together(size_t count, size_t lastRanks, std::vector<uint32_t>& firsts)
      : least_(lastRanks, none),
        firsts_(firsts),
        nestedFrom_(std::bit_width(count) + 1),
        merged_(2 * nestedFrom_),
        across_(2 * nestedFrom_) {}

  // `items` come in order of `key` and leave in order of the next key.
  void divide(std::span<Ranked> items, size_t key, size_t depth) {
    if (items.size() < 2) return;
    const size_t half = items.size() / 2;
    divide(items.first(half), key, depth + 1);
    divide(items.subspan(half), key, depth + 1);
    const size_t next = key + 1;
    std::vector<Ranked>& merged = merged_.at(depth);
    std::vector<Ranked>& across = across_.at(depth);
    merged.clear();
    across.clear();
    bool hasBox = false;
    bool hasQuestion = false;
    for (size_t lower = 0, upper = half; lower < half || upper < items.size();) {
      const bool fromLower =
          upper == items.size() || (lower < half && items[lower].keys[next] <= items[upper].keys[next]);
      const Ranked& item = items[fromLower ? lower++ : upper++];
      merged.push_back(item);
      if (fromLower == item.isBox()) {
        across.push_back(item);
        (fromLower ? hasBox : hasQuestion) = true;
      }
    }
    std::ranges::copy(merged, items.begin());
    if (!hasBox || !hasQuestion) return;
    if (next == 2) {
      sweep(across);
    } else {
      divide(across, next, depth + nestedFrom_);
    }
  }

 private:
  // In order of the third key: each question takes the least index of the boxes before it whose fourth is lower.
  void sweep(std::span<const Ranked> items) {
    for (const Ranked& item : items) {
      const size_t rank = item.keys[3] / 2;
      if (item.isBox()) {
        for (size_t at = rank + 1; at <= least_.size(); at += at & (~at + 1)) {
          if (item.index >= least_[at - 1]) continue;
          if (least_[at - 1] == none) touched_.push_back(at - 1);
          least_[at - 1] = item.index;
        }
      } else {
        uint32_t& first = firsts_[item.index];
        for (size_t at = rank + 1; at > 0; at -= at & (~at + 1)) first = std::min(first, least_[at - 1]);
      }
    }
    for (const size_t at : touched_) least_[at] = none;
    touched_.clear();
  }

  std::vector<uint32_t> least_;  // a Fenwick tree over the ranks of the fourth key
  std::vector<size_t> touched_;
  std::vector<uint32_t>& firsts_;
  // Buffers by depth, reused by every halving at that depth; those of the second key lie deeper than the first's go.
  size_t nestedFrom_;
  std::vector<std::vector<Ranked>> merged_;
  std::vector<std::vector<Ranked>> across_;
};

}  // namespace

std::vector<std::optional<size_t>> ContainingBoxes::firstOfEach(std::span<const Extents> boxes,
                                                                std::span<const Extents> questions) {
  struct Keyed {
    Keys keys;
    uint32_t index;
    bool isBox;
  };
  std::vector<Keyed> all;
  for (size_t index = 0; index < boxes.size() && index < none; ++index) {
    const Keys keys = keysOf(boxes[index]);
    if (!hasNaN(keys)) all.push_back({keys, static_cast<uint32_t>(index), true});
  }
  for (size_t index = 0; index < questions.size() && index < none; ++index) {
    const Keys keys = keysOf(questions[index]);
    if (!hasNaN(keys)) all.push_back({keys, static_cast<uint32_t>(index), false});
  }
  std::vector<Ranked> ranked(all.size());
  std::vector<uint32_t> order(all.size());
  size_t lastRanks = 0;
  for (size_t key = 0; key < 4; ++key) {
    std::iota(order.begin(), order.end(), 0U);
    stableSortBy(order, [&](uint32_t each) { return all[each].keys[key]; });
    uint64_t rank = 0;
    for (size_t at = 0; at < order.size(); ++at) {
      if (at > 0 && all[order[at - 1]].keys[key] < all[order[at]].keys[key]) ++rank;
      ranked[order[at]].keys[key] = 2 * rank + (all[order[at]].isBox ? 0 : 1);
    }
    lastRanks = rank + 1;
  }
  for (size_t at = 0; at < all.size(); ++at) ranked[at].index = all[at].index;
  stableSortBy(ranked, [](const Ranked& each) { return each.keys[0]; });

  std::vector<uint32_t> firsts(questions.size(), none);
  Together(ranked.size(), lastRanks, firsts).divide(ranked, 0, 0);
  std::vector<std::optional<size_t>> answers;
  answers.reserve(firsts.size());
  for (const uint32_t first : firsts) answers.push_back(first == none ? std::nullopt : std::optional<size_t>(first));
  return answers;
}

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
