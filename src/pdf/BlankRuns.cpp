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
    spare_ = runs_.extract(next);
  }
  if (end > position) remember(position, end);
  return end;
}

// The stretches do not overlap, so those that end first also begin first.
void BlankRuns::forgetBefore(size_t position) {
  while (!runs_.empty() && runs_.begin()->second <= position) spare_ = runs_.extract(runs_.begin());
}

// No stretch begins where one that is known does: `skip` asks only about a position outside those.
void BlankRuns::remember(size_t start, size_t end) {
  if (spare_.empty()) {
    runs_.emplace(start, end);
    return;
  }
  spare_.key() = start;
  spare_.mapped() = end;
  spare_ = runs_.insert(std::move(spare_)).node;
}

}  // namespace quirela::RozIDU
