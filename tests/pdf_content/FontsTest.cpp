/*
 * Checks how a page scan turns font dictionaries into codes, advances, extents, names and blank
 * marks. Most tests are tables: each row's font entries go into a small PDF, the page is scanned,
 * and the result is compared with worked-out numbers, a width of 1000 units giving an advance of
 * 10 unless a FontMatrix scales it. The later tests build whole documents whose pages share large
 * objects and read them through one handle, because font numbers, width tables and name limits
 * have to hold across pages and not just within one.
 */
#include <gmock/gmock.h>

#include "Scanning.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

using testing::DoubleEq;
using testing::Pointwise;

// The tests that use this pass the text of a CMap as the third argument of scanned, and count on
// object 4 being where it lands.
const std::string embeddedEncoding = "/Subtype/Type0/Encoding 4 0 R";

// Gives two upper-case digits, so 0x45, which is 69, becomes "45" from 69 / 16 = 4 and 69 % 16 =
// 5. The argument must lie in 0 to 255, since the quotient indexes the digits unchecked. The
// braces build a string of two characters, not a count and a character.
std::string hexByte(int byte) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  return {digits[byte / 16], digits[byte % 16]};
}

// Keeps the order of the glyphs and repeats a code that is shown twice, so a test can compare the
// result with a plain list.
Reals blankCodesOf(const PageGlyphInventory& page) {
  Reals codes;
  for (const PageGlyph& glyph : page.glyphs) {
    if (glyph.traits.contains(PageGlyph::Traits::blank)) codes.push_back(glyph.code);
  }
  return codes;
}

TEST(Fonts, TakeWidthsFromTheDictionaryOrGuess) {
  // The string is the bytes 65, 66 and 67. In the first row 65 has 250, the name in second place
  // is no number, and 67 lies past the list, so both of these take MissingWidth. A huge FirstChar
  // must not overflow into a match. Type 3 widths are scaled by the FontMatrix without its sign: 2
  // × 0.5 × 10 = 10. Without Widths, MissingWidth does not count and the advance is guessed from
  // the name. Two-byte encodings make one glyph of 4142 and none of the odd byte left over.
  const std::tuple<const char*, Reals, bool> cases[] = {
      {"/FirstChar 65/Widths[250/x]/FontDescriptor<</MissingWidth 125>>", {2.5, 1.25, 1.25}, false},
      {"/FirstChar 9223372036854775807/Widths[1 2 3]", {0, 0, 0}, false},
      {"/Subtype/Type3/FontMatrix[-.5 0 0 1 0 0]/FirstChar 66/Widths[1 2]", {0, 5, 10}, false},
      {"/BaseFont/Helvetica/FontDescriptor<</MissingWidth 125>>", {5, 5, 5}, true},
      {"/BaseFont/Courier-Bold", {6, 6, 6}, true},
      {"/Subtype/Type0/Encoding/Identity-H", {10}, false},
      {"/Subtype/Type0/Encoding/Identity-V/DescendantFonts[<</DW 500/W[5 2 300 16706[1]]>>]", {5}, false},
      {"/Subtype/Type0/Encoding/UniGB-UCS2-H/DescendantFonts[<</W[0 65535 250]>>]", {2.5}, true},
      {"/Subtype/Type0/Encoding 4 0 R", {10}, true},
  };
  for (const auto& [font, advances, areGuessed] : cases) {
    const auto page = scanned("(ABC) Tj", font);
    EXPECT_THAT(each(page, &PageGlyph::advance), Pointwise(DoubleEq(), advances)) << font;
    // A row whose string yields no glyph fails here, as at() throws on an empty list.
    EXPECT_EQ(page.glyphs.at(0).traits.contains(PageGlyph::Traits::guessedWidth), areGuessed) << font;
  }
}

