/*
 * Runs `markEquationClusters` over small pages laid out by hand and reads back what it decided
 * about each line. `marked` adds the paragraph that gives the page a column, runs the pass and
 * takes the paragraph off again; `verdicts` turns the marks into one letter per line, and
 * `expectVerdicts` compares these with the string in each case. Heights grow up the page, and most
 * cases stand in pairs just inside and just outside a limit. Text in these builders is 5 wide per
 * character at size 10, which many of the positions rely on.
 */
#include "estimator/heuristics/EquationClusters.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "estimator/heuristics/Fragments.hpp"
#include "estimator/heuristics/StackedRows.hpp"
#include "support/LineBuilder.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

using test::LineBuilder;
using testing::ElementsAre;

constexpr double bodySize = 10;

// The column under test reaches from 72 to 373.5, the edge that rows ending at 372 vote for.
LineBuilder piece(TextView text, double left, double bottom) { return LineBuilder(text).at(left, bottom).withUnits(); }
LineBuilder atEdge(TextView text, double bottom) { return piece(text, 72, bottom); }
LineBuilder prose(double bottom, double left = 72) { return piece("These words fill a row.", left, bottom).width(300); }
// Has no closing stop, unlike `prose`, so the row below it can continue its sentence.
LineBuilder openProse(double bottom) { return atEdge("and then these words lead to", bottom).width(300); }
// Ten characters, so it covers 50 from `left`: 180 to 230 by default.
LineBuilder formula(double bottom, double left = 180) { return piece("α ≤ β + γx", left, bottom); }
LineBuilder number(double bottom) { return piece("(1)", 357, bottom); }

// Runs the pass with a paragraph at the top of the page, whose rows elect the column's edges.
std::vector<Line> marked(std::vector<Line> lines, int64_t nextClusterID = 0) {
  const size_t count = lines.size();
  // Added behind the lines under test, so that their indices, which `ownerRow` refers to, stay as
  // the case lists them.
  for (const double bottom : {720, 708, 696}) lines.push_back(prose(bottom));
  markEquationClusters(lines, bodySize, nextClusterID);
  lines.resize(count);
  return lines;
}

// One letter for each line: the number of its cluster, t for an inline tail, T for one that names its owner, O for a
// named owner, L for a line of a listing.
std::string verdicts(std::span<const Line> lines) {
  // The first mark that applies wins, so a line with several shows only one: marks left on a
  // listing line are hidden behind its L. Cluster numbers have to stay below ten to fit one
  // character.
  const auto letter = [](const Line& line) {
    if (line.verbatimRun) return 'L';
    if (line.isInlineTail) return line.ownerRow ? 'T' : 't';
    if (line.equationCluster) return static_cast<char>('0' + *line.equationCluster);
    return line.ownerRow ? 'O' : '.';
  };
  std::string letters;
  for (const Line& line : lines) letters += letter(line);
  return letters;
}

struct Case {
  const char* name;
  std::vector<Line> lines;
  const char* verdicts;
};

void expectVerdicts(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(verdicts(marked(c.lines)), c.verdicts) << c.name;
}

TEST(EquationClusters, LeavesAGroupWithoutAColumnAlone) {
  const auto narrow = [](double bottom, double width) -> Line { return prose(bottom).width(width); };
  // Two rows of prose are one short of the three that `marked` supplies, and rows 100 or 57 wide
  // make no column even when there are three.
  const std::vector<Line> groups[] = {
      {},
      {prose(700), prose(688), formula(600)},
      {narrow(700, 100), narrow(688, 100), narrow(676, 100), formula(600, 100)},
      {narrow(700, 57), narrow(688, 57), narrow(676, 57), formula(600, 130)},
  };
  for (const auto& group : groups) {
    std::vector<Line> lines = group;
    int64_t nextClusterID = 5;
    markEquationClusters(lines, bodySize, nextClusterID);
    // Compares whole lines, so the column fields have to stay untouched as well as the marks.
    EXPECT_TRUE(lines == group);
    EXPECT_EQ(nextClusterID, 5);
  }
}

