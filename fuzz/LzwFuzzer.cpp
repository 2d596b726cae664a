// LZW, in both the early and the late change of code width. The first byte chooses the output bound.

#include "pdf/Filters.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const quirela::ByteView input(data, size);
  quirela::RozIDU::Filters::lzw(input, true);
  quirela::RozIDU::Filters::lzw(input, false, 1 + (size == 0 ? 0 : data[0]) * 64);
  return 0;
}
