/*
 * Lays the lines of the text blocks end to end and reads runs of them as one text. `runText` and
 * `place` both rely on `separatorBefore`, so an offset counted in UTF-16 units of the joined text
 * can be walked back, line by line, to a block and an index in its line-join text.
 */
#include "ink_placement/DocumentLines.hpp"

#include <algorithm>

#include "estimator/scholarly_text/CJKText.hpp"

namespace quirela::InkPlacementResolver {
namespace {

// All these characters lie in the basic plane, so a unit serves for a scalar.
bool joinWithoutSpace(char16_t before, char16_t after) {
  return LineJoinBasis::isJoinPunctuation(before) || LineJoinBasis::isJoinPunctuation(after) ||
         (CJKText::isCJKLayoutGlyph(before) && CJKText::isCJKLayoutGlyph(after));
}

}  // namespace

DocumentLines::DocumentLines(const BlockIndex& blocks) : blocks_(blocks) {
  for (size_t index = 0; index < blocks.size(); ++index) {
    const Block& block = blocks[index];
    if (!block.isTextBlock()) continue;
    const auto& ranges = block.basis->lineJoinLineRanges;
    for (size_t line = 0; line < ranges.size(); ++line) {
      // A block may list fewer line pages than lines; the rest take the block's own page.
      lines_.push_back({index, line < block.linePages.size() ? block.linePages[line] : block.page, ranges[line]});
    }
  }
}

bool DocumentLines::isRunningText(size_t line) const {
  if (line >= lines_.size()) return false;
  const Text& kind = blocks_[lines_[line].block].kind;
  return kind == "p" || kind == "ref";
}

std::u16string_view DocumentLines::contribution(size_t line) const {
  return lines_[line].range.of(blocks_[lines_[line].block].basis->lineJoin);
}

std::u16string_view DocumentLines::separatorBefore(size_t line) const {
  // Needs a line before it, so `line` must be at least 1; callers ask only for lines after a
  // span's start.
  const LineRef& previous = lines_[line - 1];
  if (previous.block == lines_[line].block) {
    return UnitRange{previous.range.end, lines_[line].range.start}.of(blocks_[previous.block].basis->lineJoin);
  }
  const std::u16string_view before = contribution(line - 1);
  const std::u16string_view after = contribution(line);
  // The emptiness tests guard `back` and `front`; next to an empty line a space is used.
  return !before.empty() && !after.empty() && joinWithoutSpace(before.back(), after.front()) ? u"" : u" ";
}

void DocumentLines::appendLastLine(Span span, Text& text) const {
  if (span.end > span.start) text += Text::fromUtf16(separatorBefore(span.end));
  text += Text::fromUtf16(contribution(span.end));
}

Text DocumentLines::runText(Span span) const {
  Text text;
  for (size_t line = span.start; line <= span.end; ++line) appendLastLine({span.start, line}, text);
  return text;
}

std::optional<TextPlace> DocumentLines::place(int64_t offset, Span span, const Options& options) const {
  if (offset < 0) return std::nullopt;
  size_t line = span.start;
  // With lines of 10 and 8 units and a one-unit separator, offset 13 becomes 2 in the second line,
  // and offset 10, the separator itself, becomes -1.
  while (line < span.end && offset >= lines_[line].range.length()) {
    offset -= lines_[line].range.length();
    offset -= std::ssize(separatorBefore(++line));
  }
  const UnitRange range = lines_[line].range;
  // Only the span's last line can be overrun, as the loop moves on from the earlier ones.
  if (options.isPastEnd(offset, range.length())) return std::nullopt;
  // An offset in a separator, negative by now, goes to the start of the line after it.
  const int64_t inLine = std::max<int64_t>(std::min(offset, range.length() - 1), 0);
  return TextPlace{blocks_[lines_[line].block].id, range.start + inLine, Rung::span};
}

}  // namespace quirela::InkPlacementResolver
