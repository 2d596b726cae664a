// Counts and rations the allocations of a test program. CountedHeap.cpp replaces operator new, which the thread
// sanitizer does not allow, so it is compiled only into the programs that need it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace quirela::test {

struct Heap {
  static constexpr int64_t unlimited = -1;

  int64_t allowance = unlimited;  // allocations that may still succeed
  // Allocations that may return null and still succeed before one of them, that one alone, is refused.
  int64_t allowanceOrNull = unlimited;
  int64_t granted = 0;
  int64_t grantedOrNull = 0;
  int64_t live = 0;
  size_t largest = 0;  // of the blocks granted

  void* allocate(size_t size) {
    if (allowance == 0) return nullptr;
    if (allowance > 0) --allowance;
    ++granted;
    ++live;
    largest = std::max(largest, size);
    return std::malloc(size == 0 ? 1 : size);
  }

  void* allocateOrNull(size_t size) {
    if (allowanceOrNull == 0) {
      allowanceOrNull = unlimited;
      return nullptr;
    }
    if (allowanceOrNull > 0) --allowanceOrNull;
    void* const block = allocate(size);
    if (block) ++grantedOrNull;
    return block;
  }

  void release(void* block) {
    if (block) --live;
    std::free(block);
  }
};

inline constinit Heap heap;

}  // namespace quirela::test
