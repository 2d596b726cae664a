/*
 * Checks what crosses the library's boundary: input as a pointer and length, results as blocks,
 * handles and plain numbers, and the byte format of buffers. The export tests pass callbacks that
 * return or throw and look at the value the caller gets; the handle tests edit and remove objects
 * while others still hold them. Blocks that were handed over are freed with quirela_free.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <new>

#include "platform/Digests.hpp"
#include "platform/ExportFrame.hpp"
#include "platform/HandleTable.hpp"
#include "platform/json/Json.hpp"
#include "quirela/base.h"

namespace quirela {
namespace {

TEST(ExportFrame, TellsMissingInputFromEmptyInput) {
  EXPECT_EQ(dataIn(nullptr, 0), std::nullopt);
  EXPECT_EQ(dataIn("a", -1), std::nullopt);
  EXPECT_EQ(dataIn("a", 0), "");
  EXPECT_EQ(required("abc", 2), "ab");
  EXPECT_THROW(requiredNonEmpty("a", 0), Failure);
}

TEST(ExportFrame, HandsOverAnEmptyResultAsABlock) {
  // No export yields a length of -7, so finding 0 afterwards shows that the call wrote it.
  int32_t length = -7;
  uint8_t* block = exportBytes(&length, [] { return std::string(); });
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(length, 0);
  quirela_free(block);
  quirela_free(nullptr);

  // Written text is handed over in the writer's own buffer, which is never missing.
  length = -7;
  block = exportBytes(&length, [] { return json::Writer(); });
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(length, 0);
  quirela_free(block);
}

// Those with the flag "hg".
int mappingsAdvisedToUseHugePages() {
  std::ifstream mappings("/proc/self/smaps");
  return static_cast<int>(std::count(std::istream_iterator<std::string>(mappings), {}, "hg"));
}

TEST(ExportFrame, LeavesNoMappingAndNoAdviceBehindAfterLargeDocuments) {
  // The densest texts there are, which fill the parser's tables. The heap would serve a second call from its own pages.
  const int before = mappingsAdvisedToUseHugePages();
  // The text is 3,000,001 bytes long: 1,500,000 digits, 1,499,999 commas and two brackets.
  const std::string numbers = json::write(std::vector<int>(1'500'000, 7));
  const std::string texts = json::write(std::vector<Text>(1'500'000));
  for (int call = 0; call < 2; ++call) {
    EXPECT_TRUE(json::write(json::read<std::vector<Text>>(texts)) == texts);
    int32_t length = 0;
    uint8_t* block = exportBytes(&length, [&] { return json::written(json::read<std::vector<int>>(numbers)); });
    EXPECT_TRUE(dataIn(block, length) == numbers);
    quirela_free(block);
  }
  EXPECT_EQ(mappingsAdvisedToUseHugePages(), before);
}

TEST(ExportFrame, TurnsEveryFailureIntoTheFailureValue) {
  int32_t length = -7;
  EXPECT_EQ(exportBytes(nullptr, [] { return Bytes{1}; }), nullptr);
  EXPECT_EQ(exportBytes(&length, []() -> Bytes { throw std::bad_alloc(); }), nullptr);
  EXPECT_EQ(exportBytes(&length, [] { return std::optional<Bytes>(); }), nullptr);
  // One more than an int32_t length can tell. The view has no such bytes behind it, so the size
  // must be refused before anything is copied.
  EXPECT_EQ(exportBytes(&length, [] { return std::string_view("", size_t{INT32_MAX} + 1); }), nullptr);
  EXPECT_EQ(length, -7);

  EXPECT_EQ(exportHandle([]() -> int64_t { fail("no"); }), 0);
  EXPECT_EQ(exportInteger([] { return std::optional<int32_t>(); }), -1);
  // What is thrown here is no std::exception, so the frame has to catch whatever comes.
  EXPECT_TRUE(std::isnan(exportReal([]() -> double { throw 1; })));
}

TEST(HandleTable, NeverReusesAHandleAndKeepsObjectsInUseAlive) {
  HandleTable<const int> table;
  EXPECT_EQ(table.add(std::make_shared<int>(10)), 1);
  const auto inUse = table.value(1);
  table.remove(1);
  // Removing a handle twice does nothing more.
  table.remove(1);
  EXPECT_EQ(table.value(1), nullptr);
  EXPECT_EQ(*inUse, 10);
  EXPECT_EQ(table.add(std::make_shared<int>(20)), 2);
}

TEST(HandleTable, StoresAnEditOnlyWhenItEndsAndTheHandleIsStillOpen) {
  HandleTable<const int> table;
  const int64_t handle = table.add(std::make_shared<int>(1));
  const auto snapshot = table.value(handle);
  // The edit works on a copy: the snapshot taken before still reads 1.
  EXPECT_EQ(table.update(handle, [](int& value) { return ++value; }), 2);
  EXPECT_EQ(*snapshot, 1);

  const auto abandoned = [](int& value) -> int {
    value = 9;
    fail("no");
  };
  EXPECT_THROW(table.update(handle, abandoned), Failure);
  EXPECT_EQ(*table.value(handle), 2);

  // The edit itself closes the handle, so it must run without a lock that remove would wait for.
  // Its result is then dropped.
  const auto closedMeanwhile = [&](int& value) {
    table.remove(handle);
    return value;
  };
  EXPECT_EQ(table.update(handle, closedMeanwhile), std::nullopt);
  EXPECT_EQ(table.value(handle), nullptr);
}

TEST(Bytes, AreLittleEndianAndBoundsChecked) {
  ByteWriter writer("QXX1");
  // Only the low 32 bits are written: 0x102, as the bytes 02 01 00 00.
  writer.int32(int64_t{0x1'0000'0102});
  writer.float64(-2.5);
  writer.string("ab");
  const Bytes buffer = std::move(writer).take();
  EXPECT_EQ(hexadecimal(buffer), "515858310201000000000000000004c0020000006162");

  ByteReader reader(buffer);
  EXPECT_THROW(ByteReader(reader).expectMagic("QXX2"), Failure);
  reader.expectMagic("QXX1");
  // The count is 258, but 14 bytes follow. It is consumed although the call throws, so the next
  // read starts at the number.
  EXPECT_THROW(reader.count(1), Failure);
  EXPECT_EQ(reader.float64(), -2.5);
  // Two items of two bytes need four, and two are left. Asking a copy leaves the reader before the
  // count.
  EXPECT_THROW(ByteReader(reader).count(2), Failure);
  EXPECT_EQ(asChars(reader.bytes(reader.count(1))), "ab");
  EXPECT_THROW(reader.uint8(), Failure);
}

}  // namespace
}  // namespace quirela
