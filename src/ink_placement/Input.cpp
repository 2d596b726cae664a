/*
 * Answers what the placement code asks of its input: the PDF character under a unit of text, the
 * old line that holds an index, and the order in which buckets and strokes are visited. The
 * ordered lists and the line found are pointers into the input's vectors, so they hold only while
 * those vectors stay unchanged.
 */
#include "ink_placement/Input.hpp"

#include <algorithm>

#include "platform/Numbers.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::InkPlacementResolver {
namespace {

template <class Item>
std::vector<const Item*> orderedBy(const std::vector<Item>& items, int64_t Item::*key) {
  std::vector<const Item*> ordered;
  ordered.reserve(items.size());
  for (const Item& item : items) ordered.push_back(&item);
  stableSortBy(ordered, key);
  return ordered;
}

}  // namespace

UnitRange PDFLine::range() const { return {offset, saturatingAdd(offset, length)}; }

// With `pdfStart` 100, `offset` 10, `length` 6 and spaces at 2 and 4, index 13 is position 3; one
// space comes before it, so it stands on character 102. Index 12 is itself a space and stands on
// none.
std::optional<int64_t> PDFLine::characterAt(int64_t index) const {
  if (wholeLine || !checkedAdd(offset, length) || !range().contains(index)) return std::nullopt;
  const int64_t position = index - offset;
  const auto nextSpace = std::ranges::lower_bound(insertedSpaces, position);
  if (nextSpace != insertedSpaces.end() && *nextSpace == position) return std::nullopt;
  return checkedAdd(pdfStart, position - (nextSpace - insertedSpaces.begin()));
}

TextView Block::kindClass(TextView kind) {
  if (!text::startsWith(kind, "h")) return kind;
  const auto level = text::graphemes(text::droppingFirstGraphemes(kind, 1));
  return std::ranges::all_of(level, &Grapheme::isNumber) ? "h" : kind;
}

Strokes Bucket::strokesByIndex() const { return orderedBy(strokes, &Stroke::index); }

const PDFLine* Bucket::oldLineAt(int64_t index) const {
  const auto line = std::ranges::find_if(oldPDFLines, [&](const PDFLine& old) { return old.range().contains(index); });
  return line == oldPDFLines.end() ? nullptr : &*line;
}

std::vector<const Bucket*> Input::bucketsByNumber() const { return orderedBy(buckets, &Bucket::number); }

TextView baseID(TextView blockID) {
  const auto sign = text::find(blockID, "#");
  return sign ? TextView(std::string_view(blockID.bytes().data(), sign->bytes().data())) : blockID;
}

int64_t letterCount(TextView text) { return std::ranges::count_if(text::graphemes(text), &Grapheme::isLetter); }

}  // namespace quirela::InkPlacementResolver
