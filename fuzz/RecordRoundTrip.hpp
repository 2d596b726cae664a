// What the targets of the JSON record readers check: a record that reads writes the same bytes again and again, and
// what it writes reads back as the same record
// where records compare. A host stores what the library wrote, so a record that drifted on each
// round would change documents that nobody edited.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.hpp"
#include "platform/Failure.hpp"

namespace quirela::fuzz {

template <class Decode, class Encode>
void checkRoundTrip(std::string_view input, Decode decode, Encode encode) {
  std::optional<decltype(decode(input))> record;
  try {
    record.emplace(decode(input));
  } catch (const Failure&) {
    return;
  }
  const std::string written = encode(*record);
  const auto again = decode(written);
  if constexpr (std::equality_comparable<decltype(again)>)
    require(again == *record, "a written record reads back changed");
  require(encode(again) == written, "a record read back writes other bytes");
}

}  // namespace quirela::fuzz
