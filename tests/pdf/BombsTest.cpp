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

// Deflate data written by hand, least significant bit first.
class DeflateWriter {
 public:
  void bits(uint32_t value, int count) {
    for (int bit = 0; bit < count; ++bit, ++used_) {
      if (used_ % 8 == 0) bytes_.push_back('\0');
      bytes_.back() = static_cast<char>(bytes_.back() | ((value >> bit) & 1) << (used_ % 8));
    }
  }

  // A block that is not the last, holding `data` as it is.
  void stored(std::string_view data) {
    bits(0, 3);
    used_ = bytes_.size() * 8;
    const auto length = static_cast<uint16_t>(data.size());
    bits(length, 16);
    bits(static_cast<uint16_t>(~length), 16);
    bytes_ += data;
    used_ = bytes_.size() * 8;
  }

  // The last block: `count` times the longest match of the byte before it, two bits each, which is as dense as
  // deflate gets. Its codes give one bit to the end of the block, the longest length and the distance 1.
  void repeatLastByte(size_t count) {
    bits(1, 1);
    bits(2, 2);
    bits(29, 5);  // lengths for 286 literals and lengths,
    bits(0, 5);   // 1 distance
    bits(14, 4);  // and 18 code lengths, in their odd order, where only 18 (a run of zeros) and 1 occur
    for (int index = 0; index < 18; ++index) bits(index == 2 || index == 17 ? 1 : 0, 3);
    const auto zeros = [&](uint32_t run) {
      bits(1, 1);
      bits(run - 11, 7);
    };
    const auto one = [&] { bits(0, 1); };
    zeros(138), zeros(118), one(), zeros(28), one(), one();  // 256 and 285 have the codes 0 and 1, distance 1 has 0
    for (size_t match = 0; match < count; ++match) bits(1, 2);
    bits(0, 1);
  }

  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
  size_t used_ = 0;
};

// The longest match of deflate, which each of the codes of `repeatLastByte` stands for.
constexpr size_t longestMatch = 258;

// Inflates to `data` in a last stored block, followed by about `tail` bytes that inflating passes over.
std::string deflatedWithTail(std::string_view data, size_t tail) {
  DeflateWriter inner;
  inner.stored(data);
  std::string once = inner.take();
  once[0] = 1;  // the last block
  DeflateWriter outer;
  outer.stored(once + '\0');
  outer.repeatLastByte(tail / longestMatch);
  return outer.take();
}

