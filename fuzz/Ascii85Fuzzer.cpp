// ASCII85, with an output bound that the input chooses.

#include "pdf/Filters.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const quirela::ByteView input(data, size);
  quirela::RozIDU::Filters::ascii85(input);
  quirela::RozIDU::Filters::ascii85(input, 1 + size % 1024);
  return 0;
}