TEST(EquationClusters, FramesAndNumbersTheColumnsFromLeftToRight) {
  std::vector<Line> lines{formula(600, 500), formula(300), piece("a", 396.1, 200), piece("b", 395.9, 100),
                          piece("c", 60, 100)};
  // Each row is 20 shorter than the one above it, so no two right ends agree. The columns start at
  // 72 and 399.
  for (const double row : {0, 1, 2}) {
    lines.push_back(prose(700 - 12 * row).width(300 - 20 * row));
    lines.push_back(prose(700 - 12 * row, 399).width(280 - 20 * row));
  }
  int64_t nextClusterID = 4;
  markEquationClusters(lines, bodySize, nextClusterID);

  // The left column is numbered first, although the formula of the right one is listed first and
  // stands higher. The counter holds the last number given out: from 4, the clusters become 5 and
  // 6.
  EXPECT_EQ(verdicts(std::span(lines).first(5)), "65...");
  EXPECT_EQ(nextClusterID, 6);
  // The ragged rows elect no right edge, so a column ends a gutter before the next, or with the page's widest line.
  EXPECT_EQ(lines[0].columnWidth, 280);
  // The left column ends at 387, a gutter of 12 before the next one at 399, and 387 - 72 is 315.
  EXPECT_EQ(lines[1].columnWidth, 315);
  // A line may start a little left of its column: 396.1 is counted from 399 and gives -2.9, while
  // 395.9 still belongs to the left column and gives 323.9.
  EXPECT_NEAR(lines[2].columnIndent, -2.9, 1e-9);
  EXPECT_NEAR(lines[3].columnIndent, 323.9, 1e-9);
  EXPECT_EQ(lines[4].columnIndent, -12);
}

TEST(EquationClusters, TellsFragmentsFromOtherLines) {
  // The column starts at 72, so a formula at 87 is indented by 15 and passes, and one at 86 by 14
  // and fails. A listing between two formulas does not part them, and neither words nor numbers
  // join a cluster merely by standing near it.
  expectVerdicts({
      {"indented", {formula(500, 87)}, "1"},
      {"indented too little", {formula(500, 86)}, "."},
      {"too wide", {formula(500, 90).width(272)}, "."},
      {"in the head and foot zones", {formula(740), formula(47)}, ".."},
      {"of a stacked row", {formula(500).with(&Line::stackedRow, 1)}, "."},
      {"of the host's listing", {formula(500), formula(490).with(&Line::verbatimRun, 1), formula(468)}, "1L1"},
      {"a page number", {formula(75), piece("12", 200, 60)}, "1."},
      {"a caption", {formula(500), piece("Figure 1: α", 180, 488)}, "1."},
      {"two words, unfinished", {number(500), piece("with some α", 180, 488)}, "11"},
      {"two words, finished", {number(500), piece("with some α.", 180, 488)}, "1."},
      {"two words, no mathematics", {number(500), piece("with some x", 180, 488)}, "1."},
      {"words after the first sign", {piece("α when these words hold (1)", 237, 500)}, "1"},
      {"words before it", {piece("when these words α hold (1)", 237, 500)}, "."},
  });
}

TEST(EquationClusters, GrowsUntilAGapOrProseAndSplitsByNumber) {
  // Bottoms 32 apart still join and 33 do not. Clusters are numbered from the top of the page,
  // whatever the order of the lines, and a group that proves to be no formula uses up no number.
  // Between two numbered rows, the unnumbered one at 488 stays with the display above it.
  expectVerdicts({
      {"the widest gap", {formula(500), formula(468)}, "11"},
      {"a wider one", {formula(467), formula(500)}, "21"},
      {"prose between", {formula(500), atEdge("and also.", 486), formula(472)}, "1.2"},
      {"prose beside", {formula(500), atEdge("Else.", 497), formula(486)}, "1.1"},
      {"no id for what is no formula", {piece("x", 180, 600), formula(500)}, ".1"},
      {"two numbers", {formula(500), number(500), formula(488), formula(476), number(476)}, "11122"},
      {"two numbers at one height", {formula(500), number(500), number(500)}, "111"},
  });
}

