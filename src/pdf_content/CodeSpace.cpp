/*
 * Works out how many bytes the next character code of a string takes. A code space is built from a
 * fixed length, from a list of ranges or from the name of a predefined CMap, and is then asked
 * about what is left of the string. For codes of varying length the answer comes from the leading
 * bytes, and it may exceed what is left; length() then cuts it down.
 */
#include "pdf_content/CodeSpace.hpp"

#include <bit>

#include "platform/text/Graphemes.hpp"

namespace quirela {
namespace {

constexpr CodeSpace::ByteRange highSurrogateLead{0xD8, 0xDB};
constexpr CodeSpace::ByteRange gbkLead{0x81, 0xFE};
constexpr CodeSpace::ByteRange eucLead{0xA1, 0xFE};
constexpr uint8_t eucSingleShift = 0x8E;

// Reads range.length bytes of `rest` without a test, so the caller must make sure that they are
// there.
bool opens(const CodeSpace::Range& range, ByteView rest) {
  for (size_t i = 0; i < range.length; ++i) {
    if (!range.bytes[i].contains(rest[i])) return false;
  }
  return true;
}

}  // namespace

CodeSpace CodeSpace::lead(ByteRange first, ByteRange second) {
  CodeSpace space(Kind::lead);
  space.leadBytes_ = {first, second};
  return space;
}

CodeSpace CodeSpace::ranges(std::span<const Range> list) {
  CodeSpace space(Kind::ranges);
  space.ranges_ = list;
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
  // Has to precede the test for GBK, which this name contains as well and which would allow codes
  // of two bytes at most.
  if (has("GBK2K")) return CodeSpace(Kind::gbk2k);
  if (has("GBK") || has("UHC")) return lead(gbkLead);
  if (has("HKscs")) return lead({0x88, 0xFE});
  if (has("B5")) return lead({0xA1, 0xFE});
  // The two narrower EUC tests go before the general one, under which 0x8E would be a code of one
  // byte.
  if (text::startsWith(name, "CNS-EUC")) return CodeSpace(Kind::cnsEUC);
  if (name == "EUC-H" || name == "EUC-V") return lead(eucLead, {eucSingleShift, eucSingleShift});
  if (has("EUC")) return lead(eucLead);
  return fixed(2);
}

size_t CodeSpace::variableLength(ByteView rest) const {
  const uint8_t first = rest.front();
  switch (kind_) {
    case Kind::lead: return leadBytes_[0].contains(first) || leadBytes_[1].contains(first) ? 2 : 1;
    case Kind::ranges: return lengthInRanges(rest);
    case Kind::utf16: return highSurrogateLead.contains(first) ? 4 : 2;
    case Kind::utf8: {
      // 0xE3 is 11100011 in binary and announces 3 bytes. A stray 0x80 gives 1 and 0xFF gives 8;
      // both then count as single bytes.
      const auto announced = static_cast<size_t>(std::countl_one(first));
      return announced >= 2 && announced <= 4 ? announced : 1;
    }
    case Kind::gbk2k:
      if (!gbkLead.contains(first)) return 1;
      // 81 30 opens a code of four bytes, 81 40 one of two.
      return rest.size() > 1 && ascii::isDigit(rest[1]) ? 4 : 2;
    case Kind::cnsEUC:
      if (first == eucSingleShift) return 4;
      return eucLead.contains(first) ? 2 : 1;
    case Kind::fixed: break;
  }
  return fixedLength_;
}

// Bytes that lie in no range count as a code of the shortest length.
size_t CodeSpace::lengthInRanges(ByteView rest) const {
  for (const Range& range : ranges_) {
    // The lengths ascend, so no later range fits either.
    if (range.length > rest.size()) break;
    if (opens(range, rest)) return range.length;
  }
  return ranges_.front().length;
}

}  // namespace quirela