TEST(Fonts, BelieveOnlyPlausibleExtents) {
  // Extents are fractions of the font size, above and below the baseline. Corners may come in
  // either order, and a box that starts above the baseline reaches 0 below it. A box 12,000 units
  // deep is not believed, and 0.9 and 0.3 stand in. For Type 3 the matrix scales without its sign:
  // 4 × 0.5 = 2 above and 1 × 0.5 below. A composite font takes its box from the descriptor of its
  // descendant.
  const std::pair<const char*, Reals> cases[] = {
      {"/FontDescriptor<</FontBBox[0 800 1000 -250]>>", {0.8, 0.25}},
      {"/FontDescriptor<</FontBBox[0 100 1000 800]>>", {0.8, 0}},
      {"/FontDescriptor<</FontBBox[0 -12000 1000 800]>>", {0.9, 0.3}},
      {"/Subtype/Type3/FontMatrix[1 0 0 -.5 0 0]/FontBBox[0 -1 1 4]", {2, 0.5}},
      {"/Subtype/Type0/FontDescriptor<</FontBBox[0 0 1 1]>>", {0.9, 0.3}},
      {"/Subtype/Type0/DescendantFonts[<</FontDescriptor<</FontBBox[0 -500 1 500]>>>>]", {0.5, 0.5}},
  };
  for (const auto& [font, expected] : cases) {
    const auto [above, below] = scanned("", font).fontExtents.at(0);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_THAT((Reals{above, below}), Pointwise(DoubleEq(), expected)) << font;
  }
}

TEST(Fonts, AreNamedAndToldFixedPitch) {
  // Six capitals and a plus sign are dropped from a name, but not if nothing follows or if one of
  // the six is a digit. Words such as "Mono" in MonotypeCorsiva do not suffice to make a font
  // fixed pitch. Going by widths takes 16 equal ones: zeros are passed over, 15 are too few, and a
  // single 603.6 among the 600s spoils it.
  const std::tuple<std::string, const char*, bool> cases[] = {
      {"/BaseFont/ABCDEF+DejaVuSansMono-Bold", "DejaVuSansMono-Bold", true},
      {"/BaseFont/ABCDEF+", "ABCDEF+", false},
      {"/BaseFont/ABCDE1+CMTT10", "ABCDE1+CMTT10", true},
      {"/Name/MonotypeCorsiva", "MonotypeCorsiva", false},
      {"/BaseFont/AmericanTypewriter", "AmericanTypewriter", false},
      {"/Subtype/Type3/Widths[0 " + repeated("600 ", 16) + "]", "Type3", true},
      {"/Widths[" + repeated("600 ", 15) + "]", "", false},
      {"/Widths[" + repeated("600 ", 16) + "603.6]", "", false},
  };
  for (const auto& [font, name, isFixedPitch] : cases) {
    const auto page = scanned("", font);
    EXPECT_EQ(page.fonts.at(0).bytes(), name);
    EXPECT_EQ(page.isFixedPitch(0), isFixedPitch) << font;
  }
}

TEST(Fonts, CutStringsByPredefinedCodeSpaces) {
  // Each row holds the encoding, the bytes, the codes they are cut into and the codes that are
  // blank. A lead byte without a fitting successor stands alone, as 82 does at the end of the
  // 90ms-RKSJ-H row. The same code can differ by encoding: 8140 is blank in 90ms-RKSJ-H but not in
  // GBK-EUC-H. With Identity-H the collection decides, so for Japan1 the blank is 231 and not 32.
  const std::tuple<std::string, std::string, Reals, Reals> cases[] = {
      {"UniJIS-UTF16-H", "D83DDE00 3000 D83D", {0xD83DDE00, 0x3000, 0xD83D}, {0x3000}},
      {"UniGB-UTF8-H", "C2A0 E38080 80 F8 F09F9880", {0xC2A0, 0xE38080, 0x80, 0xF8, 0xF09F9880}, {0xC2A0, 0xE38080}},
      {"UniKS-UTF32-H", "00000020 0000", {0x20}, {}},
      {"90ms-RKSJ-H", "8140 A0 E040 82", {0x8140, 0xA0, 0xE040, 0x82}, {0x8140}},
      {"GBK2K-H", "81308130 A1A1 20", {0x81308130, 0xA1A1, 0x20}, {0xA1A1, 0x20}},
      {"GBK-EUC-H", "8140 80", {0x8140, 0x80}, {}},
      {"HKscs-B5-H", "87 8840 A140", {0x87, 0x8840, 0xA140}, {0xA140}},
      {"CNS-EUC-H", "8EA2A1A1 A1A1", {0x8EA2A1A1, 0xA1A1}, {0xA1A1}},
      {"EUC-H", "8EB1 41", {0x8EB1, 0x41}, {}},
      {"KSC-EUC-H", "8E B1A1", {0x8E, 0xB1A1}, {}},
      {"Identity-H/DescendantFonts[<</CIDSystemInfo<</Registry(Adobe)/Ordering(Japan1)>>>>]",
       "0020 00E7",
       {32, 231},
       {231}},
  };
  for (const auto& [encoding, bytes, codes, blanks] : cases) {
    // The encoding ends the dictionary text, which lets the last row append its DescendantFonts to
    // the name.
    const auto page = scanned("<" + bytes + "> Tj", "/Subtype/Type0/Encoding/" + encoding);
    EXPECT_EQ(each(page, &PageGlyph::code), codes) << encoding;
    EXPECT_EQ(blankCodesOf(page), blanks) << encoding;
  }
}

