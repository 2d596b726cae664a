#include "platform/Buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

// The address sanitizer checks only blocks of its own allocator, so under it every buffer comes from the heap: the
// same bytes, each access checked. The heap keeps its pages, so the bytes that a mapped buffer would give back are
// poisoned instead, and a read of them fails a sanitized run rather than reading zeros unseen.
#if defined(__SANITIZE_ADDRESS__)
#define QUIRELA_BUFFERS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIRELA_BUFFERS_ON_HEAP 1
#endif
#endif

#if defined(QUIRELA_BUFFERS_ON_HEAP)
#include <sanitizer/asan_interface.h>
#endif

namespace quirela {
namespace {

// Stands right before each buffer, since a host frees its results without saying how long they are. A mapped buffer
// starts this far into a page.
struct alignas(std::max_align_t) Header {
  void* mapping;  // null for a buffer on the heap
  size_t size;    // of the mapping, or of the block on the heap
};

Header* onHeap(size_t size) { return new (::operator new(size)) Header{nullptr, size}; }

#if defined(MADV_HUGEPAGE) && !defined(QUIRELA_BUFFERS_ON_HEAP)
constexpr size_t hugePageSize = size_t{2} << 20;
// The size from which the C library's allocator maps a block of its own by default. Had a buffer of that size come
// from the heap, giving it back would raise the allocator's thresholds, and whether a later call finds its pages kept
// or given back to the system would turn on the sizes of the calls before it: a call's cost would leap between one
// size and the next. A buffer mapped here leaves those thresholds as they were, and every call pays for the pages it
// touches, in proportion to its size.
constexpr size_t leastMappedSize = size_t{128} << 10;

// Null where the system refuses: a 32-bit process may have no stretch of addresses that long left, and a process
// holds a bounded number of mappings. The heap may still have room then, as the C library's allocator finds it.
void* mapping(size_t size) {
  void* const mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapped == MAP_FAILED ? nullptr : mapped;
}

Header* allocate(size_t size) {
  if (size < leastMappedSize) return onHeap(size);
  if (size < hugePageSize) {
    void* const mapped = mapping(size);
    return mapped == nullptr ? onHeap(size) : new (mapped) Header{mapped, size};
  }

  // One page more lets the buffer start on a huge page. What is left after its last whole huge page takes small pages,
  // so that a buffer holds no more than its size: a huge page that it only began would be wasted beyond its end.
  const size_t mappingSize = size + hugePageSize;
  void* const mapped = mapping(mappingSize);
  if (mapped == nullptr) return onHeap(size);
  void* start = mapped;
  size_t room = mappingSize;
  std::align(hugePageSize, size, start, room);
  const size_t wholeHugePages = size / hugePageSize * hugePageSize;
  // Hints, which may be refused.
  madvise(start, wholeHugePages, MADV_HUGEPAGE);
  madvise(static_cast<char*>(start) + wholeHugePages, room - wholeHugePages, MADV_NOHUGEPAGE);
  return new (start) Header{mapped, mappingSize};
}
bool holdsPagesOfItsOwn(const void* buffer) { return (static_cast<const Header*>(buffer) - 1)->mapping != nullptr; }
#else
Header* allocate(size_t size) { return onHeap(size); }
bool holdsPagesOfItsOwn(const void* /*buffer*/) { return false; }
#endif

}  // namespace

void* allocateBuffer(size_t byteCount) { return allocate(sizeof(Header) + byteCount) + 1; }

void freeBuffer(void* buffer) noexcept {
  if (buffer == nullptr) return;
  reuseBuffer(buffer);
  Header* const header = static_cast<Header*>(buffer) - 1;
  if (header->mapping == nullptr) {
    ::operator delete(header);
  } else {
    munmap(header->mapping, header->size);
  }
}

void releaseBufferPages(void* buffer, size_t from, size_t to) noexcept {
  // Pages are counted from the header, which starts a page in a mapped buffer, so that a buffer on the heap gives
  // back, or poisons, the very bytes that a mapped one would.
  static const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t firstPage = (sizeof(Header) + from + pageSize - 1) / pageSize * pageSize;
  const size_t endPage = (sizeof(Header) + to) / pageSize * pageSize;
  if (from >= to || firstPage >= endPage) return;
  char* const start = static_cast<char*>(buffer) + (firstPage - sizeof(Header));
  if (holdsPagesOfItsOwn(buffer)) {
    // Advice, which the system may refuse: the pages then stay until the buffer is freed.
    madvise(start, endPage - firstPage, MADV_DONTNEED);
  } else {
#if defined(QUIRELA_BUFFERS_ON_HEAP)
    __asan_poison_memory_region(start, endPage - firstPage);
#endif
  }
}

void reuseBuffer(void* buffer) noexcept {
#if defined(QUIRELA_BUFFERS_ON_HEAP)
  const Header* const header = static_cast<const Header*>(buffer) - 1;
  __asan_unpoison_memory_region(buffer, header->size - sizeof(Header));
#else
  static_cast<void>(buffer);
#endif
}

}  // namespace quirela
