// Where the new document shows each character of the PDF. Of several lines that claim one, the first has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "ink_placement/BlockIndex.hpp"

namespace quirela::InkPlacementResolver {

struct PDFKey {
  int64_t page = 0;  // counted from 0
  int64_t index = 0;

  auto operator<=>(const PDFKey&) const = default;
};

class PDFCharacterMap {
 public:
  struct Shown {
    const Block* block = nullptr;
    std::optional<int64_t> lineJoinIndex;  // absent where the line-join text has nothing for the character
  };

  explicit PDFCharacterMap(const BlockIndex& blocks);

  std::optional<Shown> find(PDFKey character) const;
  // All text on the page is mapped, so a character that is not found is not shown.
  bool isComplete(int64_t page) const { return !incompletePages_.hasAtLeast(1, PageRange::only(page)); }

 private:
  struct MappedLine {
    const Block* block;
    const PDFLine* line;
    std::vector<int64_t> charactersBeforeSpaces;  // for each inserted space
  };

  // Consecutive characters of one line.
  struct Run {
    int64_t last;
    size_t line;
  };

  void claim(const Block& block, const PDFLine& line);
  void splitRunAt(PDFKey character);

  std::vector<MappedLine> lines_;
  std::map<PDFKey, Run> runs_;  // by first character; they do not overlap
  ItemsByPage incompletePages_;
};

}  // namespace quirela::InkPlacementResolver