TEST(Fonts, FindBlanksOfSimpleFonts) {
  // The string shows codes 3, 4, 5 and 32. Code 32 is blank by default, but not in CMMI10, nor
  // where Differences puts another glyph there, nor where a ToUnicode map leaves it out. A mapped
  // code is blank only if its whole text is: two spaces are, a space and an A are not. In the last
  // row the first range maps 4 to 2001, also a space, but the later range maps it to 0041, so only
  // 3 and 32 remain.
  const std::tuple<const char*, const char*, Reals> cases[] = {
      {"/BaseFont/Times", "", {32}},
      {"/BaseFont/CMMI10", "", {}},
      {"/BaseFont/CMMI10/Encoding<</Differences[31/a/nbspace]>>", "", {32}},
      {"/Encoding<</Differences[31/a/b]>>", "", {}},
      {"/ToUnicode 4 0 R", "", {}},
      {"/ToUnicode 4 0 R", "beginbfchar <03><00200020> <04><20> <05><00200041>", {3}},
      {"/ToUnicode 4 0 R", "beginbfrange <03><04><2000> <04><04>[<0041><0020>] <20><20>[<3000>]", {3, 32}},
  };
  for (const auto& [font, map, blanks] : cases) {
    EXPECT_EQ(blankCodesOf(scanned("<03040520> Tj", font, map)), blanks) << font << map;
  }
}

TEST(Fonts, ReadCompositeFontsThroughTheirCMaps) {
  // The codes 8140 to 8142 select CIDs 5 to 7. The range from 5 to 9 gives them 250, then the list
  // sets 5 to 500 and 7 to 750, while its name leaves 6 at 250. The pair 8520 fits no range,
  // because 20 lies below 40, so it is cut into 85 and 20. These and 41 have no CID of their own
  // and get DW. The backward range and the huge first CID must change nothing.
  const auto page =
      scanned("<41 8140 8141 8142 8520> Tj",
              embeddedEncoding + "/DescendantFonts[<</DW 125/W[5 9 250 5[500/x 750] 9223372036854775807[1 2]]>>]",
              "begincodespacerange <8140><9ffc><00><80> begincidrange <10><01> 7 <8140><8142> 5");
  EXPECT_EQ(each(page, &PageGlyph::code), (Reals{0x41, 0x8140, 0x8141, 0x8142, 0x85, 0x20}));
  EXPECT_EQ(each(page, &PageGlyph::advance), (Reals{1.25, 5, 2.5, 7.5, 1.25, 1.25}));
}

