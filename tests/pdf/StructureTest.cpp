// Cross-reference data, object streams, the repair and the page tree, mostly of damaged files.

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

#include "pdf/Limits.hpp"
#include "pdf/ObjectIndex.hpp"
#include "support/FixedDeflate.hpp"
#include "support/PdfBuilder.hpp"
#include "support/PdfReading.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

using namespace RozIDU;

std::string indirect(int number, const std::string& value) {
  return std::to_string(number) + " 0 obj " + value + " endobj\n";
}

std::string objectStream(int member, const std::string& value, const std::string& entries = "") {
  const std::string header = std::to_string(member) + " 0 ";
  return streamObject("/Type/ObjStm/N 1/First " + std::to_string(header.size()) + entries, header + value);
}

// Appends a section of cross-reference data that continues the newest one, unless its entries name another /Prev.
std::string updated(const std::string& file, const std::string& opening, const std::string& rest) {
  const std::string previous = std::to_string(std::stoul(file.substr(file.rfind("startxref") + 9)));
  return file + opening + "<</Root 1 0 R/Prev " + previous + rest + "\nstartxref " + std::to_string(file.size()) + "\n";
}

std::string withTable(const std::string& file, const std::string& rows, const std::string& entries = "") {
  return updated(file, "xref " + rows + " trailer", entries + ">>");
}

std::string withStream(const std::string& file, const std::string& hexRows, const std::string& entries) {
  return updated(file, "99 0 obj", "/Type/XRef/Filter/AHx" + entries + ">>stream\n" + hexRows + ">endstream");
}

std::optional<int64_t> integerIn(File& file, int number) { return file.object(number).value_or(Value()).integer(); }

// Object 3 is 10 by the index. A later definition, 20, is found by the repair alone.
std::string indexedAndStray() {
  PdfBuilder pdf;
  pdf.set(3, "10");
  return pdf.build() + indirect(3, "20");
}

TEST(PdfCrossReferences, TheNewestUsableEntryHolds) {
  const std::string base = indexedAndStray();
  const std::string extended = base + indirect(3, "30") + indirect(3, "40");
  const std::string row = "3 1 " + std::to_string(base.size()) + " 0 n";
  const std::string wholeIndex = base.substr(base.find("xref") + 4, base.find("trailer") - base.find("xref") - 4);
  struct Case {
    std::string what, file;
    int64_t expected;
  };
  for (const Case& each : std::vector<Case>{
           {"no update", base, 10},
           {"an update", withTable(extended, row), 30},
           {"a free entry", withTable(base, "3 1 9 0 f"), 10},
           {"offset 0", withTable(base, "3 1 0 0 n"), 10},
           {"another object's offset", withTable(base, "3 1 9 0 n"), 20},
           {"a negative /Prev", withTable(base, wholeIndex, "/Prev -1"), 10},
           {"a /Prev past the end", withTable(base, wholeIndex, "/Prev 9223372036854775807"), 10},
           {"a /Prev to itself", withTable(base, wholeIndex, "/Prev " + std::to_string(base.size())), 10},
           {"a free row", withStream(base, "0009", "/W[1 1 0]/Index[3 1]"), 10},
           {"too few rows", withStream(base, "01", "/W[1 1 0]/Index[3 1]"), 10},
           {"an offset of 2^63", withStream(base, "01 8000000000000000", "/W[1 8 0]/Index[3 1]"), 20},
           {"an offset of 2^62", withStream(base, "01 4000000000000000", "/W[1 8 0]/Index[3 1]"), 20},
           {"a stream number of 2^64 - 1", withStream(base, "02 FFFFFFFFFFFFFFFF", "/W[1 8 0]/Index[3 1]"), 20},
           {"a width above 8", withStream(base, "", "/W[1 8.5 0]"), 20},
           {"an infinite width", withStream(base, "", "/W[1 " + repeated("9", 400) + " 0]"), 20},
           {"a bad last startxref", base + "startxref x", 20},
           {"a startxref far from the end", base + std::string(4096, ' '), 20}}) {
    const auto file = openPdf(each.file);
    ASSERT_TRUE(file) << each.what;
    EXPECT_EQ(integerIn(*file, 3), each.expected) << each.what;
  }
}

