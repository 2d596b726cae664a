/*
 * Lays out whole model papers and checks the rows and the diagnostics that come with them. The
 * tests follow a block's way through the layout: the filter that drops it, the zones round floats
 * that take it, the place a float gets beside its mention, and the final order of rows. Papers
 * come from a builder that numbers blocks "h0", "h1" and so on; its figure() adds two of them, the
 * figure and then its caption, and the row bears the caption's id. Helpers turn rows, drops and
 * placements into short strings, so that one comparison covers many fields.
 */
#include <gmock/gmock.h>

#include <array>
#include <random>

#include "reading/ReadingModeLayoutEngine.hpp"
#include "reading/SuppressZones.hpp"
#include "support/ModelBuilder.hpp"

namespace quirela::test {
namespace {

using namespace ReadingModeLayoutEngine;
using testing::ElementsAre;

// The built document ends with this statement, so the tests depend on a Layout that does not point
// into it.
Layout layoutOf(const ModelBuilder& paper) { return buildBlocksWithDiagnostics(paper.build()); }

// The rows' source ids, with "+" after each that continues.
std::string orderOf(const Layout& layout) {
  std::string order;
  for (const ReadingBlock& row : layout.blocks) {
    // The loop takes rows by reference, since the distance from the start of the array is the
    // row's index. A copy would have no such place.
    EXPECT_EQ(row.logicalPosition, &row - layout.blocks.data());
    order += std::string(row.sourceBlockID.bytes()) + (row.continuesIntoNext ? "+" : " ");
  }
  return order;
}

std::vector<std::string> dropsOf(const Layout& layout) {
  std::vector<std::string> drops;
  for (const auto& drop : layout.diagnostics.droppedBlocks) {
    // A drop reads as its text, a colon and the reason's name, so an empty token gives ":
    // artifact-token".
    drops.push_back(std::string(drop.textPrefix.bytes()) + ": " + std::string(json::nameOf(drop.reason)));
  }
  return drops;
}

TEST(BodyFilter, DropsRunningMatterAndStrayTokens) {
  ModelBuilder paper;
  paper.headerFooter("Journal");
  paper.add(DocumentBlockKind::unknown, "What");
  // These become h2 to h9. Space around a token does not save it, and a no-break space counts as
  // such. Five digits, a lone letter and two newlines stay, which is why h7, h8 and h9 are left.
  for (const TextView text : {"", "\u00A012 ", "Ⅳ", "•", " \n", "12345", "A", "\n\n"}) paper.newPage().paragraph(text);
  const Layout layout = layoutOf(paper);
  EXPECT_EQ(orderOf(layout), "h7 h8 h9 ");
  EXPECT_THAT(dropsOf(layout), ElementsAre("Journal: header-footer", "What: unknown-kind", ": artifact-token",
                                           "\u00A012 : artifact-token", "Ⅳ: artifact-token", "•: artifact-token",
                                           " \n: artifact-token"));
}

TEST(BodyFilter, RelaxesRatherThanShowNothing) {
  ModelBuilder paper;
  paper.figure("Figure 1: A plot.");
  // A verbatim paragraph close to a figure would normally go to the figure as its text.
  paper.at(700).paragraph("In the figure.").verbatim = true;
  paper.add(DocumentBlockKind::unknown, "Unclassified.");
  paper.headerFooter("Journal");
  const Layout layout = layoutOf(paper);
  EXPECT_TRUE(layout.diagnostics.usedRelaxedFilter);
  // With no body text left by the strict filter, the caption, the verbatim paragraph and the
  // unknown block come back as rows. The running header stays out even then.
  EXPECT_EQ(orderOf(layout), "h1 h2 h3 ");
  EXPECT_THAT(dropsOf(layout), ElementsAre("Journal: header-footer"));
  // The verbatim paragraph is now a row of its own, so the figure must not show it a second time.
  EXPECT_EQ(layout.blocks[0].floatText, std::nullopt);
}

TEST(BodyFilter, TellsAFloatsHeadingsFromSectionHeadings) {
  ModelBuilder paper;
  paper.figure("Figure 1: A diagram.");
  paper.at(720);
  // "1 Collect" and "2. Clean" count up like steps in a diagram and go with the figure. "2.1 Data"
  // and "4 Alone" do not continue that count and stay as section headings.
  for (const TextView heading : {"1 Collect", "2. Clean", "2.1 Data", "4 Alone", "Legend"}) paper.heading(heading);
  paper.paragraph("A label.");
  // Like "Legend" this heading has no number, but the text that follows it stays in the body,
  // while "Legend" is followed by a label that goes. The running header between heading and text
  // does not part them.
  paper.at(625).heading("Discussion");
  paper.headerFooter("Journal");
  paper.at(590).paragraph("The body goes on.");
  EXPECT_THAT(dropsOf(layoutOf(paper)),
              ElementsAre("1 Collect: figure-zone", "2. Clean: figure-zone", "Legend: figure-zone",
                          "A label.: figure-zone", "Journal: header-footer"));
}

TEST(SuppressZones, AreDrawnRoundRegionsOrEstimatedFromCaptions) {
  ModelBuilder paper;
  paper.figure("Figure 1: Measured.");
  // Without a region the zone is a guess from the caption's lines on its first page: 60 to either
  // side, so 100 to 150 becomes 40 to 210, and 420 up and down, so 490 to 500 becomes 70 to 920.
  // The line on page 3 adds nothing.
  paper.newPage().caption("Figure 2: Guessed.").quads = {quadAt(2, 100, 500, 50), quadAt(3, 100, 500, 0.5)};
  // A table without a caption gets a zone from its first box alone, widened by 8: 100 to 150
  // becomes 92 to 158. The second box, 600 wide, does not stretch it.
  paper.add(DocumentBlockKind::table, "").quads = {quadAt(4, 100, 500, 50), quadAt(4, 0, 700, 600)};
  // The region runs from 620 to 670 in height and ends at 250 on the right, which with the margin
  // of 8 gives 612, 678 and 258. The left edge, 92, lies beyond the region's own left of 150.
  EXPECT_THAT(
      buildBlocksWithDiagnostics(paper.build(), {{"h1", CGRect(150, 620, 100, 50)}}).diagnostics.suppressZones,
      ElementsAre(SuppressZone{"h1", 1, 92, 258, 612, 678, true}, SuppressZone{"h2", 2, 40, 210, 70, 920, false},
                  SuppressZone{"h3", 4, 92, 158, 482, 508, true}));
}

TEST(SuppressZones, HandListingsToTheirFloatButWhenEstimatedTakeOnlyShortParagraphs) {
  ModelBuilder paper;
  // No region is passed for this caption, so its zone is estimated.
  paper.caption("Algorithm 1: Search.").quads = {quadAt(1, 100, 720, 400)};
  paper.paragraph("repeat").verbatim = true;
  paper.paragraph(std::string(160, 'x')).verbatim = true;
  // One character over the limit of 160, this stays in the body as h3, as does the heading h4.
  paper.paragraph(std::string(161, 'x')).verbatim = true;
  paper.heading("Results");
  const Layout layout = layoutOf(paper);
  EXPECT_EQ(orderOf(layout), "h0 h3 h4 ");
  // The listing's blocks are joined in order by a newline.
  EXPECT_EQ(layout.blocks[0].floatText, "repeat\n" + std::string(160, 'x'));
}

// A page may carry many floats, each with its own zone; the first zone that takes a block is the same however the
// zones are searched. Edges on a grid of 4 points meet the zones' margins, so that equal edges are met often.
class CrowdedPage {
 public:
  // A seed fixes the whole page, so a failure that names its seed can be drawn again.
  explicit CrowdedPage(uint32_t seed) : random_(seed) {}

