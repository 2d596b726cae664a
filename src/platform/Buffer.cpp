#include "platform/Buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>
#include <utility>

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
  size_t size;    // of the block on the heap, or of the mapping that the buffer owns from `mapping` on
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

// `inSmallPages` for a buffer that takes its pages from others (PageTaker) rather than from the system.
Header* allocate(size_t size, bool inSmallPages) {
  if (size < leastMappedSize) return onHeap(size);
  if (size < hugePageSize || inSmallPages) {
    void* const mapped = mapping(size);
    if (mapped == nullptr) return onHeap(size);
    // A hint, which may be refused; it is needed only where a buffer can hold a whole huge page.
    if (size >= hugePageSize) madvise(mapped, size, MADV_NOHUGEPAGE);
    return new (mapped) Header{mapped, size};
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

// The system may at any moment gather the pages of a huge page that a buffer still uses in part back into a whole huge
// page, zeros and all, which would take back what the buffer gave. Bytes `from` to `to` of a mapped buffer, counted
// from its header and about to be given back, take small pages from then on. A buffer that gives back its bytes in turn
// passes stretches that meet, which the system joins into one mapping rather than splitting the buffer's at each.
void takeSmallPages(void* buffer, size_t from, size_t to) {
  Header* const header = static_cast<Header*>(buffer) - 1;
  // A hint, which may be refused; only a mapping that can hold a huge page needs it.
  if (header->size >= hugePageSize) madvise(reinterpret_cast<char*>(header) + from, to - from, MADV_NOHUGEPAGE);
}
#else
Header* allocate(size_t size, bool /*inSmallPages*/) { return onHeap(size); }
bool holdsPagesOfItsOwn(const void* /*buffer*/) { return false; }
void takeSmallPages(void* /*buffer*/, size_t /*from*/, size_t /*to*/) {}
#endif

size_t pageSize() {
  static const auto size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Pages are counted from the header, which starts a page in a mapped buffer, so that a buffer on the heap gives back,
// or poisons, the very bytes that a mapped one would.
size_t pagesUpTo(size_t bytes) { return (bytes + pageSize() - 1) / pageSize() * pageSize(); }
size_t pagesWithin(size_t bytes) { return bytes / pageSize() * pageSize(); }

#if defined(MREMAP_DONTUNMAP) && defined(MAP_FIXED_NOREPLACE) && !defined(QUIRELA_BUFFERS_ON_HEAP)
constexpr int keepingTheirStretch = MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP;

// Where the system refuses a move with EINVAL, it has weighed the flags and the addresses and left the room mapped, as
// it does for every source that is a private anonymous mapping, as all of this library's buffers are. What else it
// refuses it may refuse after unmapping the room.
bool refusalLeftTheRoom() { return errno == EINVAL; }

// A room that fresh pages cannot fill is given up by its text, and where the system had kept it after all, as it does
// at the process's limit of mappings, it stays mapped for good: one mapping lost, the very thing that is short. So the
// first room given up turns the moves off for the whole process, and texts are written as if the system could not
// move pages from then on. Nothing turns them on again: a process that met its limit once is likely to meet it again.
class SystemPageMoves final : public PageMoves {
 public:
  [[nodiscard]] bool turnedOff() const noexcept { return roomGivenUp_.load(std::memory_order_relaxed); }

  Move move(char* from, size_t length, char* to) noexcept override {
    // A call that began before the moves were turned off stops moving pages too.
    if (turnedOff()) return Move::refusedLeavingTheRoom;
    if (mremap(from, length, length, keepingTheirStretch, to) != MAP_FAILED) return Move::done;
    return refusalLeftTheRoom() ? Move::refusedLeavingTheRoom : Move::refusedPerhapsUnmappingTheRoom;
  }

  bool fill(char* at, size_t length) noexcept override {
    void* const mapped =
        mmap(at, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (mapped == at) {
      madvise(at, length, MADV_NOHUGEPAGE);  // as the rest of the text
      return true;
    }
    // Every system that keeps a moved stretch mapped knows the flag, so nothing is mapped elsewhere; should it be,
    // it goes back.
    if (mapped != MAP_FAILED) munmap(mapped, length);
    roomGivenUp_.store(true, std::memory_order_relaxed);
    return false;
  }

 private:
  std::atomic<bool> roomGivenUp_{false};
};

// Moves a page onto the one after it, as a text takes pages. A refusal that may have unmapped the second page leaves
// it alone, since another thread may have mapped something there since: a page lost once for the process rather than
// another's unmapped.
bool systemMovesPagesKeepingTheirStretch() {
  const size_t page = pageSize();
  void* const pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return false;
  char* const first = static_cast<char*>(pages);
  first[0] = 1;
  if (mremap(first, page, page, keepingTheirStretch, first + page) == MAP_FAILED) {
    munmap(pages, refusalLeftTheRoom() ? 2 * page : page);
    return false;
  }
  // A system that takes the flag but unmaps the stretch all the same, as some emulators do, would leave a hole in a
  // buffer that another mapping could take: it moves no pages for a text. The moved page is the probe's own either way.
  unsigned char residency = 0;
  const bool keptTheStretch = mincore(first, page, &residency) == 0;
  const bool movedThePage = first[page] == 1;
  munmap(keptTheStretch ? first : first + page, keptTheStretch ? 2 * page : page);
  return keptTheStretch && movedThePage;
}
#endif

thread_local PageTaker* pageTaker = nullptr;

}  // namespace

void* allocateBuffer(size_t byteCount) { return allocate(sizeof(Header) + byteCount, false) + 1; }
void* allocateBufferInSmallPages(size_t byteCount) { return allocate(sizeof(Header) + byteCount, true) + 1; }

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
  const size_t firstPage = pagesUpTo(sizeof(Header) + from);
  const size_t endPage = pagesWithin(sizeof(Header) + to);
  if (from >= to || firstPage >= endPage) return;
  char* const start = static_cast<char*>(buffer) + (firstPage - sizeof(Header));
  if (holdsPagesOfItsOwn(buffer)) {
    // From the page in which the stretch begins, which is still in use.
    takeSmallPages(buffer, pagesWithin(sizeof(Header) + from), endPage);
    // Advice, which the system may refuse: the pages then stay until the buffer is freed.
    madvise(start, endPage - firstPage, MADV_DONTNEED);
  } else {
#if defined(QUIRELA_BUFFERS_ON_HEAP)
    __asan_poison_memory_region(start, endPage - firstPage);
#endif
  }
}

void giveBackPagesForGood(void* buffer, size_t from, size_t to) noexcept {
  // The first page holds the header, which freeing the buffer reads.
  const size_t firstPage = std::max(pagesWithin(sizeof(Header) + from), pageSize());
  const size_t endPage = pagesWithin(sizeof(Header) + to);
  if (firstPage >= endPage) return;
  char* const start = static_cast<char*>(buffer) - sizeof(Header) + firstPage;
  const size_t length = endPage - firstPage;
  if (holdsPagesOfItsOwn(buffer)) {
    if (pageTaker != nullptr && pageTaker->take(start, length)) return;
    takeSmallPages(buffer, firstPage, endPage);
    madvise(start, length, MADV_DONTNEED);
  } else {
#if defined(QUIRELA_BUFFERS_ON_HEAP)
    __asan_poison_memory_region(start, length);
#endif
  }
}

bool pagesAreTaken() noexcept { return pageTaker != nullptr; }

PageMoves* systemPageMoves() noexcept {
#if defined(MREMAP_DONTUNMAP) && defined(MAP_FIXED_NOREPLACE) && !defined(QUIRELA_BUFFERS_ON_HEAP)
  static SystemPageMoves moves;
  static const bool movable = systemMovesPagesKeepingTheirStretch();
  return movable && !moves.turnedOff() ? &moves : nullptr;
#else
  return nullptr;
#endif
}

PageTaker::PageTaker(Buffer<char>& text, const size_t& size, size_t& capacity, PageMoves* moves) noexcept
    : text_(text), size_(size), capacity_(capacity), moves_(moves) {
  if (moves_ != nullptr) outer_ = std::exchange(pageTaker, this);
}

PageTaker::~PageTaker() {
  if (moves_ == nullptr) return;
  pageTaker = outer_;
  if (text_.get() != takenInto_) return;
  const size_t reached = pagesUpTo(sizeof(Header) + size_);
  if (reached < takenTo_) madvise(text_.get() - sizeof(Header) + reached, takenTo_ - reached, MADV_DONTNEED);
}

bool PageTaker::take(char* pages, size_t length) noexcept {
  char* const text = text_.get();
  if (moves_ == nullptr || refused_ || text == nullptr || !holdsPagesOfItsOwn(text)) return false;
  if (text != takenInto_) {
    takenInto_ = text;
    takenTo_ = 0;
  }
  char* const start = text - sizeof(Header);
  while (length > 0) {
    // Past the page that the text has reached, where nothing written lies: what a write puts beyond its end is not
    // text, and pages are given back only between writes.
    const size_t at = std::max(takenTo_, pagesUpTo(sizeof(Header) + size_));
    const size_t end = pagesWithin(sizeof(Header) + capacity_);
    if (at >= end) break;
    // A buffer's huge pages and its small ones are mappings of their own, which not every system moves in one call;
    // they part at a multiple of the huge page's length.
    constexpr size_t mappingsPartAt = size_t{2} << 20;
    const auto address = reinterpret_cast<uintptr_t>(pages);
    const size_t beforeParting = (address / mappingsPartAt + 1) * mappingsPartAt - address;
    const size_t moved = std::min({length, end - at, beforeParting});
    const PageMoves::Move outcome = moves_->move(pages, moved, start + at);
    if (outcome != PageMoves::Move::done) {
      // Where the room may have gone, fresh pages fill it again, or else another mapping may have taken it since.
      if (outcome == PageMoves::Move::refusedPerhapsUnmappingTheRoom && !moves_->fill(start + at, moved)) {
        giveUpRoomFrom(at, moved);
      }
      refused_ = true;
      break;
    }
    takenTo_ = at + moved;
    pages += moved;
    length -= moved;
  }
  if (length > 0) madvise(pages, length, MADV_DONTNEED);
  return true;
}

// The text's buffer ends where the room begins from now on: its release unmaps only what comes before, whatever has
// been mapped into the room since, and the text moves to a larger buffer before it reaches the room. What lies past
// the room goes back at once. Should the system have kept the room after all, as it does at the process's limit of
// mappings, the room stays mapped for good, never touched: a mapping and its addresses lost rather than another's
// unmapped. The system's own moves turn themselves off after the first such room, so that a process pays it once, and
// once more for each other call that is taking pages at that moment.
void PageTaker::giveUpRoomFrom(size_t at, size_t length) noexcept {
  char* const start = text_.get() - sizeof(Header);
  auto* const header = reinterpret_cast<Header*>(start);
  char* const mapped = static_cast<char*>(header->mapping);
  char* const roomEnd = start + at + length;
  char* const mappingEnd = mapped + header->size;
  if (roomEnd < mappingEnd) munmap(roomEnd, static_cast<size_t>(mappingEnd - roomEnd));
  header->size = static_cast<size_t>(start + at - mapped);
  capacity_ = at - sizeof(Header);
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
