/*
 * Checks which blocks of a paper count as footnotes, by building small papers and comparing the
 * ids that come back. The papers start from one block of body text, "h0", so the blocks added
 * after it are "h1", "h2" and so on, in the order of the calls. A case then varies wording, print
 * size, place or column. Many limits are pinned from both sides, by a value that just passes and a
 * neighbour that just fails.
 */
#include <gmock/gmock.h>

#include "reading/Footnotes.hpp"
#include "support/ModelBuilder.hpp"

namespace quirela::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The ids are copied into strings, since callers pass a document that is gone once their statement
// ends. The set also sorts them, so expected ids are listed in string order and not in reading
// order.
std::set<std::string> notesOf(const DocumentAST& ast) {
  std::set<std::string> ids;
  for (const TextView id : ReadingModeLayoutEngine::footnoteBlockIDs(inModelOrder(ast), ast)) ids.emplace(id.bytes());
  return ids;
}

// "h0" is ten full lines of body text, from 720 down to 602.
ModelBuilder underBodyText(int64_t page = 1) {
  // The first page exists from the start, so page 1 adds none and page 3 adds two.
  ModelBuilder paper;
  while (--page > 0) paper.newPage();
  paper.paragraph(std::string(800, 'x'));
  // The next block goes at height 100, far below the body's end at 602.
  paper.at(100);
  return paper;
}

TEST(Footnotes, OpenWithANumberAMarkOrOnTitlePagesAPhrase) {
  // A number may touch the word after it, as in "12The", but "1st" and "2019 was" open no note.
  // Phrases count on pages 1 and 2 only: "Received" passes on page 2 and fails on page 3.
  const std::tuple<TextView, int64_t, bool> cases[] = {
      {" 1 See", 3, true},       {"12The", 3, true},      {"3https://a.b", 3, true},
      {"1st", 1, false},         {"2019 was", 1, false},  {"† Equal", 3, true},
      {"ᵃ Dept.", 3, true},      {"2. See", 3, true},     {"CORRESPONDING author", 2, true},
      {"( Received 3", 2, true}, {"收稿日期：", 1, true}, {"Received 3 May", 3, false},
      {"Small print", 1, false}};
  for (const auto& [text, page, isNote] : cases) {
    ModelBuilder paper = underBodyText(page);
    paper.note(text);
    EXPECT_EQ(notesOf(paper.build()).contains("h1"), isNote) << text.bytes();
  }
}

TEST(Footnotes, AreSmallPrintBelowTheBodyAndClearOfFigures) {
  // A case changes one note that would otherwise pass. A size of 9.2 is small and 9.3 is not, even
  // on a lowered line, so a known size outweighs the line's height. The body ends at 602, and a
  // note's top may be 604 but not 605. Lines are 10 high, so a figure with its top at 110 ends at
  // 100 and only touches the note, while one at 109 overlaps it by 1.
  const std::tuple<const char*, bool, void (*)(DocumentBlock& note, DocumentBlock& figure)> cases[] = {
      {"just small", true, [](auto& note, auto&) { note.lineMap[0].fontSize = 9.2; }},
      {"body size", false, [](auto& note, auto&) { note.lineMap[0].fontSize = 9.3, note.quads[0].topLeft.y -= 5; }},
      {"no size, low line", true, [](auto& note, auto&) { note.lineMap.clear(), note.quads[0].topLeft.y -= 1; }},
      {"no size, full line", false, [](auto& note, auto&) { note.lineMap.clear(); }},
      {"verbatim", false, [](auto& note, auto&) { note.verbatim = true; }},
      {"on two pages", false, [](auto& note, auto&) { note.quads.push_back(quadAt(2, 100, 100, 50)); }},
      {"level with the last line", true, [](auto& note, auto&) { note.quads = {quadAt(1, 100, 604, 50)}; }},
      {"above the last line", false, [](auto& note, auto&) { note.quads = {quadAt(1, 100, 605, 50)}; }},
      {"beside the body", true, [](auto& note, auto&) { note.quads = {quadAt(1, 500, 700, 50)}; }},
      {"touching a figure", true, [](auto&, auto& figure) { figure.quads = {quadAt(1, 100, 110, 50)}; }},
      {"in a figure", false, [](auto&, auto& figure) { figure.quads = {quadAt(1, 100, 109, 50)}; }},
  };
  for (const auto& [name, isNote, change] : cases) {
    ModelBuilder paper = underBodyText();
    paper.note("1 See");
    paper.add(DocumentBlockKind::figure, "");
    DocumentAST ast = paper.build();
    change(ast.blocks[1], ast.blocks[2]);
    EXPECT_EQ(notesOf(ast).contains("h1"), isNote) << name;
  }
}

