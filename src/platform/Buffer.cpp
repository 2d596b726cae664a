#include "platform/Buffer.hpp"

#include <sys/mman.h>

#include <new>

namespace quirela {
namespace {

// Stands right before each buffer, since a host frees its results without saying how long they are.
struct alignas(std::max_align_t) Header {
  void* mapping;  // null for a buffer on the heap
  size_t mappingSize;
};

Header* onHeap(size_t size) { return new (::operator new(size)) Header{}; }

#ifdef MADV_HUGEPAGE
constexpr size_t hugePageSize = size_t{2} << 20;
// The size from which the C library's allocator maps a block of its own by default. Had a buffer of that size come
// from the heap, giving it back would raise the allocator's thresholds, and whether a later call finds its pages kept
// or given back to the system would turn on the sizes of the calls before it: a call's cost would leap between one
// size and the next. A buffer mapped here leaves those thresholds as they were, and every call pays for the pages it
// touches, in proportion to its size.
constexpr size_t leastMappedSize = size_t{128} << 10;

Header* allocate(size_t size) {
  if (size < leastMappedSize) return onHeap(size);
  if (size < hugePageSize) {
    void* const mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    return new (mapping) Header{mapping, size};
  }

  // One page more lets the buffer start on a huge page. What is left after its last whole huge page takes small pages,
  // so that a buffer holds no more than its size: a huge page that it only began would be wasted beyond its end.
  const size_t mappingSize = size + hugePageSize;
  void* const mapping = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  void* start = mapping;
  size_t room = mappingSize;
  std::align(hugePageSize, size, start, room);
  const size_t wholeHugePages = size / hugePageSize * hugePageSize;
  // Hints, which may be refused.
  madvise(start, wholeHugePages, MADV_HUGEPAGE);
  madvise(static_cast<char*>(start) + wholeHugePages, room - wholeHugePages, MADV_NOHUGEPAGE);
  return new (start) Header{mapping, mappingSize};
}
#else
Header* allocate(size_t size) { return onHeap(size); }
#endif

}  // namespace

void* allocateBuffer(size_t byteCount) { return allocate(sizeof(Header) + byteCount) + 1; }

void freeBuffer(void* buffer) noexcept {
  if (buffer == nullptr) return;
  Header* const header = static_cast<Header*>(buffer) - 1;
  if (header->mapping == nullptr) {
    ::operator delete(header);
  } else {
    munmap(header->mapping, header->mappingSize);
  }
}

}  // namespace quirela
