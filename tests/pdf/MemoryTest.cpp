/*
 * Checks through a counted heap that longer content costs no more allocations, that a file still
 * loads an object after running out of memory, and that decoded data keeps little spare capacity.
 */
#include <gtest/gtest.h>

#include <new>

#include "support/CountedHeap.hpp"
#include "support/PdfBuilder.hpp"
#include "support/PdfReading.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

TEST(PdfMemory, LongerContentTakesNoMoreAllocations) {
  const auto allocationsFor = [](int lines) {
    const std::string content =
        repeated("q 1 0 0 1 72.5 -.25 cm /P#41<</MCID 3>>BDC BT /F1 9 Tf [(a\\n)-20<4142>]TJ ET EMC Q\n", lines);
    const int64_t before = heap.granted;
    RozIDU::ContentLexer(asBytes(content)).runOperators([](auto, auto&) {});
    return heap.granted - before;
  };
  EXPECT_EQ(allocationsFor(10'000), allocationsFor(2));
}

TEST(PdfMemory, ARepairThatRunsOutOfMemoryRunsAgain) {
  const std::string bytes = PdfBuilder().build() + "3 0 obj" + streamObject("/Type/ObjStm/N 1/First 4", "4 0 10");
  bool ranOut = true;
  // Each round opens a fresh file and allows one unit more, so memory runs out at a later point,
  // until the load gets through.
  for (int64_t allowance = 0; ranOut; ++allowance) {
    const auto file = openPdf(bytes);
    heap.allowance = allowance;
    try {
      file->object(4);
      ranOut = false;
    } catch (const std::bad_alloc&) {
      ranOut = true;
    }
    heap.allowance = Heap::unlimited;
    ASSERT_EQ(file->object(4).value_or(RozIDU::Value()).integer(), 10) << allowance;
  }
}

TEST(PdfMemory, DecodedDataKeepsNoLargerBuffer) {
  PdfBuilder pdf;
  const int number = pdf.addStream("/Filter/AHx", repeated("61    ", 1000));
  // The 6,000 characters of hex decode to 1,000 bytes, so a buffer sized by the input would show.
  EXPECT_LT(openPdf(pdf.build())->object(number)->stream()->data()->capacity(), 1200U);
}

}  // namespace
}  // namespace quirela::test
