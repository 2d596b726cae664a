/*
 * Checks the JSON that quirela_pdf_embedded_structure gives for small PDFs built in memory:
 * destinations, links, the tag tree and a few facts from the catalog and trailer. Most tests go
 * through structureOf, which builds, opens and asks in one step, and then pick out a part with
 * jsonAt, where "" stands for a part that is absent. The later tests build files whose objects are
 * shared, cyclic or huge, and pin where reading stops, truncates or fails. Those that expect a
 * failure use tryCall, whose empty result is the answer under test.
 */
#include <gmock/gmock.h>

#include "Scanning.hpp"
#include "support/JsonText.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

std::string structureOf(const PdfBuilder& pdf, const std::string& catalog, const std::string& trailer = "") {
  // The temporary ScopedPdf lives until the end of the full expression, so the handle stays open
  // while the call reads it. With -1 the links of all pages come back, as the 50 pages further
  // down show.
  return call(quirela_pdf_embedded_structure, ScopedPdf(callPlain(quirela_pdf_open, pdf.build(catalog, trailer))), -1);
}

// The page is object 4.
std::string structureOf(const std::string& catalog, const std::string& page = "", const std::string& trailer = "") {
  PdfBuilder pdf;
  pdf.addPage("", page);
  return structureOf(pdf, catalog, trailer);
}

TEST(EmbeddedStructure, SaysWhatTheCatalogDeclares) {
  // An outline needs a /First to count, and /Marked must be a boolean: the number 1 does not pass
  // for true.
  EXPECT_EQ(structureOf("/Outlines<<>>/MarkInfo<</Marked 1>>"),
            R"({"destinations":[],"links":[],"marked":false,"outlines":false})");
  // The producer is UTF-16 with a byte order mark, FEFF and then 00E9, and comes out as é. The
  // creator is a name rather than a string, so it is left out.
  EXPECT_EQ(
      structureOf("/Outlines<</First<<>>>>/MarkInfo<</Marked true>>", "", "/Info<</Producer<FEFF00E9>/Creator/X>>"),
      R"({"destinations":[],"links":[],"marked":true,"outlines":true,"producer":"é"})");
}

TEST(EmbeddedStructure, ResolvesDestinations) {
  // Only left and top are kept: of /FitR 10 20 300 400 that is 10 and 400. A coordinate the target
  // omits is omitted from the result, and the 7 after /Fit is ignored. The last two lead nowhere,
  // as the file has a single page, index 0, and object 2 is the page tree.
  const std::pair<std::string, const char*> cases[] = {
      {"[4 0 R/XYZ 50]", R"({"left":50,"page":0})"},
      {"<</D[0/FitR 10 20 300 400]>>", R"({"left":10,"page":0,"top":400})"},
      {"[0/FitBH 7]", R"({"page":0,"top":7})"},
      {"[0/FitV 7]", R"({"left":7,"page":0})"},
      {"[0/Fit 7]", R"({"page":0})"},
      {"[1/Fit]", ""},
      {"[2 0 R/Fit]", ""},
  };
  for (const auto& [target, expected] : cases) {
    EXPECT_EQ(jsonAt(structureOf("/Dests<</a" + target + ">>"), "destinations/0/destination"), expected) << target;
  }
}

TEST(EmbeddedStructure, GivesANameItsFirstTargetThatResolves) {
  // The /Dests dictionary goes before the name tree, so c keeps top 1. Its b names page 9, which
  // does not exist, so b falls to the first entry in the tree, with top 2. A name serves as a key
  // as well as a string does, and d, which has no value, is dropped.
  const std::string all = structureOf(
      "/Dests<</c[0/FitH 1]/b[9]>>/Names<</Dests<</Kids[<</Names[(c)[0](b)[0/FitH "
      "2]]>><</Names[(b)[0]/a[0](d)]>>]>>>>");
  EXPECT_EQ(jsonAt(all, "destinations"), R"([{"destination":{"page":0},"name":"a"},)"
                                         R"({"destination":{"page":0,"top":2},"name":"b"},)"
                                         R"({"destination":{"page":0,"top":1},"name":"c"}])");
}

