// The reader of the document model that a host hands in.

#include "RecordRoundTrip.hpp"
#include "document/DocumentAST.hpp"
#include "platform/json/Json.hpp"

using namespace quirela;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::checkRoundTrip(
      asChars({data, size}), [](std::string_view json) { return json::read<DocumentAST>(json); },
      [](const DocumentAST& model) { return json::write(model); });
  return 0;
}
