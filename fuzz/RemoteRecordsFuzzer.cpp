// The reader of the remote annotation records of a pull.

#include <vector>

#include "RecordRoundTrip.hpp"
#include "annotations/WireRemoteAnnotation.hpp"
#include "platform/json/Json.hpp"

using namespace quirela;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Records = std::vector<WireRemoteAnnotation>;
  fuzz::checkRoundTrip(
      asChars({data, size}), [](std::string_view json) { return json::read<Records>(json); },
      [](const Records& records) { return json::write(records); });
  return 0;
}
