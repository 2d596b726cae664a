// What must hold on real documents, whatever they show.
#include <gmock/gmock.h>

#include <algorithm>
#include <numeric>

#include "support/Files.hpp"
#include "support/LinesHost.hpp"

namespace quirela {
namespace {

using namespace test;

// The indices come out in ascending order, which lets them be compared directly with the sorted
// list from assembledGlyphs.
Numbers lineGlyphs(const PageGlyphInventory& page) {
  Numbers indices;
  for (int32_t index = 0; index < std::ssize(page.glyphs); ++index) {
    using Traits = PageGlyph::Traits;
    if (!page.glyphs[index].traits.containsAny(Traits::blank | Traits::clipped)) indices.push_back(index);
  }
  return indices;
}

Numbers assembledGlyphs(int64_t pdf, int32_t page) {
  Numbers indices;
  for (const AssembledLine& line : assembledLines(pdf, page)) {
    indices.insert(indices.end(), line.entries.begin(), line.entries.end());
  }
  // An entry of -1 names no glyph. Duplicates are kept, so a glyph that landed in two lines makes
  // the comparison fail just as a lost one does.
  std::erase(indices, -1);
  std::ranges::sort(indices);
  return indices;
}

class LinesCorpus : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Skipping here keeps the test body from running without files, where the demand for at least
    // one glyph would fail.
    if (files.empty()) GTEST_SKIP() << "QUIRELA_CORPUS is not set";
  }

  const std::vector<std::string> files = corpusFiles(GetParam());
};

TEST_P(LinesCorpus, AssemblyPutsEveryGlyphInExactlyOneLine) {
  size_t glyphCount = 0;
  for (const std::string& path : files) {
    const ScopedPdf pdf(callPlain(quirela_pdf_open_path, path));
    for (int32_t page = 0; page < quirela_pdf_page_count(pdf); ++page) {
      const Numbers expected = lineGlyphs(shownGlyphs(pdf, page));
      EXPECT_EQ(assembledGlyphs(pdf, page), expected) << path << ", page " << page;
      glyphCount += expected.size();
    }
  }
  // Without this, files that yield no glyphs at all would pass, since two empty lists are equal.
  EXPECT_GT(glyphCount, 0);
}

TEST_P(LinesCorpus, TheReadingOrdersOfMarkedLinesLoseNoRow) {
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const ScopedPdf pdf(callPlain(quirela_pdf_open_path, path));
    // A file that does not open has no rows to order and is passed over.
    if (pdf == 0) continue;
    const auto rows = extractedRows(pdf);
    const ScopedLines lines(callPlain(quirela_lines_open, pdf, -1, lineTable(rows)));
    ASSERT_TRUE(tryCall(quirela_lines_learn_bands, lines, pageGroups(rows)));
    ASSERT_EQ(markPieces(lines, pageGroups(rows), 10).size(), rows.size());

    Numbers all(rows.size());
    std::iota(all.begin(), all.end(), 0);
    // Both orders are asked for all rows at once. Sorted again, each answer must be 0, 1, 2 and so
    // on, so no row is missing or repeated.
    for (const int32_t orderCode : {25, 26}) {
      Numbers order = askRows(lines, orderCode, all).value();
      std::ranges::sort(order);
      EXPECT_EQ(order, all);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, LinesCorpus, testing::Values("papers", "odd"), [](const auto& run) { return run.param; });

}  // namespace
}  // namespace quirela