TEST(PdfCrossReferences, RowsDecodedInPiecesReadAsTheWholeData) {
  // Over a megabyte of free rows of seven bytes, which the decoding hands over in pieces that end inside rows, then a
  // row that moves object 3 to 30. Read deflated, the rows must come to what they come to decoded whole.
  const std::string base = indexedAndStray();
  const std::string extended = base + indirect(3, "30");
  constexpr size_t rowBytes = 7;
  constexpr size_t freeRows = 200'000;
  const auto offset = static_cast<uint32_t>(base.size());
  const std::string lastRow = {'\x01',
                               static_cast<char>(offset >> 24),
                               static_cast<char>(offset >> 16),
                               static_cast<char>(offset >> 8),
                               static_cast<char>(offset),
                               '\0',
                               '\0'};
  FixedDeflate deflate;
  deflate.literals(std::string(rowBytes, '\0'));
  for (size_t left = rowBytes * (freeRows - 1); left > 0; left -= std::min<size_t>(left, 258)) {
    if (left >= 3) {
      deflate.match(std::min<size_t>(left, 258), rowBytes);
    } else {
      deflate.literals(std::string(left, '\0'));
      break;
    }
  }
  deflate.literals(lastRow);
  const std::string rows = deflate.output();
  ASSERT_EQ(rows.size(), rowBytes * (freeRows + 1));
  const std::string deflated = deflate.finish();
  std::string hexRows;
  for (const char byte : rows) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<uint8_t>(byte));
    hexRows += digits;
  }
  const std::string free = "100 " + std::to_string(freeRows) + " ";
  for (const std::string& index : {free + "3 1", free + "3 2", free + "3 1 -1 1", free + "3 1 4 0 5 -1", free}) {
    const std::string entries = "/W[1 4 2]/Index[" + index + "]";
    const auto whole = openPdf(withStream(extended, hexRows, entries));
    const auto inPieces =
        openPdf(updated(extended, "99 0 obj",
                        "/Type/XRef/Filter/FlateDecode" + entries + "/Length " + std::to_string(deflated.size()) +
                            ">>stream\n" + deflated + "\nendstream"));
    ASSERT_TRUE(whole && inPieces) << index;
    EXPECT_EQ(integerIn(*inPieces, 3), integerIn(*whole, 3)) << index;
    if (index == free) {
      EXPECT_EQ(integerIn(*inPieces, 3), 10);
    } else if (index.ends_with(" 3 1") || index.ends_with(" 3 2")) {
      EXPECT_EQ(integerIn(*inPieces, 3), 30) << index;
    }
  }
}

TEST(PdfCrossReferences, AnIndexOfMillionsOfEntriesKeepsThemAll) {
  // The base defines object 3 in place; an update moves it into object stream 9, and a later one enters 1,200,000
  // objects of their own before it, each in a few bytes. Had the index dropped any entry, the repair would bring back
  // the object that was replaced.
  PdfBuilder pdf;
  pdf.set(3, "<</Is/Replaced>>");
  std::string file = pdf.build();
  const std::string objectStreamOffset = std::to_string(file.size());
  file += indirect(9, objectStream(3, "<</Is/Current>>"));
  char offsetRow[16];
  std::snprintf(offsetRow, sizeof offsetRow, "01%08X", static_cast<unsigned>(std::stoul(objectStreamOffset)));
  file = withStream(file, "0200000009" + std::string(offsetRow), "/W[1 4 0]/Index[3 1 9 1]");

  constexpr size_t others = 1'200'000;
  std::string rows;
  for (size_t left = 4 * others; left > 0; left -= std::min<size_t>(left, 128))
    rows += {static_cast<char>(257 - std::min<size_t>(left, 128)), '\x09'};
  const std::string previous = file.substr(file.rfind("startxref") + 9);
  const std::string section = std::to_string(file.size());
  file += "98 0 obj" +
          streamObject("/Type/XRef/Root 1 0 R/Filter/RL/W[0 4 0]/Index[100 " + std::to_string(others) + "]/Prev " +
                           std::to_string(std::stoul(previous)),
                       rows + "\x80") +
          "\nstartxref " + section + "\n";

  const auto opened = openPdf(file);
  ASSERT_TRUE(opened);
  const Dictionary* object = opened->object(3).value_or(Value()).dictionary();
  ASSERT_TRUE(object);
  EXPECT_EQ(object->name("Is"), TextView("Current"));
}

