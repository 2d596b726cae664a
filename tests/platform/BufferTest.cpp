#include "platform/Buffer.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUIRELA_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIRELA_ADDRESS_SANITIZED 1
#endif
#endif
#if defined(QUIRELA_ADDRESS_SANITIZED)
#include <sanitizer/asan_interface.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace quirela {
namespace {

#if defined(QUIRELA_ADDRESS_SANITIZED)
constexpr bool isAddressSanitized = true;
bool isPoisoned(const void* byte) { return __asan_address_is_poisoned(byte) != 0; }
bool holdsPoison(void* start, size_t size) { return __asan_region_is_poisoned(start, size) != nullptr; }
#else
constexpr bool isAddressSanitized = false;
bool isPoisoned(const void* /*byte*/) { return false; }
bool holdsPoison(void* /*start*/, size_t /*size*/) { return false; }
#endif

// Takes every mapping that the process may still make, one page each, with protections alternating so that the
// system cannot merge neighbours.
void exhaustMappings() {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (int each = 0;; ++each) {
    if (mmap(nullptr, page, each % 2 == 0 ? PROT_READ : PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED) {
      return;
    }
  }
}

// A process out of mappings or of addresses, as a 32-bit host or one that maps much may be, may still have room in its
// heap; a buffer of a size that is otherwise mapped comes from there rather than failing the call.
TEST(Buffer, ComesFromTheHeapWhereTheSystemRefusesAMapping) {
  if (isAddressSanitized) GTEST_SKIP() << "under the address sanitizer every buffer comes from the heap";
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Room that the heap has kept from earlier work, as a host's heap has.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    void* volatile kept = std::malloc(size_t{12} << 20);
    std::free(kept);
    exhaustMappings();
    int failures = 0;
    for (const size_t size : {size_t{200} << 10, size_t{1} << 20, size_t{3} << 20}) {
      try {
        Buffer<char> buffer = makeBuffer<char>(size);
        std::memset(buffer.get(), 'x', size);
        failures += buffer[size - 1] == 'x' ? 0 : 1;
      } catch (const std::bad_alloc&) {
        ++failures;
      }
    }
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Whether the byte is one that the buffer gave back: under the address sanitizer, whose buffers keep their pages,
// one that it poisoned.
bool isReleased(const unsigned char* byte, uintptr_t pageStart, size_t page, uintptr_t from, uintptr_t to) {
  if (isAddressSanitized) return isPoisoned(byte);
  return pageStart >= from && pageStart + page <= to;
}

// The pages wholly within the stretch go back to the system; every byte outside them stays as written, and so does
// what stands before the buffer, which freeing it reads. Under the address sanitizer the same bytes, as a mapped
// buffer lays its pages, are poisoned instead, and filling the buffer anew makes them readable again.
TEST(Buffer, GivesBackOnlyThePagesWhollyWithinAStretch) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = size_t{5} << 20;
  const std::vector<std::pair<size_t, size_t>> stretches = {
      {0, 3 * page + 5}, {1, page + 1}, {page - 1, 2 * page}, {7, 7}, {page + 3, 2 * page - 3}, {0, size},
  };
  for (const auto& [from, to] : stretches) {
    Buffer<unsigned char> buffer = makeBuffer<unsigned char>(size);
    for (size_t at = 0; at < size; ++at) buffer[at] = static_cast<unsigned char>(1 + at % 251);
    releaseBufferPages(buffer.get(), from, to);
    // A mapped buffer starts past its header, this far into a page.
    const auto start =
        isAddressSanitized ? uintptr_t{alignof(std::max_align_t)} : reinterpret_cast<uintptr_t>(buffer.get());
    const auto released = [&](size_t at) {
      return isReleased(&buffer[at], (start + at) / page * page, page, start + from, start + to);
    };
    size_t kept = 0;
    for (size_t at = 0; at < size; ++at) {
      if (!released(at)) {
        ASSERT_EQ(buffer[at], static_cast<unsigned char>(1 + at % 251)) << from << " " << to << " at " << at;
        ++kept;
      } else if (isAddressSanitized) {
        const uintptr_t pageStart = (start + at) / page * page;
        ASSERT_TRUE(pageStart >= start + from && pageStart + page <= start + to) << from << " " << to << " at " << at;
      }
    }
    if (isAddressSanitized) {
      const size_t wholePages = (start + to) / page - (start + from + page - 1) / page;
      EXPECT_EQ(size - kept, from < to && wholePages > 0 ? wholePages * page : 0) << from << " " << to;
      reuseBuffer(buffer.get());
      EXPECT_FALSE(holdsPoison(buffer.get(), size)) << from << " " << to;
    } else if (released(to / 2)) {
      // A page given back reads as zeros when next touched. Whether it is resident says nothing sure: the system may
      // fold it back into a huge page at any moment.
      EXPECT_EQ(buffer[to / 2], 0) << from << " " << to;
    }
    EXPECT_GE(kept, size - (to - from)) << from << " " << to;
  }
}

}  // namespace
}  // namespace quirela
