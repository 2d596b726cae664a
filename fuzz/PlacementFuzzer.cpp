// A placement request. Whatever it says, a report must list as many strokes as it holds.

#include "Fuzzing.hpp"
#include "quirela/placement.h"
#include "support/JsonText.hpp"

using namespace quirela;
using namespace quirela::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view request = asChars({data, size});
  const auto report = tryCall(quirela_ink_place, request);
  if (!report) return 0;
  size_t strokeCount = 0;
  for (const std::string& bucket : elementsAt(request, "buckets")) strokeCount += elementsAt(bucket, "strokes").size();
  require(elementsAt(*report, "strokes").size() == strokeCount, "the report loses or invents a stroke");
  return 0;
}
