// Uninitialised memory for what grows with a whole document: the JSON parser's tables, written text and results.
//
// Rewriting a document of many megabytes would spend most of its time in page faults, so where the system has huge
// pages a large buffer is a mapping of its own in them. A buffer too small for a huge page but as large as the C
// library's allocator would map is a mapping of its own too, so that a call leaves the host's heap as it found it.
// Where the system refuses a mapping, the buffer comes from the heap. The host's heap is never advised: advice outlives
// the allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace quirela {

// Throws std::bad_alloc. Room that stays unused is never touched, so a size may be generous.
void* allocateBuffer(size_t byteCount);
// Takes null too.
void freeBuffer(void* buffer) noexcept;

// The pages that lie wholly within bytes `from` to `to` of a buffer go back to the system, which hands them out again
// as zeros: nothing may read those bytes after. A buffer on the heap keeps its pages.
void releaseBufferPages(void* buffer, size_t from, size_t to) noexcept;
// Before a buffer whose pages were given back is filled anew: all of its bytes may be read again once written.
void reuseBuffer(void* buffer) noexcept;

struct BufferDeleter {
  void operator()(void* buffer) const { freeBuffer(buffer); }
};

template <class Item>
using Buffer = std::unique_ptr<Item[], BufferDeleter>;

template <class Item>
Buffer<Item> makeBuffer(size_t count) {
  if (count > PTRDIFF_MAX / sizeof(Item)) throw std::bad_alloc();
  return Buffer<Item>(static_cast<Item*>(allocateBuffer(count * sizeof(Item))));
}

// For a list of records that grows with a whole document, such as a change log: its block is a buffer, so that a long
// list takes huge pages rather than faulting on each small one every time a call reads the document.
template <class Item>
struct BufferAllocator {
  static_assert(alignof(Item) <= alignof(std::max_align_t));
  using value_type = Item;

  BufferAllocator() = default;
  template <class Other>
  BufferAllocator(const BufferAllocator<Other>& /*other*/) noexcept {}  // NOLINT: as every allocator converts

  Item* allocate(size_t count) {
    if (count > PTRDIFF_MAX / sizeof(Item)) throw std::bad_alloc();
    return static_cast<Item*>(allocateBuffer(count * sizeof(Item)));
  }
  void deallocate(Item* items, size_t /*count*/) noexcept { freeBuffer(items); }

  friend bool operator==(const BufferAllocator& /*a*/, const BufferAllocator& /*b*/) { return true; }
};

}  // namespace quirela
