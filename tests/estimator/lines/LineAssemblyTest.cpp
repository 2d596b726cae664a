/*
 * Feeds small hand-made pages of positioned glyphs to LineAssembly and compares the lines that
 * come back. Glyphs are given in drawing order, and a line lists them by their index in that
 * order, with -1 for a word break. The first tests pin down when glyphs share a line and where
 * words break. The others cover a pass that moves a large lone capital to the front of the line at
 * its top, and check it on random pages against a slow, literal restatement of its rules.
 */
#include "estimator/lines/LineAssembly.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <optional>

#include "support/Fakes.hpp"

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
  // One line back means that the second glyph joined. Limits are probed from both sides: 70 lies
  // 30 points, three sizes, behind the end at 100 and joins, while 69 does not; a shift of 6 joins
  // at a gap of 2.5 but not at 3.
  for (const auto& [what, next, joins] : cases) {
    EXPECT_EQ(assemble({glyph(95, 100), next}).size(), joins ? 1 : 2) << what;
  }
}

// The script spans 100 to 103 and stands 9 above the row. A glyph back on the row's level joins at
// 108, a gap of 5, but not at 107, a gap of 4, nor at 133, a gap of 30.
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
  // The blank leaves a break and the clipped glyph leaves nothing, yet both still count in the
  // indices, so the last glyph is 4.
  EXPECT_EQ(entriesOf({first, shown, replaced, clipped, glyph(5, 0)}), (Entries{{0, -1, 4}}));
  // A blank replaced by actual text lowers the gap that breaks a word: 0.5 still does not, but
  // 0.75 does, although 1.5 passes above without such a blank.
  EXPECT_EQ(entriesOf({first, replaced, glyph(5.5, 0), replaced, glyph(11.25, 0)}), (Entries{{0, 2, -1, 4}}));
  EXPECT_EQ(entriesOf({shown, glyph(5, 0), first}), (Entries{{2, 1}}));
  EXPECT_EQ(entriesOf({shown, clipped}), Entries{});
}

TEST(LineAssembly, MeasuresATurnedLineAcrossItsDirection) {
  const auto upwards = [](double x, double y, double size) {
    return PageGlyph{.origin = {x, y}, .baseline = {0, 1}, .advance = 5, .size = size};
  };
  // In upward text the ascent reaches to the left: the 12-point glyph spans 51 - 9 = 42 to 51 + 3
  // = 54, which encloses the smaller one's 44 to 52. The baseline is the larger glyph's x,
  // negated.
  EXPECT_THAT(LineAssembly::lines({.fontExtents = {{0.75, 0.25}}, .glyphs = {upwards(50, 10, 8), upwards(51, 15, 12)}}),
              ElementsAre(LineAssembly::Line{
                  .glyphs = {0, 1}, .box = {42, 10, 12, 10}, .baseline = -51, .size = 12, .direction = Direction::up}));
}

TEST(DropCaps, GoInFrontOfTheLineTheyOpen) {
  // The capital ends at 120 and its top is 76 + 0.7 * 40 = 104. The line at 100 reaches up to 107
  // and takes it; the one at 88 reaches only 95.
  const auto lines = assemble({glyph(100, 76, 40), glyph(0, 0), glyph(120, 88), glyph(121, 100)});
  ASSERT_EQ(lines.size(), 3);
  EXPECT_FALSE(lines[1].hasDropCap);
  EXPECT_EQ(lines[2], (LineAssembly::Line{{0, 3}, {100, 97, 26, 12}, 100, 10, Direction::right, false, true}));
}

TEST(DropCaps, StayAloneWithoutALineAtTheirTop) {
  const auto linesWithTextAt = [](double x, double y) {
    return assemble({glyph(100, 76, 40), glyph(0, 0), glyph(x, y)}).size();
  };
  // For a capital that ends at 120 with its top at 104, this line is just within two limits: the
  // gap is 10, one size, and the foot is 106 - 2 = 104. The next four each break one: a gap of 11,
  // a gap of -3 where -2.5 is the least, a foot of 105, and a top of 99 where 99.5 is needed.
  EXPECT_EQ(linesWithTextAt(130, 106), 2);
  EXPECT_EQ(linesWithTextAt(131, 100), 3);
  EXPECT_EQ(linesWithTextAt(117, 100), 3);
  EXPECT_EQ(linesWithTextAt(121, 107), 3);
  EXPECT_EQ(linesWithTextAt(121, 92), 3);
}

TEST(DropCaps, ALineThatReceivedOneIsNotMovedOn) {
  const PageGlyph elsewhere = glyph(0, -500);
  // The 80-point capital ends at 100 and joins the 40-point one. That line now has a drop cap and
  // stays where it is, although glyph 2 alone would have gone to glyph 4, one point to its right.
  EXPECT_EQ(entriesOf({glyph(60, 48, 80), elsewhere, glyph(100, 76, 40), elsewhere, glyph(121, 100)}),
            (Entries{{1}, {0, 2}, {3}, {4}}));
}

// Capitals side by side along a page, each before the line it opens: more than a search that holds every capital
// against every line level with it could afford. Drawn from right to left, so that neither the lines nor the capitals
// run together.
TEST(DropCaps, AllJoinTheirLinesOnACrowdedPage) {
  constexpr int32_t capitals = 25'000;
  const auto capitalX = [](int32_t i) { return 100 + 200 * static_cast<double>(capitals - 1 - i); };
  std::vector<PageGlyph> glyphs;
  for (int32_t i = 0; i < capitals; ++i) glyphs.push_back(glyph(capitalX(i) + 21, 100));
  for (int32_t i = 0; i < capitals; ++i) glyphs.push_back(glyph(capitalX(i), 76, 40));
  // These bring size 10 to 25,010 glyphs against 25,000 of size 40, so that the text sets the
  // running size. They run together into the one extra line counted below.
  for (int i = 0; i < 10; ++i) glyphs.push_back(glyph(5 * i, -500));
  const auto lines = assemble(glyphs);
  ASSERT_EQ(lines.size(), capitals + 1);
  for (int32_t i = 0; i < capitals; ++i)
    ASSERT_EQ(lines[static_cast<size_t>(i)].glyphs, (std::vector{capitals + i, i}));
}

