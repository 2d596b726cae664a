// Reading mode shows a paper as one reflowed column: the body in reading order, each float after the block that first
// cites it, the notes at the end, and an image in place of each page that does not reflow.
#pragma once

#include <vector>

#include "document/BlockLookup.hpp"
#include "document/DocumentAST.hpp"
#include "document/ReadingBlock.hpp"
#include "reading/LayoutDiagnostics.hpp"

namespace quirela::ReadingModeLayoutEngine {

struct Layout {
  std::vector<ReadingBlock> blocks;
  LayoutDiagnostics diagnostics;
};

// Takes any model. Regions that the caller gives are added to the model's own, and win over them.
Layout buildBlocksWithDiagnostics(const DocumentAST& ast, FigureRegions figureRegions = {});
// The same, with an index of the model's blocks that the caller goes on to use.
Layout buildBlocksWithDiagnostics(const DocumentAST& ast, const BlockIndex& blocks, FigureRegions figureRegions = {});
// The same, for a caller that goes on to use the model's own regions too (`DocumentAST::figureRegions`).
Layout buildBlocksWithDiagnostics(const DocumentAST& ast, const BlockIndex& blocks, const FigureRegions& modelRegions,
                                  FigureRegions figureRegions);

}  // namespace quirela::ReadingModeLayoutEngine
