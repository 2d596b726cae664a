/*
 * Checks which glyphs of a page a set of boxes selects, given as half-open runs of glyph indices,
 * and when no runs are given at all. Most tests write page content, ask the C interface for the
 * runs as JSON and compare the text, so the row and size arithmetic sits in the coordinates of
 * each case. The rest cover the digest of the page's glyphs, pages that pass a bound, and the
 * check that stored runs must pass.
 */
#include <gmock/gmock.h>

#include <iomanip>
#include <sstream>

#include "Scanning.hpp"
#include "pdf_content/StructuralAnchorGlyphs.hpp"
#include "platform/Digests.hpp"
#include "support/JsonText.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

// Glyphs are 5 wide, and reach 9 above and 3 below the baseline.
std::string runsOf(const std::string& content, const std::string& boxes) {
  const ScopedPdf pdf(callPlain(quirela_pdf_open, onePage(content)));
  return jsonAt(call(quirela_pdf_glyph_runs, pdf, 0, boxes), "runs");
}

TEST(GlyphRuns, TakeGlyphsOfEveryDirection) {
  // A glyph at 100,700 spans x 100 to 105 and y 697 to 709. Covering its top 3 units or its right
  // 2 is enough, while 2 and 1.9 are not. Boxes may overlap and have their corners reversed, and
  // the space at index 2 is left out. In the tilted case the tiny box lies 7.5 along the line and
  // 3 above it, which is the middle of B.
  const std::array<const char*, 3> cases[] = {
      {"100 700 Td (A) Tj", "[[100,706,110,712]]", "[[0,1]]"},
      {"100 700 Td (A) Tj", "[[100,707,110,712]]", "[]"},
      {"100 700 Td (A) Tj", "[[103,700,110,712]]", "[[0,1]]"},
      {"100 700 Td (A) Tj", "[[103.1,700,110,712]]", "[]"},
      {"100 700 Td (AB CD) Tj", "[[100,700,120,712],[125,712,105,700]]", "[[0,2],[3,5]]"},
      {"0 1 -1 0 100 100 Tm (ABC) Tj", "[[90,105,95,110]]", "[[1,2]]"},
      {"0 1 -1 0 100 100 Tm (ABC) Tj", "[[102,105,109,110]]", "[]"},
      {"0 -1 1 0 100 100 Tm (ABC) Tj", "[[102,90,109,95]]", "[[1,2]]"},
      {"-1 0 0 -1 100 100 Tm (ABC) Tj", "[[90,91,95,96]]", "[[1,2]]"},
      {".6 .8 -.8 .6 100 100 Tm (ABC) Tj", "[[102,107.7,102.2,107.9]]", "[[1,2]]"},
  };
  // Many boxes are looked up through an index of the glyphs, which must find the same.
  const std::string farAway = repeated("[5000,5000,5001,5001],", 16);
  for (const auto& [content, boxes, runs] : cases) {
    EXPECT_EQ(runsOf(content, boxes), runs) << content << boxes;
    // Sixteen boxes that hit nothing go in front, and substr drops the opening bracket that is
    // written anew.
    EXPECT_EQ(runsOf(content, "[" + farAway + std::string(boxes).substr(1)), runs) << content << boxes;
  }
}

TEST(GlyphRuns, TakeUnseenGlyphsOnlyFromScans) {
  const std::string picture = "q 4 0 0 9 12 0 cm BI /W 1 /H 1 /BPC 8 /CS/G ID x EI Q ";
  // Text in mode 3 is invisible. Two such glyphs beside two visible ones are dropped, but three
  // outweigh them and all are taken. Over a picture spanning x 12 to 16, C at 10 to 15 counts and
  // D at 15 to 20 does not. A clip 5 wide leaves only A.
  const std::pair<std::string, const char*> cases[] = {
      {"(AB) Tj 3 Tr (CD) Tj", "[[0,2]]"},         {"(AB) Tj 3 Tr (CDE) Tj", "[[0,5]]"},
      {"(AB) Tj 7 Tr (CD) Tj", "[[0,4]]"},         {picture + "(AB) Tj 3 Tr (CD) Tj", "[[0,3]]"},
      {"0 0 5 9 re W n 3 Tr (ABC) Tj", "[[0,1]]"},
  };
  for (const auto& [content, runs] : cases) EXPECT_EQ(runsOf(content, "[[0,0,99,9]]"), runs) << content;
}

