// Counts and rations the allocations of a test program. CountedHeap.cpp replaces operator new, which the thread
// sanitizer does not allow, so it is compiled only into the programs that need it.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace quirela::test {

struct Heap {
  static constexpr int64_t unlimited = -1;

  int64_t allowance = unlimited;  // allocations that may still succeed
  int64_t granted = 0;
  int64_t live = 0;

  void* allocate(size_t size) {
    if (allowance == 0) return nullptr;
    if (allowance > 0) --allowance;
    ++granted;
    ++live;
    return std::malloc(size == 0 ? 1 : size);
  }

  void release(void* block) {
    if (block) --live;
    std::free(block);
  }
};

inline constinit Heap heap;

}  // namespace quirela::test
