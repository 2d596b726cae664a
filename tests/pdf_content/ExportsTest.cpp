#include <fcntl.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "pdf_content/PDFGlyphFile.hpp"
#include "platform/Bytes.hpp"
#include "support/Files.hpp"
#include "support/FixedDeflate.hpp"
#include "support/JsonText.hpp"
#include "support/LinesHost.hpp"
#include "support/PdfBuilder.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

std::string pageOf(const std::string& content, const std::string& entries = "", const std::string& catalog = "") {
  PdfBuilder pdf;
  pdf.addPage(content, "/Resources<</Font<</G<</BaseFont/ABCDEF+G>>/F<</BaseFont/F>>>>>>" + entries);
  return pdf.build(catalog);
}

// The last page of a file reads the same whether it is asked for first or after every page before it.
void expectLastPageAlikeInAnyOrder(const std::string& file) {
  const ScopedPdf inOrder(callPlain(quirela_pdf_open, file));
  const ScopedPdf lastFirst(callPlain(quirela_pdf_open, file));
  const int last = quirela_pdf_page_count(inOrder) - 1;
  const std::string lastPage = call(quirela_pdf_page_glyphs, lastFirst, last);
  for (int page = 0; page < last; ++page) call(quirela_pdf_page_glyphs, inOrder, page);
  EXPECT_EQ(call(quirela_pdf_page_glyphs, inOrder, last), lastPage);
}

TEST(PdfExports, AnswersAboutAPage) {
  const ScopedPdf pdf(callPlain(quirela_pdf_open, pageOf("/Artifact<</O/Page/Subtype/S>>BDC /F 10 Tf (A) Tj")));
  EXPECT_EQ(call(quirela_pdf_glyph_runs, pdf, 0, "[[9,9,0,0]]"),
            R"({"v":1,"count":1,"digest":"2c311e9a","runs":[[0,1]]})");
  EXPECT_EQ(call(quirela_pdf_page_artifacts, pdf, 0), R"([{"end":1,"kind":"page","start":0,"subtype":"S"}])");
  EXPECT_EQ(call(quirela_pdf_font_names, pdf, 9, 9), R"(["F","ABCDEF+G"])");
  EXPECT_EQ(call(quirela_pdf_font_names, pdf, 9, 1), R"(["F"])");
  for (const char* boxes : {"", "{}", "[[1,2,3]]"}) EXPECT_FALSE(tryCall(quirela_pdf_glyph_runs, pdf, 0, boxes));
  for (const int page : {-1, 1}) EXPECT_FALSE(tryCall(quirela_pdf_page_glyphs, pdf, page));
}

TEST(PdfExports, LaysOutTheGlyphBuffer) {
  const ScopedPdf pdf(callPlain(quirela_pdf_open, pageOf("1 2 8 1 re f /G 10 Tf 3 4 Td (A) Tj")));
  ByteWriter expected("QPG1", 0);
  for (const int field : {0, 0, 1, 9, 1, 1, 0}) expected.int32(field);
  expected.reals(3, 4, 1, 0, 5, 10, 0, 65, 0x10);
  expected.reals(1, 2, 8, 1, 0.9, 0.3);
  expected.uint8(0);
  expected.string("G");
  EXPECT_EQ(call(quirela_pdf_page_glyphs, pdf, 0), asChars(std::move(expected).take()));
}

TEST(PdfExports, ListsTheFontsOfFormsOneLevelDeep) {
  PdfBuilder pdf;
  const int inner = pdf.addStream("/Subtype/Form/Resources<</Font<</F<</BaseFont/Inner>>>>>>", "");
  const int outer =
      pdf.addStream("/Subtype/Form/Resources<</Font<</F<</DescendantFonts[<</BaseFont/Outer>>]>>/G<<>>>>/XObject<</X " +
                        ref(inner) + ">>>>",
                    "");
  for (int page = 0; page < 3; ++page) {
    pdf.addPage("", "/Resources<</XObject<</X " + ref(outer) + ">>/Font<</Z<</BaseFont/Own>>>>>>");
  }
  const ScopedPdf handle(callPlain(quirela_pdf_open, pdf.build()));
  EXPECT_EQ(call(quirela_pdf_font_names, handle, 2, 9), R"(["Own","Outer","Own","Outer"])");
  EXPECT_EQ(call(quirela_pdf_font_names, handle, -1, 9), "[]");
  EXPECT_EQ(call(quirela_pdf_font_names, handle, 2, -1), "[]");
}