// The last pass as its rules read, each capital held against every line.
std::vector<LineAssembly::Line> joinedByEveryLine(std::vector<LineAssembly::Line> lines,
                                                  const std::vector<PageGlyph>& glyphs) {
  std::map<int64_t, size_t> votes;
  for (const auto& line : lines) {
    if (line.direction != Direction::right) continue;
    for (const int32_t entry : line.glyphs) {
      if (entry >= 0) ++votes[std::llround(4 * glyphs[static_cast<size_t>(entry)].size)];
    }
  }
  if (votes.empty()) return lines;
  // max_element returns the first of equal counts and the map runs upwards, so the smaller size
  // wins a tie.
  const auto winner = std::ranges::max_element(votes, [](const auto& a, const auto& b) { return a.second < b.second; });
  const double running = static_cast<double>(winner->first) / 4;
  // Lines change while this loop runs. A capital that has moved leaves an empty line, which can
  // neither move again nor be a target, and the line that took it carries the flag that stops it
  // from moving on. Empty lines stay until the end so that indices hold.
  for (size_t i = 0; i < lines.size(); ++i) {
    LineAssembly::Line& line = lines[i];
    if (line.direction != Direction::right || line.hasDropCap || line.glyphs.size() != 1) continue;
    const PageGlyph& cap = glyphs[static_cast<size_t>(line.glyphs[0])];
    if (cap.size < 2 * running) continue;
    const double capTop = cap.origin.y + 0.7 * cap.size;
    const double capEnd = cap.origin.x + cap.advance;
    std::optional<size_t> best;
    const auto topOf = [&](size_t k) { return lines[k].baseline + 0.7 * lines[k].size; };
    for (size_t k = 0; k < lines.size(); ++k) {
      const LineAssembly::Line& other = lines[k];
      if (k == i || other.direction != Direction::right || other.glyphs.empty() || other.size > 0.6 * cap.size) {
        continue;
      }
      const double gap = glyphs[static_cast<size_t>(other.glyphs[0])].origin.x - capEnd;
      const double top = topOf(k);
      const double foot = other.baseline - 0.2 * other.size;
      // Of several lines that fit, the one with the highest top wins, and the strict comparison
      // keeps the first among equals.
      if (gap >= -0.25 * other.size && gap <= other.size && foot <= capTop && top >= capTop - 0.5 * (top - foot) &&
          (!best || top > topOf(*best))) {
        best = k;
      }
    }
    if (!best) continue;
    LineAssembly::Line& target = lines[*best];
    target.glyphs.insert(target.glyphs.begin(), line.glyphs[0]);
    target.hasDropCap = true;
    const double left = std::min(cap.origin.x, target.box.minX());
    target.box = {left, target.box.minY(), std::max(target.box.maxX(), capEnd) - left, target.box.height()};
    line.glyphs.clear();
  }
  std::erase_if(lines, [](const auto& line) { return line.glyphs.empty(); });
  return lines;
}

// Capitals and short lines scattered on a small grid, so that many lines tie and capitals compete for them.
TEST(DropCaps, JoinAsEachCapitalHeldAgainstEveryLineWouldBe) {
  test::SeededRandom random;
  const auto pick = [&](std::initializer_list<double> values) {
    return *(values.begin() + random.below(values.size()));
  };
  for (int page = 0; page < 3'000; ++page) {
    std::vector<PageGlyph> glyphs;
    std::vector<LineAssembly::Line> lines;
    const auto add = [&](PageGlyph first, size_t count, Direction direction) {
      LineAssembly::Line line{.box = {first.origin.x, first.origin.y, 10, 10},
                              .baseline = std::round(4 * first.origin.y) / 4,
                              .size = first.size,
                              .direction = direction};
      for (size_t i = 0; i < count; ++i) {
        line.glyphs.push_back(static_cast<int32_t>(glyphs.size()));
        glyphs.push_back(first);
        first.origin.x += first.advance;
      }
      lines.push_back(line);
    };
    add(glyph(0, -500), 8, Direction::right);
    for (size_t count = random.below(14); count > 0; --count) {
      if (random.below(3) == 0) {
        const double size = pick({20, 25, 40, 60});
        const double y = pick({70, 76, 80, 90});
        add(glyph(pick({100, 110, 120, 135}), y, size), 1, Direction::right);
      } else {
        // Size 15 is exactly 0.6 of a 25-point capital, the largest that it may open, and a lone
        // glyph of size 40 can itself act as a capital.
        const double size = pick({10, 10, 8, 12, 15, 40});
        const double y = pick({88, 95, 100, 104, 106, 120});
        const PageGlyph first = glyph(pick({114, 115, 120, 121, 125, 130, 131, 135, 140, 145, 150, 160}), y, size);
        const Direction direction = random.below(10) == 0 ? Direction::up : Direction::right;
        add(first, 1 + random.below(3), direction);
      }
    }
    ASSERT_EQ(LineAssembly::withDropCapsInFront(lines, glyphs), joinedByEveryLine(lines, glyphs)) << page;
  }
}

}  // namespace
}  // namespace quirela