TEST(Fonts, CutOversizedCMaps) {
  // A code that is not mapped selects CID 0, the only one of width 0.
  const std::string font = embeddedEncoding + "/DescendantFonts[<</W[0[0]]>>]";
  // Three-byte codes leave room for more codes than a map may hold.
  const std::string threeBytes = "begincodespacerange <000000><ffffff> begincidrange ";
  const auto advances = [&](const char* codes, const std::string& entries) {
    return each(scanned(codes, font, threeBytes + entries), &PageGlyph::advance);
  };
  // 300,000 codes, the last of them 0x493DF; a full map is not even overwritten.
  EXPECT_EQ(advances("<000000 0493DF 0493E0> Tj", "<10><20> 1 <00><ffffffff> 1 begincidchar <00> 0"),
            (Reals{10, 10, 0}));
  // After 15 × 65,536 steps, 0x4240 of the million are left. Single codes take none.
  EXPECT_EQ(advances("<01423F 014240 020000> Tj",
                     repeated("<0000><ffff> 1 ", 15) + "<010000><01ffff> 1 begincidchar <020000> 1"),
            (Reals{10, 0, 10}));

  // One glyph means that the final two-byte range was read; without it, A and B would be cut
  // apart.
  const auto codesAfter = [&](size_t ranges) {
    return scanned("(AB) Tj", font, "begincodespacerange" + repeated("<00><00>", ranges) + "<4142><4142>")
        .glyphs.size();
  };
  // However many codespace ranges come before it, a range counts.
  for (const size_t ranges : {1U, 1024U, 5000U}) EXPECT_EQ(codesAfter(ranges), 1U) << ranges;
}

TEST(Fonts, CutCodesByTheShortestRangeThatHoldsThem) {
  // 70 two-byte ranges of one code each, 0100 to 0145, and then one of single bytes from A0.
  std::string ranges;
  for (int code = 0x100; code < 0x146; ++code)
    ranges += "<0" + std::to_string(code / 256) + hexByte(code % 256) + ">" + "<0" + std::to_string(code / 256) +
              hexByte(code % 256) + ">";
  // 0145 is the last code that the ranges hold. 0146 is just past it and falls into 01 and 46, and
  // 41 matches nothing and stands alone.
  const auto page = scanned("<41 0145 0146 8520 A0> Tj", embeddedEncoding,
                            "begincodespacerange " + ranges + "<A0><FF> endcodespacerange");
  EXPECT_EQ(each(page, &PageGlyph::code), (Reals{0x41, 0x0145, 0x01, 0x46, 0x85, 0x20, 0xA0}));

  // 256 two-byte ranges open at one byte and shut at the other, and one more that sorts after them all.
  std::string crossed;
  // Together these ranges hold every pair in which at least one byte is below 80. So 8081, 8190
  // and 90A0 are no codes and lose their first byte alone, while 4141 and 1290 are codes. A041
  // would be one too, but A0 is also a single-byte code, and the shorter wins.
  for (int shut = 0; shut < 128; ++shut) {
    crossed += "<00" + hexByte(shut) + "><FF" + hexByte(shut) + "><" + hexByte(shut) + "00><" + hexByte(shut) + "FF>";
  }
  const auto across = scanned("<80 81 90 A0 4141 9090 1290> Tj", embeddedEncoding,
                              "begincodespacerange " + crossed + "<9090><9090><A0><FF> endcodespacerange");
  EXPECT_EQ(each(across, &PageGlyph::code), (Reals{0x80, 0x81, 0x90, 0xA0, 0x4141, 0x9090, 0x1290}));
}

