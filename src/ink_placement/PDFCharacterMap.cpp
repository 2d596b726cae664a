// The map holds runs rather than characters, so its size is that of the line lists whatever lengths they state. Lines
// are entered last to first, each over those before.

#include "ink_placement/PDFCharacterMap.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/Numbers.hpp"

namespace quirela::InkPlacementResolver {
namespace {

// Carves the lines of the new document's text blocks into runs of PDF characters, and answers
// where a character is shown. The constructor hands each usable line to claim, which cuts away the
// runs it overlaps before entering its own, and notes the pages that cannot be mapped by
// character. A lookup goes from the run through its line to a display index, and from there to a
// line-join index.
template <class Runs>
auto runHolding(PDFKey character, Runs& runs) {
  auto run = runs.upper_bound(character);
  if (run == runs.begin()) return runs.end();
  --run;
  return run->first.page == character.page && run->second.last >= character.index ? run : runs.end();
}

// Block pages count from 1 and the map's from 0, so pages 3 to 4 become 2 to 3.
PageRange pageIndexesOf(const Block& block) {
  return {saturatingSubtract(block.pages().first, 1), saturatingSubtract(block.pages().last, 1)};
}

}  // namespace

PDFCharacterMap::PDFCharacterMap(const BlockIndex& blocks) {
  std::vector<ItemsByPage::Entry> incomplete;
  for (size_t index = blocks.size(); index-- > 0;) {
    const Block& block = blocks[index];
    if (!block.isTextBlock()) continue;
    if (!block.pdfLines) {
      incomplete.push_back({pageIndexesOf(block), index});
      continue;
    }
    for (auto line = block.pdfLines->rbegin(); line != block.pdfLines->rend(); ++line) {
      if (line->wholeLine) {
        incomplete.push_back({PageRange::only(line->page), index});
      } else {
        claim(block, *line);
      }
    }
  }
  incompletePages_ = ItemsByPage(std::move(incomplete));
}

void PDFCharacterMap::claim(const Block& block, const PDFLine& line) {
  const int64_t length = std::min(line.length, saturatingSubtract(std::ssize(block.basis->display), line.offset));
  if (length <= 0 || !checkedAdd(line.offset, line.length)) return;

  std::vector<int64_t> charactersBeforeSpaces;
  int64_t previous = -1;
  for (const int64_t space : line.insertedSpaces) {
    // Drops negative, repeated and out-of-range spaces, which works only if the list is in
    // ascending order.
    if (space <= previous || space >= length) continue;
    // Spaces at 3 and 7 are kept as 3 and 6: find then takes character 3 past one space to 4, and
    // character 6 past two to 8.
    charactersBeforeSpaces.push_back(space - std::ssize(charactersBeforeSpaces));
    previous = space;
  }
  const int64_t count = length - std::ssize(charactersBeforeSpaces);
  if (count == 0) return;

  const PDFKey first{line.page, line.pdfStart};
  const PDFKey last{line.page, saturatingAdd(line.pdfStart, count - 1)};
  // Cutting at both ends first lets the erase remove whole runs only: claiming 3 to 5 out of 0 to
  // 9 leaves 0 to 2 and 6 to 9.
  splitRunAt(first);
  if (last.index < INT64_MAX) splitRunAt({line.page, last.index + 1});
  runs_.erase(runs_.lower_bound(first), runs_.upper_bound(last));
  runs_.emplace(first, Run{last.index, lines_.size()});
  lines_.push_back({&block, &line, std::move(charactersBeforeSpaces)});
}

void PDFCharacterMap::splitRunAt(PDFKey character) {
  const auto run = runHolding(character, runs_);
  if (run == runs_.end() || run->first == character) return;
  // The new tail copies the old end, so it must be entered before that end is shortened.
  runs_.emplace(character, run->second);
  run->second.last = character.index - 1;
}

std::optional<PDFCharacterMap::Shown> PDFCharacterMap::find(PDFKey character) const {
  const auto run = runHolding(character, runs_);
  if (run == runs_.end()) return std::nullopt;
  const auto& [block, line, charactersBeforeSpaces] = lines_[run->second.line];
  const int64_t before = character.index - line->pdfStart;
  const int64_t spaces = std::ranges::upper_bound(charactersBeforeSpaces, before) - charactersBeforeSpaces.begin();
  return Shown{block, block->basis->lineJoinFromDisplay(line->offset + before + spaces)};
}

}  // namespace quirela::InkPlacementResolver