TEST(EquationClusters, AdmitsAConnectingPhraseInsideANumberedDisplay) {
  const auto display = [](TextView phrase, double left = 150) {
    // The phrase is 14 below one formula and 14 above the other, and the number belongs to the
    // lower one. Where the phrase is refused, it parts the two formulas into clusters of their
    // own. From 286 its 17 characters end at 371, close to the column's edge.
    return std::vector<Line>{formula(500), piece(phrase, left, 486), formula(472), number(472)};
  };
  expectVerdicts({
      {"a phrase", display("such that every α"), "1111"},
      {"four words", display("such that every other α"), "1.22"},
      {"a new sentence", display("Such that every α"), "1.22"},
      {"a finished one", display("such that every α."), "1.22"},
      {"ending in a word", display("such that every α is"), "1.22"},
      {"running to the edge", display("such that every α", 286), "1.22"},
      {"no number below", {formula(500), piece("such that every α", 150, 486), formula(472)}, "1.2"},
      {"no fragment above", {piece("such that every α", 150, 486), formula(472), number(472)}, ".11"},
  });
}

TEST(EquationClusters, JoinsTheStartsOfADisplayAtTheEdge) {
  // A start at 72 has no indent and would not count as a fragment by itself; it joins because of
  // the formula on its row.
  const auto startedBy = [](TextView start) { return std::vector<Line>{atEdge(start, 500), formula(500)}; };
  // Reaches to 272, so a formula at 280 follows closely on the same row. If the row is not taken
  // as a numbered display, the pieces after its start become inline tails.
  const auto wideStart = [](TextView text) { return atEdge(text, 500).width(200); };
  expectVerdicts({
      {"a left-hand side", startedBy("f ="), "11"},
      {"ending a clause", startedBy("f =,"), ".1"},
      {"a word and two signs", startedBy("loss + f ="), ".1"},
      {"a word and three", startedBy("loss + α ="), "11"},
      {"on another row", {atEdge("f =", 513), formula(500)}, ".1"},
      {"keeps the cluster open", {formula(514), atEdge("f =", 500), formula(499)}, "111"},
      {"with a word it does not", {formula(514), atEdge("loss + α =", 500), formula(499)}, "122"},
      {"continuing a sentence", {openProse(512), atEdge("f =", 500), formula(500)}, "..1"},
      {"a numbered row", {wideStart("α = β"), formula(500, 280), number(500)}, "111"},
      {"numbered short of the margin", {wideStart("α = β"), formula(500, 260), piece("(1)", 320, 500)}, ".tt"},
      {"numbered prose", {wideStart("with some α"), formula(500, 280), number(500)}, ".tt"},
      {"numbered, without mathematics", {wideStart("a = b"), number(500)}, ".t"},
  });
}

TEST(EquationClusters, TakesBackALimitThatTouchesTheText) {
  // The limit hangs 6 below the prose, near enough to be taken for a tail of that row. Standing
  // over the formula, which starts at 180, is what gives it back to the cluster.
  const auto above = [](const Line& limit) { return std::vector<Line>{prose(516), limit, formula(500)}; };
  expectVerdicts({
      {"a limit", above(piece("n", 190, 510)), ".11"},
      {"left of the formula", above(piece("n", 170, 510)), ".t1"},
      {"a word", above(piece("even", 190, 510)), ".t1"},
  });
}

TEST(EquationClusters, GivesInlineFormulasToTheirRowOfProse) {
  const auto runInHead = [](FaceClass face) { return atEdge("Proof. We", 500).withUnits(face); };
  // A tail may hang 8 below its row, so 492 passes and 491.9 does not, and there a mark set
  // earlier is cleared. Along the row the gap may be 12: "some words" ends at 122, so 134 is
  // reached and 134.1 is not. The piece at 134 ends at 184 and so carries the row on to the one at
  // 196, although that one is listed first.
  expectVerdicts({
      {"level with body text", {prose(500), formula(492)}, ".t"},
      {"just under it", {prose(500), formula(491.9).with(&Line::isInlineTail, true)}, ".1"},
      {"piece after piece", {atEdge("some words", 500), formula(500, 196), formula(500, 134)}, ".tt"},
      {"after a wide gap", {atEdge("some words", 500), formula(500, 134.1)}, ".1"},
      {"a tall box is no row", {openProse(512), LineBuilder("the").at(72, 500).height(25), formula(500, 90)}, "..1"},
      {"after an italic run-in head", {runInHead(FaceClass::italic), formula(500, 120)}, ".t"},
      {"after an upright one", {runInHead(FaceClass::text), formula(500, 120)}, ".1"},
      {"between a row head and a word", {atEdge("where", 500), formula(500, 100), piece("holds", 155, 500)}, "OTT"},
      {"after a word alone", {atEdge("where", 500), formula(500, 100)}, ".1"},
  });
}