TEST(Fonts, KeepTheWidthsOfListsWithGapsWhateverFontsCameBefore) {
  PdfBuilder pdf;
  // 30,000 widths of 125, each followed by a name, so that the last of them is that of CID 59,998.
  const int gappy = pdf.add("[" + repeated("125/x ", 30'000) + "]");
  constexpr int fonts = 4;
  for (int page = 0; page < fonts; ++page) {
    // EA5E is CID 59,998, which has the last width, and EA5F is the gap after it, which takes DW.
    // The trailing PDF comment makes the content of each page differ.
    pdf.addPage("/F 10 Tf <EA5E EA5F> Tj %" + std::to_string(page),
                "/Resources<</Font<</F<</Subtype/Type0/Encoding/Identity-H"
                "/DescendantFonts[<</DW 500/W[0 " +
                    ref(gappy) + "]>>]>>>>>>");
  }
  const ScopedPdf handle(callPlain(quirela_pdf_open, pdf.build()));
  for (int page = 0; page < fonts; ++page) {
    EXPECT_EQ(each(shownGlyphs(handle, page), &PageGlyph::advance), (Reals{1.25, 5})) << page;
  }
}

// Eleven fonts, each with a list of more gaps than a table or a document used to keep, that ends at CID 65,535.
TEST(Fonts, KeepEveryWidthOfListsWithGapsHoweverManyFontsHaveThem) {
  constexpr int fonts = 11;
  PdfBuilder pdf;
  // The list has 200,003 entries, and from CID -134,467 its last one, 250, falls on -134,467 +
  // 200,002 = 65,535. Entries that land below CID 0 must be passed over without shifting the rest.
  const int gappy = pdf.add("[" + repeated("125/x ", 100'001) + "250]");
  for (int page = 0; page < fonts; ++page) {
    pdf.addPage("/F 10 Tf <FFFD FFFE FFFF> Tj",
                "/Resources<</Font<</F<</Subtype/Type0/Encoding/Identity-H/DescendantFonts[<</W[-134467 " + ref(gappy) +
                    "]>>]>>>>>>");
  }
  const ScopedPdf handle(callPlain(quirela_pdf_open, pdf.build()));
  for (int page = 0; page < fonts; ++page) {
    const PageGlyphInventory shown = *PDFGlyphHandles::document(handle)->scan(page);
    EXPECT_EQ(each(shown, &PageGlyph::advance), (Reals{1.25, 10, 2.5})) << page;
    EXPECT_FALSE(shown.truncated) << page;
  }
}

// Where a list lies on earlier widths, those show through its gaps; where it lies alone, a gap has the default width.
// A list that a font's array refers to again and again, laying its gaps over itself, is cut at last, and says so.
TEST(Fonts, LetEarlierWidthsShowThroughTheGapsOfALaterList) {
  const auto advances = [](const std::string& widths, const std::string& codes = "<0000 0001 0002 0003 0004>") {
    return each(
        scanned(codes + " Tj", "/Subtype/Type0/Encoding/Identity-H/DescendantFonts[<</DW 900/W[" + widths + "]>>]"),
        &PageGlyph::advance);
  };
  // The second list sets CIDs 0 and 2 and leaves 1 at 100. CID 3 is a gap with nothing beneath it,
  // and CID 4 is past the list, so both take DW 900.
  EXPECT_EQ(advances("0[100 100 100]0[200/x 200/x]"), (Reals{2, 1, 2, 9, 9}));
  EXPECT_EQ(advances("0[/x 100 /x 100]1 3 300 0[200/x/x/x 200]"), (Reals{2, 3, 3, 3, 2}));
  EXPECT_EQ(advances("1 1 300 0[200/x 200]2[/x 400]"), (Reals{2, 3, 2, 4, 9}));

  PdfBuilder pdf;
  const int gappy = pdf.add("[" + repeated("125/x ", 10) + "]");
  for (const int copies : {1, 2, 100}) {
    std::string widths;
    for (int copy = 0; copy < copies; ++copy) widths += "0 " + ref(gappy) + " ";
    pdf.addPage("/F 10 Tf <0000 0001> Tj",
                "/Resources<</Font<</F<</Subtype/Type0/Encoding/Identity-H"
                "/DescendantFonts[<</W[" +
                    widths + "]>>]>>>>>>");
  }
  const ScopedPdf handle(callPlain(quirela_pdf_open, pdf.build()));
  for (const int page : {0, 1, 2}) {
    const PageGlyphInventory shown = *PDFGlyphHandles::document(handle)->scan(page);
    EXPECT_EQ(each(shown, &PageGlyph::advance), (Reals{1.25, 10})) << page;
    EXPECT_EQ(shown.truncated, page == 2) << page;
  }
}

// Beyond what was once kept whole: 63 MiB of copies of one font name among the scanner's fonts, which list them on
// every page, and 69 MiB among those declared. Past 64 MiB the scanner lists a font under the opening of its name, and
// a page that lists it is truncated.
TEST(Fonts, KeepAnEnormousNameThatManyFontsShare) {
  constexpr int fonts = 23;
  constexpr int kept = 21;
  PdfBuilder pdf;
  const std::string enormous(3 << 20, 'n');
  const int name = pdf.add("/ABCDEF+" + enormous);
  for (const int count : {kept, fonts}) {
    std::string declared;
    std::string content;
    for (int font = 0; font < count; ++font) {
      declared += "/F" + std::to_string(font) + "<</BaseFont " + ref(name) + ">>";
      content += "/F" + std::to_string(font) + " 1 Tf (A) Tj ";
    }
    pdf.addPage(content, "/Resources<</Font<<" + declared + ">>>>");
  }
  const ScopedPdf handle(callPlain(quirela_pdf_open, pdf.build()));
  // Page 0 is read again after page 1 to show that the limit met there does not cut or truncate it
  // afterwards.
  for (const int page : {0, 1, 0}) {
    const auto scanned = PDFGlyphHandles::document(handle)->scan(page);
    EXPECT_EQ(scanned->truncated, page == 1);
    const PageGlyphInventory listed = shownGlyphs(handle, page);
    // Page 1 lists the 21 fonts of page 0 before its own 23. The first 21 names fill 63 MiB, so
    // the next one, 3 MiB more, would pass the limit, and from there on each is cut to 127 bytes.
    ASSERT_EQ(listed.fonts.size(), static_cast<size_t>(page == 0 ? kept : kept + fonts)) << page;
    for (size_t font = 0; font < listed.fonts.size(); ++font) {
      EXPECT_EQ(listed.fonts[font].bytes(), font < size_t{kept} ? enormous : enormous.substr(0, 127)) << font;
    }
  }
  const std::string names = call(quirela_pdf_font_names, handle, 2, 100);
  // Declared names keep their prefix and full length. Each takes 7 bytes of prefix, 2 quotes and a
  // comma or closing bracket besides the name, which makes 10, and the opening bracket adds the
  // final 1.
  EXPECT_EQ(names.size(), (kept + fonts) * (enormous.size() + 10) + 1);
  EXPECT_EQ(names.substr(names.size() - enormous.size() - 10), "\"ABCDEF+" + enormous + "\"]");
}

TEST(Fonts, ShareWideRangesAndAreNumberedByFirstUse) {
  PdfBuilder pdf;
  // The ranges cover 20,000 × 65,536 CIDs, about 1.3 billion, so expanding each of them anew for
  // every one of the 2,000 fonts would be far too slow. The last entry sets CID 65 alone, hence 5
  // for A and 1.25 for B.
  const int widths = pdf.add("[" + repeated("0 65535 125 ", 20'000) + "65 65 500]");
  const int cmap = pdf.addStream("", "begincodespacerange <00><ff> begincidrange" + repeated("<00><ffff> 0 ", 20'000));
  constexpr uint32_t fonts = 2000;
  for (uint32_t page = 0; page < fonts; ++page) {
    pdf.addPage("/F 10 Tf (AB) Tj", "/Resources<</Font<</F<</Subtype/Type0/Encoding " + ref(cmap) +
                                        "/DescendantFonts[<</W " + ref(widths) + ">>]>>>>>>");
  }
  const ScopedPdf handle(callPlain(quirela_pdf_open, pdf.build()));
  // The last page is asked for first, yet its font has number 1999, and page 1 then lists two
  // fonts. Numbers follow the order of the pages, not that of the calls.
  const auto last = shownGlyphs(handle, fonts - 1);
  EXPECT_EQ(each(last, &PageGlyph::advance), (Reals{5, 1.25}));
  EXPECT_EQ(last.glyphs.at(0).font, fonts - 1);
  EXPECT_EQ(shownGlyphs(handle, 1).fonts.size(), 2U);
}

}  // namespace
}  // namespace quirela::test
