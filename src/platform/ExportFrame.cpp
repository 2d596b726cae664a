/*
 * Hands results to the host as blocks that it gives back through `quirela_free`, with lengths held
 * to what an `int32_t` can carry.
 */
#include "platform/ExportFrame.hpp"

#include <algorithm>

#include "platform/Buffer.hpp"
#include "quirela/base.h"

uint8_t* quirela::detail::copyOut(ByteView result, int32_t& outLen) {
  require(result.size() <= INT32_MAX, "result is too long");
  // An empty result still gets a block of one byte, since null means failure.
  auto* block = makeBuffer<uint8_t>(std::max<size_t>(result.size(), 1)).release();
  std::copy(result.begin(), result.end(), block);
  outLen = static_cast<int32_t>(result.size());
  return block;
}

uint8_t* quirela::detail::copyOut(json::Writer&& result, int32_t& outLen) {
  // Measured before `release` empties the writer.
  const size_t length = std::string_view(result).size();
  require(length <= INT32_MAX, "result is too long");
  Buffer<char> text = std::move(result).release();
  outLen = static_cast<int32_t>(length);
  return reinterpret_cast<uint8_t*>(text.release());
}

void quirela_free(void* block) { quirela::freeBuffer(block); }
