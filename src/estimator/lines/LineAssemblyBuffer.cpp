#include "estimator/lines/LineAssemblyBuffer.hpp"

#include <utility>

namespace quirela::LineAssemblyBuffer {

namespace {

using LineAssembly::Line;

constexpr size_t headerSize = 24;
constexpr size_t recordSize = 64;

constexpr int32_t mixedBaselinesFlag = 0x02;
constexpr int32_t rotatedFlag = 0x04;
constexpr int32_t dropCapFlag = 0x08;

void writeRecord(const Line& line, size_t firstEntry, ByteWriter& out) {
  out.int32(firstEntry);
  out.int32(line.glyphs.size());
  out.int32(static_cast<int32_t>(line.direction));
  out.int32((line.hasMixedBaselines ? mixedBaselinesFlag : 0) | (line.direction != Direction::right ? rotatedFlag : 0) |
            (line.hasDropCap ? dropCapFlag : 0));
  const CGRect box = line.box.isNull() ? CGRect() : line.box;
  for (const double real : {line.baseline, line.size, box.minX(), box.minY(), box.maxX(), box.maxY()}) {
    out.float64(real);
  }
}

}  // namespace

Bytes encode(int32_t page, bool truncated, std::span<const Line> lines) {
  size_t entryCount = 0;
  for (const Line& line : lines) entryCount += line.glyphs.size();

  ByteWriter out("QLA1", headerSize + recordSize * lines.size() + sizeof(int32_t) * entryCount);
  out.int32(page);
  out.int32(truncated ? 1 : 0);
  out.int32(lines.size());
  out.int32(entryCount);
  out.int32(recordSize);
  size_t firstEntry = 0;
  for (const Line& line : lines) {
    writeRecord(line, firstEntry, out);
    firstEntry += line.glyphs.size();
  }
  for (const Line& line : lines) {
    for (const int32_t entry : line.glyphs) out.int32(entry);
  }
  return std::move(out).take();
}

}  // namespace quirela::LineAssemblyBuffer