TEST(EmbeddedStructure, ReadsLinksAndTheirAnchors) {
  const std::pair<std::string, const char*> cases[] = {
      {"/A<</S/URI>>", R"({"page":0,"rect":[1,2,8,6],"uri":true})"},
      {"/A<</S/URI>>/Dest[0]", R"({"destination":{"page":0},"page":0,"rect":[1,2,8,6],"uri":false})"},
      {"/Dest/table.caption.", R"({"name":"table.caption.","page":0,"rect":[1,2,8,6],"uri":false})"},
      {"/Dest(figure.caption.7)",
       R"({"anchor":{"kind":"figure","number":"7"},"name":"figure.caption.7","page":0,"rect":[1,2,8,6],"uri":false})"},
      {"/Rect[1 2 3]", ""},
      {"/Subtype/Text", ""},
  };
  for (const auto& [entries, link] : cases) {
    // The corners 9 8 and 1 2 become x 1, y 2, width 8 and height 6. The case's entries come after
    // these, so a repeated /Rect or /Subtype replaces the one here and the link disappears.
    EXPECT_EQ(jsonAt(structureOf("", "/Annots[<</Subtype/Link/Rect[9 8 1 2]" + entries + ">>]"), "links/0"), link);
  }
}

// Pages that share one list of 10,000 annotations and more, of which a page reads the first 10,000: up to 500,000 in
// all the links are read, and beyond the call fails rather than leave out the links of the pages after.
TEST(EmbeddedStructure, FailsRatherThanStopReadingSharedAnnotations) {
  for (const int pages : {50, 51}) {
    PdfBuilder pdf;
    const std::string link = ref(pdf.add("<</Subtype/Link/Rect[0 0 1 1]>>"));
    // The list has 10,001 entries with the links last, so a page reads 9,999 zeros and one link.
    // Fifty pages read exactly 500,000 entries and give 50 links; the 51st goes beyond.
    const int annotations = pdf.add("[" + repeated("0 ", 9'999) + link + link + "]");
    for (int page = 0; page < pages; ++page) pdf.addPage("", "/Annots " + ref(annotations));
    const auto structure =
        tryCall(quirela_pdf_embedded_structure, ScopedPdf(callPlain(quirela_pdf_open, pdf.build())), -1);
    ASSERT_EQ(structure.has_value(), pages == 50) << pages;
    if (structure) {
      EXPECT_EQ(elementsAt(*structure, "links").size(), 50U);
    }
  }
}

TEST(EmbeddedStructure, WalksSharedAndCyclicArraysOnce) {
  constexpr size_t nodes = 19'000;
  PdfBuilder pdf;
  // The same array serves as tag tree and name tree, and each entry leads back to it. Reading
  // object 4 anew for each entry would take 19,000 times 50,000 pairs.
  pdf.set(3, "[" + repeated("<</S/Figure/K 3 0 R/Kids 3 0 R/Names 4 0 R/A 4 0 R>>", nodes) + "]");
  // The box comes after all the pairs, so a figure counts only if its attributes are read to the
  // end.
  pdf.set(4, "[" + repeated("(a)[0]", 50'000) + "<</BBox[0 0 1 1]>>]");
  pdf.addPage("");
  const std::string all = structureOf(pdf, "/StructTreeRoot<</K 3 0 R>>/Names<</Dests<</Kids 3 0 R>>>>");
  EXPECT_EQ(jsonAt(all, "structure/figuresWithBBox"), std::to_string(nodes));
  EXPECT_EQ(elementsAt(all, "destinations").size(), 1U);
}

TEST(EmbeddedStructure, CountsTheTagTreeUpToItsLimit) {
  const auto treeOf = [](const std::string& root) {
    return jsonAt(structureOf("/StructTreeRoot<<" + root + ">>"), "structure");
  };
  // A and B map to each other, so following A must stop, and it is counted as A; T goes through U
  // to Table. The outer /K has no /S and is no element, and a box of zeros still counts.
  EXPECT_EQ(treeOf("/S/P/RoleMap<</A/B/B/A/T/U/U/Table/N 1>>/K<</K[<</S/A>><</S/T/A<</BBox[0 0 0 0]>>>>]>>"),
            R"({"elements":2,"figuresWithBBox":0,"roleMap":{"A":"B","B":"A","T":"U","U":"Table"},)"
            R"("roles":{"A":1,"Table":1},"tablesWithBBox":1,"truncated":false})");
  const std::string full = "/K[" + repeated("<</S/P>>", 200'000);
  EXPECT_EQ(jsonAt(treeOf(full + "]"), "truncated"), "false");
  // Even an empty dictionary, the 200,001st entry, uses up the limit.
  EXPECT_EQ(jsonAt(treeOf(full + "<<>>]"), "truncated"), "true");
}

TEST(EmbeddedStructure, KeepsANameThatManyLinksShare) {
  PdfBuilder pdf;
  const int name = pdf.add("/" + std::string(1000, 'n'));
  pdf.addPage("", "/Annots[" + repeated("<</Subtype/Link/Rect[0 0 1 1]/Dest " + ref(name) + ">>", 9000) + "]");
  const std::string all = structureOf(pdf, "");
  EXPECT_EQ(stringAt(all, "links/8999/name").size(), 1000U);
}

// Beyond what was once kept whole: 70 MiB of copies of one name, in links and in the roles of the tag tree.
TEST(EmbeddedStructure, KeepsAnEnormousNameThatIsRepeated) {
  constexpr size_t copies = 23;
  PdfBuilder pdf;
  const std::string enormous(3 << 20, 'n');
  const int name = pdf.add("/" + enormous);
  const int role = pdf.add("/R" + enormous);
  pdf.addPage("", "/Annots[" + repeated("<</Subtype/Link/Rect[0 0 1 1]/Dest " + ref(name) + ">>", copies) + "]");
  const std::string all = structureOf(pdf, "/StructTreeRoot<</K[" + repeated("<</S " + ref(role) + ">>", copies) +
                                               "]/RoleMap<</Q " + ref(role) + ">>>>");
  for (size_t link = 0; link < copies; ++link)
    EXPECT_EQ(stringAt(all, "links/" + std::to_string(link) + "/name"), enormous);
  // All 23 elements share one role, hence one key. Q is in the map alone, as no element uses it.
  EXPECT_EQ(jsonAt(all, "structure/roles"), R"({"R)" + enormous + R"(":23})");
  EXPECT_EQ(jsonAt(all, "structure/roleMap"), R"({"Q":"R)" + enormous + R"("})");
}

// Copies of names beyond 256 MiB in one result fail the call, as the result could not be returned long before.
TEST(EmbeddedStructure, FailsWhenCopiesOfANameOutgrowTheResult) {
  for (const int copies : {255, 257}) {
    PdfBuilder pdf;
    const int name = pdf.add("/" + std::string(1 << 20, 'n'));
    std::string declared;
    for (int font = 0; font < copies; ++font)
      declared += "/F" + std::to_string(font) + "<</BaseFont " + ref(name) + ">>";
    pdf.addPage("", "/Resources<</Font<<" + declared + ">>>>/Annots[" +
                        repeated("<</Subtype/Link/Rect[0 0 1 1]/Dest " + ref(name) + ">>", copies) + "]");
    const ScopedPdf handle(callPlain(quirela_pdf_open, pdf.build()));
    // Each call has its own allowance: with 255 copies of 1 MiB both succeed on one handle, though
    // together they return some 510 MiB.
    EXPECT_EQ(tryCall(quirela_pdf_embedded_structure, handle, 1).has_value(), copies < 256) << copies;
    EXPECT_EQ(tryCall(quirela_pdf_font_names, handle, 1, 1000).has_value(), copies < 256) << copies;
  }
}

}  // namespace
}  // namespace quirela::test