TEST(EquationClusters, FollowsASentenceIntoShortRows) {
  const auto under = [](const Line& above, TextView start = "the") {
    // The short row is too little to be prose by itself, so the last letter shows whether it was
    // taken to continue the line above: t if so, 1 if the formula stands as a display.
    return std::vector<Line>{above, atEdge(start, 500), formula(500, 95)};
  };
  // The rows may be 25 apart but not 26. A later piece of the row above counts too, so "here."
  // closes the sentence. In the case stored bottom up, the sentence passes through "of" to "the",
  // so the rows have to be followed down the page and not in list order.
  expectVerdicts({
      {"an open sentence", under(openProse(525)), "..t"},
      {"too far above", under(openProse(526)), "..1"},
      {"a closed one", under(prose(512)), "..1"},
      {"closed by the short row", under(openProse(512), "it."), "..1"},
      {"a large heading", under(openProse(512).size(11.5)), "..1"},
      {"a caption", under(atEdge("Figure 1: Some open words", 512)), "..1"},
      {"a single word", under(atEdge("word", 512)), "..1"},
      {"closed by a later piece",
       {openProse(512), piece("here.", 373, 512), atEdge("the", 500), formula(500, 95)},
       ".t.1"},
      {"stored bottom up", {formula(488, 95), atEdge("the", 488), atEdge("of", 500), openProse(512)}, "t..."},
  });
}

TEST(EquationClusters, AttachesOrphansToTheNearestRowWithRoom) {
  // The row has no glyphs between 92 and 142, and a box too flat to hold its scripts.
  const auto row = [](double bottom) { return atEdge("some          words", bottom).height(3); };
  // The row's baseline is at 502, and a line's is a fifth of its size above its bottom. Taking
  // that fifth off makes `rise` the distance between the baselines at either size.
  const auto script = [](TextView text, double left, double rise, double size = 7) {
    return piece(text, left, 502 + rise - size / 5).size(size);
  };
  // A script may sit from 8 below to 9 above the row's baseline, but not almost on it. It needs a
  // place without glyphs: 100 lies in the gap and 85 on "some". The row's last word ends at 167,
  // so 179 is within 12 of it and 179.1 is not. When two rows are equally near, 6 each, the one
  // listed first wins.
  expectVerdicts({
      {"highest", {row(500), script("i", 100, 9)}, "OT"},
      {"too high", {row(500), script("i", 100, 9.1)}, ".."},
      {"lowest", {row(500), script("i", 100, -8)}, "OT"},
      {"too low", {row(500), script("i", 100, -8.1)}, ".."},
      {"on the baseline", {row(500), script("i", 100, 1)}, ".."},
      {"over a glyph", {row(500), script("i", 85, 5)}, ".."},
      {"at the row's end", {row(500), script("i", 179, 5), script("j", 179.1, 5)}, "OT."},
      {"five scalars", {row(500), script("i j k l m", 100, 5)}, "OT"},
      {"six", {row(500), script("ij kl mn", 100, 5)}, ".."},
      {"two in full size", {row(500), script("ij", 100, 5, 10)}, "OT"},
      {"three in full size", {row(500), script("ijk", 100, 5, 10)}, ".."},
      {"the nearer row", {row(500), row(512), script("i", 100, 7)}, ".OT"},
      {"the first of equals", {row(512), row(500), script("i", 100, 6)}, "O.T"},
  });
  // The owner is named by its index in the list, so lines must not be moved or removed before it
  // is looked up.
  EXPECT_EQ(marked({formula(300), row(500), script("i", 100, 5)})[2].ownerRow, 1);
}

