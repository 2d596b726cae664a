/*
 * Scans an empty last page behind a varying number of identical pages and compares the heap
 * allocations, so that reading equal content with equal resources again would show.
 */
#include <gtest/gtest.h>

#include "Scanning.hpp"
#include "support/CountedHeap.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

// Each run of the form allocates, so allocations tell how often the content is read.
TEST(PdfContentMemory, EarlierPagesAreReadOnceForEachContentAndResources) {
  constexpr int formRuns = 1000;
  const auto allocationsBehind = [](int equalPages) {
    PdfBuilder pdf;
    pdf.set(3, streamObject("/Subtype/Form", "[1]TJ /F 1 Tf"));
    pdf.set(4, streamObject("", repeated("/X Do ", formRuns)));
    pdf.set(5, "<</BaseFont/A>>");
    pdf.set(6, "<</BaseFont/B>>");
    const auto addPage = [&](const std::string& font) {
      pdf.addPage("", "/Contents[4 0 R]/Resources<</XObject<</X 3 0 R>>/Font<</F " + font + ">>>>");
    };
    // These pages share content 4 and font object 5, so together they add one A, while the two
    // equal direct dictionaries below list C twice.
    for (int page = 0; page < equalPages; ++page) addPage(ref(5));
    for (const char* font : {"6 0 R", "<</BaseFont/C>>", "<</BaseFont/C>>"}) addPage(font);
    pdf.addPage("");
    const ScopedPdf handle(callPlain(quirela_pdf_open, pdf.build()));
    const int64_t before = heap.granted;
    EXPECT_EQ(PDFGlyphHandles::document(handle)->scan(equalPages + 3)->fonts, (std::vector<Text>{"A", "B", "C", "C"}));
    return heap.granted - before;
  };
  // Subtracting cancels the costs common to both; running the content again for even one of the 19
  // extra pages would add at least 1000.
  EXPECT_LT(allocationsBehind(20) - allocationsBehind(1), formRuns);
}

}  // namespace
}  // namespace quirela::test
