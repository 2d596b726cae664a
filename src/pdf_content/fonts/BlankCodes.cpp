/*
 * Finds a font's blank codes from whichever source describes its encoding: an embedded ToUnicode
 * map, the name of a predefined CMap, a character collection, or the differences of a simple
 * encoding. Only the map is parsed, section by section, into a list of its own; the names choose
 * among constant tables. An empty list means that no blank code is known, while an absent result
 * means that the source could not be read or does not say.
 */
#include "pdf_content/fonts/BlankCodes.hpp"

#include <algorithm>

#include "pdf/Syntax.hpp"
#include "pdf/TextString.hpp"
#include "pdf_content/Entries.hpp"
#include "pdf_content/fonts/CMapReader.hpp"
#include "pdf_content/fonts/CodeSpace.hpp"
#include "platform/Numbers.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::BlankCodes {
namespace {

using Codes = std::span<const uint32_t>;

// The space, the no-break space where there is one, and the ideographic space, as each encoding writes them.
constexpr uint32_t inUtf16[] = {0x20, 0xA0, 0x3000};
// Each code is its UTF-8 bytes read as one number: U+3000 is E3 80 80.
constexpr uint32_t inUtf8[] = {0x20, 0xC2A0, 0xE38080};
constexpr uint32_t inShiftJis[] = {0x20, 0x8140};
constexpr uint32_t inBig5[] = {0x20, 0xA140};
constexpr uint32_t inEuc[] = {0x20, 0xA1A1};

// The CIDs of the spaces in the public character collections.
constexpr uint32_t inJapan1[] = {1, 231, 633};
constexpr uint32_t inGB1[] = {1, 96};
constexpr uint32_t inCNS1[] = {1, 99};
constexpr uint32_t inKorea1[] = {1, 101};
constexpr uint32_t inKR[] = {1};

bool isBlankUnit(uint16_t unit) {
  return unit == '\t' || unit == ' ' || unit == 0xA0 || (unit >= 0x2000 && unit <= 0x200A) || unit == 0x202F ||
         unit == 0x205F || unit == 0x3000;
}

// Other characters, such as white space between digits, are skipped. "0020 00A0" is blank, "0020
// 0041" fails at its second unit, and "20" or an empty text is not blank for want of a full unit.
bool isBlankDestination(ByteView hexText) {
  constexpr size_t digitsPerUnit = 4;
  uint16_t unit = 0;
  size_t digits = 0;
  for (const uint8_t byte : hexText) {
    const auto nibble = RozIDU::hexValue(byte);
    if (!nibble) continue;
    // The cast drops the older digits, so the unit holds the last four.
    unit = static_cast<uint16_t>(unit << 4 | *nibble);
    if (++digits % digitsPerUnit == 0 && !isBlankUnit(unit)) return false;
  }
  return digits > 0 && digits % digitsPerUnit == 0;
}

// Only the last eight digits count.
uint32_t sourceCode(ByteView hexText) {
  // The number of digits is not kept: <20> and <0020> both give 0x20.
  uint32_t code = 0;
  for (const uint8_t byte : hexText) {
    if (const auto nibble = RozIDU::hexValue(byte)) code = code << 4 | *nibble;
  }
  return code;
}

void readChars(CMapReader& reader, std::vector<uint32_t>& blanks) {
  while (const auto source = reader.hexString()) {
    const auto destination = reader.hexString();
    if (!destination) break;
    if (isBlankDestination(*destination)) blanks.push_back(sourceCode(*source));
  }
  reader.skip(1);
}

// False when the list is malformed.
bool readDestinationList(CMapReader& reader, uint32_t low, uint32_t high, std::vector<uint32_t>& blanks) {
  if (!reader.takeDelimiter('[')) return false;
  // The counter is wider than a code, so that it cannot wrap to 0 after 0xFFFFFFFF. Destinations
  // beyond `high` are still read, to reach the closing bracket, but add no code: for 5 to 6, a
  // third destination is ignored.
  for (uint64_t code = low; const auto destination = reader.hexString(); ++code) {
    if (code <= high && isBlankDestination(*destination)) blanks.push_back(static_cast<uint32_t>(code));
  }
  return reader.takeDelimiter(']');
}

void readRanges(CMapReader& reader, std::vector<uint32_t>& blanks) {
  while (const auto low = reader.hexString()) {
    const auto high = reader.hexString();
    if (!high) return;
    if (const auto destination = reader.hexString()) {
      // The codes after the first stand for the characters after the destination.
      if (isBlankDestination(*destination)) blanks.push_back(sourceCode(*low));
    } else if (!readDestinationList(reader, sourceCode(*low), sourceCode(*high), blanks)) {
      return;
    }
  }
}

}  // namespace

// The views refer to constants and stay valid for the whole run.
Codes ofCollection(std::optional<ByteView> registry, std::optional<ByteView> ordering) {
  if (!registry || !ordering || RozIDU::textString(*registry) != "Adobe") return {};
  const Text orderingText = RozIDU::textString(*ordering);
  if (orderingText == "Japan1") return inJapan1;
  if (orderingText == "GB1") return inGB1;
  if (orderingText == "CNS1") return inCNS1;
  if (orderingText == "Korea1") return inKorea1;
  return orderingText == "KR" ? inKR : Codes();
}

std::optional<std::vector<uint32_t>> inToUnicode(const RozIDU::Stream& map) {
  const RozIDU::SharedBytes data = map.data();
  if (!data) return std::nullopt;
  std::vector<uint32_t> blanks;
  for (CMapReader reader(*data); reader.nextSection();) {
    if (reader.takeSectionName("bfchar")) {
      readChars(reader, blanks);
    } else if (reader.takeSectionName("bfrange")) {
      readRanges(reader, blanks);
    }
  }
  // Sections can come in any order and repeat a code; `unique` removes only neighbours, so the
  // sorting must come first.
  stableSortBy(blanks);
  blanks.erase(std::unique(blanks.begin(), blanks.end()), blanks.end());
  blanks.shrink_to_fit();
  return blanks;
}

Codes ofPredefined(TextView encoding) {
  const auto has = [&](TextView part) { return text::contains(encoding, part); };
  // The Unicode CMaps are told apart by the form in their name: "UniJIS-UTF16-H" takes the UTF-16
  // list, while "UniJIS-UTF32-H" gets none.
  if (text::startsWith(encoding, "Uni")) {
    if (has("UCS2") || has("UTF16")) return inUtf16;
    return has("UTF8") ? inUtf8 : Codes();
  }
  if (!CodeSpace::predefined(encoding).isLegacyMultibyte()) return {};
  if (has("RKSJ")) return inShiftJis;
  // EUC is what remains once Shift-JIS and Big5 are ruled out by name.
  return has("B5") || has("HKscs") ? inBig5 : inEuc;
}

// A number sets the code of the next name, and each name moves it on by one. In [30 /a /b /space]
// the third name falls on 32, so the answer is true. The first name to fall on 32 decides.
std::optional<bool> code32IsSpace(const RozIDU::Array& differences) {
  int64_t code = 0;
  for (size_t index = 0; index < differences.count(); ++index) {
    const RozIDU::Value element = differences.valueOrNull(index);
    if (const auto glyph = element.name()) {
      if (code == ' ') return *glyph == "space" || *glyph == "nbspace" || *glyph == "nonbreakingspace";
      code = saturatingAdd(code, 1);
    } else {
      // An element that is neither a name nor an integer leaves the code as it was.
      code = element.integer().value_or(code);
    }
  }
  return std::nullopt;
}

}  // namespace quirela::BlankCodes
