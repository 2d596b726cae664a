#include "pdf/Arena.hpp"

#include <algorithm>
#include <numeric>

namespace quirela::RozIDU {

void Arena::addBlock(size_t leastSize) {
  constexpr size_t firstBlockSize = 1024;
  const size_t size = std::max(leastSize, blocks_.empty() ? firstBlockSize : 2 * blocks_.back().size);
  blocks_.push_back({std::make_unique_for_overwrite<std::byte[]>(size), size});
  blockBytes_ += size;
  next_ = blocks_.back().bytes.get();
  end_ = next_ + size;
}

// The last block, which is the largest, is kept and used again, so that work that repeats stops asking the heap.
void Arena::releaseBlocksAfter(Mark mark) {
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(mark.blockCount), blocks_.end() - 1);
  blockBytes_ = std::accumulate(blocks_.begin(), blocks_.end(), size_t{0},
                                [](size_t sum, const Block& block) { return sum + block.size; });
  next_ = blocks_.back().bytes.get();
}

}  // namespace quirela::RozIDU
