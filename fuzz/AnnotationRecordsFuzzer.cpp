// The reader of the stored annotation document.

#include "RecordRoundTrip.hpp"
#include "annotations/AnnotationWire.hpp"

using namespace quirela;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::checkRoundTrip(asChars({data, size}), AnnotationWire::decode, AnnotationWire::encode);
  return 0;
}
