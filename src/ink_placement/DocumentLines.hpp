// The lines of all text blocks of the new document in one sequence, so that a run of them can be read as one text
// whichever blocks they now belong to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ink_placement/BlockIndex.hpp"

namespace quirela::InkPlacementResolver {

// A run of lines, both ends included.
struct Span {
  size_t start = 0;
  size_t end = 0;

  auto operator<=>(const Span&) const = default;
};

class DocumentLines {
 public:
  struct LineRef {
    size_t block = 0;
    int64_t page = 0;
    UnitRange range;  // in the block's line-join text
  };

  explicit DocumentLines(const BlockIndex& blocks);

  const LineRef& operator[](size_t line) const { return lines_[line]; }
  size_t size() const { return lines_.size(); }

  // The line exists and belongs to a paragraph or a reference: no span runs over a heading.
  bool isRunningText(size_t line) const;

  // Adds the last line of the span to the text of the lines before it.
  void appendLastLine(Span span, Text& text) const;
  Text runText(Span span) const;

  // Where an offset of the span's run text lies; absent when it lies before the start or too far past the end.
  std::optional<TextPlace> place(int64_t offset, Span span, const Options& options) const;

 private:
  std::u16string_view contribution(size_t line) const;
  std::u16string_view separatorBefore(size_t line) const;

  const BlockIndex& blocks_;
  std::vector<LineRef> lines_;
};

}  // namespace quirela::InkPlacementResolver
