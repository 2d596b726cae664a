// Values that may not be there, or not yet.
#pragma once

#include <optional>

namespace quirela {

// A copy of what the map holds under the key.
template <class Map, class Key>
std::optional<typename Map::mapped_type> lookUp(const Map& map, const Key& key) {
  const auto entry = map.find(key);
  if (entry == map.end()) return std::nullopt;
  return entry->second;
}

// The value in the slot, which is made the first time it is asked for.
template <class Value, class Make>
const Value& memoized(std::optional<Value>& slot, Make make) {
  if (!slot) slot.emplace(make());
  return *slot;
}

}  // namespace quirela
