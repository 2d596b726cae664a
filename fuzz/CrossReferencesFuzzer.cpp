// The cross-reference tables and streams that a file's end leads to, and the rescan that stands in for them.

#include "pdf/CrossReferences.hpp"
#include "pdf/ObjectStore.hpp"

using namespace quirela;
using namespace quirela::RozIDU;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ObjectStore store(Bytes(data, data + size));
  if (readCrossReferences(store)) store.catalog();
  store.repair();
  store.catalog();
  return 0;
}
