// Inflate, with an output bound that the input chooses, so that a stream cut off anywhere is also tried.

#include "pdf/Filters.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const quirela::ByteView input(data, size);
  quirela::RozIDU::Filters::inflate(input);
  quirela::RozIDU::Filters::inflate(input, size, 1 + size % 4096);
  return 0;
}
