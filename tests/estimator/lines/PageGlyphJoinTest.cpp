/*
 * Joins table rows with the glyphs of a page and checks what the rows' lines gain from it. A row
 * names glyphs by their index in the page inventory; the join writes unit geometry, a baseline and
 * dropped glyphs into the row's line in place. The first tests cover what a row gets from the
 * glyphs it names and when a join is refused or leaves the row alone. The last ones cover glyphs
 * that no row accounts for, and which line receives them.
 */
#include "estimator/lines/PageGlyphJoin.hpp"

#include <gmock/gmock.h>

#include "support/LineBuilder.hpp"

namespace quirela {
namespace {

using namespace DocumentStructureEstimator;
using ReadingLineTable::Row;
using test::LineBuilder;
using testing::ElementsAre;
using Traits = PageGlyph::Traits;

// The values index the font lists in pageOf. These have three entries, so unlisted points past
// their end and must fall back to defaults.
enum Font : uint8_t { body, symbols, extension, unlisted };

PageGlyph glyph(double x, double y, Font font = body, uint32_t code = 'a', uint8_t traits = 0) {
  return {.origin = {x, y}, .advance = 5, .size = 10, .font = font, .code = code, .traits = {traits}};
}

PageGlyphInventory pageOf(std::vector<PageGlyph> glyphs) {
  return {.fonts = {"CMR10", "ABCDEF+CMSY10", "CMEX10"},
          .fontExtents = {{0.75, 0.25}, {0.75, 1}, {0.5, 3}},
          .glyphs = std::move(glyphs),
          .fixedPitchFonts = {true}};
}

std::vector<Line> joined(std::vector<Row> rows, const PageGlyphInventory& inventory) {
  std::vector<Row*> page;
  // The join works through these pointers, so rows must not grow or move until the lines have been
  // copied out.
  for (Row& row : rows) page.push_back(&row);
  DocumentFonts fonts;
  PageGlyphJoin::join(page, inventory, fonts);
  std::vector<Line> lines;
  for (const Row& row : rows) lines.push_back(row.line);
  return lines;
}

Row naming(std::vector<int32_t> glyphs) { return {.glyphs = std::move(glyphs)}; }

TEST(PageGlyphJoin, BuildsOneUnitForEachNamedGlyph) {
  PageGlyph turned = glyph(0, 0);
  turned.baseline = {0, 1};
  const auto page = pageOf({glyph(1, 2), glyph(6, 2, extension), glyph(11, 2, unlisted), turned,
                            glyph(16, 2, body, 'a', Traits::invisible)});
  // Turned and invisible glyphs and the -1 still get an empty unit, which keeps the units in step
  // with the row's glyph list.
  EXPECT_THAT(joined({naming({0, 1, 2, 3, 4, -1})}, page)[0].units,
              ElementsAre(UnitGeometry{1, 6, 2, 10, FaceClass::text, false, true},
                          UnitGeometry{6, 11, 2, 10, FaceClass::math, true, false}, UnitGeometry{11, 16, 2, 10},
                          UnitGeometry{}, UnitGeometry{}, UnitGeometry{}));
}

TEST(PageGlyphJoin, TheBaselineIsWhereMostThenTheLargestThenTheLowestGlyphsStand) {
  PageGlyph large = glyph(0, 103);
  large.size = 12;
  const auto page = pageOf({glyph(0, 100.2), glyph(5, 100.3), glyph(0, 97), large});
  const auto lines =
      joined({naming({0, 1, 3}), naming({2, 3}), naming({0, 2}), {.glyphs = {0}, .characters = {2}}}, page);
  // 100.2 and 100.3 both round to the quarter point 100.25 and outvote the larger glyph at 103.
  // With one glyph on each level the larger wins, and at equal size the lower. In the last row, 97
  // comes from a glyph named only under characters.
  EXPECT_EQ(lines[0].baseline, 100.25);
  EXPECT_EQ(lines[1].baseline, 103);
  EXPECT_EQ(lines[2].baseline, 97);
  EXPECT_EQ(lines[3].baseline, 97);
}

TEST(PageGlyphJoin, OnlyATrustedJoinReplacesWhatARowCarried) {
  const Line carried = LineBuilder("a").withUnits().with(&Line::droppedGlyphs, {DroppedGlyph{.size = 3}});
  auto page = pageOf({glyph(0, 0)});
  EXPECT_EQ(joined({{carried, {-1}}}, page)[0], carried);

  // The carried row names nothing, but another row on the page names a glyph, so the join counts.
  // The carried row then loses its dropped glyphs and keeps its units.
  const Line replaced = joined({{carried}, naming({0})}, page)[0];
  EXPECT_EQ(replaced.units, carried.units);
  EXPECT_EQ(replaced.baseline, std::nullopt);
  EXPECT_THAT(replaced.droppedGlyphs, testing::IsEmpty());

  page.truncated = true;
  EXPECT_EQ(joined({{carried, {0}}}, page)[0], carried);
}

TEST(PageGlyphJoin, RefusesAGlyphThatThePageLacks) {
  for (const auto list : {&Row::glyphs, &Row::characters, &Row::otherCharacters}) {
    Row row;
    row.*list = {1};
    EXPECT_THROW(joined({row}, pageOf({glyph(0, 0)})), Failure);
  }
}

TEST(DroppedGlyphs, AreThoseShownAndNotAccountedFor) {
  const auto isDropped = [](const PageGlyph& other, std::vector<int32_t> accountedFor = {}) {
    const Row row{.glyphs = {0}, .otherCharacters = std::move(accountedFor)};
    return !joined({row}, pageOf({glyph(30, 30), other}))[0].droppedGlyphs.empty();
  };
  EXPECT_TRUE(isDropped(glyph(32, 30)));
  EXPECT_FALSE(isDropped(glyph(32, 30), {1}));
  EXPECT_FALSE(isDropped(glyph(29.5, 30.8))) << "a fake bold";
  EXPECT_TRUE(isDropped(glyph(30, 30, body, 'b', Traits::inArtifact | Traits::inForm)));
  EXPECT_FALSE(isDropped(glyph(30, 30, body, 'b', Traits::guessedWidth)));
}

TEST(DroppedGlyphs, OfTexFontsSayWhatTheyShow) {
  const auto page = pageOf({glyph(0, 0), glyph(5, 0, symbols, 50), glyph(10, 0, symbols, 54),
                            glyph(15, 0, extension, 98), glyph(20, 0, unlisted, 55)});
  // The first coordinate is the middle of the advance: 5 + 5 / 2 = 7.5. The symbol font is
  // recognised despite its subset prefix, while code 55 says nothing without a known font.
  EXPECT_THAT(joined({naming({0})}, page)[0].droppedGlyphs,
              ElementsAre(DroppedGlyph{{7.5, 0}, 5, 10, 0.75, 1, false, 0, "∈"},
                          DroppedGlyph{{12.5, 0}, 5, 10, 0.75, 1, false, 0, {}, TexMathCodes::Mark::negationSlash},
                          DroppedGlyph{{17.5, 0}, 5, 10, 0.5, 3}, DroppedGlyph{{22.5, 0}, 5, 10, 0.9, 0.3}));
}

TEST(DroppedGlyphs, GoToANeighbourInDrawingOrderOrElseToTheFlattestBox) {
  const std::vector<Row> rows{naming({0}),
                              naming({2}),
                              {LineBuilder("tall").at(0, 100).width(50).height(90)},
                              {LineBuilder("flat").at(0, 100).width(50).height(20)}};
  const auto lineOf = [&](const PageGlyph& dropped) {
    const auto lines = joined(rows, pageOf({glyph(0, 100), dropped, glyph(40, 100)}));
    return std::ranges::find_if(lines, [](const Line& line) { return !line.droppedGlyphs.empty(); }) - lines.begin();
  };
  // At 20 the glyph is 15 points from both neighbours and goes to the earlier; at 21 the gaps are
  // 16 and 14, and the later one gets it. From 10 points off their level, a full size, the boxes
  // decide instead. The last case finds no taker, so the search returns the end.
  EXPECT_EQ(lineOf(glyph(20, 109)), 0);
  EXPECT_EQ(lineOf(glyph(21, 91)), 1);
  EXPECT_EQ(lineOf(glyph(20, 130, extension)), 0) << "it hangs down to its neighbour";
  EXPECT_EQ(lineOf(glyph(20, 110)), 3);
  EXPECT_EQ(lineOf(glyph(20, 120)), 2);
  EXPECT_EQ(lineOf(glyph(20, 90)), std::ssize(rows));
}

}  // namespace
}  // namespace quirela
