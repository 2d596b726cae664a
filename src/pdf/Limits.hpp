// What keeps a file of a few kilobytes from hanging its host, overflowing its stack or taking gigabytes. No sane file
// comes near any of these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quirela::RozIDU::limits {

constexpr size_t mebibyte = size_t{1} << 20;

// A buffer that grows as it is filled, such as a page's join or a stream inflated whole, doubles up to this and then
// moves once more, to room for the longest it may hold, whose pages past what is written are never touched. A host of
// 32 bits has too little address space to lend that room to every page of a few mebibytes, so there it doubles longer.
constexpr size_t mostToDouble = sizeof(void*) >= 8 ? 4 * mebibyte : 16 * mebibyte;

// Stream data.
constexpr size_t filtersPerStream = 32;
// What one filter yields at most: a stream whose data holds more yields only so much, and a page that reads it is
// truncated. The longest stream of the test corpus inflates to 18 MiB.
constexpr size_t filterOutput = 128 * mebibyte;
constexpr size_t decodedBytesKept = 256 * mebibyte;
// What the filters of a stream may yield, in all their steps together: so much per stored byte of the stream, which is
// the most that one deflate can yield and so covers every stream whose data is compressed once, and beyond that so
// much for all streams together. That lets two streams that are compressed twice over reach the cap of a filter. No
// stream of the test corpus draws on the allowance; its densest yields 1,023 times its length.
constexpr size_t decodedPerStoredByte = 1032;
constexpr size_t decodingAllowance = 2 * filterOutput + 64 * mebibyte;
// The deflate blocks that bring their own codes, which are slow to set up: so many in a stream, one more for every few
// bytes that it has yielded, and one more for every few bytes that the file stores of it. No such block is shorter than
// the latter, so only data that other filters inflated first can meet the limit. A page that reads a stream that it cut
// short is truncated.
constexpr size_t codedBlocks = 4096;
constexpr size_t bytesPerCodedBlock = 64;
constexpr size_t storedBytesPerCodedBlock = 4;

// Objects.
constexpr size_t nestedLoads = 32;
constexpr size_t nestedValues = 64;
// The bytes that loading may lex: so many, and so many more per byte of the file and its object streams. Each object
// is parsed once, so only objects that overlap, such as strings that run on through the objects after them, come near
// this. The file of the test corpus that lexes most uses a 478th of its allowance.
constexpr size_t loadingWork = 64 * mebibyte;
constexpr size_t loadingWorkPerByte = 16;
// The memory that parsed objects may take: so much, and so much more per byte of the file. The file of the test corpus
// that takes most uses a 158th of it.
constexpr size_t objectMemory = 128 * mebibyte;
constexpr size_t objectMemoryPerByte = 32;
// What object streams and cross-reference streams may decode to, all together: so much, and per byte of the file the
// most that deflating once can achieve.
constexpr uint64_t structureData = 384 * mebibyte;
constexpr size_t structureDataPerByte = 1032;

// The page tree. The deepest tree of the test corpus has 3 levels, its largest node 51 kids, and its longest file 51
// pages. A page deeper or past the kids cannot be read.
constexpr size_t pages = 100'000;
constexpr size_t pageTreeKids = 1'000'000;
constexpr size_t pageTreeDepth = 256;
// The streams of a page joined; the longest page of the test corpus joins 0.38 MiB. A page whose streams run beyond is
// truncated.
constexpr size_t joinedContents = 256 * mebibyte - 1;

// Content streams. Operands that no operator takes stay on the stack, and later operators may take them. Only the
// topmost are kept, since 256 MiB of content could leave a hundred million; the most that a paper of the test corpus
// leaves behind is 392. A page whose operators reach below those kept is truncated.
constexpr size_t operands = 65'536;
// Arrays and dictionaries nested deeper read as empty ones, and the page stays whole: no operator looks so deep for
// anything that it shows. The deepest of the test corpus lie 2 deep.
constexpr size_t nestedOperands = 32;
// The values inside the arrays and dictionaries that the operands hold at once, of a page and the forms that it runs.
// The most that a page of the test corpus holds is 201. A page that holds more is truncated.
constexpr size_t valuesInsideOperands = 1'000'000;

}  // namespace quirela::RozIDU::limits
