// A placement request. Whatever it says, a report must list as many strokes as it holds.

#include <cstdlib>

#include "quirela/placement.h"
#include "support/Host.hpp"
#include "support/JsonText.hpp"

using namespace quirela::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view request(reinterpret_cast<const char*>(data), size);
  const auto report = tryCall(quirela_ink_place, request);
  if (!report) return 0;
  size_t strokeCount = 0;
  for (const std::string& bucket : elementsAt(request, "buckets")) strokeCount += elementsAt(bucket, "strokes").size();
  if (elementsAt(*report, "strokes").size() != strokeCount) std::abort();
  return 0;
}