size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST(PdfCrossReferences, AnIndexTakesMemoryForTheEntriesItHolds) {
  // One number in each stretch of 4,096, as a few bytes of cross-reference data can name them, and then a run of
  // numbers from 0 that fills those stretches again.
  constexpr int64_t stretch = 4096;
  constexpr int64_t strewn = 8191;
  constexpr int64_t run = 3 * stretch;
  const size_t before = heapInUse();
  auto index = std::make_unique<ObjectIndex>();
  for (int64_t k = 1; k <= strewn; ++k) index->add(k * stretch + 7, Entry::compressed(k));
  EXPECT_LT(heapInUse() - before, size_t{16} << 20);

  for (int64_t number = 0; number < run; ++number) index->add(number, Entry::offset(number * 10));
  index->add(-5, Entry::offset(1));
  index->add(run + 1, Entry::offset(int64_t{1} << 62));
  // Wider than the four bytes of the others of its page, one of which was strewn.
  index->add(run + 2, Entry::offset(int64_t{1} << 40));
  index->add(7, Entry::offset(1));
  // Two numbers of the run were strewn already, and the first entry for a number stays.
  EXPECT_EQ(index->size(), static_cast<size_t>(strewn + run + 1));
  for (int64_t k = 1; k <= strewn; ++k) {
    ASSERT_EQ(index->find(k * stretch + 7), Entry::compressed(k)) << k;
  }
  for (int64_t number = 0; number < run; ++number) {
    if (number % stretch != 7 || number < stretch) {
      ASSERT_EQ(index->find(number), Entry::offset(number * 10)) << number;
    }
  }
  EXPECT_EQ(index->find(-5), Entry::offset(1));
  EXPECT_EQ(index->find(run + 1), Entry::offset(int64_t{1} << 62));
  EXPECT_EQ(index->find(run + 2), Entry::offset(int64_t{1} << 40));
  EXPECT_FALSE(index->find(strewn * stretch + 8));
  EXPECT_FALSE(index->find(int64_t{1} << 40));
}

TEST(PdfRepair, PrefersDirectObjectsThenTheFirstObjectStream) {
  const auto file = openPdf(indirect(1, "<</Type/Catalog/Pages<<>>>>") + indirect(3, "10") +
                            indirect(9, objectStream(3, "20")) + indirect(8, objectStream(4, "30")) +
                            indirect(7, objectStream(4, "40")) + indirect(10'000'001, "50") + "5 0 objx 60");
  EXPECT_EQ(integerIn(*file, 3), 10);
  EXPECT_EQ(integerIn(*file, 4), 30);
  EXPECT_FALSE(file->object(10'000'001));
  EXPECT_FALSE(file->object(5));
}

TEST(PdfRepair, PrefersAStreamTrailerThenTheLastKeywordThenTheLowestCatalog) {
  std::string catalogs;
  for (const int number : {12, 7, 20, 21})
    catalogs += indirect(number, "<</Type/Catalog/Pages<<>>/Is " + std::to_string(number) + ">>");
  const std::string keywords = "trailer<</Root 12 0 R>> trailer<</Root 20 0 R>> trailer<<>>";
  const std::string stream = indirect(30, streamObject("/Type/XRef/Root 21 0 R", ""));
  EXPECT_EQ(openPdf(catalogs + stream + keywords)->catalog()->integer("Is"), 21);
  EXPECT_EQ(openPdf(catalogs + keywords)->catalog()->integer("Is"), 20);
  EXPECT_EQ(openPdf(catalogs)->catalog()->integer("Is"), 7);
}

TEST(PdfObjects, AnObjectStreamMayNeedItsOwnMember) {
  for (const std::string key : {"/Filter", "/Length", "/N", "/First"}) {
    PdfBuilder pdf;
    pdf.set(3, objectStream(4, "10", key + " 4 0 R"));
    const auto file = openPdf(withStream(pdf.build(), "0203", "/W[1 1 0]/Index[4 1]"));
    const bool isDispensable = key == "/Filter" || key == "/Length";
    EXPECT_EQ(integerIn(*file, 4), isDispensable ? std::optional<int64_t>(10) : std::nullopt) << key;
  }
}

TEST(PdfObjects, LoadsNestedTooDeepFailWithoutARepair) {
  // Each of the objects from 4 on lies in an object stream that is the next one.
  const std::string_view digits = "0123456789ABCDEF";
  std::string rows;
  for (size_t next = 5; next < 256; ++next) rows += {'0', '2', digits[next / 16], digits[next % 16]};
  const auto file = openPdf(withStream(indexedAndStray(), rows, "/W[1 1 0]/Index[4 251]"));
  EXPECT_FALSE(file->object(4));
  EXPECT_EQ(integerIn(*file, 3), 10);
}

