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
// The same in small pages only, for a text that takes its pages from what its call lets go (PageTaker).
void* allocateBufferInSmallPages(size_t byteCount);
// Takes null too.
void freeBuffer(void* buffer) noexcept;

// The pages that lie wholly within bytes `from` to `to` of a buffer go back to the system, which hands them out again
// as zeros, in small pages: nothing may read those bytes after. A buffer on the heap keeps its pages.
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

// A buffer's bytes before `to` are done with for good, as those before `from` were when they were given back last: the
// pages that now lie wholly before `to` go back. Nothing may touch those bytes again before the buffer is freed. While
// a PageTaker lives on this thread, the pages go to its text instead.
void giveBackPagesForGood(void* buffer, size_t from, size_t to) noexcept;

// Whether a PageTaker lives on this thread.
bool pagesAreTaken() noexcept;

// How a text takes pages from the system, passed in so that a test can have the system refuse. `move` puts the pages
// of `length` bytes at `from` in place of the room at `to`, and leaves `from` mapped, reading as zeros, so that the
// buffer that held them still owns every page that it will unmap. A system that refuses may have unmapped the room
// first, and then says only that it may have. `fill` maps fresh pages at `at` where nothing is mapped, and nowhere
// else.
class PageMoves {
 public:
  enum class Move { done, refusedLeavingTheRoom, refusedPerhapsUnmappingTheRoom };
  virtual Move move(char* from, size_t length, char* to) noexcept = 0;
  virtual bool fill(char* at, size_t length) noexcept = 0;

 protected:
  PageMoves() = default;
  PageMoves(const PageMoves&) = default;
  PageMoves& operator=(const PageMoves&) = default;
  ~PageMoves() = default;
};

// The system's own, or null where it cannot move pages and keep their stretch mapped: before Linux 5.7, where buffers
// come from the heap, where the system refused the one move that tries it (as it may at the process's limit of
// mappings), and from the first time that a text gave up a room that fresh pages could not fill.
PageMoves* systemPageMoves() noexcept;

// A text written while its call lets go for good of what the text replaces, a record at a time (SpentList), takes the
// very pages that those records held, moved just past what is written of it: the text then faults only where they run
// short, so that it can be reserved in small pages, which hold no more than it fills, at about the cost of huge ones.
// While it lives, the pages that this thread's buffers give back for good go to the text. The text is a mapped buffer
// whose first `size` bytes are written, and pages are given back only between writes, so that none lands on a byte
// that a write has put past `size`. A text that outgrows `capacity` moves to a larger buffer, in huge pages as any
// other, which takes pages anew. At the end the pages that the text has not reached go back. A PageTaker is a scoped
// guard of the thread that makes it, and the three values must stay where they are while it lives.
class PageTaker {
 public:
  // Takes nothing where `moves` is null.
  PageTaker(Buffer<char>& text, const size_t& size, size_t& capacity, PageMoves* moves) noexcept;
  PageTaker(const PageTaker&) = delete;
  PageTaker& operator=(const PageTaker&) = delete;
  ~PageTaker();

  // Pages that a buffer gives back for good, `length` bytes at `pages`: false where they are not the text's to take.
  bool take(char* pages, size_t length) noexcept;

 private:
  void giveUpRoomFrom(size_t at, size_t length) noexcept;

  Buffer<char>& text_;
  const size_t& size_;
  size_t& capacity_;
  PageMoves* moves_;
  const char* takenInto_ = nullptr;  // the buffer that the pages went to, which the text may have left since
  size_t takenTo_ = 0;               // the end of them, from its header
  bool refused_ = false;             // by the system, which then likely refuses more in this call
  PageTaker* outer_ = nullptr;
};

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
