// Reading mode shows a paper as one reflowed column: the body in reading order, each float after the block that first
// cites it, the notes at the end, and an image in place of each page that does not reflow.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "document/BlockLookup.hpp"
#include "document/DocumentAST.hpp"
#include "document/ReadingBlock.hpp"
#include "reading/LayoutDiagnostics.hpp"

namespace quirela::ReadingModeLayoutEngine {

struct Layout {
  ReadingRows blocks;
  LayoutDiagnostics diagnostics;
};

// Takes any model. Regions that the caller gives are added to the model's own, and win over them.
Layout buildBlocksWithDiagnostics(const DocumentAST& ast, FigureRegions figureRegions = {});
// The same, with an index of the model's blocks that the caller goes on to use.
Layout buildBlocksWithDiagnostics(const DocumentAST& ast, const BlockIndex& blocks, FigureRegions figureRegions = {});
// The same, for a caller that has audited the model with its own regions (`DocumentAST::figureRegions`) and so knows
// which of its pages to show whole.
Layout buildAuditedBlocksWithDiagnostics(const DocumentAST& ast, const BlockIndex& blocks,
                                         const FigureRegions& modelRegions, const std::set<int64_t>& pagesShownWhole);

}  // namespace quirela::ReadingModeLayoutEngine
