#include "estimator/lines/LineAssembly.hpp"

#include <gmock/gmock.h>

namespace quirela {
namespace {

using testing::ElementsAre;
using Entries = std::vector<std::vector<int32_t>>;
using Traits = PageGlyph::Traits;

PageGlyph glyph(double x, double y, double size = 10, uint8_t traits = 0) {
  return {.origin = {x, y}, .advance = size / 2, .size = size, .traits = {traits}};
}

std::vector<LineAssembly::Line> assemble(std::vector<PageGlyph> glyphs) {
  return LineAssembly::lines({.glyphs = std::move(glyphs)});
}

Entries entriesOf(std::vector<PageGlyph> glyphs) {
  Entries entries;
  for (const auto& line : assemble(std::move(glyphs))) entries.push_back(line.glyphs);
  return entries;
}

TEST(LineAssembly, AGlyphJoinsByItsGapAndShift) {
  // Each follows a 10-point glyph that ends at (100, 100).
  const struct {
    const char* what;
    PageGlyph next;
    bool joins;
  } cases[] = {
      {"a tab stop", glyph(500, 100), true},
      {"three sizes back", glyph(70, 100), true},
      {"further back", glyph(69, 100), false},
      {"back and off the level", glyph(89, 99), false},
      {"a small shift at any gap", glyph(500, 105.5), true},
      {"a larger shift nearby", glyph(102.5, 94), true},
      {"a larger shift further on", glyph(103, 94), false},
      {"nearly a row away and touching", glyph(100, 91), true},
      {"nearly a row away and apart", glyph(101, 91), false},
      {"the next row", glyph(100, 90), false},
      {"a high superscript", glyph(109, 109, 7), true},
      {"a deep subscript", glyph(109, 91, 7), false},
      {"another direction", {.origin = {100, 100}, .baseline = {0, 1}, .size = 10}, false},
  };
  for (const auto& [what, next, joins] : cases) {
    EXPECT_EQ(assemble({glyph(95, 100), next}).size(), joins ? 1 : 2) << what;
  }
}

TEST(LineAssembly, ReturnsToTheRowAfterAHighScript) {
  const auto after = [](double x) { return assemble({glyph(95, 100), glyph(100, 109, 6), glyph(x, 100)}); };
  EXPECT_EQ(after(107).size(), 2);
  EXPECT_EQ(after(133).size(), 2);
  const auto lines = after(108);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].hasMixedBaselines);
  EXPECT_EQ(lines[0].baseline, 100);
}

TEST(LineAssembly, BreaksWordsAtGapsAndBlanks) {
  const PageGlyph first = glyph(0, 0);
  const PageGlyph shown = glyph(5, 0, 10, Traits::blank);
  const PageGlyph replaced = glyph(5, 0, 10, Traits::blank | Traits::hiddenByActualText);
  const PageGlyph clipped = glyph(5, 0, 10, Traits::clipped);
  EXPECT_EQ(entriesOf({first, glyph(6.5, 0), glyph(13.25, 0)}), (Entries{{0, 1, -1, 2}}));
  EXPECT_EQ(entriesOf({first, shown, replaced, clipped, glyph(5, 0)}), (Entries{{0, -1, 4}}));
  EXPECT_EQ(entriesOf({first, replaced, glyph(5.5, 0), replaced, glyph(11.25, 0)}), (Entries{{0, 2, -1, 4}}));
  EXPECT_EQ(entriesOf({shown, glyph(5, 0), first}), (Entries{{2, 1}}));
  EXPECT_EQ(entriesOf({shown, clipped}), Entries{});
}

TEST(LineAssembly, MeasuresATurnedLineAcrossItsDirection) {
  const auto upwards = [](double x, double y, double size) {
    return PageGlyph{.origin = {x, y}, .baseline = {0, 1}, .advance = 5, .size = size};
  };
  EXPECT_THAT(LineAssembly::lines({.fontExtents = {{0.75, 0.25}}, .glyphs = {upwards(50, 10, 8), upwards(51, 15, 12)}}),
              ElementsAre(LineAssembly::Line{
                  .glyphs = {0, 1}, .box = {42, 10, 12, 10}, .baseline = -51, .size = 12, .direction = Direction::up}));
}

TEST(DropCaps, GoInFrontOfTheLineTheyOpen) {
  const auto lines = assemble({glyph(100, 76, 40), glyph(0, 0), glyph(120, 88), glyph(121, 100)});
  ASSERT_EQ(lines.size(), 3);
  EXPECT_FALSE(lines[1].hasDropCap);
  EXPECT_EQ(lines[2], (LineAssembly::Line{{0, 3}, {100, 97, 26, 12}, 100, 10, Direction::right, false, true}));
}

TEST(DropCaps, StayAloneWithoutALineAtTheirTop) {
  const auto linesWithTextAt = [](double x, double y) {
    return assemble({glyph(100, 76, 40), glyph(0, 0), glyph(x, y)}).size();
  };
  EXPECT_EQ(linesWithTextAt(130, 106), 2);
  EXPECT_EQ(linesWithTextAt(131, 100), 3);
  EXPECT_EQ(linesWithTextAt(117, 100), 3);
  EXPECT_EQ(linesWithTextAt(121, 107), 3);
  EXPECT_EQ(linesWithTextAt(121, 92), 3);
}

TEST(DropCaps, ALineThatReceivedOneIsNotMovedOn) {
  const PageGlyph elsewhere = glyph(0, -500);
  EXPECT_EQ(entriesOf({glyph(60, 48, 80), elsewhere, glyph(100, 76, 40), elsewhere, glyph(121, 100)}),
            (Entries{{1}, {0, 2}, {3}, {4}}));
}

}  // namespace
}  // namespace quirela