// A string that no object closes holds the rest of the file, so that all of them would take memory that grows with the
// square of its length. Streams that nothing ends have no data, and take none.
TEST(PdfObjects, RunawayObjectsUseUpTheBudget) {
  for (const auto& [opener, loadsAll] : {std::pair{"(", false}, std::pair{"<<>>stream\n", true}}) {
    constexpr int last = 20'000;
    PdfBuilder pdf;
    for (int number = 3; number <= last; ++number) pdf.set(number, opener);
    const auto file = openPdf(pdf.build());
    int number = 3;
    while (file->object(number)) ++number;
    EXPECT_TRUE(loadsAll ? number == last + 1 : number < last / 10) << opener << " up to " << number;
    EXPECT_TRUE(file->object(3)) << "what was loaded stays";
  }
}

TEST(PdfObjects, AKeywordEndsADictionary) {
  EXPECT_TRUE(openPdf("1 0 obj <</Pages 2 0 R 2 0 obj <</A>> trailer<</Root 1 0 R/B[>>"));
  EXPECT_FALSE(openPdf("1 0 obj <<2 0 R/Pages<<>>>> trailer<</Root 1 0 R>>"));
}

// The /Is of each page, with a dash for a hole.
std::string pagesOf(const std::string& tree, PdfBuilder pdf = {}) {
  pdf.set(PdfBuilder::pageTree, tree);
  const auto file = openPdf(pdf.build());
  std::string names;
  for (size_t index = 0; index < file->pageCount(); ++index) {
    const Dictionary* page = file->pageDictionary(index);
    names += page ? page->name("Is")->bytes() : "-";
  }
  return names;
}

TEST(PdfPageTree, CountsDecideUnlessTheFirstPageIsMissing) {
  const std::string a = "<</Is/a/Parent 2 0 R>>";
  const std::string b = "<</Is/b/Parent 2 0 R>>";
  const std::string orphan = "<</Is/o>>";
  for (const auto& [tree, pages] : std::vector<std::pair<std::string, std::string>>{
           {"/Count 4/Kids[" + a + b + "]", "ab--"},
           {"/Count 2/Kids[<</Count 1/Kids[" + a + a + "]>>" + b + "]", "ab"},
           {"/Count 2/Kids[" + orphan + a + b + "]", "ab"},
           {"/Count 3/Kids[" + a + "<</Type/Pages>>" + b + "]", "a--"},
           {"/Count 3/Kids[" + a + "2 0 R" + b + "]", "a--"},
           {"/Count 1/Kids[<</Count 1/Kids[]>>" + a + b + "]", "ab"},
           {"/Count 0/Kids[" + orphan + "2 0 R" + a + "]", "oa"},
           {"/Count 3.0/Kids[" + a + "]", "a"},
           {"/Count 100001/Kids[" + a + "]", "a"},
           {"/Is/a", "a"},
           {"/Type/Pages/Count 1/Kids" + a, ""}}) {
    EXPECT_EQ(pagesOf("<<" + tree + ">>"), pages) << tree;
  }
}

TEST(PdfPageTree, SharedKidsAreChargedEveryTime) {
  constexpr int sharedKids = 10'000;
  constexpr int visitsAllowed = limits::pageTreeKids / sharedKids;
  PdfBuilder pdf;
  pdf.set(3, "[" + repeated("0 ", sharedKids) + "]");
  const auto pageBehind = [&](int visits) {
    return pagesOf("<</Kids[" + repeated("<</Kids 3 0 R>>", visits) + "<</Is/a>>]>>", pdf);
  };
  EXPECT_EQ(pageBehind(visitsAllowed - 1), "a");
  EXPECT_EQ(pageBehind(visitsAllowed), "");
}

TEST(PdfPageTree, APageJoinsItsStreamsAndInherits) {
  PdfBuilder pdf;
  // Added one at a time, so that their numbers do not depend on the order in which a compiler takes a sum's terms.
  const std::string closing = ref(pdf.addStream("", "Q"));
  const std::string opening = ref(pdf.addStream("", "q"));
  const std::string streams = ref(pdf.addStream("/Filter/DCTDecode", "x")) + opening + "7 " + closing;
  pdf.set(PdfBuilder::pageTree,
          "<</Parent 2 0 R/Resources<</Is/a>>/MediaBox[30 40 10 0]/Kids[<</Parent 2 0 R"
          "/Resources 1/CropBox[1 2 3]/Contents[" +
              streams + "]>>]>>");
  const auto page = openPdf(pdf.build())->page(0);
  EXPECT_EQ(asChars(*page->contents), "q\nQ");
  EXPECT_EQ(page->streamEnds, std::vector<size_t>{1});
  EXPECT_EQ(page->resources->name("Is"), TextView("a"));
  EXPECT_EQ(page->cropBox, CGRect(10, 0, 20, 40));
}

}  // namespace
}  // namespace quirela::test
