/*
 * Routes the ordinary forms of operator new and delete through the one shared `heap`, which counts
 * and rations them. A refused block becomes std::bad_alloc in the throwing forms and null in the
 * nothrow forms, which have an allowance of their own.
 */
#include "support/CountedHeap.hpp"

#include <new>

using quirela::test::heap;

void* operator new(size_t size) {
  if (void* block = heap.allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return heap.allocateOrNull(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return heap.allocateOrNull(size); }
void operator delete(void* block) noexcept { heap.release(block); }
void operator delete[](void* block) noexcept { heap.release(block); }
void operator delete(void* block, size_t) noexcept { heap.release(block); }
void operator delete[](void* block, size_t) noexcept { heap.release(block); }
