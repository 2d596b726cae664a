// The reader of the stored ink document.

#include <optional>

#include "RecordRoundTrip.hpp"
#include "ink/InkNeutralFormat.hpp"

using namespace quirela;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = asChars({data, size});
  fuzz::checkRoundTrip(input, InkNeutralDocument::decode, [](const InkNeutralDocument& ink) { return ink.encode(); });

  // A stroke copied from its text is what writing it anew would give.
  json::KeptText kept;
  std::optional<InkNeutralDocument> keeping;
  try {
    keeping.emplace(InkNeutralDocument::decodeKeepingSpelling(input, kept));
  } catch (const Failure&) {
    return 0;
  }
  require(keeping->encode() == InkNeutralDocument::decode(input).encode(), "a stroke copied from its text differs");
  return 0;
}
