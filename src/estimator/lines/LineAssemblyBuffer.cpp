/*
 * Writes the lines of a page into one buffer in two passes: first a fixed-size record for each
 * line, then the entries of all lines back to back. A record points to its entries by position and
 * count, so both passes must go through the lines in the same order.
 */
#include "estimator/lines/LineAssemblyBuffer.hpp"

#include <utility>

#include "quirela/lines.h"

namespace quirela::LineAssemblyBuffer {

namespace {

using LineAssembly::Line;

// Four bytes of tag and five 32-bit numbers.
constexpr size_t headerSize = 24;
// Four 32-bit numbers and six 64-bit reals: 16 + 48. It must change together with writeRecord, as
// the header passes it on.
constexpr size_t recordSize = 64;

constexpr int32_t mixedBaselinesFlag = QUIRELA_LINE_MIXED_BASELINES;
constexpr int32_t rotatedFlag = QUIRELA_LINE_ROTATED;
constexpr int32_t dropCapFlag = QUIRELA_LINE_DROP_CAP;

// The directions are the host's codes.
static_assert(static_cast<int32_t>(Direction::right) == QUIRELA_DIRECTION_RIGHT);
static_assert(static_cast<int32_t>(Direction::up) == QUIRELA_DIRECTION_UP);
static_assert(static_cast<int32_t>(Direction::left) == QUIRELA_DIRECTION_LEFT);
static_assert(static_cast<int32_t>(Direction::down) == QUIRELA_DIRECTION_DOWN);
static_assert(static_cast<int32_t>(Direction::other) == QUIRELA_DIRECTION_OTHER);

void writeRecord(const Line& line, size_t firstEntry, ByteWriter& out) {
  out.int32(firstEntry);
  out.int32(line.glyphs.size());
  out.int32(static_cast<int32_t>(line.direction));
  out.int32((line.hasMixedBaselines ? mixedBaselinesFlag : 0) | (line.direction != Direction::right ? rotatedFlag : 0) |
            (line.hasDropCap ? dropCapFlag : 0));
  // A null box has no edges worth writing, so a default one takes its place.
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
    // Counts entries, word breaks included, and not bytes: lines with 5, 3 and 4 entries start at
    // 0, 5 and 8.
    firstEntry += line.glyphs.size();
  }
  for (const Line& line : lines) {
    for (const int32_t entry : line.glyphs) out.int32(entry);
  }
  return std::move(out).take();
}

}  // namespace quirela::LineAssemblyBuffer
