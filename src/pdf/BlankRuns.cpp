#include "pdf/BlankRuns.hpp"

#include <algorithm>
#include <iterator>

#include "pdf/Syntax.hpp"

namespace quirela::RozIDU {

size_t BlankRuns::skip(ByteView bytes, size_t position) {
  auto next = runs_.upper_bound(position);
  if (next != runs_.begin() && position < std::prev(next)->second) return std::prev(next)->second;
  const size_t known = next == runs_.end() ? bytes.size() : std::min(next->first, bytes.size());
  size_t end = position;
  while (end < known && isWhitespace(bytes[end])) ++end;
  if (end == known && next != runs_.end() && next->first == known) {
    end = next->second;
    runs_.erase(next);
  }
  if (end > position) runs_.emplace(position, end);
  return end;
}

}  // namespace quirela::RozIDU
