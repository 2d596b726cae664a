// ASCIIHex gives at most one byte for every two digits, and one more for an odd digit at the end.

#include "Fuzzing.hpp"
#include "pdf/Filters.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const quirela::Bytes decoded = quirela::RozIDU::Filters::asciiHex({data, size});
  quirela::require(decoded.size() <= size / 2 + 1, "more bytes than digits");
  return 0;
}
