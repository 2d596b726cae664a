/*
 * Tests how repeated rows near the page edges become margin bands, how running titles are found
 * outside those bands, and how body text caught in a band is given back. Each test fills a
 * Document with lines, roles and a page count, then hands these to the functions under test.
 * Results are indices into the document's lines, so the order in which a test adds lines fixes the
 * expected values. Most cases come in pairs that stand just inside and just outside a limit.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <string>

#include "estimator/heuristics/MarginBands.hpp"
#include "estimator/heuristics/RunningMatter.hpp"
#include "estimator/heuristics/TextInMarginBand.hpp"
#include "platform/Failure.hpp"
#include "support/LineBuilder.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

using test::LineBuilder;
using testing::ElementsAre;
using testing::IsEmpty;

using Pages = std::vector<int64_t>;
using Indices = std::vector<size_t>;

// This is 47.52, the reach that a page of height 792 gets on a side where no band was learned for
// it.
constexpr double defaultReach = 0.06 * 792;

// Pages whose text, labelled as paragraphs, stands between the heights 100 and 600.
class Document {
 public:
  // Each page repeats its own letter, so the body never looks like a row shared between pages.
  // These lines take the indices from 0 to pageCount - 1, and the first line a test adds has the
  // index pageCount.
  explicit Document(int64_t pageCount) : pageCount_(pageCount) {
    for (int64_t page = 0; page < pageCount; ++page) {
      add(LineBuilder(std::string(40, static_cast<char>('a' + page))).at(72, 100).height(500), {page});
    }
  }

  // Puts one copy of the line on each listed page; a page listed twice gets two copies. Lines and
  // roles must grow together, because a role belongs to the line at the same index.
  Indices add(LineBuilder line, const Pages& pages, LineRole role = LineRole::paragraph) {
    Indices added;
    for (const int64_t page : pages) {
      added.push_back(lines.size());
      lines.push_back(line.page(page));
      roles.push_back(role);
    }
    return added;
  }

  // Groups the lines by page afresh at each call, so lines added in between are seen. Page indices
  // must lie below the page count, since they index the groups directly.
  MarginBands bands() const {
    std::vector<std::vector<const Line*>> groups(static_cast<size_t>(pageCount_));
    for (const Line& line : lines) groups[static_cast<size_t>(line.pageIndex)].push_back(&line);
    return learnedMarginBands(groups);
  }

  Indices running() const { return runningMatter(lines, roles, pageCount_); }
  Indices takenBack() const { return textInMarginBand(lines, roles); }

  std::vector<Line> lines;
  std::vector<LineRole> roles;

 private:
  int64_t pageCount_;
};

// Unless moved, the title spans 720 to 730, so its bottom lies 72 below the top of a page 792
// high.
LineBuilder title(TextView text = "Journal of Tests") { return LineBuilder(text).at(72, 720); }

// Keeps the left indices first; as results are compared in order, operands must follow the order
// in which their lines were added.
Indices operator+(Indices first, const Indices& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST(MarginBands, ReachJustPastTheRowsThatRepeat) {
  Document document(6);
  document.add(title("Journal 12"), {0, 1});
  document.add(title("JOURNAL  13").at(72, 718), {2});
  document.add(title("Said once").at(72, 717), {3});
  for (int64_t page = 0; page < 5; ++page) document.add(LineBuilder(std::to_string(page)).at(300, 50), {page});

  // The three journal rows count as one despite case, spacing and digits. The lowest has its
  // bottom at 718, which gives a head of 792 - 718 + 1 = 75; the page numbers have their tops at
  // 60, which gives a foot of 61. The line said once does not widen the head, yet its page 3 joins
  // the head pages: its bottom is 792 - 717 = 75 from the top.
  const MarginBands bands = document.bands();
  EXPECT_EQ(bands, (MarginBands{.head = 75,
                                .foot = 61,
                                .headPages = {0, 1, 2, 3},
                                .footPages = {0, 1, 2, 3, 4},
                                .rows = {{728, 3, "JOURNAL  13", true}, {60, 5, "0", false}}}));

  // Page 3 has both bands, page 4 only the foot and page 5 neither, so its line gets no reach. On
  // a page 1100 high, the share of 0.06 gives 66, which replaces the smaller learned foot of 61
  // but not the head of 75.
  applyingLearnedBands(bands, document.lines);
  EXPECT_EQ(document.lines[3].bandReach, (BandReach{75, 61}));
  EXPECT_EQ(document.lines[4].bandReach, (BandReach{defaultReach, 61}));
  EXPECT_EQ(document.lines[5].bandReach, std::nullopt);
  EXPECT_EQ(bands.reach(0, 1100), (BandReach{75, 66}));
}

TEST(MarginBands, AreLearnedFromShortClearRowsOnHalfThePages) {
  // The title is on three pages, so six pages are the most that still make it half; the other line
  // stands on page 0 alone. A learned head is 792 - 720 + 1 = 73.
  const auto headOf = [](const LineBuilder& line, int64_t pageCount = 3, const LineBuilder& other = LineBuilder("x")) {
    Document document(pageCount);
    document.add(line, {0, 1, 2});
    document.add(other, {0});
    return document.bands().head;
  };
  EXPECT_EQ(headOf(title(), 6), 73);
  EXPECT_EQ(headOf(title(), 7), std::nullopt);
  EXPECT_EQ(headOf(title(std::string(160, 'x'))), 73);
  EXPECT_EQ(headOf(title(std::string(161, 'x'))), std::nullopt);
  // The line at 705 has its top at 715, which leaves 5 below the title, and that is clear enough;
  // at 706 only 4 remain. Lines level with the title, sideways lines and lines without a position
  // do not crowd it.
  EXPECT_EQ(headOf(title(), 3, LineBuilder("clear").at(72, 705)), 73);
  EXPECT_EQ(headOf(title(), 3, LineBuilder("close").at(72, 706)), std::nullopt);
  EXPECT_EQ(headOf(title(), 3, LineBuilder("beside").at(400, 722)), 73);
  EXPECT_EQ(headOf(title(), 3, LineBuilder("stamp").at(9, 760).with(&Line::sideways, true)), 73);
  EXPECT_EQ(headOf(title(), 3, LineBuilder("nowhere").at(NAN, NAN)), 73);
}

TEST(MarginBands, AreDroppedWhenTheyReachTooFarButTheirRowsAreKept) {
  Document document(3);
  // A head reaching down to 630 would be 163 deep, so no band comes of it, but the row itself is
  // still reported with its top at 640.
  document.add(title().at(72, 630), {0, 1, 2});
  EXPECT_EQ(document.bands(), (MarginBands{.rows = {{640, 3, "Journal of Tests", true}}}));
}

TEST(MarginBands, TakeShortLinesNoLargerThanTheBody) {
  const auto inBand = [](size_t length) {
    // The title's top at 730 is 62 from the page's top, within the reach of 63, though its bottom
    // is not. So length and size decide the cases below: 80 characters pass and 81 fail, and a
    // line of size 10 fails against a body of 9.9.
    return title(std::string(length, 'x')).with(&Line::bandReach, BandReach{63, 0});
  };
  EXPECT_TRUE(isTakenByMarginBand(inBand(80), 10));
  EXPECT_FALSE(isTakenByMarginBand(inBand(81), 10));
  EXPECT_FALSE(isTakenByMarginBand(inBand(80), 9.9));
  EXPECT_FALSE(isTakenByMarginBand(title(), 10));
}

TEST(MarginBands, APageNumberIsAShortNumberNearAnEdge) {
  for (const char* text : {"1234", "٣", "Ⅻ", ""}) EXPECT_TRUE(isPageNumberLine(LineBuilder(text).at(72, 95))) << text;
  for (const char* text : {"12345", "xii", "1 2"}) EXPECT_FALSE(isPageNumberLine(title(text))) << text;
  // The far side of the number may lie 105 from the edge: a bottom at 687 is 792 - 687 = 105 from
  // the top, and a bottom at 95 puts the line's top at 105. One point further in fails on either
  // side.
  EXPECT_TRUE(isPageNumberLine(LineBuilder("12").at(72, 687)));
  EXPECT_FALSE(isPageNumberLine(LineBuilder("12").at(72, 686)));
  EXPECT_FALSE(isPageNumberLine(LineBuilder("12").at(72, 96)));
}

TEST(RunningMatter, IsARepeatedOuterRowAndThePiecesOfItsWords) {
  Document document(8);
  const Indices whole = document.add(title(), {0, 1, 2});
  document.add(title(), {3}, LineRole::headerFooter);
  const Indices piece = document.add(title("of tests 7").at(200, 722), {4}, LineRole::heading);
  document.add(title("Other Tests"), {5});
  document.add(title(), {6}, LineRole::caption);
  document.add(title().at(72, 724), {7});
  document.add(LineBuilder("IV").at(72, 50), {0, 1, 2, 3, 4, 5});

  // Only the paragraph titles and the heading made of the title's words, 2 points higher, are
  // returned. A line already labelled as header or footer, a caption, other words, a title 4
  // points off and the numerals at the foot are left out.
  EXPECT_EQ(document.running(), whole + piece);
  // A count of 2 is below the page indices in use, 9 is one page more than the rows suffice for,
  // and the last would overflow if doubled.
  for (const int64_t pageCount : {int64_t{2}, int64_t{9}, INT64_MAX}) {
    EXPECT_THAT(runningMatter(document.lines, document.roles, pageCount), IsEmpty()) << pageCount;
  }
}

TEST(RunningMatter, StandsClearOnTwoThirdsOfItsPages) {
  Document document(6);
  const Indices titles = document.add(title(), {0, 1, 2, 3, 4, 5});
  const LineBuilder close = LineBuilder("x").at(72, 708);
  // The close line's top at 718 is 2 below the title. On two of six pages it leaves two thirds
  // clear; the copy on page 2 does not count because it is labelled as header or footer. A third
  // paragraph copy leaves only half clear.
  document.add(close, {0, 1});
  document.add(close, {2}, LineRole::headerFooter);
  EXPECT_EQ(document.running(), titles);
  document.add(close, {3});
  EXPECT_THAT(document.running(), IsEmpty());
}

TEST(RunningMatter, CountsTheRowsOfOddAndEvenPagesTogether) {
  const auto found = [](const Pages& authorPages, double authorBottom) {
    Document document(12);
    document.add(title(), {1, 3, 5});
    document.add(title("Some Authors").at(72, authorBottom), authorPages);
    return document.running().size();
  };
  // Three of twelve pages are too few for either row alone. Rows 3 points apart on pages of
  // opposite parity add up to six, which is half; rows 4 apart, or both on odd pages, do not.
  EXPECT_EQ(found({0, 2, 4}, 723), 6);
  EXPECT_EQ(found({0, 2, 4}, 724), 0);
  EXPECT_EQ(found({7, 9, 11}, 720), 0);
}

// Each row pairs with any level one of the other parity, below it or above it, however many stand at that height.
TEST(RunningMatter, PairsEachOneSidedRowWithAnyLevelRowOfTheOtherParity) {
  // The even row at 722.5 is within 3 of both odd rows, so it links them although they stand 5
  // apart. The row at 728.5 is 3.5 above the nearest odd row and finds no partner.
  Document document(12);
  const Indices odd = document.add(title().at(72, 720), {1, 3, 5});
  const Indices even = document.add(title("Some Authors").at(72, 722.5), {0, 2, 4});
  const Indices laterOdd = document.add(title("Other Words").at(72, 725), {7, 9, 11});
  document.add(title("Far Words").at(72, 728.5), {6, 8, 10});
  EXPECT_EQ(document.running(), odd + even + laterOdd);

  Document crowded(12);
  Indices level;
  // Two letters keep the 400 names distinct: row 27 is "Row bb". Heights from 720 to 722 leave
  // each row level with many of the other parity, while the row at 760 has none.
  for (int row = 0; row < 400; ++row) {
    const std::string name = {'R', 'o', 'w', ' ', static_cast<char>('a' + row % 26), static_cast<char>('a' + row / 26)};
    const Pages pages = row % 2 == 0 ? Pages{1, 3, 5} : Pages{0, 2, 4};
    level = level + crowded.add(title(name).at(72, 720 + row % 3), pages);
  }
  crowded.add(title("Lone Words").at(72, 760), {6, 8, 10});
  EXPECT_EQ(crowded.running(), level);
}

TEST(RunningMatter, IsFoundAmongLinesWithoutAHeight) {
  Document document(3);
  for (const double bottom : {NAN, INFINITY}) {
    document.add(title().at(72, bottom), {0, 1, 2}, LineRole::headerFooter);
  }
  const Indices titles = document.add(title(), {0, 1, 2});
  EXPECT_EQ(document.running(), titles);
}

TEST(RunningMatter, DemotesHeadingsThatStandOnHalfThePages) {
  Document document(6);
  const Indices titles = document.add(title("2 Results"), {0, 2, 4}, LineRole::heading);
  const Indices numbers = document.add(title("7"), {0, 1, 2}, LineRole::heading);
  // Three lines on only two pages: a heading is judged by how many different pages it stands on,
  // so the second copy on page 0 does not help it to reach three of six.
  document.add(title("Methods"), {0, 0, 1}, LineRole::heading);
  document.add(title("Results"), {5});
  EXPECT_EQ(demotedRunningTitles(document.lines, document.roles, 6), titles + numbers);
  EXPECT_THAT(demotedRunningTitles(document.lines, document.roles, 7), IsEmpty());
}

// The last row of the text has its bottom at 50, just above the foot band.
class TextInMarginBandTest : public testing::Test {
 protected:
  // These rows take the indices 3 to 5, behind the three body lines, and span 50 to 60.
  TextInMarginBandTest() { document.add(LineBuilder(std::string(30, 'x')).at(72, 50), {0, 1, 2}); }

  // With the usual height of 10, the line's top is at 50 - gap, so the gap is the white space
  // under the last row.
  static LineBuilder below(double gap, TextView text = "the last words") { return LineBuilder(text).at(72, 40 - gap); }

  size_t addToBand(const LineBuilder& line, int64_t page = 0) {
    return document.add(line, {page}, LineRole::headerFooter).front();
  }

  // Works on a copy, so checks within one test do not pile up lines in the shared document.
  bool isTakenBack(const LineBuilder& line) const {
    Document withLine = document;
    withLine.add(line, {0}, LineRole::headerFooter);
    return !withLine.takenBack().empty();
  }

  Document document{3};
};

TEST_F(TextInMarginBandTest, SitsAtTextSpacingUnderARowOfItsSize) {
  EXPECT_TRUE(isTakenBack(below(7)));
  EXPECT_FALSE(isTakenBack(below(7.1)));
  EXPECT_FALSE(isTakenBack(below(-5.1)));
  EXPECT_FALSE(isTakenBack(below(2).size(9)));
  EXPECT_FALSE(isTakenBack(below(2).at(200, 38)));
  EXPECT_FALSE(isTakenBack(below(2, "12")));
  // The bottom is at 40 - 33 = 7 and the top at 48, so the gap is still 2 and only the height of
  // 41 differs.
  EXPECT_FALSE(isTakenBack(below(33).height(41)));
}

TEST_F(TextInMarginBandTest, MayStandAsFarOffAsTheRowsOfTheDocumentDo) {
  // A pitch of 18 with rows 10 high leaves gaps of 8, which raises the widest accepted gap from 7
  // to 10.5.
  for (int row = 0; row < 6; ++row) document.add(LineBuilder("loose").at(72, 500 - 18 * row), {1});
  EXPECT_TRUE(isTakenBack(below(10.5)));
  EXPECT_FALSE(isTakenBack(below(10.6)));
}

TEST_F(TextInMarginBandTest, NeedsARunOfTextOnOneSide) {
  // Index 3 is the last row on page 0. The reference must not be used after the later add, which
  // may move the lines to new storage.
  Line& lastRow = document.lines[3];
  lastRow.text = "a label";
  EXPECT_FALSE(isTakenBack(below(2)));
  lastRow.columnWidth = 300;
  EXPECT_TRUE(isTakenBack(below(2)));
  document.add(LineBuilder("wide").width(400).with(&Line::columnWidth, 300), {0, 0, 0});
  EXPECT_FALSE(isTakenBack(below(2))) << "the rows of its size show a wider column";
}

TEST_F(TextInMarginBandTest, DrawsInItsNeighboursWhateverTheirOrder) {
  // The line at 14 is too far from the last row, but it is 2 below the line whose bottom is at 38.
  // That one is taken back first and draws in the second, and the line level with it follows.
  // Results come in index order, and the line on page 1 stays in the band.
  const size_t beside = addToBand(below(14, "beside").at(400, 26));
  const size_t second = addToBand(below(14));
  const size_t first = addToBand(below(2, std::string(30, 'y')));
  addToBand(below(2).at(400, 46), 1);
  EXPECT_THAT(document.takenBack(), ElementsAre(beside, second, first));
}

TEST_F(TextInMarginBandTest, FailsTheCallOnAPageOfMoreRowsThanAnyPaperHas) {
  const auto withRows = [&](int rows) {
    Document page = document;
    for (int row = 0; row < rows; ++row) {
      // Sizes 20 and 8 match neither each other nor the last row's 10, so no band line is taken
      // back, however many pairs are compared.
      page.add(LineBuilder("a row of text").at(72, 300).size(20), {0});
      page.add(below(2).size(8), {0}, LineRole::headerFooter);
    }
    return page;
  };
  EXPECT_THAT(withRows(4'000).takenBack(), IsEmpty());
  EXPECT_THROW(withRows(6'000).takenBack(), Failure);
}

TEST_F(TextInMarginBandTest, DoesNotRepeatOnThreePages) {
  addToBand(below(2), 0);
  addToBand(below(3), 1);
  EXPECT_EQ(document.takenBack().size(), 2);
  // The same words under the text on a third page count as repeated matter, so the two lines
  // accepted before are refused as well.
  addToBand(below(4), 2);
  EXPECT_THAT(document.takenBack(), IsEmpty());
}

}  // namespace
}  // namespace quirela::DocumentStructureEstimator
