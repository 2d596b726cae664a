/*
 * Tests how halves of a paragraph, cut by a column, a page or a float, are found and joined again.
 * It starts with the parts of that judgement: whether a text ends a sentence, which printed rows
 * its quads form, and which type size prevails. A table of small changes to two joinable halves
 * then tests isParagraphContinuation, and the last tests run markContinuations over whole lists of
 * rows. The sentence check is also compared with a slow reading of the full text kept here as a
 * reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "document/BlockLookup.hpp"
#include "document/TranslationUnitJoin.hpp"
#include "estimator/scholarly_text/SentenceEnds.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"
#include "support/Fakes.hpp"
#include "support/ModelBuilder.hpp"

namespace quirela::test {
namespace {

using namespace TranslationUnitJoin;

// So many full lines of the builder's default column, in mid-sentence at both ends.
Text fullLines(size_t count) { return Text(std::string(80 * count, 'x')); }

// A number right after a stop is taken for a note, so shown.12 has ended, while the digit before
// the stop in 3.12 makes it a decimal. A note must begin with a digit, which shown.-3 does not.
// Closers alone, or no text at all, count as ended.
TEST(Continuation, FindsTheEndOfASentence) {
  for (const TextView ended : {"done. ", "so:", "終わり。", "said.”)", "shown.12", "shown.1–3", "”)", ""}) {
    EXPECT_TRUE(endsSentence(ended)) << ended.bytes();
  }
  for (const TextView open : {"and the", "is 3.12", "(Figure 3)", "shown.-3", "first,"}) {
    EXPECT_FALSE(endsSentence(open)) << open.bytes();
  }
}

// A long text is judged by its end, unless what decides reaches back further.
TEST(Continuation, FindsTheEndOfALongSentence) {
  const std::string opening = "Long blocks are judged by how they end, and this one runs on for a while before it ";
  // A hundred digits, and below a hundred closers, push the deciding characters far back. After
  // the stop in shown. they make a note number, after 3. a decimal, and what tells the two apart
  // stands 102 characters from the end.
  const std::string digits(100, '7');
  const std::string closers(100, ')');
  const std::vector<std::pair<std::string, bool>> cases = {
      {"stops. ", true},         {"stops:", true},           {"stops\u3002", true},      {"said.\u201D)", true},
      {"shown.12", true},        {"shown.1\u20133", true},   {"and the", false},         {"is 3.12", false},
      {"(Figure 3)", false},     {"shown.-3", false},        {"first,", false},          {"shown." + digits, true},
      {"is 3." + digits, false}, {"stops." + closers, true}, {"stops" + closers, false}, {"\u00E9t\u00E9.\r\n", true},
  };
  for (const auto& [end, ends] : cases) EXPECT_EQ(endsSentence(Text(opening + end)), ends) << end;
}

// Whether a text ends a sentence, told from all of its graphemes rather than from its last characters.
bool endsSentenceReadInFull(TextView text) {
  using SentenceEnds::closersAfterAStop;
  using SentenceEnds::sentenceTerminators;
  // Works on the trimmed text, so spaces or a line break at the end do not hide the stop.
  const std::vector<Grapheme> characters = text::graphemeList(text::trimmed(text));
  std::span<const Grapheme> sentence = characters;
  // Walks back over digits, commas and dashes to where a note number would begin. For shown.12 it
  // stops at 6, just behind the stop; for is 3.12 it stops at 5.
  size_t start = characters.size();
  while (start > 0 &&
         (characters[start - 1].isNumber() || characters[start - 1].isOneOf(U",\uFF0C\u2013\u2212\u2010-"))) {
    --start;
  }
  // The bounds make the reads at start, start - 1 and start - 2 valid. In shown.-3 the character
  // at start is a dash, so nothing is cut off and the text is judged by its 3.
  if (start >= 2 && start < characters.size() && characters[start].isNumber()) {
    const Grapheme before = characters[start - 1];
    const bool followsStop = before.isOneOf(sentenceTerminators) || before.isOneOf(closersAfterAStop);
    // Cuts the note number off unless a digit stands before the stop: shown.12 becomes shown.,
    // while is 3.12 is kept whole and fails on its last digit.
    if (followsStop && !characters[start - 2].isNumber()) sentence = sentence.first(start);
  }
  // Looks for the last character that is not a closer. If there is none, the text is empty or
  // consists of closers, and it counts as ended.
  const auto last = std::find_if_not(sentence.rbegin(), sentence.rend(),
                                     [](Grapheme character) { return character.isOneOf(closersAfterAStop); });
  return last == sentence.rend() || last->isOneOf(sentenceTerminators);
}

// A long text is read from its last characters; the stops, closers and note numbers that decide can reach back to any
// distance from the end, and across any kind of character.
TEST(Continuation, FindsTheEndOfASentenceAsWhenTheWholeTextIsRead) {
  // Some pieces join with their neighbours: the combining accent and the variation selector become
  // part of the grapheme before them, and the line break is two characters but one grapheme. A
  // reader that starts in the middle of a text must not split these.
  const std::vector<std::string> pieces = {
      ".",      "!",      "?",    "\u3002", ":",  "\u2026", ")",  "\u201D", "\"",         "'",      "]",
      "\u300B", "1",      "12",   "-",      ",",  "\uFF0C", " ",  "\r\n",   "\u2013",     "\u0661", "\u00BD",
      "\u0301", "\u00E9", "e.g.", "x",      "a)", "3",      "\t", "\u00A0", "\U0001F642", "\uFE0F", "7777777777"};
  std::vector<std::string> texts;
  for (const std::string before : {"shown.", "3.", "said.\u201D", "(a)", "\u00E9.", "\u00E9\u00E9.\u0661"}) {
    for (const std::string digit : {"7", "1\u2013", "\u0661", ")"}) {
      std::string text = before;
      // Stores a copy after each added piece, so 6 openings × 4 pieces × 80 lengths give 1,920
      // texts, and the deciding stop moves back a little at a time.
      for (size_t count = 0; count < 80; ++count) texts.push_back(text += digit);
    }
  }
  SeededRandom random;
  for (int round = 0; round < 20'000; ++round) {
    // The reference stays valid because nothing more is added to the list until the next round.
    std::string& text = texts.emplace_back();
    // One round in five may take up to 119 pieces, the others up to 23. A count of zero leaves an
    // empty text, which is tested too.
    for (size_t count = random.below(round % 5 == 0 ? 120 : 24); count > 0; --count) {
      text += pieces[random.below(pieces.size())];
    }
  }
  for (const std::string& text : texts) {
    // The same ending is tried at the very start of a text, one character in, and far in, so that
    // its distance from the start cannot change the answer.
    for (const std::string opening : {"", "x", "A block of text that runs on "}) {
      ASSERT_EQ(endsSentence(Text(opening + text)), endsSentenceReadInFull(Text(opening + text))) << opening + text;
    }
  }
}

TEST(Continuation, WidensOnlyTheLastPrintedRow) {
  // The second quad lies 3 from the first and widens that row to 0–30, which keeps its height of
  // 100. The fourth is at 100 again, but the row at 200 has come between, so it starts a row of
  // its own. The fifth has the same height on another page and is kept apart.
  const std::vector quads{quadAt(1, 0, 100, 10), quadAt(1, 20, 103, 10), quadAt(1, 0, 200, 10), quadAt(1, 0, 100, 5),
                          quadAt(2, 0, 100, 5)};
  EXPECT_EQ(printedRows(quads),
            (std::vector<PrintedRow>{{1, 0, 30, 100}, {1, 0, 10, 200}, {1, 0, 5, 100}, {2, 0, 5, 100}}));
}

TEST(Continuation, TakesTheSizeOfMostLettersAndSkipsLinesOutsideTheText) {
  const auto line = [](int64_t offset, int64_t length, double size) {
    return DocumentBlockLine{.utf16Length = length, .blockTextOffset = offset, .fontSize = size};
  };
  // Both lines of size 20 reach outside the 12 units of text, one past the end, where 1 +
  // INT64_MAX would also overflow, and one before the start. If either were counted, 20 could turn
  // up in the result. Size 12 alone settles nothing, and 9 is found once def has its line.
  DocumentBlock block{.text = "abc 1234 def", .lineMap = {line(0, 8, 12), line(1, INT64_MAX, 20), line(-1, 9, 20)}};
  EXPECT_EQ(dominantTypeSize(block), std::nullopt);
  block.lineMap.push_back(line(9, 3, 9));
  EXPECT_EQ(dominantTypeSize(block), 9);
}

// Sets each line, so that the block is left with one size and no mixture to weigh.
void setSize(DocumentBlock& block, double size) {
  for (DocumentBlockLine& line : block.lineMap) line.fontSize = size;
}

// One change to a pair of halves that would otherwise join, with the answer expected when the
// later half follows on the same page and when it opens the next.
struct Cut {
  const char* name;
  bool joinsBelow;
  bool joinsOnNextPage;
  // A plain function pointer, so the lambdas in the table may not capture anything. The two halves
  // are altered in place.
  void (*change)(DocumentBlock& earlier, DocumentBlock& later);
};

const Cut cuts[] = {
    {"plain", true, true, [](auto&, auto&) {}},
    {"sentence ends", false, false, [](auto& a, auto&) { *a.text += "."; }},
    {"ragged last line", true, true, [](auto& a, auto&) { a.quads.back().bottomRight.x -= 12; }},
    {"short last line", false, false, [](auto& a, auto&) { a.quads.back().bottomRight.x -= 13; }},
    {"nearly flush", true, true, [](auto&, auto& b) { b.quads[0].topLeft.x += 2; }},
    {"indented", false, false, [](auto&, auto& b) { b.quads[0].topLeft.x += 3; }},
    {"bullet", false, false, [](auto&, auto& b) { b.text = "• item"; }},
    {"caption", false, false, [](auto&, auto& b) { b.text = "Figure 2: A plot"; }},
    {"run-in head", false, false, [](auto&, auto& b) { b.text = "Theorem 2. Let"; }},
    {"nearly one size", true, true, [](auto&, auto& b) { setSize(b, 10.5); }},
    {"other size", false, false, [](auto&, auto& b) { setSize(b, 10.6); }},
    {"address in another size", true, true, [](auto&, auto& b) { *b.text += "/x", setSize(b, 8); }},
    {"narrower column", false, false,
     [](auto&, auto& b) { b.quads[0].bottomRight.x = b.quads[1].bottomRight.x = 300; }},
    {"one indented row before", true, true, [](auto& a, auto&) { a.quads.resize(1), a.quads[0].topLeft.x += 30; }},
    {"numbered heading", false, false, [](auto& a, auto&) { a.quads.resize(1), a.text = "2.1 Results"; }},
    {"one row after", true, true, [](auto&, auto& b) { b.quads.resize(1), b.text = "(and so on)."; }},
    {"one capitalised row after", true, false, [](auto&, auto& b) { b.quads.resize(1), b.text = "Smith."; }},
    {"one row each", true, false, [](auto& a, auto& b) { a.quads.resize(1), b.quads.resize(1); }},
    {"no quads", false, false, [](auto&, auto& b) { b.quads.clear(); }},
};

TEST(Continuation, JoinsHalvesThatFitInTextTypeAndMeasure) {
  for (const Cut& cut : cuts) {
    for (const bool onNextPage : {false, true}) {
      ModelBuilder paper;
      // Both halves are copies, so a change never reaches the builder or the next case. Two full
      // lines give each half two quads, which entries that touch the second quad rely on.
      DocumentBlock earlier = paper.paragraph(fullLines(2));
      if (onNextPage) paper.newPage();
      DocumentBlock later = paper.paragraph(fullLines(2));
      cut.change(earlier, later);
      EXPECT_EQ(isParagraphContinuation(earlier, later), onNextPage ? cut.joinsOnNextPage : cut.joinsBelow)
          << cut.name << (onNextPage ? ", next page" : ", below");
    }
  }
}

// The ids in their new order, with "+" after each row that continues. Captions stand for their floats.
std::string marked(const DocumentAST& ast, const std::set<Text>& textCaptionIDs = {}) {
  ReadingRows rows;
  for (const DocumentBlock& block : ast.blocks) {
    // Each row needs a source page, so a block without quads must not be passed to this helper.
    ReadingBlock row{.id = block.id, .text = block.text, .sourcePage = *block.firstPage(), .sourceBlockID = block.id};
    if (block.kind == DocumentBlockKind::caption) row.kind = ReadingBlockKind::figure;
    if (block.kind == DocumentBlockKind::reference) row.kind = ReadingBlockKind::reference;
    row.isVerbatim = block.verbatim.has_value();
    row.logicalPosition = std::ssize(rows);
    rows.push_back(row);
  }
  markContinuations(rows, ast, BlockIndex(ast), textCaptionIDs);
  std::string order;
  for (const ReadingBlock& row : rows) {
    // Rows are moved while they are marked, and their positions must be numbered anew to match. A
    // position left over from before the move fails here.
    EXPECT_EQ(row.logicalPosition, &row - rows.data());
    order += std::string(row.id.bytes()) + (row.continuesIntoNext ? "+" : " ");
  }
  return order;
}

TEST(ContinuationMarks, MoveWhatStandsBetweenHalvesBehindTheWholeParagraph) {
  ModelBuilder paper;
  paper.paragraph(fullLines(2));
  paper.caption("Figure 1: A plot.");
  paper.paragraph(fullLines(2));
  paper.paragraph("Scheme 1. A route.");
  paper.paragraph(fullLines(2));
  paper.paragraph(fullLines(2)).verbatim = true;
  paper.reference("Lee, A. Title.");
  paper.reference("Science, 2019.").continuesEntry = true;
  paper.reference("and no mark");
  // The caption h1 and the text caption h3 go behind the joined paragraph and keep their own
  // order. h4 does not run on into h5, which is verbatim. References join by their flag and not by
  // their wording: h7 carries it, h8 does not, although it starts in lower case.
  EXPECT_EQ(marked(paper.build(), {"h3"}), "h0+h2+h4 h1 h3 h5 h6+h7 h8 ");
}

TEST(ContinuationMarks, JudgeEachNeighbourOfOneBlockByItself) {
  ModelBuilder paper;
  paper.paragraph(fullLines(2) + ".");
  paper.paragraph(fullLines(2)).quads.back().bottomRight.x -= 50;
  paper.paragraph(fullLines(2));
  paper.paragraph(fullLines(2));
  // h0 ends its sentence, and the last line of h1 is 50 short, so neither continues. h2 still
  // joins h3: being listed as a text caption does not rule it out.
  EXPECT_EQ(marked(paper.build(), {"h1", "h2"}), "h0 h1 h2+h3 ");
}

TEST(ContinuationMarks, PassOverWordsRepeatedAtOneHeightOnThreePages) {
  const auto withLastHeadAt = [](double top) {
    ModelBuilder paper;
    for (int page = 1; page <= 3; ++page) {
      // The three heads differ in case, spacing and number and still count as the same words.
      paper.at(page == 3 ? top : 780).paragraph((page == 2 ? "JOURNAL  " : "Journal ") + std::to_string(page));
      paper.at(700).paragraph(fullLines(3));
      paper.newPage();
    }
    return marked(paper.build());
  };
  // A head 3 away from the others still counts as being at their height, so h2 and h4 are passed
  // over and moved behind the paragraph. At 4 away just two pages agree, no head is recognised,
  // and nothing is joined.
  EXPECT_EQ(withLastHeadAt(783), "h0 h1+h3+h5 h2 h4 ");
  EXPECT_EQ(withLastHeadAt(784), "h0 h1 h2 h3 h4 h5 ");
}

}  // namespace
}  // namespace quirela::test
