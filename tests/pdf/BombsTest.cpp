// Small files that would take minutes to decode in full.

#include <gtest/gtest.h>

#include "pdf/Filters.hpp"
#include "pdf/Limits.hpp"
#include "support/PdfBuilder.hpp"
#include "support/PdfReading.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

using namespace RozIDU;
using namespace std::string_literals;

// Run lengths that give 2 MiB of run lengths, which give `start` and then fill the cap with the byte 0x81.
std::string runLengthBomb(const std::string& start) {
  const std::string literal = static_cast<char>(start.size() - 1) + start;
  return static_cast<char>(literal.size() - 1) + literal + repeated("\x81\x81", limits::filterOutput / 64 / 128);
}

TEST(PdfBombs, FiltersHandOnOnlySoMuchPerFile) {
  const std::string bomb = streamObject("/Filter[/RL/RL/AHx]", runLengthBomb("61>"));
  const std::string filler = streamObject("/Filter[/RL/RL]", runLengthBomb("a"));
  PdfBuilder pdf;
  for (const std::string& stream : {bomb, filler, filler, bomb, streamObject("/Filter[/AHx/AHx]", "3632")})
    pdf.add(stream);
  const auto file = openPdf(pdf.build() + "8 0 obj" +
                            streamObject("/Type/ObjStm/N 1/First 4/Filter[/RL/RL]", runLengthBomb("9 0 10 ")));
  const auto data = [&](int number) { return file->object(number)->stream()->data(); };
  const std::weak_ptr first = data(3);
  ASSERT_TRUE(data(4) && data(5));
  EXPECT_FALSE(data(6));

  // What was decoded once is decoded again, and neither plain chains nor objects are affected.
  ASSERT_TRUE(first.expired());
  const auto text = [&](int number) { return data(number) ? std::string(asChars(*data(number))) : "none"; };
  EXPECT_EQ(text(3), "a");
  EXPECT_EQ(text(7), "b");
  EXPECT_EQ(file->object(9).value_or(Value()).integer(), 10);
}

TEST(PdfBombs, BlocksWithTheirOwnCodesMustYieldSomething) {
  const Bytes fourEmptyBlocks = Filters::asciiHex(
      asBytes("04C081000000000090FF6B100007020000000040FEAF41001C080000000000F9BF060170200000000000E4FF1A"));
  const auto endsInA = [&](const std::string& start, size_t blocks) {
    const std::string compressed =
        start + repeated(asChars(fourEmptyBlocks), static_cast<int>(blocks / 4)) + "\x4B\x04\x00"s;
    return asChars(Filters::inflate(asBytes(compressed))).ends_with('a');
  };
  EXPECT_TRUE(endsInA("", limits::codedBlocks));
  EXPECT_FALSE(endsInA("", limits::codedBlocks + 4));
  const std::string stored256Bytes = "\x00\x00\x01\xFF\xFE"s + repeated("b", 256);
  EXPECT_TRUE(endsInA(stored256Bytes, limits::codedBlocks + 4));
}

TEST(PdfBombs, ObjectStreamsShareOneLimit) {
  std::string bytes = PdfBuilder().build();
  for (const std::string member : {"3", "4", "5", "6", "7", "8"}) {
    bytes += "1" + member + " 0 obj" +
             streamObject("/Type/ObjStm/N 1/First 4/Filter[/RL/RL]", runLengthBomb(member + " 0 10 ")) + " endobj\n";
  }
  const auto file = openPdf(bytes);
  EXPECT_EQ(file->object(6).value_or(Value()).integer(), 10);
  EXPECT_FALSE(file->object(8));
}

}  // namespace
}  // namespace quirela::test
