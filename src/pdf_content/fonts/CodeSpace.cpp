#include "pdf_content/fonts/CodeSpace.hpp"

#include <algorithm>
#include <bit>

#include "platform/text/Graphemes.hpp"

namespace quirela {
namespace {

constexpr CodeSpace::ByteRange highSurrogateLead{0xD8, 0xDB};
constexpr CodeSpace::ByteRange gbkLead{0x81, 0xFE};
constexpr CodeSpace::ByteRange eucLead{0xA1, 0xFE};
constexpr uint8_t eucSingleShift = 0x8E;

constexpr size_t bitsPerWord = 64;

}  // namespace

CodeSpace CodeSpace::lead(ByteRange first, ByteRange second) {
  CodeSpace space(Kind::lead);
  space.leadBytes_ = {first, second};
  return space;
}

CodeSpace CodeSpace::ranges(const CodespaceTable& table) {
  CodeSpace space(Kind::ranges);
  space.ranges_ = &table;
  return space;
}

CodeSpace CodeSpace::predefined(TextView name) {
  const auto has = [&](TextView part) { return text::contains(name, part); };
  if (text::startsWith(name, "Uni")) {
    if (has("UTF8")) return CodeSpace(Kind::utf8);
    if (has("UTF16")) return CodeSpace(Kind::utf16);
    return fixed(has("UTF32") ? 4 : 2);
  }
  if (has("RKSJ")) return lead({0x81, 0x9F}, {0xE0, 0xFC});
  if (has("GBK2K")) return CodeSpace(Kind::gbk2k);
  if (has("GBK") || has("UHC")) return lead(gbkLead);
  if (has("HKscs")) return lead({0x88, 0xFE});
  if (has("B5")) return lead({0xA1, 0xFE});
  if (text::startsWith(name, "CNS-EUC")) return CodeSpace(Kind::cnsEUC);
  if (name == "EUC-H" || name == "EUC-V") return lead(eucLead, {eucSingleShift, eucSingleShift});
  if (has("EUC")) return lead(eucLead);
  return fixed(2);
}

size_t CodeSpace::variableLength(ByteView rest) const {
  const uint8_t first = rest.front();
  switch (kind_) {
    case Kind::lead: return leadBytes_[0].contains(first) || leadBytes_[1].contains(first) ? 2 : 1;
    case Kind::ranges: return ranges_->length(rest);
    case Kind::utf16: return highSurrogateLead.contains(first) ? 4 : 2;
    case Kind::utf8: {
      const auto announced = static_cast<size_t>(std::countl_one(first));
      return announced >= 2 && announced <= 4 ? announced : 1;
    }
    case Kind::gbk2k:
      if (!gbkLead.contains(first)) return 1;
      return rest.size() > 1 && ascii::isDigit(rest[1]) ? 4 : 2;
    case Kind::cnsEUC:
      if (first == eucSingleShift) return 4;
      return eucLead.contains(first) ? 2 : 1;
    case Kind::fixed: break;
  }
  return fixedLength_;
}

CodespaceTable::CodespaceTable(std::span<const CodeSpace::Range> ranges) {
  for (size_t length = 1; length <= maxCodeLength; ++length) {
    std::vector<CodeSpace::Range> ofLength;
    for (const CodeSpace::Range& range : ranges) {
      if (range.length == length) ofLength.push_back(range);
    }
    if (ofLength.empty()) continue;
    std::ranges::sort(ofLength, {}, [](const CodeSpace::Range& range) { return range.bytes; });
    const auto repeats = std::ranges::unique(ofLength, {}, [](const CodeSpace::Range& range) { return range.bytes; });
    ofLength.erase(repeats.begin(), repeats.end());
    OfLength& table = lengths_.emplace_back(OfLength{length, (ofLength.size() + bitsPerWord - 1) / bitsPerWord});
    isLarge_ |= table.words > 1;
    table.sets.resize(length * 256 * table.words);
    for (size_t index = 0; index < ofLength.size(); ++index) {
      const uint64_t bit = uint64_t{1} << (index % bitsPerWord);
      for (size_t position = 0; position < length; ++position) {
        const CodeSpace::ByteRange bounds = ofLength[index].bytes[position];
        for (size_t byte = bounds.low; byte <= bounds.high; ++byte) {
          table.sets[(position * 256 + byte) * table.words + index / bitsPerWord] |= bit;
        }
      }
    }
    if (table.words > 1) table.summarize();
  }
}

void CodespaceTable::OfLength::summarize() {
  summaryWords = (words + bitsPerWord - 1) / bitsPerWord;
  summaries.resize(length * 256 * summaryWords);
  for (size_t slot = 0; slot < length * 256; ++slot) {
    for (size_t word = 0; word < words; ++word) {
      if (sets[slot * words + word] != 0)
        summaries[slot * summaryWords + word / bitsPerWord] |= uint64_t{1} << (word % bitsPerWord);
    }
  }
}

size_t CodespaceTable::length(ByteView rest) const {
  if (!isLarge_) return search(rest);
  const ByteView code = rest.first(std::min(rest.size(), maxCodeLength));
  const uint64_t key = uint64_t{code.size()} << 32 | codeValue(code);
  if (!remembered_) remembered_ = std::make_unique<uint64_t[]>(rememberedCodes);
  uint64_t& slot = remembered_[(key * 0x9E3779B97F4A7C15U) >> (64 - std::countr_zero(rememberedCodes))];
  if ((slot & 0xFF'FFFF'FFFFU) != key) slot = key | uint64_t{search(code)} << 40;
  return static_cast<size_t>(slot >> 40);
}

size_t CodespaceTable::search(ByteView rest) const {
  for (const OfLength& table : lengths_) {
    if (table.length > rest.size()) break;
    if (table.holds(rest)) return table.length;
  }
  return lengths_.front().length;
}

bool CodespaceTable::OfLength::holds(ByteView code) const {
  if (words == 1) return holdsIn(code, 0);
  for (size_t part = 0; part < summaryWords; ++part) {
    uint64_t candidates = summary(0, code[0])[part];
    for (size_t position = 1; position < length && candidates != 0; ++position)
      candidates &= summary(position, code[position])[part];
    for (; candidates != 0; candidates &= candidates - 1) {
      if (holdsIn(code, part * bitsPerWord + static_cast<size_t>(std::countr_zero(candidates)))) return true;
    }
  }
  return false;
}

bool CodespaceTable::OfLength::holdsIn(ByteView code, size_t word) const {
  uint64_t ranges = set(0, code[0])[word];
  for (size_t position = 1; position < length && ranges != 0; ++position) ranges &= set(position, code[position])[word];
  return ranges != 0;
}

}  // namespace quirela
