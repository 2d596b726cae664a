// One row of the reading-mode list: a body block, a figure or table with its caption, or a page shown whole.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "document/DocumentAST.hpp"
#include "platform/Buffer.hpp"

namespace quirela {

enum class ReadingBlockKind : uint8_t {
  heading,
  paragraph,
  displayEquation,
  figure,
  table,
  reference,
  translation,
  pageImage
};

struct ReadingBlock {
  Text id;  // "rb-" and the source block's id
  ReadingBlockKind kind = ReadingBlockKind::paragraph;
  int64_t headingLevel = 0;  // 0 unless the row is a heading
  std::optional<Text> text;
  int64_t sourcePage = 0;
  Text sourceBlockID;  // "page-" and the page number for a page image
  int64_t logicalPosition = 0;
  bool continuesIntoNext = false;
  std::optional<Text> captionText;
  std::optional<Text> captionBlockID;
  std::optional<int64_t> captionSourcePage;
  std::optional<Text> equationNumber;
  std::vector<DocumentInlineMathSpan> inlineMath;
  std::vector<DocumentLineCrop> lineCrops;
  int64_t droppedGlyphs = 0;
  std::vector<DocumentScriptRun> scripts;
  std::vector<DocumentScriptRun> captionScripts;
  std::vector<DocumentLineCrop> captionLineCrops;
  std::vector<DocumentInlineMathSpan> captionInlineMath;
  bool isVerbatim = false;
  std::optional<Text> floatText;  // text printed inside a figure or table

  bool isFloat() const { return kind == ReadingBlockKind::figure || kind == ReadingBlockKind::table; }

  bool operator==(const ReadingBlock&) const = default;
};

// A paper's rows run to megabytes, so their block is a buffer of its own, whose pages writing can give back row by row.
using ReadingRows = std::vector<ReadingBlock, BufferAllocator<ReadingBlock>>;

}  // namespace quirela
