// A page whose structure cannot be trusted is shown as an image of the printed page.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "document/ReadingBlock.hpp"

namespace quirela::ReadingModeLayoutEngine {

// Puts one page image where the first row of each such page stood, drops the page's other rows, and numbers the rows
// afresh. A row belongs wholly to its first page. A paragraph that loses its second half no longer continues.
ReadingRows showingPagesWhole(const std::set<int64_t>& pages, ReadingRows rows);

}  // namespace quirela::ReadingModeLayoutEngine
