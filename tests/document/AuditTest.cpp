/*
 * Builds small papers with ModelBuilder and checks what the structure audit reports on them.
 * findingsOf flattens a report into one string that is compared whole, so an expected string fixes
 * which findings come, their order, and that nothing else is reported. The expected order goes by
 * page, then code name, then block id, then key, with ids and keys compared as text. The builder
 * hands out ids h0, h1 and so on as blocks are added, and a figure takes two of them, which is how
 * the expected ids are worked out. Evidence carries what the model itself lacks: reading rows,
 * page heights and extraction diagnostics. ReadingAudit splits the same work in two, a verdict on
 * the pages first and a report on the rows later.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <random>

#include "document/audit/DocumentStructureAudit.hpp"
#include "document/audit/FloatRegions.hpp"
#include "platform/Failure.hpp"
#include "support/ModelBuilder.hpp"

namespace quirela::test {
namespace {

using namespace DocumentStructureAudit;
using testing::ElementsAre;
using testing::IsEmpty;

// Each finding as "CODE block key", joined by "; ". A finding about a page names the page instead of a block.
std::string findingsOf(const DocumentAST& ast, const Evidence& evidence = {}) {
  // The findings are joined in the order the report gives them, without sorting, so a change in
  // the audit's order fails the tests. The result is handed back as plain bytes, which keeps two
  // spellings of one accented id apart when they are compared.
  Text all;
  for (const Finding& finding : report(ast, evidence).findings) {
    if (!all.empty()) all += "; ";
    all += TextView(json::nameOf(finding.code)) + " " + finding.blockId.value_or(Text(std::to_string(finding.page)));
    if (finding.key) all += " " + *finding.key;
  }
  return std::string(all.bytes());
}

// Builds afresh on each call and leaves the builder as it was, so a test can ask, add more blocks
// and ask again, as the test of the supplement does.
std::string findingsOf(const ModelBuilder& paper) { return findingsOf(paper.build()); }

// The blocks go in at the builder's current page and place, so the caller sets those first with
// newPage or at.
void repeat(int count, ModelBuilder& paper, DocumentBlockKind kind, TextView text) {
  for (int i = 0; i < count; ++i) paper.add(kind, text);
}

// A sound block still gets its entry, with no anomalies and full confidence. An empty document is
// no failure: its report equals a default one.
TEST(Audit, FindsNothingInACleanPaper) {
  const Report clean = report(samplePaper(3));
  EXPECT_THAT(clean.findings, IsEmpty());
  EXPECT_EQ(clean.blocks.size(), 27U);
  EXPECT_EQ(clean.blocks[0], (BlockReport{"h0", 1, 1}));
  EXPECT_THAT(clean.pages, ElementsAre(PageReport{1}, PageReport{2}, PageReport{3}));
  EXPECT_EQ(report({}), Report{});
}

// The limits show in pairs of rows. A run of 31 letters is reported, while 30 letters, a digit and
// 30 more are not, so the digit parts the run. Fig. 5 and Figure 5 share one key and are reported
// once. Of the combining marks, the one before the equals sign and the one before v follow a space
// and are counted; the one after an equals sign has its base, and the last has only a space after
// it, which leaves 2.
TEST(Audit, JudgesSingleBlocks) {
  using enum DocumentBlockKind;
  const std::tuple<DocumentBlockKind, Text, std::string_view> cases[] = {
      {paragraph, " a 1 ", "PARA_TINY h0"},
      {paragraph, "•", ""},
      {paragraph, "abcd", ""},
      {paragraph, "x = 2y + 1", "PARA_FORMULA_FRAGMENT h0"},
      {paragraph, "a ≤ b + c", "PARA_FORMULA_FRAGMENT h0"},
      {paragraph, "where x = 2", ""},
      {paragraph, "a=1 b=2 c=3", ""},
      {paragraph, "ftp://a.b?c=1", ""},
      {paragraph, "See Fig. 5, Figure 5, figure 6, Table S4.", "CAP_ORPHAN_MENTION h0 figure-5"},
      {paragraph, "See [7], Figure 2 and [7]. Figure 3 too.", "CAP_ORPHAN_MENTION h0 figure-3"},
      {caption, "Algorithm 2. Search", "CAP_WITHOUT_FIGURE h0 algorithm-2"},
      {caption, "Photograph by the author", "CAP_WITHOUT_FIGURE h0"},
      {caption, "Table IV. Results", "CAP_WITHOUT_FIGURE h0 table-IV"},
      {caption, "Figure S2. More", ""},
      {caption, "Scheme 2. Synthesis", ""},
      {caption, "Figure 2 (continued)", ""},
      {reference, "Lee 2019. Kim 2020.", "REF_LIST_SINGLE_BLOCK h0"},
      {heading, "Thisisaverylongtextwhosespaceswerelost", "WORD_RUN_NO_SPACE h0"},
      {heading, Text(std::string(31, 'a') + "\u00A0a/b"), "WORD_RUN_NO_SPACE h0"},
      {heading, Text(std::string(30, 'a') + "1" + std::string(30, 'a')), ""},
      {heading, Text("x\t" + std::string(31, 'a')), "WORD_RUN_NO_SPACE h0"},
      {heading, Text("ab cd " + std::string(30, 'a') + " Thisisaverylongtextwhosespaceswerelost ok"),
       "WORD_RUN_NO_SPACE h0"},
      {heading, Text(std::string(30, 'a') + "\n" + std::string(30, 'a') + " " + std::string(30, 'a')), ""},
      {heading, Text(std::string(40, 'A')), ""},
      {heading, "thisIsAVeryLongIdentifierNameWithHumps", ""},
      {heading, "DOI:averyverylongsuffixwithoutanyspaces", ""},
      {heading, "\uE000 and \uFFFD and \U000F0000", "TEXT_SUSPECT_SCALAR h0 2"},
      {heading, "a \u0338= b =\u0338 \u20D7v \u20D7 ", "TEXT_COMBINING_MARK_BEFORE_BASE h0 2"},
      {equation, "Proof of the main theorem", "EQ_NO_MATH_WITNESS h0"},
      {equation, "sin 2x", ""},
      {equation, "a ⊗ b", ""},
      {equation, "see above (2.1)", ""},
      {headerFooter, "\uE000", ""},
  };
  // A new builder for each row keeps the block's id at h0. An empty expectation is as strict as
  // the others: it fails on a finding of any code.
  for (const auto& [kind, text, expected] : cases) {
    ModelBuilder paper;
    paper.add(kind, text);
    EXPECT_EQ(findingsOf(paper), expected) << text.bytes();
  }
}

TEST(Audit, ExcusesTextThatIsDrawnFromThePage) {
  ModelBuilder paper;
  // Four private-use characters of one UTF-16 unit each, at offsets 0 to 3, so that the count in
  // the finding tells how many stayed uncovered.
  DocumentBlock& block = paper.heading("\uE000\uE001\uE002\uE003");
  // The first span runs from -5 up to 1 and so covers offset 0 although it starts before the text.
  // The second has a negative length and covers nothing; were it taken for a real span, the count
  // would change.
  block.inlineMath = {{{.blockTextOffset = -5, .utf16Length = 6}, {.blockTextOffset = 1, .utf16Length = -1}}};
  // Covers offsets 2 and 3. The end, 2 + INT64_MAX, does not fit in 64 bits, so it has to be
  // clamped to the text and not simply added up. What is left is offset 1, hence the count of 1
  // below.
  block.lineCrops = {{{.blockTextOffset = 2, .utf16Length = INT64_MAX}}};
  paper.at(600).figure("Figure 1: A plot.");
  paper.at(602).paragraph("x=1");
  EXPECT_EQ(findingsOf(paper), "TEXT_SUSPECT_SCALAR h0 1");
}

// A float holds a block only when it holds every line of it, whichever line stands outside, and whatever its page.
TEST(Audit, PassesOverTextInAFloatOnlyWhereTheFloatHoldsAllItsLines) {
  const AnnotationPosition inside = quadAt(1, 120, 590, 20);
  const AnnotationPosition lowerInside = quadAt(1, 140, 520, 20);
  const AnnotationPosition outside = quadAt(1, 120, 300, 20);
  const AnnotationPosition besideOnNextPage = quadAt(2, 120, 580, 20);
  // The figure takes h0 and h1, so the paragraph is h2. The third case passes because the page is
  // matched by the first line only; the line on page 2 is then compared by its box alone.
  const std::pair<std::vector<AnnotationPosition>, std::string_view> cases[] = {
      {{inside}, ""},
      {{inside, lowerInside}, ""},
      {{inside, besideOnNextPage}, ""},
      {{inside, outside}, "PARA_TINY h2"},
      {{outside, inside}, "PARA_TINY h2"},
      {{inside, lowerInside, outside}, "PARA_TINY h2"},
  };
  for (const auto& [quads, expected] : cases) {
    ModelBuilder paper;
    paper.at(600).figure("Figure 1: A plot.");
    paper.paragraph("a 1").quads = quads;
    EXPECT_EQ(findingsOf(paper), expected) << quads.size() << " lines from " << quads.front().top();
  }
}

// A page may carry many floats; whether one holds a block is the same however the regions are searched, among all
// floats and among those with a caption. Edges on a grid of 2 points meet the regions' margins, so that equal edges are
// met often.
TEST(Audit, FloatRegionsOnACrowdedPageHoldWhatTryingEachInTurnWould) {
  // On the first page of the last layout the blocks are answered together; every 61st of them is checked, and the
  // same moved a little, which was not answered in advance.
  struct Crowding {
    size_t floats;
    uint32_t seeds;
    // A stride and not a count: 1 checks each block, 61 checks those at 0, 61, 122 and so on.
    size_t checkedBlocks;
  };
  // Twice the threshold leaves room for the floats that drop out below. About 3 in 4 get a region
  // and 7 in 8 of those start on page 1, so some 2 × 3/4 × 7/8 = 1.31 times the threshold remain
  // there.
  constexpr size_t mostFloats = ContainingBoxes::answeredTogetherFrom * 2;
  for (const auto& [floats, seeds, checkedBlocks] :
       {Crowding{5, 6, 1}, Crowding{40, 6, 1}, Crowding{400, 6, 1}, Crowding{mostFloats, 1, 61}}) {
    size_t held = 0;
    size_t heldByCaptioned = 0;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
      // The sequence of mt19937 is fixed by the standard, and plain remainders are used in place
      // of the library's distributions, whose results may differ between implementations. A layout
      // named in a failure message can therefore be built again from its seed and number of
      // floats.
      std::mt19937 random(seed * 1'000 + static_cast<uint32_t>(floats));
      // Gives even numbers from 0 to 2 × (cells - 1), so onGrid(60) ends at 118. Zero widths and
      // heights occur as well.
      const auto onGrid = [&](uint32_t cells) { return 2 * static_cast<double>(random() % cells); };
      const auto lines = [&] {
        std::vector<AnnotationPosition> quads;
        for (uint32_t line = 0, count = 1 + random() % 3; line < count; ++line) {
          const int64_t page = random() % 8 == 0 ? 2 : 1;
          // The draws are named one by one because the order in which arguments are evaluated is
          // unspecified. With two draws inside one call, the layout could differ from compiler to
          // compiler.
          const double left = onGrid(60);
          const double top = onGrid(200);
          const double width = onGrid(30);
          quads.push_back(quadAt(page, left, top, width, onGrid(5)));
        }
        return quads;
      };
      ModelBuilder paper;
      FigureRegions regions;
      struct FloatRegion {
        int64_t page;
        CGRect region;
        bool isCaptioned;
      };
      std::vector<FloatRegion> floatRegions;
      for (size_t index = 0; index < floats; ++index) {
        DocumentBlock& block = random() % 2 == 0 ? paper.add(DocumentBlockKind::table, "") : paper.caption("Table");
        block.quads = lines();
        const double left = onGrid(60);
        const double bottom = onGrid(200);
        const double width = onGrid(60);
        const CGRect region(left, bottom, width, onGrid(60));
        // One float in four is left without a region, both in the map and in the list used for
        // comparison, so a float of unknown extent must hold nothing.
        if (random() % 4 != 0) {
          regions[block.id] = region;
          // The map gets the bare region, the comparison list the region grown by 2 on each side.
          // A region starting at 10 thus reaches to 8, which is again a grid value, and a line
          // starting at 8 lies right on its edge.
          floatRegions.push_back(
              {block.quads.front().page, region.insetBy(-2, -2), block.kind == DocumentBlockKind::caption});
        }
      }
      for (size_t index = 0; index < floats * 4; ++index) paper.paragraph("x").quads = lines();
      const DocumentAST ast = paper.build();
      const FloatRegions all = FloatRegions::all(ast, regions);
      const FloatRegions captioned = all.captioned();
      // Makes sure that the last layout really has enough floats on page 1 to be answered
      // together. Without this check, a change to the odds above could quietly leave that path
      // untested.
      if (floats == mostFloats) {
        ASSERT_GE(std::ranges::count(floatRegions, 1, &FloatRegion::page), ContainingBoxes::answeredTogetherFrom);
      }
      // The tables and captions are asked about along with the paragraphs, and such a block may be
      // held by its own region.
      for (size_t index = 0; index < ast.blocks.size(); index += checkedBlocks) {
        const DocumentBlock& block = ast.blocks[index];
        // The plain rule that the faster search has to match. The page of the first line must be
        // the float's, and the box of each line must lie in the region, while the pages of later
        // lines are not compared. lines() gives at least one quad, so front() is defined.
        const auto holds = [&](const FloatRegion& each, const DocumentBlock& inner) {
          return each.page == inner.quads.front().page &&
                 std::ranges::all_of(inner.quads, [&](const AnnotationPosition& quad) {
                   return each.region.contains(CoordinateMapper::pdfRect(quad).rect);
                 });
        };
        const bool expected = std::ranges::any_of(floatRegions, [&](const auto& each) { return holds(each, block); });
        const bool expectedCaptioned = std::ranges::any_of(
            floatRegions, [&](const FloatRegion& each) { return each.isCaptioned && holds(each, block); });
        ASSERT_EQ(all.hold(block), expected) << floats << " floats, seed " << seed << ", " << block.id.bytes();
        ASSERT_EQ(captioned.hold(block), expectedCaptioned) << floats << " floats, seed " << seed << ", captioned";
        // Off the grid, so that it is no box of the model's, and not answered in advance.
        DocumentBlock moved = block;
        // Shifts the right edge from an even to an odd value. A line that ended exactly on a
        // region's edge at 60 now ends at 61 and sticks out, so the answer may differ from that of
        // the unmoved block.
        for (AnnotationPosition& quad : moved.quads) quad.bottomRight.x += 1;
        ASSERT_EQ(all.hold(moved),
                  std::ranges::any_of(floatRegions, [&](const auto& each) { return holds(each, moved); }))
            << floats << " floats, moved";
        held += expected ? 1 : 0;
        heldByCaptioned += expectedCaptioned ? 1 : 0;
      }
    }
    // Guards against layouts in which hardly a block is held and the comparisons above would agree
    // on nothing but false. The stride scales the sample up to the whole; with 40 floats more than
    // 20 must be held over the six layouts. The next check makes sure that dropping the floats
    // without a caption changes some answers.
    EXPECT_GT(held * checkedBlocks, floats / 2) << floats << " floats";
    EXPECT_LT(heldByCaptioned, held) << floats << " floats";
  }
}

TEST(Audit, FindsCaptionsReadTwice) {
  // The captions stand here without any figure. Saying that the regions were not measured keeps
  // CAP_WITHOUT_FIGURE out of the result, which would otherwise come for a caption such as Table
  // 1.
  const auto duplicatesAmong = [](std::initializer_list<Text> captions) {
    ModelBuilder paper;
    for (const Text& caption : captions) paper.caption(caption);
    return findingsOf(paper.build(), {.regionsMeasured = false});
  };
  const Text one = "Figure 1. A", two = "Figure 2. B", three = "Table 1. C";
  // Both bearers of the key are reported, the first as well as the repeat, and the short form Fig.
  // counts as Figure.
  EXPECT_EQ(duplicatesAmong({one, two, "Fig. 1: D"}), "CAP_DUPLICATE_KEY h0 figure-1; CAP_DUPLICATE_KEY h2 figure-1");
  // The continuation mark has to be found behind 20,000 spaces. The next line has the same gap
  // before another word, which shows that the mark and not the gap excuses the repeat.
  EXPECT_EQ(duplicatesAmong({three, Text("Table 1" + std::string(20'000, ' ') + "(cont'd)")}), "");
  EXPECT_NE(duplicatesAmong({three, Text("Table 1" + std::string(20'000, ' ') + "More")}), "");
  EXPECT_EQ(duplicatesAmong({"图1 实验装置", one}), "");
  // Two captions repeated in order are still duplicates, while a run of three is taken as a second
  // printing of the list. In the last case each key also comes twice, but the second round is not
  // in the order of the first.
  EXPECT_NE(duplicatesAmong({one, two, one, two}), "");
  EXPECT_EQ(duplicatesAmong({one, two, three, one, two, three}), "") << "the whole list is printed again";
  EXPECT_NE(duplicatesAmong({one, two, one, three, two, three}), "");
}

// The captions present decide which numbers count as the document's own. With only Figure S1
// there, a missing S3 is reported and Figure 2 is passed over; once Figure 3 has a caption, Figure
// 2 is missed too. Figure 3.2 and Table A1 are reported in neither state.
TEST(Audit, KnowsWhichMentionsCouldBeTheDocumentsOwn) {
  ModelBuilder supplement;
  supplement.paragraph("See Figure 2, Figure 3.2, Figure S1, Figure S3 and Table A1.");
  supplement.figure("Figure S1. More");
  EXPECT_EQ(findingsOf(supplement), "CAP_ORPHAN_MENTION h0 figure-S3");
  supplement.figure("Figure 3. Main");
  EXPECT_EQ(findingsOf(supplement), "CAP_ORPHAN_MENTION h0 figure-2; CAP_ORPHAN_MENTION h0 figure-S3");
}

// Under h0 neither 1850 nor the 2019 inside 12019 counts as a year, and the 2019 in the caption
// belongs to no entry, so the list is reported. In the Bibliography, 2004b is year enough for both
// entries. The last heading has no entries and is not reported.
TEST(Audit, WantsAYearAmongTheEntriesOfAReferenceList) {
  ModelBuilder paper;
  paper.heading("7 References");
  paper.paragraph("Lee, 1850, no. 12019.");
  paper.figure("Figure 1. In 2019.");
  paper.heading("Bibliography");
  paper.paragraph("Kim, undated.");
  paper.paragraph("Park, 2004b.");
  paper.heading("References");
  EXPECT_EQ(findingsOf(paper), "REF_NO_YEARS h0");
}

// From the model alone, h0 is reported but not h1, whose continuation lies on the next page, nor
// h2, which is followed by an address.
TEST(Audit, FindsSentencesCutAmongBlocksOrRows) {
  ModelBuilder paper;
  paper.paragraph("The line stops short and");
  paper.paragraph("goes on in a longer line below, up to");
  paper.newPage().paragraph("the next page, at");
  paper.paragraph("name@example.org");
  const DocumentAST ast = paper.build();
  EXPECT_EQ(findingsOf(ast), "PARA_SPLIT_MIDSENTENCE h0");

  // With rows, their order decides. The row of h0 says that it continues, so its cut is mended.
  // The figure row after h1 is stepped over, and h1 is now reported against h2 although a page
  // lies between.
  const ReadingRows rows{{.sourceBlockID = "h0", .continuesIntoNext = true},
                         {.sourceBlockID = "h1"},
                         {.kind = ReadingBlockKind::figure},
                         {.sourceBlockID = "h2"},
                         {.sourceBlockID = "h3"}};
  EXPECT_EQ(findingsOf(ast, {.rows = &rows}), "PARA_SPLIT_MIDSENTENCE h1");
  EXPECT_EQ(findingsOf(ast, {.rows = &rows, .pageHeights = {{PageNumber(2), 792}}}), "") << "h2 is a running head";
}

TEST(Audit, ShowsWholeAPageOfScrapsAndRunningMatter) {
  const auto page = [](int scraps, int runningLines) {
    ModelBuilder paper;
    repeat(scraps, paper, DocumentBlockKind::paragraph, "Two words.");
    repeat(runningLines, paper, DocumentBlockKind::headerFooter, "Journal");
    return paper.build();
  };
  // The share of running lines here is 6 of 13, below half. In the next case it is 5 of 5, but on
  // too few lines to be judged. At 8 of 16, exactly half, the page is reported.
  EXPECT_EQ(findingsOf(page(7, 6)), "");
  EXPECT_EQ(findingsOf(page(0, 5)), "");
  EXPECT_EQ(findingsOf(page(8, 8)), "PAGE_MARGIN_EXTREME 1 8/16; PAGE_TINY_BLOCKS 1 8/8");
  EXPECT_THAT(pagesShownWhole(page(8, 7)), IsEmpty());
  EXPECT_THAT(pagesShownWhole(page(8, 8)), ElementsAre(1));

  // Each line of a block counts on its own page.
  DocumentAST spread = page(6, 6);
  DocumentBlock& foot = spread.blocks.back();
  // The last running line becomes four, two on each page. Page 1 then has 5 + 2 = 7 running lines
  // among 6 + 7 = 13, which is over half, while a tally by blocks would give 6 of 12. Page 2 has
  // just two lines and gets no finding.
  foot.quads = {quadAt(1, 100, 40, 50), quadAt(1, 100, 28, 50), quadAt(2, 100, 40, 50), quadAt(2, 100, 28, 50)};
  EXPECT_EQ(findingsOf(spread), "PAGE_MARGIN_EXTREME 1 7/13");
}

// The model's order need not be that of its pages: each page keeps its own floats and its own tally of blocks.
TEST(Audit, JudgesEachPageByItsOwnFloatsAndBlocksInAModelOfPagesOutOfOrder) {
  ModelBuilder paper;
  for (int page = 1; page <= 3; ++page) {
    if (page > 1) paper.newPage();
    paper.at(600).figure("Figure " + std::to_string(page) + ": A plot.");
    paper.paragraph("a 1").quads = {quadAt(page, 120, 590, 20)};
  }
  repeat(8, paper.at(300), DocumentBlockKind::paragraph, "a 3");
  paper.paragraph("b 2").quads = {quadAt(2, 120, 300, 20)};
  DocumentAST ast = paper.build();
  // The figures and their paragraphs take h0 to h8, the scraps of page 3 take h9 to h16, and h17
  // goes back to page 2, so its finding comes first. Ids sort as text, hence h10 before h9. The
  // paragraph h8 lies in its float and is left out of the 8/8.
  constexpr std::string_view findings =
      "PARA_TINY h17; PAGE_TINY_BLOCKS 3 8/8; PARA_TINY h10; PARA_TINY h11; PARA_TINY h12; PARA_TINY h13; "
      "PARA_TINY h14; PARA_TINY h15; PARA_TINY h16; PARA_TINY h9";
  EXPECT_EQ(findingsOf(ast), findings);
  EXPECT_THAT(pagesShownWhole(ast), ElementsAre(3));
  std::ranges::reverse(ast.blocks);
  // Blocks of the first two pages read between those of the last.
  for (DocumentBlock& block : ast.blocks) block.readingOrder = block.firstPage() == 3 ? 2 * block.readingOrder : 1;
  EXPECT_EQ(findingsOf(ast), findings);
  EXPECT_THAT(pagesShownWhole(ast), ElementsAre(3));
}

// Ids that are canonically equivalent sort as one, so their findings come in the order the reader meets the blocks,
// whatever the model's order.
TEST(Audit, ListsTheTinyParagraphsOfIdsThatReadAlikeInReadingOrder) {
  ModelBuilder paper;
  paper.paragraph("a 1").id = "cafe\u0301";
  paper.paragraph("b 2").id = "caf\u00E9";
  DocumentAST ast = paper.build();
  // Puts the first block behind the second in reading order while the model keeps them as they
  // were. The swap below turns that round, so a sort that fell back on the model's order would
  // fail one of the two checks.
  ast.blocks[0].readingOrder = ast.blocks[1].readingOrder + 1;
  EXPECT_EQ(findingsOf(ast), "PARA_TINY caf\u00E9; PARA_TINY cafe\u0301");
  std::ranges::swap(ast.blocks[0].readingOrder, ast.blocks[1].readingOrder);
  EXPECT_EQ(findingsOf(ast), "PARA_TINY cafe\u0301; PARA_TINY caf\u00E9");
}

TEST(Audit, FindsColumnsReadAcross) {
  // Twelve lines change column after each group of the given size. Groups of 3 give 3 crossings,
  // which pass; groups of 2 give 5, which are reported; groups of 6 give 1.
  const auto readInTurnsOf = [](int rows) {
    ModelBuilder paper;
    for (int i = 0; i < 12; ++i) paper.column(i / rows % 2 == 0 ? 50 : 320, 200).heading("A line of a column");
    return paper;
  };
  EXPECT_EQ(findingsOf(readInTurnsOf(3)), "");
  EXPECT_EQ(findingsOf(readInTurnsOf(2)), "PAGE_COLUMN_MISMATCH 1 crossings 5");
  // The page holds two real columns, so the note that it was sorted again as one column brings no
  // finding, unlike in the next test.
  EXPECT_EQ(findingsOf(readInTurnsOf(6).build(), {.diagnostics = {.resortedPages = {PageIndex(0)}}}), "");
}

TEST(Audit, ReportsWhatExtractionDropped) {
  DocumentAST ast = samplePaper(1);
  // The two numbers of an overlaid drop are added: 8 + 1 = 9 and 5 + 5 = 10, while 0 + 0 is not
  // reported. INT64_MAX + 1 stays at INT64_MAX instead of overflowing. The key 10 comes before 9
  // because keys sort as text.
  ast.overlaidLineDrops = {{{1, 8, 1}, {1, 0, 0}, {1, 5, 5}, {2, INT64_MAX, 1}}};
  // For hidden text the second number alone decides: 4 and 0 give no finding, 1 and 7 give the key
  // 7.
  ast.hiddenTextDrops = {{{1, 4, 0}, {1, 1, 7}}};
  // Diagnostics count pages from 0 and findings from 1, so PageIndex(0) appears as page 1. The
  // zero count for PageIndex(1) is not reported.
  const Evidence evidence{.diagnostics = {{PageIndex(0)}, {{PageIndex(0), 3}, {PageIndex(1), 0}}, {PageIndex(0)}}};
  EXPECT_EQ(findingsOf(ast, evidence),
            "PAGE_DROPPED_GLYPHS 1 3; PAGE_GLYPH_JOIN_UNRELIABLE 1; PAGE_HIDDEN_DROPS 1 7; PAGE_OVERLAID_DROPS 1 10; "
            "PAGE_OVERLAID_DROPS 1 9; PAGE_RESORTED_ONE_COLUMN 1; PAGE_OVERLAID_DROPS 2 9223372036854775807");
  // A single entry is expected although a finding names page 2, because the paper has just one
  // page.
  EXPECT_THAT(report(ast, evidence).pages, ElementsAre(testing::Field(&PageReport::score, 0.1)));
}

TEST(Audit, SumsWeightsUnroundedAndScoresPagesByTheirWeakBlocks) {
  ModelBuilder paper;
  paper.paragraph("a\uE000");
  paper.paragraph("x=\uE000");
  repeat(5, paper.newPage().newPage(), DocumentBlockKind::paragraph, "A.");
  paper.newPage().paragraph("A.");
  repeat(15, paper, DocumentBlockKind::equation, "Only words");
  const Report graded = report(paper.build());
  EXPECT_THAT(graded.blocks[0].anomalies,
              ElementsAre(Code::paraFormulaFragment, Code::paraTiny, Code::textSuspectScalar));
  // Weights that add up to 1 or more leave a confidence of 0, not a negative one.
  EXPECT_EQ(graded.blocks[0].confidence, 0);
  EXPECT_EQ(graded.blocks.back().confidence, 0.5);
  std::vector<double> scores;
  for (const PageReport& page : graded.pages) scores.push_back(page.score);
  // The scores fit weak blocks divided by the page's blocks, but by no less than 6, to three
  // places: 2/6, 0 for the page left empty, 5/6 and 1/16. The 15 equations at confidence 0.5 do
  // not count as weak.
  EXPECT_THAT(scores, ElementsAre(0.333, 0, 0.833, 0.063));

  ModelBuilder list;
  list.reference(std::string(31, 'a'));
  // Compared to the last digit. The tail is what double arithmetic leaves when a sum just under
  // 0.9 is taken from 1, so rounding the confidence, or taking the weights off one at a time, may
  // break this check.
  EXPECT_EQ(report(list.build()).blocks[0].confidence, 0.10000000000000009);
}

// The reading audit grades rows laid out after its verdict, and reports what a run of its own with them would.
TEST(Audit, ReadsTheRowsOfItsVerdictAsARunOfItsOwnWould) {
  ModelBuilder paper;
  repeat(8, paper, DocumentBlockKind::paragraph, "Two words.");
  repeat(8, paper, DocumentBlockKind::headerFooter, "Journal");
  paper.newPage().at(500).paragraph("See Figure 9 for the rest.");
  paper.paragraph("The line stops short and");
  paper.paragraph("goes on in a longer line below.");
  const DocumentAST ast = paper.build();
  const FigureRegions regions = ast.figureRegions();
  // Page 1 is a single image row, in keeping with the verdict, so h0 to h15 have no rows of their
  // own. The 16 blocks before them make the paragraphs of page 2 h16 to h18.
  const ReadingRows rows{{.kind = ReadingBlockKind::pageImage, .sourcePage = 1},
                         {.sourceBlockID = "h16"},
                         {.sourceBlockID = "h17"},
                         {.sourceBlockID = "h18"}};
  const PageHeights heights{{PageNumber(2), 792}};

  const ReadingAudit audit(ast, regions);
  // The verdict is asked for before the audit is given any rows, as a layout that depends on it
  // needs.
  EXPECT_THAT(audit.pagesShownWhole(), ElementsAre(1));
  const Report graded = audit.report(rows, heights);
  EXPECT_EQ(graded, report(ast, {.rows = &rows, .pageHeights = heights}));
  EXPECT_EQ(findingsOf(ast, {.rows = &rows, .pageHeights = heights}),
            "PAGE_MARGIN_EXTREME 1 8/16; PAGE_TINY_BLOCKS 1 8/8; CAP_ORPHAN_MENTION h16 figure-9; "
            "PARA_SPLIT_MIDSENTENCE h17");
  // Asking again gives an equal report, so the first call must not use up or change what the audit
  // holds.
  EXPECT_EQ(audit.report(rows, heights), graded);
}

// A page without blocks gets its entry in a report too, so the list of pages grows with the
// highest page number and not with the number of blocks. The verdict names only the pages shown
// whole and copes even with INT64_MAX.
TEST(Audit, GivesAVerdictOnAnyPageButReportsOnlyUpToPage100000) {
  ModelBuilder paper;
  repeat(6, paper, DocumentBlockKind::paragraph, "A.");
  DocumentAST ast = paper.build();
  // Moves the first quad alone, which is enough for a text as short as this one. The lambda
  // changes the shared model, so each check below depends on the move just before it.
  const auto moveTo = [&](int64_t page) {
    for (DocumentBlock& block : ast.blocks) block.quads[0].page = page;
  };
  moveTo(100'000);
  EXPECT_FALSE(report(ast).pages.back().reflowable);
  moveTo(100'001);
  EXPECT_THROW(report(ast), Failure);
  const FigureRegions regions = ast.figureRegions();
  // The limit already applies when the audit is constructed, before any rows are passed to it.
  EXPECT_THROW(ReadingAudit(ast, regions), Failure);
  moveTo(INT64_MAX);
  EXPECT_THAT(pagesShownWhole(ast), ElementsAre(INT64_MAX));
  // Page 0 is not a page: its blocks are passed over without a failure.
  moveTo(0);
  EXPECT_THAT(pagesShownWhole(ast), IsEmpty());
}

}  // namespace
}  // namespace quirela::test
