// Pages end in bands of small print that must not interrupt the text: footnotes, author notes, dates and rights. A band
// is the small paragraphs under all the body text of their column, and it counts when one of them opens like a note.
#pragma once

#include <unordered_set>

#include "document/BlockLookup.hpp"

namespace quirela::ReadingModeLayoutEngine {

// `body` is in reading order; the model supplies the figures and tables. The result borrows the blocks' ids.
std::unordered_set<TextView> footnoteBlockIDs(const BlockList& body, const DocumentAST& ast);

}  // namespace quirela::ReadingModeLayoutEngine
