#pragma once

#include <optional>

namespace quirela::InkPlacementResolver {

// The value in the slot, which is made the first time it is asked for.
template <class Value, class Make>
const Value& memoized(std::optional<Value>& slot, Make make) {
  if (!slot) slot.emplace(make());
  return *slot;
}

}  // namespace quirela::InkPlacementResolver
