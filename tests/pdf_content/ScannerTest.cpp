#include <gmock/gmock.h>

#include "pdf_content/PDFGlyphDocument.hpp"
#include "support/LinesHost.hpp"
#include "support/PdfBuilder.hpp"

namespace quirela::test {
namespace {

using Traits = PageGlyph::Traits;

// /F is object 3, and /X object 4: a form, or the stream that the font refers to.
PageGlyphInventory scanned(const std::string& content, const std::string& font = "", const std::string& stream = "") {
  PdfBuilder pdf;
  pdf.add("<<" + font + ">>");
  pdf.addStream("/Subtype/Form/BBox[0 0 50 50]", stream);
  pdf.addPage("/F 10 Tf " + content, "/Resources<</Font<</F 3 0 R>>/XObject<</X 4 0 R>>>>");
  const ScopedPdf handle(callPlain(quirela_pdf_open, pdf.build()));
  return *PDFGlyphHandles::document(handle)->scan(0);
}

template <class Measure>
Reals each(const PageGlyphInventory& page, Measure measure) {
  Reals values;
  for (const PageGlyph& glyph : page.glyphs) values.push_back(std::invoke(measure, glyph));
  return values;
}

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
  EXPECT_EQ(each(page, [](const PageGlyph& glyph) { return glyph.traits.rawValue; }), (Reals{0x43, 0x80, 0x20, 0x0D}));
  EXPECT_EQ(page.artifacts.at(0).glyphs, (GlyphRange{0, 2}));
}

TEST(Scanner, FindsRulesAndPictures) {
  const auto page = scanned(
      "0 0 m 5 0 l S 0 0 20 .5 re f 0 9 8 -.5 re f 0 0 8 1 re W f 0 9 8 1 re f "
      "99 0 0 50 2 0 cm BI /W 1 /H 1 /BPC 8 /CS/G ID x EI ");
  EXPECT_EQ(page.rules, (std::vector<CGRect>{{0, -0.5, 5, 1}, {0, 8.5, 8, 0.5}}));
  EXPECT_EQ(page.pictures, (std::vector<CGRect>{{2, 0, 6, 1}}));
}

TEST(Scanner, ReadsCompositeFontsThroughTheirCMaps) {
  const auto page = scanned(
      "<41 8140 8141 8142> Tj",
      "/Subtype/Type0/BaseFont/ABCDEF+LMMono10/Encoding 4 0 R/ToUnicode 4 0 R"
      "/DescendantFonts[<</DW 125/W[5 9 250 5[500/x 750] 9223372036854775807[1 2]]>>]",
      "begincodespacerange <8140><9ffc><00><80> begincidrange <8140><8142> 5 beginbfrange <8140><8141>[<0041><3000>]");
  EXPECT_EQ(each(page, &PageGlyph::advance), (Reals{1.25, 5, 2.5, 7.5}));
  EXPECT_EQ(each(page, [](const PageGlyph& glyph) { return glyph.traits.rawValue; }), (Reals{0, 0, Traits::blank, 0}));
  EXPECT_EQ(page.fontName(0).bytes(), "LMMono10");
  EXPECT_TRUE(page.isFixedPitch(0));
}

TEST(Scanner, TruncatesOnlyBeyondItsLimits) {
  const std::string full = "(" + std::string(60'000, 'A') + ") Tj ";
  EXPECT_FALSE(scanned(full).truncated);
  EXPECT_TRUE(scanned(full + "(A) Tj").truncated);
  EXPECT_EQ(scanned("/X Do", "", "(A) Tj /X Do").glyphs.size(), 49U);

  const auto bomb = scanned("/X Do (A) Tj", "", "/X Do /X Do (" + std::string(4000, ' ') + ")");
  EXPECT_TRUE(bomb.truncated);
  EXPECT_EQ(bomb.glyphs.size(), 1U);
}

TEST(Scanner, PairsOperatorsBeyondTheCapacityOfItsStacks) {
  std::string content = "/Artifact BMC q 3 Tr ";
  for (const char* step : {"q /P BMC ", "Q EMC "}) {
    for (int count = 0; count < 70'000; ++count) content += step;
  }
  const auto page = scanned(content + "(A) Tj Q EMC (A) Tj", "/Widths[]");
  EXPECT_EQ(each(page, [](const PageGlyph& glyph) { return glyph.traits.rawValue; }), (Reals{0x81, 0}));
}

}  // namespace
}  // namespace quirela::test