TEST(GlyphRuns, DropARowThatABoxCuts) {
  // The main row is glyphs 0 to 3. Glyph 4 is a second row, and glyph 5 may continue that row outside the box.
  const std::string rows = "100 688 Td (ABCD) Tj 0 12 Td ";
  // The box spans x 100 to 120. E is dropped if F lies within 10 of a side and within 2 of its
  // baseline, at size 10; the smaller of two sizes sets these bounds. An E of size 7, or one only
  // 7 above the main row, stays even with F just 2 outside.
  const std::pair<const char*, const char*> cases[] = {
      {"(E) Tj -15 0 Td (F) Tj", "[[0,4]]"},
      {"(E) Tj -15.5 0 Td (F) Tj", "[[0,5]]"},
      {"(E) Tj 30 -2 Td (F) Tj", "[[0,4]]"},
      {"(E) Tj 30.5 0 Td (F) Tj", "[[0,5]]"},
      {"(E) Tj 30 2 Td (F) Tj", "[[0,4]]"},
      {"(E) Tj 30 2 Td /F 9 Tf (F) Tj", "[[0,5]]"},
      {"(E) Tj 30 2.5 Td /F 20 Tf (F) Tj", "[[0,5]]"},
      {"/F 7 Tf (E) Tj 22 0 Td (F) Tj", "[[0,5]]"},
      {"0 -5 Td (E) Tj 22 0 Td (F) Tj", "[[0,5]]"},
  };
  for (const auto& [second, runs] : cases) EXPECT_EQ(runsOf(rows + second, "[[100,685,120,712]]"), runs) << second;
  // Of two equally long rows, the lower is the main one.
  EXPECT_EQ(runsOf("100 700 Td 12 TL (0123456789) Tj (0123456789) '", "[[122,685,148,712]]"), "[[14,20]]");
}

TEST(GlyphRuns, DigestLongFontNamesLikeShortOnes) {
  const std::string name = repeated("Long", 100);
  const std::string codes = repeated("ABCDEFG", 100);
  uint32_t hash = fnv1a32Basis;
  // Each glyph adds its font name, a zero byte and its code as four bytes, low byte first, to one
  // running hash.
  for (const char code : codes) hash = fnv1a32(name + '\0' + code + std::string(3, '\0'), hash);
  std::ostringstream digest;
  digest << std::hex << std::setfill('0') << std::setw(8) << hash;

  const ScopedPdf pdf(callPlain(quirela_pdf_open, onePage("(" + codes + ") Tj", "/BaseFont/" + name)));
  EXPECT_EQ(stringAt(call(quirela_pdf_glyph_runs, pdf, 0, "[]"), "digest"), digest.str());
}

TEST(GlyphRuns, AreRefusedForATruncatedPage) {
  // So many glyphs pass the bound of a page, and the call fails even though no box is asked about.
  const ScopedPdf pdf(callPlain(quirela_pdf_open, onePage("(" + std::string(60'001, 'A') + ") Tj")));
  EXPECT_FALSE(tryCall(quirela_pdf_glyph_runs, pdf, 0, "[]"));
}

// Rules and pictures beyond those a page keeps, and operands nested deeper than it reads, leave its text whole, and so
// its glyphs can still be addressed.
TEST(GlyphRuns, AreGivenForAPageWhoseTextIsWholeBeyondItsOtherBounds) {
  const std::string picture = "q 4 0 0 9 12 0 cm BI /W 1 /H 1 /BPC 8 /CS/G ID x EI Q ";
  const std::string nested = "[" + repeated("[", 40) + repeated("]", 40) + "] TJ ";
  for (const std::string& drawn : {repeated("0 0 5 1 re f ", 4001), repeated(picture, 2001), nested}) {
    // The run starts at 0 because nothing drawn before the A counts as a glyph.
    EXPECT_EQ(runsOf(drawn + "100 700 Td (A) Tj", "[[100,700,110,712]]"), "[[0,1]]") << drawn.substr(0, 40);
  }
}

TEST(GlyphRuns, AreStoredOnlyInOrder) {
  using Runs = std::vector<std::vector<int64_t>>;
  const auto addressOf = [](const Runs& runs) {
    return StructuralAnchorGlyphs::Page{.count = 9, .runs = runs}.address();
  };
  // Runs that touch are joined, and an end equal to the count is allowed because ends are
  // exclusive.
  EXPECT_EQ(addressOf({{0, 5}, {5, 9}}).value().runs, (std::vector<GlyphRange>{{0, 9}}));
  // Refused in turn: an empty run, runs out of order, an end past the count, a negative start and
  // a run of three numbers.
  for (const Runs& runs : {Runs{{3, 3}}, Runs{{4, 6}, {2, 3}}, Runs{{0, 10}}, Runs{{-1, 2}}, Runs{{1, 2, 3}}}) {
    EXPECT_FALSE(addressOf(runs)) << testing::PrintToString(runs);
  }
}

}  // namespace
}  // namespace quirela::test
