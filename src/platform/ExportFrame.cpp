#include "platform/ExportFrame.hpp"

#include <algorithm>

#include "platform/HugePages.hpp"
#include "quirela/base.h"

uint8_t* quirela::detail::copyOut(ByteView result, int32_t& outLen) {
  require(result.size() <= INT32_MAX, "result is too long");
  auto* block = new uint8_t[std::max<size_t>(result.size(), 1)];
  preferHugePages(block, result.size());
  std::copy(result.begin(), result.end(), block);
  outLen = static_cast<int32_t>(result.size());
  return block;
}

void quirela_free(void* block) { delete[] static_cast<uint8_t*>(block); }