std::vector<Line> listing(std::initializer_list<const char*> texts) {
  std::vector<Line> lines;
  // The size is read before the line is added, so the first row stands at 500 and each next one 12
  // lower.
  for (const char* text : texts) lines.push_back(piece(text, 90, 500 - 12 * static_cast<double>(lines.size())));
  return lines;
}

TEST(EquationClusters, TakesListingsOutOfThePass) {
  // Line numbers alone do not make a listing, nor do "for" and "end for" without them; either
  // would turn ordinary numbered formulas or prose into code.
  expectVerdicts({
      {"an assignment", listing({"Input: α", "α := β + γx", "Output: α"}), "LLL"},
      {"a loop", listing({"1: for all i do", "2: α = β + γx", "3: end for"}), "LLL"},
      {"a numbered list", listing({"1: α = β", "2: α = β + γx", "3: α = γ"}), "..."},
      {"too little structure", listing({"for all i do", "α = β + γx", "end for"}), "..."},
  });
}

TEST(EquationClusters, NamesEachListingByItsPageAndWithdrawsItsPieces) {
  const auto runsOnPage = [](int64_t pageIndex) {
    auto lines = listing({"Input: α", "2: α ← β", "Algorithm 2: Sorting", "Input: β", "end for"});
    lines[0].pageIndex = pageIndex;
    lines[1].isInlineTail = true;
    lines[1].stackedRow = lines[1].ownerRow = 1;
    lines = marked(lines);
    // Checked field by field because `verdicts` would show an L whatever else was still set.
    EXPECT_FALSE(lines[1].isInlineTail || lines[1].stackedRow || lines[1].ownerRow);
    std::vector<int64_t> runs;
    // Runs are negative, so 0 can stand for a line without one, here the caption that parts the
    // two listings.
    for (const Line& line : lines) runs.push_back(line.verbatimRun.value_or(0));
    return runs;
  };
  // Page and count share one number: on page 0 the runs are -(2^32 + 1) and -(2^32 + 2). For the
  // largest page index the page's part drops out and -1 and -2 remain, without an overflow. Only
  // the first line carries the index, and both runs follow it.
  EXPECT_THAT(runsOnPage(0), ElementsAre(-0x1'0000'0001, -0x1'0000'0001, 0, -0x1'0000'0002, -0x1'0000'0002));
  EXPECT_THAT(runsOnPage(std::numeric_limits<int64_t>::max()), ElementsAre(-1, -1, 0, -2, -2));
}

TEST(EquationClusters, MeasuresTheLowestInkOfAFragment) {
  const auto withDropped = [](double above, double below) {
    const DroppedGlyph glyph{.middle = {190, 500}, .size = 10, .above = above, .below = below};
    return fragmentBottom(formula(500).with(&Line::droppedGlyphs, std::vector{glyph}));
  };
  // The glyph reaches 5 below the baseline at 502, which is lower than the line's own bottom of
  // 500. A depth of 30 is not believed, and the result stops at 490.
  EXPECT_EQ(withDropped(0.9, 0.5), 497);
  EXPECT_EQ(withDropped(0.1, 3), 490);

  Line deep = formula(500);
  // With the baseline 30 above the bottom of the box, the box is not followed down: the answer is
  // 10 below the baseline.
  deep.baseline = 530;
  EXPECT_EQ(fragmentBottom(deep), 520);
}

TEST(EquationClusters, IsNotMisledByALineOfImpossibleGeometry) {
  for (const double bad : {double{NAN}, double{INFINITY}, -double{INFINITY}}) {
    // NaN compares false with everything, which breaks the ordering that sorting needs, so one
    // such line could upset its neighbours. Only the first three verdicts are fixed: the sound
    // formula and its number still form a cluster, and the line at the bad height stays unmarked.
    std::vector<Line> lines{formula(500), number(500), formula(bad), formula(300).size(bad).width(50), formula(bad)};
    int64_t nextRowID = 0;
    markStackedRows(lines, nextRowID);
    EXPECT_EQ(verdicts(marked(lines)).substr(0, 3), "11.") << bad;
  }
}

}  // namespace
}  // namespace quirela::DocumentStructureEstimator
