// The rows of the reading-mode list, each made from one block of the model. They are numbered once they are in order.
#pragma once

#include <cstdint>
#include <optional>

#include "document/DocumentAST.hpp"
#include "document/ReadingBlock.hpp"

namespace quirela::ReadingModeLayoutEngine {

inline int64_t sourcePageOf(const DocumentBlock& block) { return block.firstPage().value_or(1); }

// For a block that the body filter kept.
ReadingBlock readingBlock(const DocumentBlock& block);
// The same, shown like a reference entry.
ReadingBlock footnoteReadingBlock(const DocumentBlock& block);

// The row of a captioned float, which goes by its caption's id.
ReadingBlock figureReadingBlock(const DocumentBlock& caption, const std::optional<CGRect>& region);

ReadingBlock pageImageRow(int64_t page);

}  // namespace quirela::ReadingModeLayoutEngine
