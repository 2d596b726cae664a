#include "platform/ExportFrame.hpp"

#include <algorithm>

#include "platform/Buffer.hpp"
#include "quirela/base.h"

uint8_t* quirela::detail::copyOut(ByteView result, int32_t& outLen) {
  require(result.size() <= INT32_MAX, "result is too long");
  auto* block = makeBuffer<uint8_t>(std::max<size_t>(result.size(), 1)).release();
  std::copy(result.begin(), result.end(), block);
  outLen = static_cast<int32_t>(result.size());
  return block;
}

void quirela_free(void* block) { quirela::freeBuffer(block); }