TEST(Footnotes, AreNotMeasuredByLinesThatCarryFormulas) {
  ModelBuilder paper = underBodyText();
  // These 102 characters fill one line of 80 and run on into a second, which starts at offset 80.
  // Only the first line is made low.
  DocumentBlock& note = paper.paragraph("1 " + std::string(100, 'x'));
  note.lineMap[0].fontSize.reset();
  note.quads[0].topLeft.y -= 2;
  DocumentAST ast = paper.build();
  EXPECT_THAT(notesOf(ast), IsEmpty());
  // The formula sits on the second line, so the lowered first line alone is measured. Adding the
  // length to the offset would overflow, so the end has to be found without that sum.
  ast.blocks[1].inlineMath = {{{.blockTextOffset = 80, .utf16Length = INT64_MAX}}};
  EXPECT_THAT(notesOf(ast), ElementsAre("h1"));
}

TEST(Footnotes, AreTakenColumnByColumn) {
  ModelBuilder paper = underBodyText();
  // This block bears no number, yet it is a note because it stands in one column with "4 See".
  paper.note("carried over");
  paper.note("4 See");
  paper.column(320, 200).at(100).note("unrelated");
  EXPECT_THAT(notesOf(paper.build()), ElementsAre("h1", "h2"));
  // At 5 points a character this line runs from 150 to 350. It overlaps "carried over", which ends
  // at 160, and "unrelated", which starts at 320, and so joins them.
  paper.column(150, 200).at(70).note(std::string(40, 'x'));
  EXPECT_THAT(notesOf(paper.build()), ElementsAre("h1", "h2", "h3", "h4")) << "a wide line links the columns";
}

// Blocks need not come in the order of their pages: body text low on one page leaves a note on another a note.
TEST(Footnotes, AreWeighedAgainstTheBodyTextOfTheirOwnPage) {
  ModelBuilder paper = underBodyText(2);
  // This is h1 on page 2. The paragraph after it, h2, is low on page 1 and must not count against
  // it.
  paper.note("1 See");
  paper.paragraph(std::string(60, 'y')).quads = {quadAt(1, 100, 60, 300)};
  paper.note("2 See").quads = {quadAt(2, 100, 90, 50)};
  EXPECT_THAT(notesOf(paper.build()), ElementsAre("h1", "h3"));
  paper.paragraph(std::string(60, 'z')).quads = {quadAt(2, 100, 60, 300)};
  EXPECT_THAT(notesOf(paper.build()), IsEmpty()) << "body text below the notes of their own page";
}

TEST(Footnotes, NumberedLikeAListMustOpenTheBandAndBeLow) {
  // Gives the number of notes when a second, unnumbered block joins "1. See", whose top is at 100.
  const auto withSecondAt = [](double left, double top) {
    ModelBuilder paper = underBodyText();
    paper.note("1. See");
    paper.column(left, 200).at(top).note("and more");
    return notesOf(paper.build()).size();
  };
  // The body is 720 - 602 = 118 high, a quarter of which is 29.5. With its top at 81 the second
  // line ends at 71, so the band is 29 high; at 80 it is 30 and too high.
  EXPECT_EQ(withSecondAt(100, 81), 2U);
  EXPECT_EQ(withSecondAt(100, 80), 0U) << "more than a quarter of the body's height";
  EXPECT_EQ(withSecondAt(110, 100), 0U) << "at one height the later block opens the band";
}

// The band is gathered by sweeping from its last block up, again and again, and of two blocks at one height the one
// that a sweep meets first opens it: here the last block reaches one of them, and only through it the other.
TEST(Footnotes, AtOneHeightTheBlockThatTheSweepsMeetFirstOpensTheBand) {
  // The first two blocks span 100 to 200 and 190 to 290. From 50 the last one ends at 110 and
  // reaches only "1. See"; from 280 it reaches only the unnumbered block, which then opens the
  // band, and no note is left.
  const auto notesWithLastAt = [](double left) {
    ModelBuilder paper = underBodyText();
    paper.column(100, 100).at(100).note("1. See" + std::string(14, 'x'));  // 5 points a unit
    paper.column(190, 100).at(100).note("and more" + std::string(12, 'x'));
    paper.column(left, 60).at(95).note("and more" + std::string(4, 'x'));
    return notesOf(paper.build()).size();
  };
  EXPECT_EQ(notesWithLastAt(50), 3U);
  EXPECT_EQ(notesWithLastAt(280), 0U);
}

}  // namespace
}  // namespace quirela::test
