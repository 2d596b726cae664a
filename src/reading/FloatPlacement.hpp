// A float is shown after the body block that first cites it, not where it happened to fit on the printed page.
#pragma once

#include <vector>

#include "document/BlockLookup.hpp"
#include "reading/LayoutDiagnostics.hpp"

namespace quirela::ReadingModeLayoutEngine {

// One placement for each caption. Both lists are in reading order, and `citable` is the body without its notes.
std::vector<LayoutDiagnostics::FigurePlacement> placeFloats(const BlockList& captions, const BlockList& citable,
                                                            const DocumentAST& ast);

}  // namespace quirela::ReadingModeLayoutEngine
