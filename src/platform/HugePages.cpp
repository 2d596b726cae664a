#include "platform/HugePages.hpp"

#include <sys/mman.h>

#include <memory>

namespace quirela {

void preferHugePages([[maybe_unused]] void* block, [[maybe_unused]] size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr size_t hugePageSize = size_t{2} << 20;
  // Only whole pages inside the block: what lies around it may be the host's.
  if (std::align(hugePageSize, hugePageSize, block, size)) madvise(block, size - size % hugePageSize, MADV_HUGEPAGE);
#endif
}

}  // namespace quirela
