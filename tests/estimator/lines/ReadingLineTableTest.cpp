/*
 * Decodes binary tables of reading lines and compares the rows with those that were encoded. Most
 * tests start from one row that has a value in all parts of the format, encode it and overwrite a
 * few bytes at a known offset. Decoding must then either throw Failure for the whole table or
 * return a row with the value tidied. The offsets are worked out by hand from that row, so a
 * change to its lists or texts moves them.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "support/LineBuilder.hpp"
#include "support/LineTable.hpp"

namespace quirela {
namespace {

using namespace DocumentStructureEstimator;
using namespace test;
using testing::ElementsAre;

std::vector<TableRow> decode(std::string_view table) { return ReadingLineTable::decode(asBytes(table)); }

template <class Number>
std::string bytesOf(Number number) {
  return {reinterpret_cast<const char*>(&number), sizeof number};
}

// One of everything, with a text of four bytes and two UTF-16 units.
TableRow fullRow() {
  // The text has two UTF-16 units, so the row carries two glyph entries and two units; the second
  // of each is an empty one.
  return {.line = {.pageIndex = 2,
                   .pageHeight = 800,
                   .text = "𝒜",
                   .quad = {{1, 4}, {3, 2}, 3},
                   .fontSize = 9,
                   .isBold = true,
                   .fontName = FontName("Body"),
                   .bandReach = BandReach{50, INFINITY},
                   .startCharacterIndex = -5,
                   .mathFontRatio = 0.5,
                   .significantSizes = {7},
                   .equationCluster = -6,
                   .columnIndent = 11,
                   .isInlineTail = true,
                   .columnWidth = 12,
                   .ownerRow = 0,
                   .droppedGlyphs = {{{1, 2}, 3, 4, 5, 6, true, 65535, "∈", TexMathCodes::Mark::mapstoBar}},
                   .baseline = 2.5,
                   .scriptRuns = {{{1, 1, ScriptRun::Kind::fragment, false, true}}},
                   .units = {{1, 2, 3, 4, FaceClass::mathRoman, true, false}, {}},
                   .verbatimRun = INT64_MIN,
                   .sideways = true,
                   .furniture = Furniture::marginNote,
                   .marginNumbers = "12"},
          .glyphs = {8, -1},
          .characters = {9},
          .otherCharacters = {10},
          .source = 13};
}

// Where the parts of that row's table begin.
constexpr size_t frame = 24;
// A frame opens with its own length in four bytes, hence the 4. The head part has its text at 68,
// the glyph count at 72 and two glyph indices of four bytes from 76, which makes 84.
constexpr size_t head = frame + 4;
constexpr size_t characters = head + 84;
constexpr size_t estimatorState = characters + 8;
constexpr size_t bandReach = estimatorState + 130;
constexpr size_t displayState = bandReach + 20;
constexpr size_t droppedGlyph = displayState + 60;
constexpr size_t end = droppedGlyph + 67 + 8;

std::string patched(size_t offset, const std::string& bytes) {
  return lineTable({fullRow()}).replace(offset, bytes.size(), bytes);
}

TEST(ReadingLineTable, ReadsEveryField) {
  EXPECT_EQ(lineTable({fullRow()}).size(), end);
  const std::vector rows{
      fullRow(), {LineBuilder("plain")}, {LineBuilder("").with(&Line::scriptRuns, std::vector<ScriptRun>())}};
  // Bytes after the last row are ignored. The third row has a list of script runs that is present
  // but empty, and it must come back that way.
  EXPECT_EQ(decode(lineTable(rows) + "ignored"), rows);
  EXPECT_THAT(decode(lineTable({})), testing::IsEmpty());
}

TEST(ReadingLineTable, AFrameMayEndAfterAnyWholePartAndNowhereElse) {
  const std::string table = lineTable({fullRow()}) + "later";
  std::vector<size_t> ends;
  // Each pass states a frame length that ends the row at cut, with the bytes themselves left in
  // place. Only the ends of whole parts decode. The head alone is the least a row can have, and a
  // frame may run past the last known part, as end + 1 shows.
  for (size_t cut = head; cut <= end + 1; ++cut) {
    try {
      decode(std::string(table).replace(frame, 4, bytesOf<int32_t>(cut - head)));
      ends.push_back(cut);
    } catch (const Failure&) {
      continue;
    }
  }
  EXPECT_THAT(ends, ElementsAre(characters, estimatorState, bandReach, displayState, end, end + 1));

  const TableRow plain{LineBuilder("plain")};
  EXPECT_THAT(decode(lineTable({plain}, RowPart::head)), ElementsAre(plain));
}

// Many values lie just past a limit: a glyph may be -1 but not -2, and a mark may be 65535 but not
// 65536. The text "abcd" has four units where the row lists two glyphs.
TEST(ReadingLineTable, AnyBrokenRuleFailsTheTable) {
  const std::tuple<const char*, size_t, std::string> cases[] = {
      {"magic", 3, "2"},
      {"version", 4, bytesOf(0)},
      {"row count", 8, bytesOf(INT32_MAX)},
      {"font count", 12, bytesOf(INT32_MAX)},
      {"absent font name", 16, bytesOf(-1)},
      {"frame length", frame, bytesOf(INT32_MIN)},
      {"page", head, bytesOf(-1)},
      {"font", head + 8, bytesOf(1)},
      {"text longer than its glyphs", head + 68, "abcd"},
      {"glyph count", head + 72, bytesOf(INT32_MAX)},
      {"glyph", head + 76, bytesOf(-2)},
      {"source", estimatorState, bytesOf(-2)},
      {"size count", estimatorState + 4, bytesOf(INT32_MAX)},
      {"furniture", estimatorState + 36, bytesOf(2)},
      {"margin numbers", estimatorState + 40, bytesOf(-2)},
      {"face code", estimatorState + 82, bytesOf(0x1p63)},
      {"half a band reach", bandReach, bytesOf<double>(NAN)},
      {"script run count", displayState + 40, bytesOf(-2)},
      {"script run past the text", displayState + 44, bytesOf(INT32_MAX)},
      {"script kind", displayState + 52, bytesOf(3)},
      {"composing mark", droppedGlyph + 48, bytesOf(53)},
      {"mark", droppedGlyph + 56, bytesOf(65536)},
      {"other character", end - 4, bytesOf(-2)},
  };
  for (const auto& [what, offset, bytes] : cases) EXPECT_THROW(decode(patched(offset, bytes)), Failure) << what;

  EXPECT_THROW(decode(lineTable({{LineBuilder("ab").with(&Line::units, {UnitGeometry()})}})), Failure);
}

TEST(ReadingLineTable, TidiesWhatItAccepts) {
  const auto line = [](size_t offset, const std::string& bytes) { return decode(patched(offset, bytes))[0].line; };
  EXPECT_EQ(line(4, bytesOf(7)), fullRow().line);
  // The first three bytes are a cut-off sequence and become one replacement character. With the
  // exclamation mark that is again two units, so the text still matches its two glyphs.
  EXPECT_EQ(line(head + 68, "\xF0\x9D\x92!").text.bytes(), "\uFFFD!");
  // 10.004 replaces the left edge 1 and now lies right of 3; 30.006 replaces the bottom 2 and now
  // lies above 4. Both pairs are swapped into order, and the values are rounded to hundredths.
  EXPECT_EQ(line(head + 24, bytesOf(10.004) + bytesOf(30.006)).quad, (AnnotationPosition{{3, 30.01}, {10, 4}, 3}));
  EXPECT_EQ(line(estimatorState + 82, bytesOf(22.9)).units[0],
            (UnitGeometry{1, 2, 3, 4, FaceClass::unknown, false, true}));
  EXPECT_THAT(line(estimatorState + 8, bytesOf<double>(NAN)).significantSizes, testing::IsEmpty());
}

}  // namespace
}  // namespace quirela
