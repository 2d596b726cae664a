#include "pdf_content/fonts/CodeSpace.hpp"

#include "pdf_content/fonts/EmbeddedCMap.hpp"
#include "support/PdfBuilder.hpp"
#include "support/PdfReading.hpp"
#include "support/Strings.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <random>
#include <utility>
#include <vector>

namespace quirela::test {
namespace {

// The rule as it reads: each length in turn, each range of it in turn.
size_t lengthByTryingEachRange(std::span<const CodeSpace::Range> ranges, ByteView rest) {
  size_t fallback = maxCodeLength;
  for (size_t length = 1; length <= std::min(maxCodeLength, rest.size()); ++length) {
    for (const CodeSpace::Range& range : ranges) {
      if (range.length != length) continue;
      fallback = std::min(fallback, length);
      bool holds = true;
      for (size_t position = 0; position < length; ++position) holds &= range.bytes[position].contains(rest[position]);
      if (holds) return length;
    }
  }
  return std::min(fallback, rest.size());
}

// Bytes from a few values, so that codes often fall in ranges and often just outside.
uint8_t someByte(std::mt19937& random) { return static_cast<uint8_t>(random() % 14 * 19); }

CodeSpace::ByteRange someBounds(std::mt19937& random, bool open) {
  if (open) return {0, 0xFF};
  const uint8_t low = someByte(random);
  const auto high = static_cast<uint8_t>(std::min<size_t>(255, low + random() % 2 * 19));
  return {low, high};
}

// Ranges open at some positions and shut or narrow at the others, which pass every word of a summary by position, and a
// few shorter ones of single codes, among them a byte that no code opens with: a code that the longer ranges do not
// hold is then cut to one byte, so that every answer tells whether they hold it.
std::vector<CodeSpace::Range> someRanges(std::mt19937& random, size_t count) {
  std::vector<CodeSpace::Range> ranges(count);
  const size_t longest = 2 + random() % (maxCodeLength - 1);
  for (CodeSpace::Range& range : ranges) {
    const bool isShorter = random() % 64 == 0;
    range.length = isShorter ? 1 + random() % longest : longest;
    for (size_t position = 0; position < range.length; ++position) {
      range.bytes[position] = someBounds(random, !isShorter && random() % 6 == 0);
      if (isShorter) range.bytes[position].high = range.bytes[position].low;
      // Bounds the wrong way round hold no byte.
      if (random() % 97 == 0) std::swap(range.bytes[position].low, range.bytes[position].high);
    }
  }
  ranges.push_back({1, {{{1, 1}}}});
  return ranges;
}

TEST(CodeSpace, CutsCodesAsTryingEachRangeInTurnDoes) {
  std::mt19937 random(16);
  for (int table = 0; table < 200; ++table) {
    // Some hold half the codes, some more than 4,096 ranges of a length.
    const size_t count = table % 3 == 0    ? 1 + random() % 60
                         : table % 10 == 1 ? 4000 + random() % 2000
                                           : 60 + random() % 600;
    const std::vector<CodeSpace::Range> ranges = someRanges(random, count);
    const CodespaceTable codespace(ranges);
    const CodeSpace space = CodeSpace::ranges(codespace);
    std::vector<std::vector<uint8_t>> codes(400);
    for (auto& code : codes) {
      code.resize(1 + random() % 6);
      for (uint8_t& byte : code) byte = someByte(random);
    }
    // The second time round, codes meet states that the first made.
    for (int round = 0; round < 2; ++round) {
      for (const auto& code : codes) {
        ASSERT_EQ(space.length(code), lengthByTryingEachRange(ranges, code))
            << "table " << table << " of " << count << ", code of " << code.size();
      }
    }
  }
}

size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Each range shut at one of the first three bytes and at the last to the same byte, so that every prefix of three bytes
// is held by ranges of its own, and a code is held when its last byte repeats one of the others; one byte that no code
// opens with is a code of its own, so that a code held by none is cut to one byte.
std::vector<CodeSpace::Range> rangesOfDistinctPrefixes() {
  std::vector<CodeSpace::Range> ranges;
  for (size_t position = 0; position < 3; ++position) {
    for (size_t byte = 0; byte < 256; ++byte) {
      CodeSpace::Range range{4, {{{0, 0xFF}, {0, 0xFF}, {0, 0xFF}, {0, 0xFF}}}};
      range.bytes[position] = range.bytes[3] = {static_cast<uint8_t>(byte), static_cast<uint8_t>(byte)};
      ranges.push_back(range);
    }
  }
  ranges.push_back({1, {{{0xFF, 0xFF}}}});
  return ranges;
}

// Shows `space` the codes of `count` new prefixes from `first` on, and checks each.
void cutCodesOfNewPrefixes(const CodeSpace& space, std::span<const CodeSpace::Range> ranges, uint32_t first,
                           uint32_t count, std::mt19937& random) {
  for (uint32_t prefix = first; prefix < first + count; ++prefix) {
    std::array<uint8_t, 4> code{static_cast<uint8_t>(prefix % 255), static_cast<uint8_t>(prefix / 255),
                                static_cast<uint8_t>(prefix / 255 / 256), static_cast<uint8_t>(random())};
    if (random() % 2 == 0) code[3] = code[random() % 3];
    const bool isHeld = code[3] == code[0] || code[3] == code[1] || code[3] == code[2];
    ASSERT_EQ(space.length(code), isHeld ? 4 : 1) << prefix;
    if (prefix % 997 == 0) {
      ASSERT_EQ(space.length(code), lengthByTryingEachRange(ranges, code));
    }
  }
}

TEST(CodeSpace, ForgetsWhatItLearntOfPrefixesRatherThanGrowWithThem) {
  const std::vector<CodeSpace::Range> ranges = rangesOfDistinctPrefixes();
  const size_t before = heapInUse();
  const CodespaceTable codespace(ranges);
  std::mt19937 random(16);
  cutCodesOfNewPrefixes(CodeSpace::ranges(codespace), ranges, 0, 400'000, random);
  EXPECT_LT(heapInUse() - before, size_t{16} << 20);
}

TEST(CodeSpace, TheTablesOfADocumentForgetTogetherRatherThanEachGrow) {
  // Each table learns almost all that it would remember alone, some megabytes; together they hold what one document
  // may.
  const std::vector<CodeSpace::Range> ranges = rangesOfDistinctPrefixes();
  const size_t before = heapInUse();
  CodespaceMemory memory;
  std::vector<std::unique_ptr<const CodespaceTable>> tables;
  for (int table = 0; table < 64; ++table) tables.push_back(std::make_unique<const CodespaceTable>(ranges, &memory));
  std::mt19937 random(16);
  for (const auto& table : tables) cutCodesOfNewPrefixes(CodeSpace::ranges(*table), ranges, 0, 16'000, random);
  EXPECT_LT(heapInUse() - before, size_t{64} << 20);
}

TEST(CodeSpace, ACMapThatTheDocumentCannotHoldIsRefused) {
  // Room for a small table or two and not for one of 4,096 four-byte ranges, which a refused CMap gives back while it
  // is read.
  std::string many;
  for (size_t index = 0; index < 4096; ++index) {
    char bounds[32];
    std::snprintf(bounds, sizeof bounds, "<%08zX><%08zX>", index << 8, index << 8 | 0xFF);
    many += bounds;
  }
  PdfBuilder pdf;
  const auto cmapOf = [&](const std::string& ranges) {
    return pdf.addStream("", "begincodespacerange " + ranges + " endcodespacerange 1 begincidchar <41> 7 endcidchar");
  };
  const int few = cmapOf("<00><80> <8140><9FFC>");
  const int tooMany = cmapOf(many);
  const int fewAgain = cmapOf("<00><80>");
  // More than the room would hold while they are read, but only two distinct ones.
  const int twoRepeated = cmapOf(test::repeated("<00><80> <8140><9FFC> ", 20'000));
  const auto file = openPdf(pdf.build());
  ASSERT_TRUE(file);
  const auto stream = [&](int number) { return file->object(number).value_or(RozIDU::Value()).stream(); };
  CodespaceMemory memory(size_t{128} << 10);
  const auto first = EmbeddedCMap::read(*stream(few), memory);
  const auto refused = EmbeddedCMap::read(*stream(tooMany), memory);
  const auto second = EmbeddedCMap::read(*stream(fewAgain), memory);
  ASSERT_TRUE(first && refused && second);
  EXPECT_FALSE(first->isRefused() || second->isRefused());
  EXPECT_TRUE(refused->isRefused());
  EXPECT_EQ(first->codeSpace().length(ByteView(reinterpret_cast<const uint8_t*>("\x81\x40"), 2)), 2u);
  EXPECT_EQ(second->cid(0x41), 7);
  const auto twoOften = EmbeddedCMap::read(*stream(twoRepeated), memory);
  ASSERT_TRUE(twoOften && !twoOften->isRefused());
  EXPECT_EQ(twoOften->codeSpace().length(ByteView(reinterpret_cast<const uint8_t*>("\x81\x40"), 2)), 2u);
  EXPECT_EQ(twoOften->codeSpace().length(ByteView(reinterpret_cast<const uint8_t*>("\x41\x40"), 2)), 1u);
  // The same CMap fits where there is room.
  CodespaceMemory roomy;
  const auto held = EmbeddedCMap::read(*stream(tooMany), roomy);
  ASSERT_TRUE(held && !held->isRefused());
  EXPECT_EQ(held->codeSpace().length(ByteView(reinterpret_cast<const uint8_t*>("\x00\x00\x0F\x80"), 4)), 4u);
}

}  // namespace
}  // namespace quirela::test
