// A page break, a column break or a float cuts a paragraph into two blocks. These rules find the halves again, so that
// they are read and translated as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "document/BlockLookup.hpp"
#include "document/DocumentAST.hpp"
#include "document/ReadingBlock.hpp"

namespace quirela::TranslationUnitJoin {

// Tops that differ by no more than this stand at one height.
inline constexpr double rowTolerance = 3.0;

struct PrintedRow {
  int64_t page = 0;
  double left = 0;
  double right = 0;
  double top = 0;

  double width() const { return right - left; }
  bool overlapsAcross(const PrintedRow& other) const { return other.right > left && right > other.left; }
  bool sharesColumnWith(const PrintedRow& other) const { return page == other.page && overlapsAcross(other); }
  bool isBelow(const PrintedRow& other) const { return sharesColumnWith(other) && other.top > top; }

  bool operator==(const PrintedRow&) const = default;
};

// Consecutive quads at one height make one row.
std::vector<PrintedRow> printedRows(std::span<const AnnotationPosition> quads);
// The same rows put after those that `rows` holds, for a caller that lists the rows of many blocks.
void addPrintedRows(std::span<const AnnotationPosition> quads, std::vector<PrintedRow>& rows);

// Looks past closing quotes and brackets, and past a note number after the stop, for one of the sentence terminators
// of SentenceEnds.hpp. An empty text has ended.
bool endsSentence(TextView text);

// Opens with a bullet, a run-in head such as "Theorem 2." or a caption label, and so continues nothing.
bool opensUnitOfItsOwn(TextView text);

// The size that sets most of the block's letters, the smallest on a tie; absent when there are too few to tell.
std::optional<double> dominantTypeSize(const DocumentBlock& block);

// What one block shows of its column next to the cut.
struct Column {
  PrintedRow rowAtCut;
  size_t rowCount = 0;
  double left = 0;
  double right = 0;

  double measure() const { return right - left; }
  // One row alone may be indented or short.
  bool showsItsEdges() const { return rowCount >= 2; }
};

// All that matters of a block on one side of a cut. Finding it takes the whole block; comparing two takes no time.
struct Half {
  Column column;
  std::optional<double> typeSize;  // absent where the size says nothing
  bool opensMidSentence = false;
};

// Absent for a block that nothing can continue, and for one that can continue nothing.
std::optional<Half> asFirstHalf(const DocumentBlock& block);
std::optional<Half> asSecondHalf(const DocumentBlock& block);

bool fitTogether(const Half& earlier, const Half& later);
bool isParagraphContinuation(const DocumentBlock& earlier, const DocumentBlock& later);

// Sets `continuesIntoNext` on every row whose paragraph or reference entry goes on in a later row. Floats, running
// matter and the captions named in `textCaptionIDs` that stand between the halves move behind the second half; if any
// row moved, all are numbered afresh. `blocks` indexes the model's blocks.
void markContinuations(ReadingRows& rows, const DocumentAST& ast, const BlockIndex& blocks,
                       const std::set<Text>& textCaptionIDs);

}  // namespace quirela::TranslationUnitJoin
