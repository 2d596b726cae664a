#include <gmock/gmock.h>

#include "Scanning.hpp"
#include "pdf/Limits.hpp"
#include "pdf/PageTree.hpp"
#include "pdf_content/PageGlyphScanner.hpp"
#include "support/FixedDeflate.hpp"
#include "support/PdfReading.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

TEST(Scanner, PlacesGlyphsByTheTextState) {
  const std::pair<const char*, Reals> cases[] = {
      {"100 700 Td (AB) Tj", {100, 105}},    {"-100 Tz 100 700 Td (AB) Tj", {100, 95}},
      {"1 Tc 2 Tw (A B) Tj", {0, 6, 14}},    {"[(A) -500 (B)] TJ", {0, 10}},
      {"2 1 (A B) \"", {0, 6, 14}},          {"q 2 0 0 2 9 0 cm (A) Tj Q Q (B) Tj", {9, 5}},
      {"q /None 9 Tf (A) Tj Q (B) Tj", {0}},
  };
  for (const auto& [content, xs] : cases) {
    EXPECT_EQ(each(scanned(content), [](const PageGlyph& glyph) { return glyph.origin.x; }), xs) << content;
  }
}

TEST(Scanner, MarksTraitsAndKeepsAFormFromChangingItsCaller) {
  const auto page = scanned("/Artifact BMC q /X Do (A) Tj EMC /S<</ActualText( )>>BDC (A) Tj EMC 3 Tr 700 0 Td ( ) Tj",
                            "/Widths[]", "Q EMC 7 Tr (A) Tj");
  EXPECT_EQ(traitsOf(page), (Reals{0x43, 0x80, 0x20, 0x0D}));
  EXPECT_EQ(page.artifacts.at(0).glyphs, (GlyphRange{0, 2}));
}

TEST(Scanner, FindsRulesAndPictures) {
  const auto page = scanned(
      "0 0 m 5 0 l S 0 0 20 .5 re f 0 9 8 -.5 re f 0 0 8 1 re W f 0 9 8 1 re f "
      "99 0 0 50 2 0 cm BI /W 1 /H 1 /BPC 8 /CS/G ID x EI ");
  EXPECT_EQ(page.rules, (std::vector<CGRect>{{0, -0.5, 5, 1}, {0, 8.5, 8, 0.5}}));
  EXPECT_EQ(page.pictures, (std::vector<CGRect>{{2, 0, 6, 1}}));
}

// A run of segments that follow one another is read in one loop; a comment between every two tokens leaves each to the
// operator loop alone, and the two must draw the same rules, clipped alike.
TEST(Scanner, DrawsARunOfSegmentsAsItsSegmentsOneByOne) {
  const char* const cases[] = {
      "0 0 m 5 0 l S",
      "0 0 m 2 0 l 4 0 l S 1 1 m 0 0 m 5 0 l S 0 0 m 5 0 m S 2 2 m 6 2 l S",
      "0 0 m 5 0 l\n2 2 l S 0 0 m 5.25 -0. l S 9 0 m -0 0 l S +1 .5 m 6.5 0.5 l s",
      "3 0 0 m 5 0 l S 0 0 m 5 0 true l S 0 0 m 5 0 ml S 0 0 m 5 0 l0 S 0 0 m 5 0 m1 l S",
      "0 0 m 5 .5e l S 0 0 m 5 -- l S 0 0 m 5 0 l(x)Tj S 0 0 m 5 0\tl\r\fS 0 0 m 5 1e1 l S",
      "q 0 1 -1 0 9 0 cm 0 0 m 0 5 l S Q q .5 .25 -.25 .5 3 7 cm 1 0 m 9 0 l S Q",
      "0 0 m 7 0 l 7 3 l W n 0 1 m 5 1 l S 0 0 m 4 0 l S 1 1 m 20 1 l 20 2 l 1 2 l W n 2 1.5 m 8 1.5 l S",
      // Runs above a leftover, which the line width then takes.
      "0.5 n 0 0 m 5 0 l w S 0 3 m 4 3 l 8 3 m S 3 .25 n 0 6 m 3 6 l 6 6 l w S 0 9 m 9 9 l w S",
  };
  for (const std::string content : cases) {
    std::string oneByOne;
    for (const char byte : content) oneByOne += byte == ' ' ? std::string(" %\n") : std::string(1, byte);
    const auto page = scanned(content);
    EXPECT_EQ(page.rules, scanned(oneByOne).rules) << content;
    EXPECT_FALSE(page.rules.empty()) << content;
  }
}

TEST(Scanner, ClipsByTheMiddleOfAGlyph) {
  // The middles lie half a point outside the left edge, and 0.25 and 0.5 outside the right one.
  const auto page = scanned("-3 0 Td (A) Tj 612.75 0 Td (A) Tj .25 0 Td (A) Tj", "/FirstChar 65/Widths[500]");
  EXPECT_EQ(traitsOf(page), (Reals{0, 0, 0x04}));
}

