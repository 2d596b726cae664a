/*
 * Checks the two index maps between a displayed text and its line-join text, in which inserted
 * spaces are left out, line tails are put in and changed pieces are replaced. LineJoinBasis::make
 * builds both maps from the lines or refuses them, and the tests read the maps unit by unit. The
 * last test checks where normalizing a text first shifts its offsets. Indexes count UTF-16 units,
 * so 𝑥 takes two.
 */
#include "ink_placement/LineJoinBasis.hpp"

#include <gmock/gmock.h>

#include "ink_placement/SpanProof.hpp"

namespace quirela {
namespace {

using Lines = std::vector<LineJoinBasis::Line>;
using testing::ElementsAre;

// With -1 for no index, and one entry past the end.
std::vector<int64_t> mapAll(const LineJoinBasis& basis, size_t count,
                            std::optional<int64_t> (LineJoinBasis::*convert)(int64_t) const) {
  std::vector<int64_t> indexes;
  for (size_t index = 0; index <= count; ++index) indexes.push_back((basis.*convert)(index).value_or(-1));
  return indexes;
}

TEST(LineJoinBasis, MapsBothWaysAcrossSpacesEditsAndTails) {
  // In the first case the space at 2 is dropped, so display 2 and 3 both give 2, while 2 goes back
  // to 3. Tail units go back to the start of the next line, but text added at the very end goes
  // back to the last unit. A trailing space has nothing after it and gives no index.
  const struct {
    const char* display;
    Lines lines;
    std::string_view lineJoin;
    std::vector<int64_t> toLineJoin, toDisplay;
  } cases[] = {
      {"ab cd", {{0, 5, {2}}}, "abcd", {0, 1, 2, 2, 3, -1}, {0, 1, 3, 4, -1}},
      {"abcd", {{0, 2, {}, "- "}, {2, 2}}, "ab- cd", {0, 1, 4, 5, -1}, {0, 1, 2, 2, 2, 3, -1}},
      {"afib", {{0, 4, {}, {}, {{1, 2, "ﬁ"}}}}, "aﬁb", {0, 1, 1, 2, -1}, {0, 1, 3, -1}},
      {"ab", {{0, 2, {}, {}, {{2, 0, "x"}, {2, 0, "y"}}}}, "abxy", {0, 1, -1}, {0, 1, 1, 1, -1}},
      {"a ", {{0, 2, {1}}}, "a", {0, -1, -1}, {0, -1}},
      {"𝑥y", {}, "𝑥y", {0, 0, 2, -1}, {0, 0, 2, -1}},
      {"", {}, "", {-1}, {-1}},
  };
  for (const auto& [display, lines, lineJoin, toLineJoin, toDisplay] : cases) {
    SCOPED_TRACE(display);
    const LineJoinBasis basis = LineJoinBasis::make(display, lines).value();
    EXPECT_EQ(basis.lineJoinText.bytes(), lineJoin);
    EXPECT_EQ(mapAll(basis, basis.display.size(), &LineJoinBasis::lineJoinFromDisplay), toLineJoin);
    EXPECT_EQ(mapAll(basis, basis.lineJoin.size(), &LineJoinBasis::displayFromLineJoin), toDisplay);
  }
  // The tail "- " takes units 2 and 3 and belongs to neither line's range.
  EXPECT_THAT(LineJoinBasis::make("a bcd", Lines{{0, 3, {1}, "- "}, {3, 2}})->lineJoinLineRanges,
              ElementsAre(UnitRange{0, 2}, UnitRange{4, 6}));
}

TEST(LineJoinBasis, RefusesLinesThatDoNotFitTheText) {
  const Lines misfits[] = {
      {{0, 3}, {2, 1}},                    // overlapping lines
      {{0, 6}},                            // past the end
      {{1, -1}},                           //
      {{INT64_MAX, INT64_MAX}},            //
      {{0, 4}},                            // inside the surrogate pair
      {{0, 3, {1}}},                       // no space there
      {{0, 2, {2}}},                       // a space after the line
      {{0, 3, {2}, {}, {{2, 1, "x"}}}},    // overlapping changes
      {{0, 3, {}, {}, {{INT64_MIN, 0}}}},  //
      {{0, 3, {}, "-"}},                   // a tail after the last line
  };
  // The loop variable must stay a reference, as its address gives the number of the failing case.
  for (const Lines& lines : misfits) EXPECT_FALSE(LineJoinBasis::make("ab 𝑥", lines)) << &lines - misfits;
}

TEST(FirstNormalizerChange, IsWhereOffsetsStopAgreeing) {
  using InkPlacementResolver::firstNormalizerChange;
  EXPECT_EQ(firstNormalizerChange("The “ﬁrst” one"), std::nullopt);
  EXPECT_EQ(firstNormalizerChange(" lead"), 0);
  EXPECT_EQ(firstNormalizerChange("two  spaces"), 4);
  EXPECT_EQ(firstNormalizerChange("𝑥² grows"), 2);
  EXPECT_EQ(firstNormalizerChange("as shown [3], it is"), 8);
  EXPECT_EQ(firstNormalizerChange("hyphen- ated"), 6);
}

}  // namespace
}  // namespace quirela