  // Gives a multiple of 4 below 4 * cells: 60 cells give 0 to 236. A remainder is used because the
  // standard fixes what the generator yields, but not what its distributions make of it.
  double onGrid(uint32_t cells) { return 4 * static_cast<double>(random_() % cells); }
  int64_t page() { return random_() % 8 == 0 ? 2 : 1; }

  std::vector<AnnotationPosition> lines() {
    std::vector<AnnotationPosition> quads;
    const int64_t first = page();
    for (uint32_t line = 0, count = 1 + random_() % 3; line < count; ++line) {
      // Taking the page from 3 swaps pages 1 and 2. The first line is exempt, as it decides the
      // page a block belongs to.
      const int64_t onPage = line > 0 && random_() % 8 == 0 ? 3 - first : first;
      // Each draw has its own statement because C++ leaves the order of a call's arguments open.
      // Two draws within one call could give other pages with another compiler.
      const double left = onGrid(60);
      const double top = onGrid(200);
      const double width = onGrid(30);
      quads.push_back(quadAt(onPage, left, top, width, onGrid(5)));
    }
    return quads;
  }

  // The two lengths fall on either side of the 160 that an estimated zone accepts.
  std::string text() { return std::string(random_() % 2 == 0 ? 10 : 161, 'x'); }