TEST(PdfBombs, StreamsCompressedTwiceOverShareOneAllowance) {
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

TEST(PdfBombs, WhatOneDeflateYieldsIsNeverRefused) {
  // Each page's content is inflated twice; the first yields 100 MiB, of which the second reads only the start. The
  // pages together yield more than the allowance that all streams share.
  constexpr size_t tail = 100 * limits::mebibyte;
  constexpr size_t pages = limits::decodingAllowance / tail + 1;
  const auto content = [](size_t page) { return "0 0 m " + std::to_string(page) + " 1 l S"; };
  PdfBuilder pdf;
  for (size_t page = 0; page < pages; ++page) {
    pdf.addPage("");
    pdf.set(pdf.nextNumber() - 2,
            streamObject("/Filter[/FlateDecode/FlateDecode]", deflatedWithTail(content(page), tail)));
  }
  const auto file = openPdf(pdf.build());
  for (size_t page = 0; page < pages; ++page) {
    const auto contents = file->page(page)->contents;
    ASSERT_TRUE(contents);
    EXPECT_EQ(asChars(*contents), content(page));
  }
}

// A stream whose first filter would yield more than the cap of a filter, though what the second makes of it is whole,
// was cut all the same: reading it counts as a refusal, so that the page, form or font that reads it says so. A tail of
// the cap inflates to 175 bytes less than the cap, and one match more passes it.
TEST(PdfBombs, AStreamThatAnEarlierFilterCutCountsAsRefused) {
  for (const size_t tail : {limits::filterOutput, limits::filterOutput + longestMatch}) {
    PdfBuilder pdf;
    const int number = pdf.addStream("/Filter[/FlateDecode/FlateDecode]", deflatedWithTail("0 0 m 5 0 l S", tail));
    const auto file = openPdf(pdf.build());
    const auto data = file->object(number)->stream()->data();
    ASSERT_TRUE(data) << tail;
    EXPECT_EQ(asChars(*data), "0 0 m 5 0 l S") << tail;
    EXPECT_EQ(file->refusals() > 0, tail > limits::filterOutput) << tail;
  }
}

TEST(PdfBombs, BlocksWithTheirOwnCodesAreBoundOnlyByWhatTheFileStores) {
  const Bytes fourEmptyBlocks = Filters::asciiHex(
      asBytes("04C081000000000090FF6B100007020000000040FEAF41001C080000000000F9BF060170200000000000E4FF1A"));
  const auto blocksThenA = [&](const std::string& start, size_t blocks) {
    return start + repeated(asChars(fourEmptyBlocks), blocks / 4) + "\x4B\x04\x00"s;
  };
  const auto endsInA = [](const Bytes& inflated) { return asChars(inflated).ends_with('a'); };

  // A stream that the file stores as it is may bring its own codes to every block, however many it has.
  const std::string manyBlocks = blocksThenA("", 6000);
  EXPECT_TRUE(endsInA(Filters::inflate(asBytes(manyBlocks))));
  PdfBuilder pdf;
  pdf.addStream("/Filter/FlateDecode", manyBlocks);
  const auto data = openPdf(pdf.build())->object(3)->stream()->data();
  ASSERT_TRUE(data);
  EXPECT_TRUE(endsInA(*data));

  // What other filters inflated from a few stored bytes may bring only so many, and more as it yields more.
  EXPECT_TRUE(endsInA(Filters::inflate(asBytes(blocksThenA("", limits::codedBlocks)), 0)));
  EXPECT_FALSE(endsInA(Filters::inflate(asBytes(blocksThenA("", limits::codedBlocks + 4)), 0)));
  const std::string stored256Bytes = "\x00\x00\x01\xFF\xFE"s + repeated("b", 256);
  EXPECT_TRUE(endsInA(Filters::inflate(asBytes(blocksThenA(stored256Bytes, limits::codedBlocks + 4)), 0)));
}

// Object streams 13 to 18, each decoding to 128 MiB. Stream 13 holds object 3 with the value 10 and object 23 with the
// value 20, 14 holds 4 and 24 with 11 and 21, and so on.
std::string objectStreamBombs() {
  std::string bytes = PdfBuilder().build();
  for (int stream = 13; stream <= 18; ++stream) {
    const std::string values = std::to_string(stream - 3) + " " + std::to_string(stream + 7) + " ";
    const std::string header = std::to_string(stream - 10) + " 0 " + std::to_string(stream + 10) + " 3 ";
    bytes += std::to_string(stream) + " 0 obj" +
             streamObject("/Type/ObjStm/N 2/First " + std::to_string(header.size()) + "/Filter[/RL/RL]",
                          runLengthBomb(header + values)) +
             " endobj\n";
  }
  return bytes;
}

TEST(PdfBombs, ObjectStreamsShareOneAllowance) {
  const auto file = openPdf(objectStreamBombs());
  EXPECT_EQ(file->object(5).value_or(Value()).integer(), 12);
  EXPECT_FALSE(file->object(6));
  EXPECT_FALSE(file->object(8));
}

TEST(PdfBombs, ObjectStreamsThatPushEachOtherOutOfMemoryAreDecodedAgainOnlySoOften) {
  const std::string bomb = objectStreamBombs();
  // The repair reads every header, which decodes streams 13 to 15 until the allowance runs out, and memory keeps only
  // the last. Then 13 and 14 are decoded again, until the share runs out, and 14 stays in memory and serves on.
  const auto file = openPdf(bomb);
  std::vector<int64_t> found;
  for (const int64_t number : {3, 4, 5, 23, 24, 25}) {
    found.push_back(file->object(number).value_or(Value()).integer().value_or(-1));
  }
  EXPECT_EQ(found, (std::vector<int64_t>{10, 11, -1, -1, 21, -1}));
}

}  // namespace
}  // namespace quirela::test
