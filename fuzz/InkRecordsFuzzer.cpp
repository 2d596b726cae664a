// The reader of the stored ink document.

#include "RecordRoundTrip.hpp"
#include "ink/InkNeutralFormat.hpp"

using namespace quirela;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::checkRoundTrip(asChars({data, size}), InkNeutralDocument::decode,
                       [](const InkNeutralDocument& ink) { return ink.encode(); });
  return 0;
}
