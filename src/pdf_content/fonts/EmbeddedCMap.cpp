#include "pdf_content/fonts/EmbeddedCMap.hpp"

#include <algorithm>
#include <array>

#include "pdf/Syntax.hpp"
#include "pdf_content/fonts/CMapReader.hpp"

namespace quirela {
namespace {

constexpr int64_t maxMappedCodes = 300'000;
// Codes that are mapped again count again.
constexpr int64_t maxCodesInRanges = 1'000'000;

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

std::optional<EmbeddedCMap> EmbeddedCMap::read(const RozIDU::Stream& stream) {
  const RozIDU::SharedBytes data = stream.data();
  if (!data) return std::nullopt;
  EmbeddedCMap cmap;
  for (CMapReader reader(*data); reader.nextSection();) {
    if (reader.takeSectionName("codespacerange")) {
      cmap.readCodespaceRanges(reader);
    } else if (reader.takeSectionName("cidrange")) {
      cmap.readCIDRanges(reader);
    } else if (reader.takeSectionName("cidchar")) {
      cmap.readCIDChars(reader);
    }
  }
  if (cmap.codeRanges_.empty()) return std::nullopt;
  cmap.codespace_ = std::make_shared<const CodespaceTable>(cmap.codeRanges_);
  cmap.codeRanges_ = {};
  return cmap;
}

void EmbeddedCMap::readCodespaceRanges(CMapReader& reader) {
  while (const auto low = readCode(reader)) {
    const auto high = readCode(reader);
    if (!high) return;
    if (low->length != high->length) continue;
    CodeSpace::Range range{low->length};
    for (size_t i = 0; i < range.length; ++i) range.bytes[i] = {low->bytes[i], high->bytes[i]};
    codeRanges_.push_back(range);
  }
}

void EmbeddedCMap::readCIDRanges(CMapReader& reader) {
  while (const auto low = readCode(reader)) {
    const auto high = readCode(reader);
    const auto firstCID = high ? reader.decimal() : std::nullopt;
    if (!firstCID) return;
    const int64_t count = std::clamp<int64_t>(high->value() - low->value() + 1, 0, maxCodesInRanges - codesInRanges_);
    codesInRanges_ += map(low->value(), count, *firstCID);
  }
}

void EmbeddedCMap::readCIDChars(CMapReader& reader) {
  while (const auto code = readCode(reader)) {
    const auto selected = reader.decimal();
    if (!selected) return;
    map(code->value(), 1, *selected);
  }
}

int64_t EmbeddedCMap::map(int64_t firstCode, int64_t count, int64_t firstCID) {
  const int64_t end =
      cidOffsets_.endAfterNewKeys(firstCode, firstCode + count, maxMappedCodes - cidOffsets_.keyCount());
  cidOffsets_.assign(firstCode, end, firstCID - firstCode);
  return end - firstCode;
}

}  // namespace quirela