TEST(PdfExports, ReadsEmbeddedStructure) {
  const std::string file =
      pageOf("", "/Annots[<</Subtype/Link/Rect[9 8 1 2]/A<</S/GoTo/D(section.2)>>>>]",
             "/Names<</Dests<</Kids[<</Names[(section.2)[4 0 R/XYZ null 7]]>>]>>>>/StructTreeRoot"
             "<</RoleMap<</Fig/Figure>>/K[1<</S/Fig/A[<</BBox[0 0 1 1]>>]/K<</Type/MCR/S/P>>>>]>>");
  const ScopedPdf pdf(callPlain(quirela_pdf_open, file));
  const std::string all = call(quirela_pdf_embedded_structure, pdf, -1);
  EXPECT_EQ(jsonAt(all, "links"), R"([{"anchor":{"depth":1,"kind":"section","number":"2"},"destination":)"
                                  R"({"page":0,"top":7},"name":"section.2","page":0,"rect":[1,2,8,6],"uri":false}])");
  EXPECT_EQ(jsonAt(all, "structure/roles"), R"({"Figure":1})");
  EXPECT_EQ(jsonAt(all, "structure/figuresWithBBox"), "1");
  EXPECT_EQ(jsonAt(call(quirela_pdf_embedded_structure, pdf, 0), "destinations"), "[]");
}

TEST(PdfExports, OpensPathsAndClosesDescriptors) {
  const std::string path = testing::TempDir() + "quirela-open-" + std::to_string(getpid());
  const std::string file = pageOf("");
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_EQ(pwrite(descriptor, file.data(), file.size(), 0), std::ssize(file));
  EXPECT_EQ(quirela_pdf_page_count(ScopedPdf(quirela_pdf_open_fd(descriptor))), 1);
  EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
  EXPECT_EQ(quirela_pdf_page_count(ScopedPdf(callPlain(quirela_pdf_open_path, path))), 1);
  EXPECT_EQ(callPlain(quirela_pdf_open_path, path + '\0' + "x"), 0);
  unlink(path.c_str());
}

