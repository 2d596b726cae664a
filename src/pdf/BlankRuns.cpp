#include "pdf/BlankRuns.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "pdf/Syntax.hpp"

namespace quirela::RozIDU {

size_t BlankRuns::skip(ByteView bytes, size_t position) {
  auto next = runs_.upper_bound(position);
  if (next != runs_.begin() && position < std::prev(next)->second) return std::prev(next)->second;
  const size_t known = next == runs_.end() ? bytes.size() : std::min(next->first, bytes.size());
  size_t end = position;
  // Long stretches are mostly spaces, which are passed eight at a time.
  constexpr uint64_t eightSpaces = 0x2020202020202020;
  for (uint64_t eight = 0; end + sizeof eight <= known; end += sizeof eight) {
    std::memcpy(&eight, bytes.data() + end, sizeof eight);
    if (eight != eightSpaces) break;
  }
  while (end < known && isWhitespace(bytes[end])) ++end;
  if (end == known && next != runs_.end() && next->first == known) {
    end = next->second;
    runs_.erase(next);
  }
  if (end > position) runs_.emplace(position, end);
  return end;
}

// The stretches do not overlap, so those that end first also begin first.
void BlankRuns::forgetBefore(size_t position) {
  while (!runs_.empty() && runs_.begin()->second <= position) runs_.erase(runs_.begin());
}

}  // namespace quirela::RozIDU
