// Memory for PDF objects, handed out in order and released together. Nothing in it has a destructor, so no shape of
// object graph can leak or make its release recurse.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace quirela::RozIDU {

class Arena {
 public:
  // A point in the order of allocations. The default one lies before them all.
  struct Mark {
    size_t blockCount = 0;
    std::byte* next = nullptr;
  };

  // Uninitialised room.
  template <class T>
  T* allocate(size_t count) {
    static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= alignment);
    const size_t size = (count * sizeof(T) + alignment - 1) & ~(alignment - 1);
    if (size > static_cast<size_t>(end_ - next_)) addBlock(size);
    return reinterpret_cast<T*>(std::exchange(next_, next_ + size));
  }

  template <class T, class... Arguments>
  const T* make(Arguments&&... arguments) {
    return new (allocate<T>(1)) T(std::forward<Arguments>(arguments)...);
  }

  template <class T>
  std::span<const T> copy(std::span<const T> items) {
    T* room = allocate<T>(items.size());
    std::uninitialized_copy(items.begin(), items.end(), room);
    return {room, items.size()};
  }

  Mark mark() const { return {blocks_.size(), next_}; }

  // Releases everything allocated since `mark`. Take a new mark afterwards: it is the cheaper one to return to.
  void rewind(Mark mark) {
    if (mark.blockCount == blocks_.size()) {
      next_ = mark.next;
    } else {
      releaseBlocksAfter(mark);
    }
  }

  // The bytes taken from the heap, but for those still to be handed out.
  size_t footprint() const { return blockBytes_ - static_cast<size_t>(end_ - next_); }

 private:
  static constexpr size_t alignment = 8;

  struct Block {
    std::unique_ptr<std::byte[]> bytes;
    size_t size;
  };

  void addBlock(size_t leastSize);
  void releaseBlocksAfter(Mark mark);

  std::vector<Block> blocks_;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  size_t blockBytes_ = 0;
};

}  // namespace quirela::RozIDU