TEST(PdfExports, StopsReadingAtTheSizeLimit) {
  EXPECT_FALSE(PDFGlyphFile::read(open("/dev/zero", O_RDONLY), 200'000));
  for (const size_t limit : {4, 5}) {
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    ASSERT_EQ(write(ends[1], "12345", 5), 5);
    close(ends[1]);
    EXPECT_EQ(PDFGlyphFile::read(ends[0], limit).has_value(), limit == 5);
  }
}

TEST(PdfExports, SurvivesClosingDuringACall) {
  const int64_t pdf = callPlain(quirela_pdf_open, pageOf("/F 1 Tf (" + std::string(9000, 'A') + ") Tj"));
  const std::string expected = call(quirela_pdf_page_glyphs, pdf, 0);
  const std::jthread reader([&] {
    while (const auto buffer = tryCall(quirela_pdf_page_glyphs, pdf, 0)) EXPECT_TRUE(*buffer == expected);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  quirela_pdf_close(pdf);
}

// The pages before the one asked for are read for their fonts alone: forms of rules and text drawn on a page full of
// rules, under a map that is not finite and again where they show, meet their fonts as they do when the page is read.
TEST(PdfExports, NumbersFontsAlikeWhicheverPageIsAskedFirst) {
  PdfBuilder pdf;
  const int form = pdf.addStream("/Subtype/Form/BBox[0 0 99 99]/Resources<</Font<</H<</BaseFont/H>>>>>>",
                                 "0 0 m 5 0 l S /H 1 Tf (B) Tj");
  const std::string resources =
      "/Resources<</Font<</F<</BaseFont/F>>/G<</BaseFont/G>>>>/XObject<</X " + ref(form) + ">>>>";
  const std::string endless = "q " + repeated("1 0 0 1000000000 0 0 cm ", 40);
  pdf.addPage(repeated("0 0 m 5 0 l S ", 4001) + endless + "/X Do Q /G 1 Tf (A) Tj /X Do /F 1 Tf (A) Tj", resources);
  pdf.addPage("/F 1 Tf (A) Tj /G 1 Tf (A) Tj /X Do", resources);
  expectLastPageAlikeInAnyOrder(pdf.build());
}

// A page before the one asked for is read only as far as its last operator that can meet a font, and that reading must
// number fonts as the whole page does: here the first page meets G or nothing, which the second page's glyphs show.
TEST(PdfExports, NumbersFontsAlikeWhereverTheFirstPageNamesThem) {
  const std::string imageSamples = " EI /G 1 Tf" + std::string(29, ' ');
  const std::vector<std::string> firstPages{
      "0 0 m 5 0 l S",
      "0 0 m 5 0 l S /G 1 Tf",
      "/G 1 Tf 0 0 m 5 0 l S",
      "/G 1 Tfx 0 0 m 5 0 l S",
      "(/G 1 Tf) Tj 0 0 m 5 0 l S",
      "% /G 1 Tf\n0 0 m 5 0 l S",
      "0 0 m /X Do 5 0 l S",
      "/G 1 Tf BI /W 40 /H 1 /BPC 8 /CS /G ID " + imageSamples + " EI 0 0 m 5 0 l S",
      "BI /W 40 /H 1 /BPC 8 /CS /G ID " + imageSamples + " EI 0 0 m 5 0 l S",
  };
  for (const std::string& firstPage : firstPages) {
    SCOPED_TRACE(firstPage);
    PdfBuilder pdf;
    const int form = pdf.addStream("/Subtype/Form/BBox[0 0 99 99]", "/G 1 Tf");
    const std::string resources =
        "/Resources<</Font<</F<</BaseFont/F>>/G<</BaseFont/G>>>>/XObject<</X " + ref(form) + ">>>>";
    pdf.addPage(firstPage, resources);
    pdf.addPage("/F 1 Tf (A) Tj /G 1 Tf (A) Tj", resources);
    expectLastPageAlikeInAnyOrder(pdf.build());
  }
}

// Content that inflates to `before`, then `spaces` blanks and then `after`.
std::string deflatedAround(std::string_view before, size_t spaces, std::string_view after) {
  FixedDeflate deflate;
  deflate.literals(before).literals(" ");
  for (size_t made = 1; made < spaces; made += 258) deflate.match(std::min<size_t>(258, spaces - made), 1);
  deflate.literals(after);
  return deflate.finish();
}

// Run lengths of run lengths that give `start` (up to 127 bytes) and then 128 MiB of the byte 0x81.
std::string runLengthBomb(const std::string& start) {
  const std::string literal = static_cast<char>(start.size() - 1) + start;
  return static_cast<char>(literal.size() - 1) + literal + repeated("\x81\x81", (128 << 20) / 64 / 128);
}

// A page before the one asked for whose content is too long to be held whole is read in pieces, which are dropped when
// no operator in them can meet a font; reading it must number fonts, and draw on the file's allowances, as reading the
// whole page does. In the last file each page but the last meets a font of its own, and makes the filters yield 128 MiB
// that the file stores in a few bytes, so that the allowance refuses the later ones; the last page shows which fonts
// were met.
TEST(PdfExports, NumbersFontsAlikeWhereALongPageNamesThem) {
  constexpr size_t longRun = 6 << 20;
  const std::string fonts =
      "/Font<<" +
      []<size_t... page>(std::index_sequence<page...>) {
        return (("/F" + std::to_string(page) + "<</BaseFont/F" + std::to_string(page) + ">>") + ...);
      }(std::make_index_sequence<6>()) +
      "/G<</BaseFont/G>>>>";
  const std::string resources = "/Resources<<" + fonts + "/XObject<</X 3 0 R>>>>";
  const auto withPages = [&](const std::vector<std::string>& contents) {
    PdfBuilder pdf;
    pdf.add(streamObject("/Subtype/Form/BBox[0 0 99 99]", "/G 1 Tf"));
    for (const std::string& content : contents) pdf.set(pdf.addPage("", resources) - 1, content);
    std::string last;
    for (size_t page = 6; page-- > 0;) last += "/F" + std::to_string(page) + " 1 Tf (A) Tj ";
    pdf.addPage(last + "/G 1 Tf (A) Tj", resources);
    return pdf.build();
  };
  const auto deflated = [](std::string_view content) { return streamObject("/Filter/FlateDecode", content); };
  std::vector<std::string> files;
  for (const std::string& longPage : {deflatedAround("", longRun, ""), deflatedAround("/G 1 Tf", longRun, ""),
                                      deflatedAround("", longRun, "/G 1 Tf"), deflatedAround("", longRun, "/X Do"),
                                      deflatedAround("", longRun / 2, "/G 1 Tf" + std::string(longRun / 2, ' '))}) {
    files.push_back(withPages({deflated(longPage)}));
  }
  std::vector<std::string> bombs;
  for (size_t page = 0; page < 5; ++page) {
    bombs.push_back(
        streamObject("/Filter[/RL/RL/FlateDecode]",
                     runLengthBomb(FixedDeflate().literals("/F" + std::to_string(page) + " 1 Tf").finish())));
  }
  files.push_back(withPages(bombs));
  for (const std::string& file : files) {
    SCOPED_TRACE(&file - files.data());
    expectLastPageAlikeInAnyOrder(file);
  }
}

// A page before the one asked for whose resources name no font, form or properties meets no font, whatever its content
// names, and is left undecoded where decoding would leave the file as it was; where its filters draw on the file's
// allowance it is decoded still, so that later pages find the allowance as reading it leaves it. The last page of a
// file with bombs reads one of its own, which the allowance refuses once the three pages before have drawn on it.
TEST(PdfExports, NumbersFontsAlikeWhereThePagesBeforeHaveNoFontsToMeet) {
  const std::string fonts = "/Font<</F<</BaseFont/F>>/G<</BaseFont/G>>>>";
  const auto plain = [](std::string_view content) {
    return streamObject("/Filter/FlateDecode", FixedDeflate().literals(content).finish());
  };
  const auto bomb = [](std::string_view start) {
    return streamObject("/Filter[/RL/RL/FlateDecode]", runLengthBomb(FixedDeflate().literals(start).finish()));
  };
  // The streams of each page before the last, one alone or several in an array, with the entries of those pages and of
  // the tree.
  const auto file = [&](const std::vector<std::vector<std::string>>& pages, std::string_view entries,
                        std::string_view tree, bool lastReadsABomb) {
    PdfBuilder pdf;
    pdf.set(3, streamObject("/Subtype/Form/BBox[0 0 99 99]/Resources<<" + fonts + ">>", "/G 1 Tf"));
    pdf.set(4, "<<" + fonts + ">>");
    std::string kids;
    const auto addPage = [&](const std::vector<std::string>& streams, std::string_view pageEntries) {
      std::string contents;
      for (const std::string& stream : streams) contents += ref(pdf.add(stream));
      if (streams.size() > 1) contents = "[" + contents + "]";
      kids += ref(pdf.add("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents " + contents +
                          std::string(pageEntries) + ">>"));
    };
    for (const auto& streams : pages) addPage(streams, entries);
    std::vector<std::string> last{plain("/F 1 Tf (A) Tj /G 1 Tf (A) Tj")};
    if (lastReadsABomb) last.insert(last.begin(), bomb("/G 1 Tf (B) Tj "));
    addPage(last, "/Resources<<" + fonts + ">>");
    pdf.set(PdfBuilder::pageTree, "<</Type/Pages/Count " + std::to_string(pages.size() + 1) + "/Kids[" + kids + "]" +
                                      std::string(tree) + ">>");
    return pdf.build();
  };
  const std::string showsG = plain("/G 1 Tf (A) Tj /X Do /Span /P BDC EMC");
  std::vector<std::string> files;
  for (const auto& [entries, tree] : std::vector<std::pair<std::string, std::string>>{
           {"", ""},
           {"/Resources<<>>", ""},
           {"/Resources<</Font null/XObject null>>", ""},
           {"/Resources 99 0 R", ""},
           {"/Resources<</ProcSet[/PDF]/Properties<</P<<>>>>>>", ""},
           {"/Resources<</XObject<</X 3 0 R>>>>", ""},
           {"/Resources 4 0 R", ""},
           {"", "/Resources<<" + fonts + ">>"},
       }) {
    files.push_back(file({{showsG}, {showsG, showsG}}, entries, tree, false));
  }
  const std::string drawsOnTheAllowance = bomb("/G 1 Tf");
  files.push_back(file({{drawsOnTheAllowance}, {drawsOnTheAllowance}, {drawsOnTheAllowance}}, "", "", true));
  files.push_back(file({{showsG, drawsOnTheAllowance}, {drawsOnTheAllowance, showsG}, {drawsOnTheAllowance}},
                       "/Resources<</ProcSet[/PDF]>>", "", true));
  for (const std::string& one : files) {
    SCOPED_TRACE(&one - files.data());
    expectLastPageAlikeInAnyOrder(one);
  }
}

// A form of text and paths drawn again and again, each time elsewhere, with the resources of the page and with those of
// a form that calls it: the pages before the one asked for meet its fonts under each, in the order a reading does.
TEST(PdfExports, NumbersFontsAlikeForAFormDrawnUnderTheResourcesOfEachCaller) {
  PdfBuilder pdf;
  const int plain = pdf.addStream("/Subtype/Form/BBox[0 0 99 99]", "0 0 m 9 9 l S /K 1 Tf (B) Tj /F 1 Tf (C) Tj");
  const int outer = pdf.addStream(
      "/Subtype/Form/BBox[0 0 99 99]/Resources<</Font<</K<</BaseFont/L>>/F<</BaseFont/M>>>>/XObject<</P " + ref(plain) +
          ">>>>",
      "/P Do");
  const std::string resources =
      "/Resources<</Font<</F<</BaseFont/F>>/K<</BaseFont/K>>/Z<</BaseFont/Z>>>>/XObject<</P " + ref(plain) + "/O " +
      ref(outer) + ">>>>";
  pdf.addPage(repeated("1 0 0 1 0 1 cm /P Do ", 50) + "/O Do /P Do /O Do", resources);
  pdf.addPage("/Z 1 Tf (A) Tj /O Do /P Do", resources);
  expectLastPageAlikeInAnyOrder(pdf.build());
}

TEST(PdfCorpus, AnswersEveryQuestionAlikeInAnyOrder) {
  if (corpusPath("").empty()) GTEST_SKIP();
  for (const char* folder : {"papers", "odd"}) {
    for (const std::string& path : corpusFiles(folder)) {
      const ScopedPdf forwards(callPlain(quirela_pdf_open_path, path));
      const ScopedPdf backwards(callPlain(quirela_pdf_open_path, path));
      EXPECT_EQ(tryCall(quirela_pdf_font_names, forwards, 999, 999).has_value(), forwards != 0) << path;
      tryCall(quirela_pdf_embedded_structure, forwards, -1);
      std::vector<std::optional<std::string>> buffers(std::max(quirela_pdf_page_count(forwards), 0));
      for (int page = std::ssize(buffers); page-- > 0;)
        buffers[page] = tryCall(quirela_pdf_page_glyphs, backwards, page);
      for (int page = 0; page < std::ssize(buffers); ++page) {
        EXPECT_TRUE(tryCall(quirela_pdf_page_glyphs, forwards, page) == buffers[page]) << path << page;
        EXPECT_EQ(tryCall(quirela_pdf_page_artifacts, forwards, page).has_value(), buffers[page].has_value());
        tryCall(quirela_pdf_glyph_runs, forwards, page, "[[100,100,400,500]]");
      }
    }
  }
}

TEST(PdfCorpus, FindsGlyphsWhereOtherReadersDo) {
  if (corpusPath("").empty()) GTEST_SKIP();
  std::istringstream table(readFile(corpusPath("glyph-origins.tsv")));
  std::string file;
  std::getline(table, file);
  std::map<std::string, std::map<int, std::vector<CGPoint>>> expected;
  CGPoint point;
  for (int page = 0; table >> file >> page >> point.x >> point.y;) expected[file][page].push_back(point);
  int total = 0;
  int found = 0;
  for (const auto& [name, pages] : expected) {
    const ScopedPdf pdf(callPlain(quirela_pdf_open_path, corpusPath("papers/" + name)));
    for (const auto& [page, origins] : pages) {
      const auto glyphs = shownGlyphs(pdf, page).glyphs;
      ASSERT_FALSE(glyphs.empty()) << name << " " << page;
      for (const CGPoint origin : origins) {
        const auto distance = [&](const PageGlyph& glyph) {
          return std::hypot(glyph.origin.x - origin.x, glyph.origin.y - origin.y);
        };
        const PageGlyph nearest = std::ranges::min(glyphs, {}, distance);
        const bool isThere = distance(nearest) <= 0.1;
        // Other readers know the metrics of the standard fonts, where this one guesses and says so.
        EXPECT_TRUE(isThere || nearest.traits.contains(PageGlyph::Traits::guessedWidth)) << name << " " << page;
        ++total;
        found += isThere;
      }
    }
  }
  RecordProperty("missed", std::to_string(total - found) + " of " + std::to_string(total));
  // Helvetica without /Widths in the figures of one paper accounts for all of the 0.57 % that are missed.
  EXPECT_GT(found, 0.994 * total);
}

}  // namespace
}  // namespace quirela::test
