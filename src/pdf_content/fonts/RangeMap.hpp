// Values for ranges of integers, where a later range overwrites an earlier one. A range costs the same whatever its
// length, so a few bytes of a font cannot ask for millions of entries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>

namespace quirela {

// Ranges run from `start` up to, but without, `end`. Keys are not negative.
template <class Value>
class RangeMap {
 public:
  void assign(int64_t start, int64_t end, const Value& value) {
    if (start >= end) return;
    splitAt(start);
    splitAt(end);
    auto range = ranges_.upper_bound(start);
    for (; range != ranges_.end() && range->first <= end; range = ranges_.erase(range)) {
      keyCount_ -= range->first - range->second.start;
    }
    ranges_.emplace_hint(range, end, Range{start, value});
    keyCount_ += end - start;
  }

  // Null for a key without a value.
  const Value* find(int64_t key) const {
    const auto range = ranges_.upper_bound(key);
    return range != ranges_.end() && range->second.start <= key ? &range->second.value : nullptr;
  }

  int64_t keyCount() const { return keyCount_; }

  // Calls `visit(from, to)` for each part of [start, end) that has values, in ascending order.
  template <class Visit>
  void forEachPartWithin(int64_t start, int64_t end, Visit visit) const {
    for (auto range = ranges_.upper_bound(start); range != ranges_.end() && range->second.start < end; ++range) {
      visit(std::max(range->second.start, start), std::min(range->first, end));
    }
  }

  // Where a range has to end early so as to bring at most `newKeys` keys that have no value yet.
  int64_t endAfterNewKeys(int64_t start, int64_t end, int64_t newKeys) const {
    for (auto range = ranges_.upper_bound(start); range != ranges_.end() && start < end; ++range) {
      const int64_t gap = std::max<int64_t>(range->second.start - start, 0);
      if (gap >= newKeys) break;
      newKeys -= gap;
      start = range->first;
    }
    return std::min(end, start + newKeys);
  }

 private:
  struct Range {
    int64_t start;
    Value value;
  };

  void splitAt(int64_t key) {
    const auto range = ranges_.upper_bound(key);
    if (range == ranges_.end() || range->second.start >= key) return;
    ranges_.emplace_hint(range, key, range->second);
    range->second.start = key;
  }

  std::map<int64_t, Range> ranges_;  // disjoint, by their end
  int64_t keyCount_ = 0;
};

}  // namespace quirela
