// LZW (ISO 32000-1, 7.4.4). Every string of the table has been written before, so an entry is a place in the output.

#include <algorithm>
#include <bit>

#include "pdf/Filters.hpp"
#include "pdf/Limits.hpp"

namespace quirela::RozIDU::Filters {
namespace {

constexpr size_t clearTable = 256;
constexpr size_t endOfData = 257;
constexpr size_t firstEntry = 258;
constexpr size_t lastEntry = 4095;

struct Run {
  size_t start = 0;
  size_t length = 0;
};

// Reads codes from the most significant bit on.
class CodeReader {
 public:
  explicit CodeReader(ByteView data) : rest_(data) {}

  size_t next(size_t width) {
    for (; count_ < width; count_ += 8) {
      if (rest_.empty()) return endOfData;
      buffer_ = buffer_ << 8 | rest_.front();
      rest_ = rest_.subspan(1);
    }
    count_ -= width;
    return buffer_ >> count_ & ((1U << width) - 1);
  }

 private:
  ByteView rest_;
  uint32_t buffer_ = 0;
  size_t count_ = 0;
};

// The last byte of the newest entry is the first one written here, so it is copied after the others.
void repeat(Run run, Bytes& out) {
  const size_t start = out.size();
  out.resize(start + run.length);
  std::copy_n(&out[run.start], run.length - 1, &out[start]);
  out.back() = out[run.start + run.length - 1];
}

}  // namespace

Bytes lzw(ByteView data, bool earlyChange, size_t most, bool& isCut) {
  Bytes out;
  CodeReader codes(data);
  std::vector<Run> entries;
  std::optional<Run> previous;
  for (;;) {
    const size_t nextEntry = firstEntry + entries.size();
    const size_t code = codes.next(std::bit_width(std::min(nextEntry + earlyChange, lastEntry)));
    if (code == clearTable) {
      entries.clear();
      previous.reset();
      continue;
    }
    if (previous && nextEntry <= lastEntry) entries.push_back({previous->start, previous->length + 1});
    if (code == endOfData || code >= firstEntry + entries.size()) break;
    if (out.size() >= std::min(most, limits::filterOutput)) {
      isCut = true;
      break;
    }
    const size_t start = out.size();
    if (code < clearTable) {
      out.push_back(static_cast<uint8_t>(code));
    } else {
      repeat(entries[code - firstEntry], out);
    }
    previous = Run{start, out.size() - start};
  }
  return out;
}

}  // namespace quirela::RozIDU::Filters
