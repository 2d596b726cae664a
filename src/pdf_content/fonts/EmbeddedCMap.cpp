#include "pdf_content/fonts/EmbeddedCMap.hpp"

#include <algorithm>
#include <array>

#include "pdf/Syntax.hpp"
#include "pdf_content/fonts/CMapReader.hpp"

namespace quirela {
namespace {

// A CMap that maps more is cut, and a page that shows its font truncated. The CMap of the test corpus that maps the
// most maps 15,688 codes, 2,535 of them in ranges.
constexpr int64_t maxMappedCodes = 300'000;
// Codes that are mapped again count again.
constexpr int64_t maxCodesInRanges = 1'000'000;
// What a codespace range takes while the ranges are read, as their list grows.
constexpr size_t heldWhileRead = 2 * sizeof(CodeSpace::Range);

struct Code {
  std::array<uint8_t, maxCodeLength> bytes{};
  size_t length = 0;

  int64_t value() const { return codeValue(std::span(bytes).first(length)); }
};

std::optional<Code> readCode(CMapReader& reader) {
  const auto text = reader.hexString();
  if (!text) return std::nullopt;
  const auto digits = std::count_if(text->begin(), text->end(), [](uint8_t byte) { return RozIDU::hexValue(byte); });
  if (digits == 0 || static_cast<size_t>(digits) > 2 * maxCodeLength) return std::nullopt;
  Code code;
  code.length = RozIDU::decodeHex(*text, code.bytes.data());
  return code;
}

}  // namespace

std::optional<EmbeddedCMap> EmbeddedCMap::read(const RozIDU::Stream& stream, CodespaceMemory& memory) {
  const RozIDU::SharedBytes data = stream.data();
  if (!data) return std::nullopt;
  EmbeddedCMap cmap;
  bool isHeld = true;
  for (CMapReader reader(*data); isHeld && reader.nextSection();) {
    if (reader.takeSectionName("codespacerange")) {
      isHeld = cmap.readCodespaceRanges(reader, memory);
    } else if (reader.takeSectionName("cidrange")) {
      cmap.readCIDRanges(reader);
    } else if (reader.takeSectionName("cidchar")) {
      cmap.readCIDChars(reader);
    }
  }
  const size_t whileRead = cmap.codeRanges_.size() * heldWhileRead;
  if (isHeld && cmap.codeRanges_.empty()) return std::nullopt;
  if (isHeld) cmap.codespace_ = CodespaceTable::within(cmap.codeRanges_, memory);
  memory.giveBack(whileRead);
  if (!cmap.codespace_) return EmbeddedCMap();
  cmap.codeRanges_ = {};
  return cmap;
}

bool EmbeddedCMap::readCodespaceRanges(CMapReader& reader, CodespaceMemory& memory) {
  while (const auto low = readCode(reader)) {
    const auto high = readCode(reader);
    if (!high) return true;
    if (low->length != high->length) continue;
    if (!memory.take(heldWhileRead) && !makeRoomForRanges(memory)) return false;
    CodeSpace::Range range{low->length};
    for (size_t i = 0; i < range.length; ++i) range.bytes[i] = {low->bytes[i], high->bytes[i]};
    codeRanges_.push_back(range);
  }
  return true;
}

// Leaves each range read so far once, and takes room for one more, unless the distinct ranges hold half of what the
// CMap can have: their table, which takes at least as much again as each range does while it is read, would not fit.
bool EmbeddedCMap::makeRoomForRanges(CodespaceMemory& memory) {
  const size_t couldHave = memory.fixedLeft() + codeRanges_.size() * heldWhileRead;
  const size_t distinct = CodespaceTable::sortAndDeduplicate(codeRanges_);
  memory.giveBack((codeRanges_.size() - distinct) * heldWhileRead);
  codeRanges_.resize(distinct);
  return distinct * heldWhileRead <= couldHave / 2 && memory.take(heldWhileRead);
}

void EmbeddedCMap::readCIDRanges(CMapReader& reader) {
  while (const auto low = readCode(reader)) {
    const auto high = readCode(reader);
    const auto firstCID = high ? reader.decimal() : std::nullopt;
    if (!firstCID) return;
    const int64_t codes = std::max<int64_t>(high->value() - low->value() + 1, 0);
    const int64_t mapped = map(low->value(), std::min(codes, maxCodesInRanges - codesInRanges_), *firstCID);
    codesInRanges_ += mapped;
    isCut_ |= mapped < codes;
  }
}

void EmbeddedCMap::readCIDChars(CMapReader& reader) {
  while (const auto code = readCode(reader)) {
    const auto selected = reader.decimal();
    if (!selected) return;
    isCut_ |= map(code->value(), 1, *selected) < 1;
  }
}

int64_t EmbeddedCMap::map(int64_t firstCode, int64_t count, int64_t firstCID) {
  const int64_t end =
      cidOffsets_.endAfterNewKeys(firstCode, firstCode + count, maxMappedCodes - cidOffsets_.keyCount());
  cidOffsets_.assign(firstCode, end, firstCID - firstCode);
  return end - firstCode;
}

}  // namespace quirela