  DocumentAST build(size_t floats, FigureRegions& regions) {
    using enum DocumentBlockKind;
    ModelBuilder paper;
    for (size_t index = 0; index < floats; ++index) {
      // Shape 0 is a caption with a region, 1 a caption whose zone must be estimated, and 2 a
      // figure without a caption.
      const uint32_t shape = random_() % 3;
      DocumentBlock& block = shape == 2 ? paper.add(figure, "") : paper.caption("Figure: A plot.");
      // The reference is used up before the next add(), which may move the builder's blocks.
      block.quads = lines();
      if (shape == 0) {
        const double left = onGrid(60);
        const double bottom = onGrid(200);
        const double width = onGrid(30);
        regions[block.id] = CGRect(left, bottom, width, onGrid(30));
      }
    }
    // Paragraphs are listed twice to be drawn more often, since they alone can fall to an
    // estimated zone. A header or footer is never taken.
    constexpr std::array kinds{paragraph, paragraph, heading, equation, reference, headerFooter};
    for (size_t index = 0; index < floats * 4; ++index) {
      const DocumentBlockKind kind = kinds[random_() % kinds.size()];
      const std::string words = text();
      paper.add(kind, words).quads = lines();
    }
    return paper.build();
  }

 private:
  std::mt19937 random_;
};

// The plain answer that the faster search must match: zones are tried in their order and the first
// that fits wins. The result points into the zones' own list, so comparing pointers tells apart
// two zones with equal edges.
const SuppressZone* suppressingByTrying(const SuppressZones& zones, const DocumentBlock& block) {
  using enum DocumentBlockKind;
  const bool isBodyLike =
      block.kind == heading || block.kind == paragraph || block.kind == equation || block.kind == reference;
  if (!isBodyLike || block.quads.empty()) return nullptr;
  // The limit counts bytes, which equals characters for the drawn text of plain "x".
  const bool mayBeLabel = block.kind == paragraph && block.textOrEmpty().bytes().size() <= 160;
  for (const SuppressZone& zone : zones.all()) {
    if (zone.page == block.quads.front().page && (zone.isDetected || mayBeLabel) && zone.holds(block)) return &zone;
  }
  return nullptr;
}

// The first page of the last layout has so many zones that its blocks are answered together; of those, every 61st is
// checked, since trying each zone for each of them would take long. A block moved a little is asked too, which was
// not answered in advance.
TEST(SuppressZones, OnAPageCrowdedWithFloatsTakeABlockForTheZoneThatTryingEachInTurnWould) {
  struct Crowding {
    size_t floats;
    uint32_t seeds;
    size_t checkedBlocks;  // one in so many
  };
  // About one block in eight falls on page 2. A quarter more floats than needed leaves 7/8 * 5/4,
  // or about 1.09 times the threshold, on page 1.
  constexpr size_t mostFloats = ContainingBoxes::answeredTogetherFrom * 5 / 4;
  for (const auto& [floats, seeds, checkedBlocks] :
       {Crowding{5, 6, 1}, Crowding{40, 6, 1}, Crowding{400, 6, 1}, Crowding{mostFloats, 1, 61}}) {
    size_t taken = 0;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
      FigureRegions regions;
      // The number of floats is part of the seed, so sizes do not share a sequence: seed 2 with 40
      // floats draws from 2040.
      const DocumentAST ast = CrowdedPage(seed * 1'000 + static_cast<uint32_t>(floats)).build(floats, regions);
      // The list holds pointers into the document, which therefore has to stay unchanged while the
      // zones are in use.
      BlockList captions;
      for (const DocumentBlock& block : ast.blocks) {
        if (block.kind == DocumentBlockKind::caption) captions.push_back(&block);
      }
      const SuppressZones zones(captions, regions, ast);
      if (floats == mostFloats) {
        // If the threshold were not reached, the comparisons below would pass without testing
        // blocks that are answered together.
        ASSERT_GE(std::ranges::count(zones.all(), 1, &SuppressZone::page), ContainingBoxes::answeredTogetherFrom);
      }
      for (size_t index = 0; index < ast.blocks.size(); index += checkedBlocks) {
        const DocumentBlock& block = ast.blocks[index];
        const SuppressZone* expected = suppressingByTrying(zones, block);
        ASSERT_EQ(zones.suppressing(block), expected) << floats << " floats, seed " << seed << ", " << block.id.bytes();
        taken += expected ? 1 : 0;
        // Off the grid, so that it is no box of the model's.
        DocumentBlock moved = block;
        for (AnnotationPosition& quad : moved.quads) quad.topLeft.x += 1;
        // The copy keeps the id of the block it came from, so an answer looked up by id alone
        // would be wrong here.
        ASSERT_EQ(zones.suppressing(moved), suppressingByTrying(zones, moved)) << floats << " floats, moved";
      }
    }
    // Two searches that find nothing would agree as well, so enough blocks must have been taken.
    // The count is scaled up by the share that was checked.
    EXPECT_GT(taken * checkedBlocks, floats) << floats << " floats";
  }
}

// A host's model need not give each block its own id, and the audit lays out the model as the host sent it.
TEST(SuppressZones, HandAListingToEveryFloatOfItsCaptionsId) {
  ModelBuilder paper;
  paper.caption("Algorithm 1: Search.").quads = {quadAt(1, 100, 720, 400)};
  paper.paragraph("repeat").verbatim = true;
  paper.heading("Results");
  paper.newPage().caption("Algorithm 1: Search.").quads = {quadAt(2, 100, 720, 400)};
  paper.heading("Discussion");
  DocumentAST ast = paper.build();
  // Block 3 is the second caption. It now shares the id of the first, two pages' floats under one
  // id.
  ast.blocks[3].id = ast.blocks[0].id;
  std::vector<std::optional<Text>> listings;
  for (const ReadingBlock& row : buildBlocksWithDiagnostics(ast).blocks) {
    if (row.isFloat()) listings.push_back(row.floatText);
  }
  // The only listing stands on page 1, and both rows show it because it is found by the caption's
  // id.
  EXPECT_THAT(listings, ElementsAre("repeat", "repeat"));
}

TEST(Layout, ReadsAsTextTheCaptionsThatNeedNoFloat) {
  ModelBuilder paper;
  // The first three become paragraphs: a lettered number, a scheme and a continued figure. "Table
  // IV" is still a table without one beside it, and "Figure A.2" is a figure because its float is
  // there.
  for (const TextView text : {"Figure A.1: More.", "Scheme 1. Route.", "Figure 2 (continued)", "Table IV. Data."}) {
    paper.newPage().caption(text);
  }
  paper.newPage().figure("Figure A.2: With its float.");
  std::vector<ReadingBlockKind> kinds;
  for (const ReadingBlock& row : layoutOf(paper).blocks) kinds.push_back(row.kind);
  using enum ReadingBlockKind;
  EXPECT_THAT(kinds, ElementsAre(paragraph, paragraph, paragraph, table, figure));
}

// Paragraphs h0 and h1 in the left column of page 2, h2 and h3 in the right one.
ModelBuilder twoColumnsOnPageTwo() {
  ModelBuilder paper;
  // Page 1 stays empty, so a mention there has no block to land on.
  paper.newPage();
  for (const double left : {100, 300}) {
    paper.column(left, 100).paragraph("Upper words.");
    paper.paragraph("Lower words.");
  }
  return paper;
}

// The strategy and the citing block.
std::string described(const LayoutDiagnostics::FigurePlacement& placement) {
  return std::string(json::nameOf(placement.strategy)) + " " +
         std::string(placement.citingBlockID.value_or("").bytes());
}

// That of the model's last float, when it is mentioned at these places.
std::string placementOf(const ModelBuilder& paper, std::initializer_list<AnnotationPosition> mentions) {
  DocumentAST ast = paper.build();
  // The last caption in model order is the float under test, and the last placement is read as its
  // own.
  const Text captionId = captionsAmong(inModelOrder(ast)).back()->id;
  for (const AnnotationPosition& quad : mentions) ast.citationMentions.push_back({quad, captionId});
  return described(buildBlocksWithDiagnostics(ast).diagnostics.figurePlacements.back());
}

TEST(FloatPlacement, FollowsTheFirstNearMention) {
  ModelBuilder paper = twoColumnsOnPageTwo();
  // The figure is on page 5, and pages 3 and 4 hold no blocks.
  paper.newPage().newPage().newPage().figure("Figure 1: On page five.");
  const auto at = [](int64_t page, double left, double top) { return quadAt(page, left, top, 10); };
  EXPECT_EQ(placementOf(paper, {at(2, 100, 720), at(2, 300, 720)}), "citation-overlap h0");
  EXPECT_EQ(placementOf(paper, {at(2, 100, 715)}), "citation-overlap h1");
  // Page 1 is four pages back and too far, and page 3 is near but empty, so the mention on page 2,
  // three back, decides. A left edge of 180 still belongs to the left column, and 181 no longer
  // does.
  EXPECT_EQ(placementOf(paper, {at(1, 100, 720), at(3, 100, 720), at(2, 180, 300)}), "same-column h1");
  EXPECT_EQ(placementOf(paper, {at(2, 181, 720)}), "same-page h3");
  EXPECT_EQ(placementOf(paper, {at(1, 100, 720), at(8, 100, 720)}), "mentions-far ");
  // Page 7 is not too far from page 5 but has no block, so the result is plain reading order and
  // not "mentions-far".
  EXPECT_EQ(placementOf(paper, {at(7, 100, 720)}), "reading-order ");
  EXPECT_EQ(placementOf(paper, {}), "reading-order ");
}

// Past a number of mentions a page is indexed rather than tried block by block, and its answers stay the same.
TEST(FloatPlacement, FindsTheSameBlocksOnAPageCitedManyTimes) {
  ModelBuilder paper = twoColumnsOnPageTwo();
  paper.newPage();
  // Each of the 40 figures gets one mention on page 2, ten for each of the four places.
  for (int figure = 1; figure <= 40; ++figure) paper.figure("Figure " + std::to_string(figure) + ": On page three.");
  DocumentAST ast = paper.build();
  const BlockList captions = captionsAmong(inModelOrder(ast));
  const std::vector<std::pair<AnnotationPosition, std::string>> cases{
      {quadAt(2, 100, 720, 10), "citation-overlap h0"},
      {quadAt(2, 100, 715, 10), "citation-overlap h1"},
      {quadAt(2, 180, 300, 10), "same-column h1"},
      {quadAt(2, 181, 720, 10), "same-page h3"},
  };
  for (size_t i = 0; i < captions.size(); ++i) ast.citationMentions.push_back({cases[i % 4].first, captions[i]->id});
  const auto placements = buildBlocksWithDiagnostics(ast).diagnostics.figurePlacements;
  // The sizes are checked first because the loop pairs placements with captions by index.
  ASSERT_EQ(placements.size(), captions.size());
  for (size_t i = 0; i < placements.size(); ++i) {
    EXPECT_EQ(described(placements[i]), cases[i % 4].second) << i;
  }
}

TEST(FloatPlacement, ReachesBackToAnyPageForKindsSetAfterTheReferences) {
  // Places the figure on page 6, which is cited only on page 1, five pages back and beyond the
  // usual reach. The last argument puts a footer on a page of choice, and so sets where the paper
  // ends.
  const auto manuscript = [](TextView inText, int64_t lastPage) {
    ModelBuilder paper;
    paper.paragraph("See the figure.");
    paper.figure(inText);
    paper.newPage().heading("References");
    paper.reference("Lee, 2019.");
    for (int page = 3; page <= 6; ++page) paper.newPage().figure("Figure " + std::to_string(page) + ": At the end.");
    paper.headerFooter("Last line").quads[0].page = lastPage;
    return placementOf(paper, {quadAt(1, 100, 720, 10)});
  };
  EXPECT_EQ(manuscript("Table 1: In the text.", 6), "citation-overlap h0");
  // A figure within the text shows that this paper does not keep its figures for the end, so the
  // longer reach does not apply. A table there says nothing about figures.
  EXPECT_EQ(manuscript("Figure 1: In the text.", 6), "mentions-far ");
  EXPECT_EQ(manuscript("Table 1: In the text.", 7), "mentions-far ");
  // The largest page number must give the same answer as page 7, without overflow and without a
  // walk through the pages between.
  EXPECT_EQ(manuscript("Table 1: In the text.", INT64_MAX), "mentions-far ");
}

TEST(Layout, OrdersBodyThenFloatsAndNotesLastAtAnyReadingOrder) {
  ModelBuilder paper;
  paper.paragraph("In the margin.").marginNote = true;
  paper.newPage().figure("Figure 1: A plot.");
  paper.add(DocumentBlockKind::table, "cells");
  paper.paragraph("The body.");
  for (const int64_t order : {INT64_MIN, int64_t{-5}, INT64_MAX}) {
    DocumentAST ast = paper.build();
    // With one order for all blocks, it cannot decide between them. The extreme values would
    // overflow if anything were added to or taken from them.
    for (DocumentBlock& block : ast.blocks) block.readingOrder = order;
    // The body is h4, the table h3, the figure's caption h2 and the margin note h0.
    EXPECT_EQ(orderOf(buildBlocksWithDiagnostics(ast)), "h4 h3 h2 h0 ") << order;
  }
}

TEST(Layout, KeepsThousandsOfFloatsBeforeTheNextBlock) {
  ModelBuilder paper;
  // The captions fill 5,002 pages ahead of the only paragraph, which must still come last, however
  // many floats need room before it.
  for (int i = 0; i < 5'002; ++i) paper.newPage().caption("A plate");
  paper.newPage().paragraph("The body.");
  EXPECT_EQ(layoutOf(paper).blocks.back().kind, ReadingBlockKind::paragraph);
}

TEST(PagesShownWhole, ReplaceTheirRowsAndEndContinuationsIntoThem) {
  // Two full lines of 80 characters without a closing stop read as a paragraph that goes on.
  const Text openLines(std::string(160, 'x'));
  ModelBuilder paper;
  paper.paragraph(openLines);
  paper.paragraph(openLines);
  paper.newPage().paragraph(openLines);
  // Eight scraps after the open paragraph, h3 to h10, make page 2 one that is shown whole.
  for (int i = 0; i < 8; ++i) paper.paragraph("A.");
  paper.newPage().paragraph("The end.");
  const Layout layout = layoutOf(paper);
  // On page 1 h0 still runs on into h1. The paragraph that h1 would run on into is gone with page
  // 2, so h1 has no "+".
  EXPECT_EQ(orderOf(layout), "h0+h1 page-2 h11 ");
  EXPECT_THAT(layout.diagnostics.pagesShownWhole, ElementsAre(2));
}

}  // namespace
}  // namespace quirela::test
