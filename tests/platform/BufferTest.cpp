#include "platform/Buffer.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace quirela {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool isAddressSanitized = true;
#elif defined(__has_feature)
constexpr bool isAddressSanitized = __has_feature(address_sanitizer);
#else
constexpr bool isAddressSanitized = false;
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

}  // namespace
}  // namespace quirela
