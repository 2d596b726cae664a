// Uninitialised memory for what grows with a whole document: the JSON parser's tables, written text and results.
//
// Rewriting a document of many megabytes would spend most of its time in page faults, so where the system has huge
// pages a large buffer is a mapping of its own in them. The host's heap is never advised: advice outlives the
// allocation.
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

}  // namespace quirela
