/*
 * Swaps the rows of the given pages for one image row per page, then renumbers the result and
 * keeps a continuation mark only where the second half still follows.
 */
#include "reading/PagesShownWhole.hpp"

#include <unordered_map>

#include "reading/Rows.hpp"

namespace quirela::ReadingModeLayoutEngine {
namespace {

// From the id of each first half to the id of its second.
std::unordered_map<Text, Text> continuationLinks(const ReadingRows& rows) {
  std::unordered_map<Text, Text> links;
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    if (rows[i].continuesIntoNext) links[rows[i].id] = rows[i + 1].id;
  }
  return links;
}

}  // namespace

ReadingRows showingPagesWhole(const std::set<int64_t>& pages, ReadingRows rows) {
  if (pages.empty()) return rows;
  // Taken first, as the loop below moves the rows out.
  auto links = continuationLinks(rows);

  ReadingRows shown;
  std::set<int64_t> pagesWithImage;
  for (ReadingBlock& row : rows) {
    if (!pages.contains(row.sourcePage)) {
      shown.push_back(std::move(row));
    } else if (pagesWithImage.insert(row.sourcePage).second) {
      shown.push_back(pageImageRow(row.sourcePage));
    }
  }

  for (size_t i = 0; i < shown.size(); ++i) {
    ReadingBlock& row = shown[i];
    row.logicalPosition = static_cast<int64_t>(i);
    // A first half whose second half stood on a replaced page is now followed by another row or by
    // none, so its mark is cleared.
    row.continuesIntoNext = row.continuesIntoNext && i + 1 < shown.size() && links[row.id] == shown[i + 1].id;
  }
  return shown;
}

}  // namespace quirela::ReadingModeLayoutEngine
