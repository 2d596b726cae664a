// Chooses the blocks that belong in the flowing column. Running heads, stray page numbers, unclassified blocks and the
// text inside floats do not; captions and their floats are placed apart.
#pragma once

#include <deque>

#include "document/BlockLookup.hpp"
#include "reading/LayoutDiagnostics.hpp"
#include "reading/SuppressZones.hpp"

namespace quirela::ReadingModeLayoutEngine {

// Owns the few blocks that are shown as paragraphs although the model calls them something else.
class RetypedBlocks {
 public:
  const DocumentBlock* asParagraph(const DocumentBlock& block) {
    DocumentBlock& copy = copies_.emplace_back(block);
    copy.kind = DocumentBlockKind::paragraph;
    return &copy;
  }

 private:
  std::deque<DocumentBlock> copies_;
};

// The body, in the order given. Rather than leave nothing to read, a relaxed second pass ignores the zones and keeps
// unclassified blocks as paragraphs.
BlockList filterBodyBlocks(const BlockList& blocks, const SuppressZones& zones, RetypedBlocks& retyped,
                           LayoutDiagnostics& diagnostics);

}  // namespace quirela::ReadingModeLayoutEngine