TEST(Scanner, RunsAFormUnderItsMatrixAndBox) {
  const auto page =
      scanned("/X Do (A) Tj", "/Widths[]", "/Artifact/P BDC 50 9 Td (A) Tj 1 0 Td (A) Tj", "/Matrix[2 0 0 2 0 0]");
  EXPECT_EQ(traitsOf(page), (Reals{0xA2, 0xA6, 0}));
  EXPECT_EQ(each(page, &PageGlyph::size), (Reals{20, 20, 10}));
  using Artifact = PageGlyphInventory::Artifact;
  EXPECT_EQ(page.artifacts, (std::vector<Artifact>{{Artifact::Kind::layout, nullptr, {0, 2}}}));
}

TEST(Scanner, RunsAPlotOfManyMarkersWhole) {
  const auto page =
      scanned(repeated("q /P BMC ", 60'000) + repeated("/X Do ", 200'000), "", "0 0 m 1 1 2 1 3 0 c f /P/P BDC EMC");
  EXPECT_FALSE(page.truncated);
  EXPECT_EQ(page.actualTextSpans, 200'000);
}

// A page keeps so many rules, pictures, artifact spans, open sequences and saved states: one that holds as many is
// whole, and one that holds one more is truncated, unless what it goes without is a rule or a picture, which leaves its
// text whole, or a saved state that no Q restores.
TEST(Scanner, TruncatesAPageBeyondTheSpansAndStatesButNotTheRulesAndPicturesItKeeps) {
  using Count = size_t (*)(const PageGlyphInventory&);
  const auto rules = [](const PageGlyphInventory& page) { return page.rules.size(); };
  const auto pictures = [](const PageGlyphInventory& page) { return page.pictures.size(); };
  const auto spans = [](const PageGlyphInventory& page) { return page.artifacts.size(); };
  const auto placed = [](const PageGlyphInventory& page) { return page.glyphs.size(); };
  const std::tuple<std::string, size_t, Count, std::string, bool> cases[] = {
      {"0 0 5 1 re f ", 4000, rules, "", false},
      {"/X Do ", 2000, pictures, "/Subtype/Image", false},
      {"/Artifact BMC EMC ", 100'000, spans, "", true},
      {"/Artifact BMC ", 65'536, spans, "", true},
      {"/Span<</ActualText(x)>>BDC ", 65'536, placed, "", true},
  };
  for (const auto& [drawn, kept, count, entries, truncates] : cases) {
    for (const size_t times : {kept, kept + 1}) {
      const auto page = scanned(repeated(drawn, times) + "(A) Tj", "/Widths[]", "", entries);
      EXPECT_EQ(page.truncated, truncates && times > kept) << drawn << times;
      EXPECT_EQ(count(page), count == placed ? 1 : kept) << drawn << times;
    }
  }
  // Sequences beyond those kept that are neither artifacts nor carry an ActualText would change nothing.
  EXPECT_FALSE(scanned(repeated("/P BMC ", 70'000) + "(A) Tj").truncated);
  // The first Q that pairs with a state beyond those kept restores nothing; states left saved change nothing.
  for (const size_t saved : {65'536, 65'537}) {
    const auto page =
        scanned(repeated("q ", saved) + "2 0 0 2 0 0 cm " + repeated("Q ", saved) + "(A) Tj", "/Widths[]");
    EXPECT_EQ(page.truncated, saved > 65'536) << saved;
    EXPECT_FALSE(scanned(repeated("q ", saved) + "(A) Tj").truncated) << saved;
  }
}

// A CMap maps so many codes, and so many in its ranges, to CIDs: a page that shows a font whose CMap maps more is
// truncated. Codes of four bytes, 300,000 and one more, in ranges and alone, and ranges that map the same codes again.
TEST(Scanner, TruncatesAPageThatShowsAFontWhoseCMapMapsMoreThanItKeeps) {
  const std::pair<std::string, bool> cases[] = {
      {"begincidrange <00000000><000493df> 0 endcidrange", false},
      {"begincidrange <00000000><000493e0> 0 endcidrange", true},
      {"begincidrange <00000000><000493de> 0 endcidrange begincidchar <ffffffff> 7 endcidchar", false},
      {"begincidrange <00000000><000493df> 0 endcidrange begincidchar <ffffffff> 7 endcidchar", true},
      {repeated("begincidrange <00000000><0003d08f> 0 endcidrange ", 4), false},
      {repeated("begincidrange <00000000><0003d08f> 0 endcidrange ", 4) + "begincidrange <00><00> 0 endcidrange", true},
  };
  for (const auto& [mapped, isCut] : cases) {
    const auto page = scanned("<00000041> Tj", "/Subtype/Type0/Encoding 4 0 R/DescendantFonts[<<>>]",
                              "begincodespacerange <00000000><ffffffff> endcodespacerange " + mapped);
    EXPECT_EQ(each(page, &PageGlyph::code), Reals{0x41}) << mapped.substr(0, 60);
    EXPECT_EQ(page.truncated, isCut) << mapped.substr(0, 60);
  }
}

TEST(Scanner, KeepsTheTextAfterAnyNumberOfGlyphsThatAreNotFinite) {
  // Glyphs of no finite size, drawn by a form 11 times, and glyphs whose pen lies at infinity: over a million each.
  const std::string overflow = "q " + repeated("1 0 0 1000000000 0 0 cm ", 20);
  const std::string form = "(" + std::string(100'000, 'A') + ") Tj";
  const std::string farAway = "1 0 0 1 " + repeated("9", 400) + " 0 Tm (" + std::string(1'100'000, 'A') + ") Tj ";
  for (const auto& [content, stream] : {std::pair{overflow + repeated("/X Do ", 11) + "Q", form},
                                        std::pair{farAway + "[(A) 5 (A)] TJ 1 0 0 1 9 9 Tm", std::string()}}) {
    const auto page = scanned(content + " (B) Tj", "", stream);
    EXPECT_EQ(each(page, &PageGlyph::code), Reals{'B'});
    EXPECT_FALSE(page.truncated);
  }
}

TEST(Scanner, TruncatesOnlyBeyondItsLimits) {
  const std::string full = "(" + std::string(60'000, 'A') + ") Tj ";
  EXPECT_FALSE(scanned(full).truncated);
  EXPECT_TRUE(scanned(full + "(A) Tj").truncated);
  // A form that draws itself runs 49 deep, and the page says that it was not read whole.
  const auto drawsItself = scanned("/X Do", "", "(A) Tj /X Do");
  EXPECT_EQ(drawsItself.glyphs.size(), 49U);
  EXPECT_TRUE(drawsItself.truncated);
  EXPECT_FALSE(scanned("/X Do", "", "(A) Tj").truncated);

  const auto bomb = scanned("/X Do (A) Tj", "", "/X Do /X Do (" + std::string(4000, ' ') + ")");
  EXPECT_TRUE(bomb.truncated);
  EXPECT_EQ(bomb.glyphs.size(), 1U);
}

// A string left under numbers, which each Tc takes one of, until Tj takes the string: beyond the operands that the
// stack keeps, the page says that it was not read whole.
TEST(Scanner, TruncatesAPageWhoseOperatorsReachBelowTheOperandsItKeeps) {
  const auto buried = [](size_t numbers) {
    return scanned("(A) " + repeated("1 ", numbers) + repeated("Tc ", numbers) + "Tj 0 Tc (B) Tj");
  };
  const auto kept = buried(65'535);
  EXPECT_EQ(each(kept, &PageGlyph::code), (Reals{'A', 'B'}));
  EXPECT_FALSE(kept.truncated);
  const auto lost = buried(65'536);
  EXPECT_EQ(each(lost, &PageGlyph::code), Reals{'B'});
  EXPECT_TRUE(lost.truncated);
  // Operands left behind in any number change nothing while no operator reaches for them.
  EXPECT_FALSE(scanned(repeated("1 ", 200'000) + "(A) Tj 2 Tc").truncated);
}

// A TJ array of a million values, and one of a million and one, whose last is left out: the page says so.
TEST(Scanner, TruncatesAPageWhoseOperandsHoldMoreValuesThanItKeeps) {
  for (const size_t kerns : {999'999, 1'000'000}) {
    const auto page = scanned("[" + repeated("0 ", kerns) + "(A)] TJ (B) Tj", "/Widths[]");
    const bool isCut = kerns == 1'000'000;
    EXPECT_EQ(each(page, &PageGlyph::code), (isCut ? Reals{'B'} : Reals{'A', 'B'})) << kerns;
    EXPECT_EQ(page.truncated, isCut) << kerns;
  }
}

// Arrays and dictionaries nested within a TJ array 32 deep, 33, whose innermost reads as empty, and far deeper: the
// text is the same, and the page whole.
TEST(Scanner, ReadsOperandsNestedTooDeepAsEmptyAndStaysWhole) {
  for (const size_t depth : {32, 33, 5000}) {
    for (const auto& [open, close] : {std::pair("[", "]"), std::pair("<</K", ">>")}) {
      const auto page =
          scanned("[(A)" + repeated(open, depth - 1) + "(x)" + repeated(close, depth - 1) + "] TJ (B) Tj", "/Widths[]");
      EXPECT_EQ(each(page, &PageGlyph::code), (Reals{'A', 'B'})) << depth << open;
      EXPECT_FALSE(page.truncated) << depth << open;
    }
  }
}

// Strings that no object closes, each holding the rest of the file, listed as contents before the page's own stream:
// past so many the file refuses to load more, and the page says that it lacks what it could not read.
TEST(Scanner, TruncatesAPageThatTheFilesAllowancesCut) {
  for (const int strings : {100, 3000}) {
    PdfBuilder pdf;
    std::string contents;
    for (int index = 0; index < strings; ++index) contents += ref(pdf.add("("));
    contents += ref(pdf.nextNumber());
    pdf.addPage("0 0 m 5 0 l S", "/Contents[" + contents + "]");
    const ScopedPdf handle(callPlain(quirela_pdf_open, pdf.build()));
    const auto page = PDFGlyphHandles::document(handle)->scan(0);
    EXPECT_EQ(page->truncated, strings > 100) << strings;
    EXPECT_EQ(page->rules.size(), strings > 100 ? 0U : 1U) << strings;
  }
}

// Two pages whose fonts share a CMap, a stream whose /Length refers to a stream whose /Length refers on, so many deep.
// Past so many loads within loads the file refuses the next: the font is read in the end, but each page that shows it
// says that it lacks what the file refused, whichever page is asked for first and so reads it.
TEST(Scanner, TruncatesEveryPageThatShowsAFontReadWithARefusal) {
  for (const int chain : {8, 40}) {
    PdfBuilder pdf;
    const int cmap = pdf.nextNumber() + 4;  // after two pages and their contents
    for (const std::string font : {"F", "G"}) {
      pdf.addPage("/" + font + " 10 Tf (A) Tj", "/Resources<</Font<</" + font + "<</Subtype/Type0/Encoding " +
                                                    ref(cmap) + "/DescendantFonts[<<>>]>>>>>>");
    }
    ASSERT_EQ(pdf.nextNumber(), cmap);
    for (int link = 0; link < chain; ++link) {
      pdf.set(cmap + link, streamObject("/Length " + (link + 1 < chain ? ref(cmap + link + 1) : "52"),
                                        "begincodespacerange <00><ff> endcodespacerange % " + std::to_string(link)));
    }
    const std::string file = pdf.build();
    for (const std::array<int, 2> order : {std::array{0, 1}, std::array{1, 0}}) {
      const ScopedPdf handle(callPlain(quirela_pdf_open, file));
      for (const int page : order) {
        const auto scanned = PDFGlyphHandles::document(handle)->scan(page);
        EXPECT_EQ(each(*scanned, &PageGlyph::code), Reals{'A'}) << chain << " " << page;
        EXPECT_EQ(scanned->truncated, chain > 32) << chain << " " << page << " after " << order[0];
      }
    }
  }
}

// A rule drawn behind empty deflate blocks that each bring their own codes, deflated once more, so that the file stores
// only a few bytes of each block (made with zlib at level 9). Past so many blocks inflating stops, and the page says
// so.
TEST(Scanner, TruncatesAPageWhoseDeflateBlocksOutnumberWhatTheFileStores) {
  const std::pair<int, std::string> cases[] = {
      {4000,
       "78DAEDCABD0D82501805D087216243426D2CBE1168EC7506C700125670033771041D8609EC6C7CFCAC607B6E71737373CAF7"
       "3DAD79E4AE49D56E9D97DFF39A4E87EDFEBEF6C518DB9CF2B184611886611886611886611886611886611886611886611886"
       "6118866118866118866118866118866118866118866118866118866118866118866118866118866118866118866118866118"
       "8661188661188661188661188661188661188661188661188661188661188661188661188661188661188661188661188661"
       "1886611886E1FF7051A74F6EA38D21CE4BF7719B01E621EFDB"},
      {6000,
       "78DAEDCABD0D82501805D087216243426D2CBE1168EC7506C700125670033771041D8609EC6C7CFC2C61736E71737373CAF7"
       "3DAD79E4AE49D56E9D97DFF39A4E87EDFEBEF6C518DB9CF2B184611886611886611886611886611886611886611886611886"
       "6118866118866118866118866118866118866118866118866118866118866118866118866118866118866118866118866118"
       "8661188661188661188661188661188661188661188661188661188661188661188661188661188661188661188661188661"
       "1886611886611886611886611886611886611886611886611886611886611886611886611886611886611886611886611886"
       "611886611886611886611886611886611886611886FF818B3A7D721B6D0C715EBA8FDB0CD7EE657F"},
  };
  for (const auto& [blocks, deflated] : cases) {
    PdfBuilder pdf;
    pdf.addPage("");
    pdf.set(pdf.nextNumber() - 2, streamObject("/Filter[/AHx/FlateDecode/FlateDecode]", deflated));
    const ScopedPdf handle(callPlain(quirela_pdf_open, pdf.build()));
    const auto page = PDFGlyphHandles::document(handle)->scan(0);
    EXPECT_EQ(page->truncated, blocks > 4096) << blocks;
    EXPECT_EQ(page->rules.size(), blocks > 4096 ? 0U : 1U) << blocks;
  }
}

TEST(Scanner, PairsOperatorsBeyondTheCapacityOfItsStacks) {
  const std::string content = "/Artifact BMC q 3 Tr " + repeated("q /P BMC ", 70'000) + repeated("Q EMC ", 70'000);
  const auto page = scanned(content + "(A) Tj Q EMC (A) Tj", "/Widths[]");
  EXPECT_EQ(traitsOf(page), (Reals{0x81, 0}));
}

TEST(Scanner, GivesTheSameForAFormDrawnAgainAndAgainAsForItsContentWrittenOut) {
  // Forms that paint rules, that paint nothing, and that show text, drawn more often than a page keeps rules; and forms
  // that paint rules among paths that cannot be, or after a path that clips.
  const std::string moveUp = "1 0 0 1 0 .01 cm ";
  for (const std::string form :
       {"0 0 m 5 0 l S", "0 0 m 5 0 l 1 1 l", "0 0 m 5 0 l S (A) Tj", "0 0 5 .5 re S 0 0 m 5 0 l 9 0 l S 0 0 5 .5 re f",
        "-9 -9 99 99 re W n 0 0 m 5 0 l B"}) {
    const std::string drawn = repeated(moveUp + "/X Do ", 4500) + "(B) Tj";
    const std::string written = repeated(moveUp + "q " + form + " Q ", 4500) + "(B) Tj";
    const auto viaForm = scanned(drawn, "", form, "/BBox[-9 -99 99 99]");
    const auto writtenOut = scanned(written, "", "", "");
    EXPECT_EQ(viaForm.rules, writtenOut.rules) << form;
    const auto heights = [](const PageGlyph& glyph) { return glyph.origin.y; };
    EXPECT_EQ(each(viaForm, heights), each(writtenOut, heights)) << form;
    EXPECT_FALSE(viaForm.truncated) << form;
  }
}

// Forms of paths drawn again and again from starts that only move them: where a path is a rule at one start and not at
// the next, because it came onto the page or left it, or because rounding made it a little longer or shorter.
TEST(Scanner, GivesTheSameForAFormOfPathsMovedFromRunToRun) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"0 0 m 5 5 l S 0 0 m 5 .06 l S", "", "1 0 0 1 0 .01 cm"},
      {"0 0 m 5 0 l S 0 0 m 1 1 l S", "", "1 0 0 1 0 37 cm"},
      {"0 0 m 5 .05 l S", "", "1 0 0 1 .37 .01 cm"},
      {"0 0 m 1.2 0 l S", "1 0 0 1 0 9 cm ", "1 0 0 1 .3 .001 cm"},
      {"0 0 m 10 0 l S 0 0 1 1 re f", "1 0 0 1 0 9 cm ", "1 0 0 1 .3 .001 cm"},
      {"2 0 0 2 0 0 cm 0 0 .6 .5 re f", "1 0 0 1 0 9 cm ", "1 0 0 1 .1 .1 cm"},
      {"0 0 m 5 0 l S", "1 0 0 1 0 -30 cm ", "1 0 0 1 0 .37 cm"},
      {"0 0 m 5 0 l S", "1 0 0 1 0 800 cm ", "1 0 0 1 0 -.37 cm"},
      {"0 0 m 1 1 l S 0 0 5 1 re f", "1 0 0 1 -40 9 cm ", "1 0 0 1 .37 0 cm"},
  };
  for (const auto& [form, start, move] : cases) {
    const std::string drawn = start + repeated(std::string(move) + " /X Do ", 300);
    const std::string written = start + repeated(std::string(move) + " q " + form + " Q ", 300);
    const auto viaForm = scanned(drawn, "", form, "/BBox[-1000000000 -1000000000 1000000000 1000000000]");
    const auto writtenOut = scanned(written);
    EXPECT_EQ(viaForm.rules, writtenOut.rules) << form << " from " << start;
  }
}

// A form of text and paths that cannot place anything, under a map that is not finite or where its glyphs are too
// large, is drawn again and again, and sometimes again where it can: each time it gives what it does written out, and
// it still truncates a page that holds all the glyphs it keeps.
TEST(Scanner, GivesTheSameForAFormDrawnWhereNothingCanShow) {
  const std::string endless = "q " + repeated("1 0 0 1000000000 0 0 cm ", 40);
  const std::string tooLarge = "q " + repeated("1 0 0 1000000000 0 0 cm ", 20);
  const std::string full = "(" + std::string(60'000, 'A') + ") Tj BT ";
  const std::pair<const char*, std::string> cases[] = {
      {"0 0 m 5 0 l S (AA) Tj", repeated(endless + "/X Do Q ", 3) + "BT (B) Tj"},
      {"0 0 m 5 0 l S (AA) Tj", endless + "/X Do Q " + full + endless + "/X Do Q"},
      {"(AA) Tj", tooLarge + "/X Do /X Do " + repeated("1 0 0 .000000001 0 0 cm ", 20) + "/X Do Q"},
      {"(AA) Tj", tooLarge + "/X Do Q " + full + tooLarge + "/X Do Q"},
      {"(AA) Tj", "/None 9 Tf /X Do /X Do /F 10 Tf /X Do"},
      {"0 0 m 5 0 l S", "4 0 0 4 0 0 cm /X Do /X Do .25 0 0 .25 0 0 cm /X Do"},
  };
  for (const auto& [form, drawn] : cases) {
    std::string written = drawn;
    for (size_t at = written.find("/X Do"); at != written.npos; at = written.find("/X Do", at)) {
      written.replace(at, 5, "q " + std::string(form) + " Q");
    }
    const auto viaForm = scanned(drawn, "", form);
    const auto writtenOut = scanned(written);
    EXPECT_EQ(each(viaForm, &PageGlyph::code), each(writtenOut, &PageGlyph::code)) << drawn.substr(0, 80);
    EXPECT_EQ(viaForm.rules, writtenOut.rules) << drawn.substr(0, 80);
    EXPECT_EQ(viaForm.truncated, writtenOut.truncated) << drawn.substr(0, 80);
  }
}

TEST(Scanner, GivesTheSameForAFormOfTextDrawnPastAFullPage) {
  // 20 glyphs a run fill the page after 3,000 runs; the form's rules fill it after 4,000. A form first drawn once the
  // page is full still meets the font of its own resources.
  const std::string moveUp = "1 0 0 1 0 .01 cm ";
  const std::string text = "BT (" + std::string(20, 'A') + ") Tj ET ";
  for (const std::string& form : {text, "0 0 m 5 0 l S " + text}) {
    const auto viaForm = scanned(repeated(moveUp + "/X Do ", 4500), "", form, "/BBox[-9 -99 99 99]");
    const auto writtenOut = scanned(repeated(moveUp + "q " + form + " Q ", 4500));
    const auto origins = [](const PageGlyph& glyph) { return glyph.origin.x + 1e6 * glyph.origin.y; };
    EXPECT_EQ(each(viaForm, origins), each(writtenOut, origins)) << form;
    EXPECT_EQ(viaForm.rules, writtenOut.rules) << form;
    EXPECT_TRUE(viaForm.truncated && writtenOut.truncated) << form;
  }
  const std::string ownFont = "/Resources<</Font<</G<</Type/Font/BaseFont/Gamma>>>>>>";
  const auto page =
      scanned("BT (" + std::string(60'001, 'A') + ") Tj ET " + repeated("/X Do ", 3), "", "/G 10 Tf " + text, ownFont);
  EXPECT_EQ(page.glyphs.size(), 60'000U);
  EXPECT_THAT(page.fonts, testing::Contains(Text("Gamma")));
}

// A stream object of `text` repeated to about `bytes`, then `end`, deflated once.
std::string deflatedRepeat(const std::string& text, size_t bytes, const std::string& end = "") {
  FixedDeflate deflate;
  deflate.literals(text);
  for (size_t left = bytes; left > 258; left -= 258) deflate.match(258, text.size());
  deflate.literals(end);
  const std::string data = deflate.finish();
  return "<</Filter/FlateDecode/Length " + std::to_string(data.size()) + ">>stream\n" + data + "\nendstream";
}

// The pages before the one asked for are passed over where their content holds no operator that can meet a font,
// which their content, handed over in pieces, must tell wherever the pieces are cut.
TEST(Scanner, FindsWhereContentInPiecesMayMeetFonts) {
  const std::vector<std::pair<std::vector<std::string>, bool>> cases{
      {{"0 0 m /F 1 T", "f"}, true},   {{"B", "DC"}, true},   {{"BD", "C"}, true},
      {{"x B", "D", "", "C y"}, true}, {{"/X D", "o"}, true}, {{"T", " f", "D o", "B DC"}, false},
      {{"0 0 m", "5 0 l S"}, false},
  };
  for (const auto& [pieces, mayMeetFonts] : cases) {
    const RozIDU::PieceSink sink = PageGlyphScanner::mayMeetFonts();
    bool found = false;
    for (const std::string& piece : pieces) found |= sink(asBytes(piece));
    EXPECT_EQ(found, mayMeetFonts) << pieces.front();
  }
}

// Content in an array of streams is scanned stream by stream, as the plain join asks for them: where any of them may
// meet a font, the join is what the plain join gives, and either way the file is left as that leaves it.
TEST(Scanner, PassesOverArraysOfContentAsTheirJoinReads) {
  const std::string longWithout = deflatedRepeat("0 0 m 5 0 l S\n", 6 << 20);
  const std::string longWith = deflatedRepeat("0 0 m 5 0 l S\n", 6 << 20, "/F 1 Tf");
  const std::vector<std::pair<std::vector<std::string>, bool>> cases{
      {{"<<>>stream\n0 0 m", "<<>>stream\n5 0 l S"}, false},
      {{"<<>>stream\n/F 1", "<<>>stream\nTf"}, true},
      {{"<<>>stream\nT", "<<>>stream\nf 0 0 m"}, false},
      {{longWithout, "<<>>stream\n/F 1 Tf"}, true},
      {{longWithout, longWithout}, false},
      {{longWith, "<<>>stream\n0 0 m"}, true},
      {{"null", "<</Filter/DCTDecode>>stream\nTf", "<<>>stream\n", "<<>>stream\nBT /F 1 Tf ET"}, true},
      {{"<<>>stream\n", "<<>>stream\n/X Do"}, true},
  };
  for (const auto& [streams, mayMeetFonts] : cases) {
    PdfBuilder pdf;
    std::string contents;
    for (const std::string& stream : streams) {
      contents += ref(
          pdf.add(stream.starts_with("<<") && !stream.ends_with("endstream") && stream.find("stream\n") != stream.npos
                      ? stream + "\nendstream"
                      : stream));
    }
    pdf.addPage("", "/Contents[" + contents + "]");
    const std::string bytes = pdf.build();
    const auto plain = openPdf(bytes);
    const auto scanned = openPdf(bytes);
    ASSERT_TRUE(plain && scanned);
    const int page = pdf.nextNumber() - 1;
    const auto* node = scanned->object(page).value_or(RozIDU::Value()).dictionary();
    ASSERT_TRUE(node) << streams.back();
    const RozIDU::Page whole = RozIDU::buildPage(*plain->object(page)->dictionary());
    // The join as the rule reads: each stream's data in turn.
    const auto byTheRule = openPdf(bytes);
    Bytes joined;
    const RozIDU::Array* array = byTheRule->object(page)->dictionary()->array("Contents");
    for (size_t index = 0; index < array->count(); ++index) {
      const RozIDU::Stream* stream = array->stream(index);
      const auto data = stream ? stream->data() : nullptr;
      if (!data) continue;
      if (!joined.empty()) joined.push_back('\n');
      joined.insert(joined.end(), data->begin(), data->end());
    }
    EXPECT_EQ(*whole.contents, joined) << streams.back();
    EXPECT_EQ(plain->refusals(), byTheRule->refusals()) << streams.back();
    const RozIDU::Page passed = RozIDU::buildPageIfContentMatters(
        *node, [](const auto*) { return true; }, PageGlyphScanner::mayMeetFonts());
    if (mayMeetFonts) {
      EXPECT_EQ(*passed.contents, *whole.contents) << streams.back();
      EXPECT_EQ(passed.streamEnds, whole.streamEnds) << streams.back();
    } else {
      EXPECT_TRUE(passed.contents->empty()) << streams.back();
    }
    EXPECT_EQ(scanned->refusals(), plain->refusals()) << streams.back();
    // Read again, each stream is as it was.
    EXPECT_EQ(*RozIDU::buildPage(*node).contents, *whole.contents) << streams.back();
    EXPECT_EQ(scanned->refusals(), plain->refusals()) << streams.back();
  }
}

// A page's streams are joined up to a bound of their whole length: a page whose array of streams runs beyond it says
// that it was not read whole, and a page within it reads all of its streams.
TEST(Scanner, TruncatesAPageWhoseStreamsJoinBeyondTheirBound) {
  for (const int repeats : {2, 3}) {
    PdfBuilder pdf;
    // A comment of 100 MiB, which costs little to read.
    const std::string comment = ref(pdf.add(deflatedRepeat("%", 100 << 20, "\n")));
    std::string contents;
    for (int index = 0; index < repeats; ++index) contents += comment;
    contents += ref(pdf.nextNumber());
    pdf.addPage("0 0 m 5 0 l S", "/Contents[" + contents + "]");
    const ScopedPdf handle(callPlain(quirela_pdf_open, pdf.build()));
    const auto page = PDFGlyphHandles::document(handle)->scan(0);
    ASSERT_TRUE(page) << repeats;
    EXPECT_EQ(page->truncated, repeats > 2) << repeats;
    EXPECT_EQ(page->rules.size(), repeats > 2 ? 0U : 1U) << repeats;
  }
}

// A filter yields at most its cap: a page whose content holds more, or the CMap of a font that it shows, says that it
// was not read whole, and one that holds just the cap reads whole.
TEST(Scanner, TruncatesAPageThatReadsAStreamCutAtTheCapOfAFilter) {
  constexpr size_t cap = RozIDU::limits::filterOutput;
  // Each ends in a comment that runs to the end.
  const std::string rule = "0 0 m 5 0 l S\n%";
  const std::string cmap = "begincodespacerange <00><ff> endcodespacerange begincidrange <00><ff> 7 endcidrange\n%";
  const auto deflated = [](const std::string& start, size_t size) {
    return FixedDeflate().literals(start).repeatLast(size - start.size()).finish();
  };
  // Deflated twice, where the first filter yields `size` bytes, of which the second reads only the start: what the
  // stream holds is whole either way.
  const auto deflatedTwice = [&](const std::string& start, size_t size) {
    return deflated(FixedDeflate().literals(start).finish() + '\0', size);
  };
  constexpr std::string_view twoFilters = "/Filter[/FlateDecode/FlateDecode]";
  for (const size_t size : {cap, cap + 1}) {
    PdfBuilder pdf;
    pdf.addPage("");
    pdf.set(pdf.nextNumber() - 2, streamObject("/Filter/FlateDecode", deflated(rule, size)));
    const ScopedPdf handle(callPlain(quirela_pdf_open, pdf.build()));
    const auto page = PDFGlyphHandles::document(handle)->scan(0);
    ASSERT_TRUE(page) << size;
    EXPECT_EQ(page->rules.size(), 1U) << size;
    EXPECT_EQ(page->truncated, size > cap) << size;

    const auto shown = scanned("<41> Tj", "/Subtype/Type0/Encoding 4 0 R/DescendantFonts[<<>>]", deflated(cmap, size),
                               "/Filter/FlateDecode");
    EXPECT_EQ(each(shown, &PageGlyph::code), Reals{0x41}) << size;
    EXPECT_EQ(shown.truncated, size > cap) << size;

    // The form or the font that reads a stream cut by its first filter marks the page too.
    const auto drawn = scanned("/X Do", "", deflatedTwice(rule, size), std::string(twoFilters));
    EXPECT_EQ(drawn.rules.size(), 1U) << size;
    EXPECT_EQ(drawn.truncated, size > cap) << size;
    const auto mapped = scanned("<41> Tj", "/Subtype/Type0/Encoding 4 0 R/DescendantFonts[<<>>]",
                                deflatedTwice(cmap, size), std::string(twoFilters));
    EXPECT_EQ(each(mapped, &PageGlyph::code), Reals{0x41}) << size;
    EXPECT_EQ(mapped.truncated, size > cap) << size;
  }
}

// A form that draws itself twice, on a page that is full of glyphs and truncated, runs until the form budget of 96 MiB
// runs out, each run costing its length and 64: where it shows nothing more, each run adds only the marks of its marked
// content, an artifact span of no glyph (up to 100,000 of them) and an ActualText. Forms of a few marks, and of a long
// comment; under a map that takes everything to one point, and under one that shows the pictures that a form draws,
// which the page keeps 2,000 of.
TEST(Scanner, CountsEveryMarkOfAFormThatDrawsItselfTwiceOnAFullPage) {
  const std::string full = "(" + std::string(60'001, 'A') + ") Tj ";
  const std::string marks = "/Artifact BMC EMC /Span /P BDC EMC q /X Do Q q /X Do Q ";
  const std::string picture = "BI /W 1 /H 1 /BPC 8 /CS /G ID x EI ";
  const std::tuple<std::string, std::string, size_t> cases[] = {
      {"0 0 0 0 0 0 cm ", marks, 0},
      {"0 0 0 0 0 0 cm ", marks + "%" + std::string(1000, '-'), 0},
      {"", picture + marks + "%" + std::string(1000, '-'), 2000},
      {"", marks + "%" + std::string(1000, '-'), 0},
  };
  for (const auto& [map, form, pictures] : cases) {
    const auto page = scanned(full + map + "/X Do", "", form);
    const auto runs = static_cast<int64_t>((size_t{96} << 20) / (64 + form.size()));
    EXPECT_TRUE(page.truncated);
    EXPECT_EQ(page.actualTextSpans, runs) << map << form.size();
    ASSERT_EQ(page.artifacts.size(), std::min<size_t>(runs, 100'000)) << map << form.size();
    EXPECT_EQ(page.artifacts.back().glyphs, (GlyphRange{60'000, 60'000})) << map << form.size();
    EXPECT_EQ(page.pictures.size(), pictures) << map << form.size();
  }
}

// The pages before the one asked for are read for their fonts: there a form that draws itself twice meets its font, and
// uses the budget up, so that a form drawn after it meets none.
TEST(Scanner, MeetsTheFontsOfAFormThatDrawsItselfTwiceOnThePagesBefore) {
  PdfBuilder pdf;
  const auto font = [&](const char* name) {
    return ref(pdf.add("<</Type/Font/Subtype/Type1/BaseFont/" + std::string(name) + ">>"));
  };
  const std::string gamma = font("Gamma");
  const std::string eta = font("Eta");
  const std::string phi = font("Phi");
  const int drawsItself = pdf.addStream("/Subtype/Form/BBox[0 0 9 9]", "/G 9 Tf /Artifact BMC EMC q /X Do Q q /X Do Q");
  const int drawnAfter = pdf.addStream("/Subtype/Form/BBox[0 0 9 9]", "/H 9 Tf");
  pdf.addPage("/X Do /Y Do", "/Resources<</Font<</G " + gamma + "/H " + eta + ">>/XObject<</X " + ref(drawsItself) +
                                 "/Y " + ref(drawnAfter) + ">>>>");
  pdf.addPage("BT /F 9 Tf (a) Tj ET", "/Resources<</Font<</F " + phi + ">>>>");
  const std::string bytes = pdf.build();
  for (const int first : {0, 1}) {
    const ScopedPdf handle(callPlain(quirela_pdf_open, bytes));
    PDFGlyphDocument& document = *PDFGlyphHandles::document(handle);
    if (first == 0) {
      EXPECT_THAT(document.scan(0)->fonts, testing::ElementsAre(Text("Gamma")));
    }
    EXPECT_THAT(document.scan(1)->fonts, testing::ElementsAre(Text("Gamma"), Text("Phi"))) << first;
  }
}

}  // namespace
}  // namespace quirela::test
