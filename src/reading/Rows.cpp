/*
 * Turns a block of the model into a row of the reading list. What rows of all kinds share is
 * copied first, then the block's kind decides what is added: a level, an equation number, or the
 * ids and texts of a float. A caption whose last lines lie in its float's region is cut before
 * them, and the ranges that point into its text are then clipped to the same length. Offsets and
 * lengths count UTF-16 units throughout, while the patterns' matches are measured in bytes. A page
 * image has no block behind it, so its row is made from the page number alone.
 */
#include "reading/Rows.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "estimator/scholarly_text/CaptionLabel.hpp"
#include "platform/Numbers.hpp"
#include "platform/text/Operations.hpp"
#include "platform/text/Pattern.hpp"
#include "platform/text/Unicode.hpp"

namespace quirela::ReadingModeLayoutEngine {
namespace {

constexpr TextView rowIdPrefix = "rb-";

// It may backtrack: in "2.1Data" the section number is the 2.
constinit const Pattern headingNumberPattern(R"(^(\d+(\.\d+)*)[.\s])");
// Tied to the end of the text: in "(1) holds by (12)" it finds only the 12. A number with a letter
// or a dot in it, such as "(2a)", does not match.
constinit const Pattern equationNumberPattern(R"(\((\d+)\)\s*$)");

// The row does not tell an absent list from an empty one.
template <class Item>
std::vector<Item> orEmpty(const Boxed<std::vector<Item>>& list) {
  return list ? *list : std::vector<Item>();
}

// Leaves the kind at its default, which readingBlock keeps for a block that none of its branches
// names. A block "b1" gets the id "rb-b1" and keeps the bare "b1" as its source.
ReadingBlock rowOf(const DocumentBlock& block) {
  return {.id = rowIdPrefix + block.id,
          .text = block.text,
          .sourcePage = sourcePageOf(block),
          .sourceBlockID = block.id,
          .inlineMath = orEmpty(block.inlineMath),
          .lineCrops = orEmpty(block.lineCrops),
          .droppedGlyphs = block.droppedGlyphs.value_or(0),
          .scripts = orEmpty(block.scripts),
          .isVerbatim = block.verbatim.value_or(false)};
}

// Run it after rowOf, as it copies the source id and page that were set there.
void makeFloat(ReadingBlock& row, bool isTable) {
  row.kind = isTable ? ReadingBlockKind::table : ReadingBlockKind::figure;
  row.captionBlockID = row.sourceBlockID;
  row.captionSourcePage = row.sourcePage;
}

// 0 for "Introduction" and "2 Methods", 1 for "2.1 Data". Most headings open with a word, which no pattern need read.
int64_t headingLevel(TextView heading) {
  const std::string_view bytes = heading.bytes();
  constexpr uint8_t firstBeyondAscii = 0x80;
  if (bytes.empty()) return 0;
  // A first byte from 0x80 up belongs to a character outside ASCII and is left to the pattern.
  // Without the cast, such a byte would be negative where char is signed, and would pass for
  // ASCII.
  if (const auto first = static_cast<uint8_t>(bytes.front()); first < firstBeyondAscii && !ascii::isDigit(first)) {
    return 0;
  }
  // The level is the number of dots inside the section number: "2.1.3 Setup" gives 2, and "2.
  // Methods" gives 0, as its dot comes after the group. A bare "3" does not match, for want of a
  // dot or space after it.
  const auto match = headingNumberPattern.firstMatch(heading);
  return match ? std::ranges::count(match->group(1)->text.bytes(), '.') : 0;
}

// An equation that is nothing but its number keeps that as its text too.
void extractEquationNumber(TextView equation, ReadingBlock& row) {
  const auto match = equationNumberPattern.firstMatch(equation);
  if (!match) return;
  row.equationNumber = Text(text::trimmed(match->text(), unicode::isSpaceOrTab));
  // The match runs to the end of the text, so its length in bytes tells where the body ends. "a =
  // b (7)" becomes the text "a = b" and the number "(7)", parentheses included.
  const TextView before = equation.bytes().substr(0, equation.byteCount() - match->text().byteCount());
  if (const TextView body = text::trimmed(before, unicode::isSpaceOrTab); !body.empty()) row.text = Text(body);
}

// Hosts take the labels of a float for more lines of its caption. They are the last lines, and never the first.
std::optional<size_t> firstLineInFloat(const DocumentBlock& caption, const CGRect& region) {
  const auto& quads = caption.quads;
  const auto isInRegion = [&](const AnnotationPosition& quad) {
    // A region names no page, so a quad on a later page could fall inside it by its coordinates
    // alone.
    return quad.page == caption.firstPage() && region.contains(quad.center());
  };
  const auto first = std::ranges::find_if(quads, isInRegion);
  // With lines out, out, in, in the answer is 2. Out, in, out gives none, because the run must
  // reach the last line, and so does a caption that starts inside.
  const bool endsInFloat =
      first != quads.begin() && first != quads.end() && std::all_of(first, quads.end(), isInRegion);
  return endsInFloat ? std::optional<size_t>(first - quads.begin()) : std::nullopt;
}

std::optional<Text> captionOwnText(const DocumentBlock& caption, const std::optional<CGRect>& region) {
  // The index found among the quads is used in the line map below, so the two must run in
  // parallel.
  if (!region || caption.quads.size() != caption.lineMap.size()) return caption.text;
  const auto line = firstLineInFloat(caption, *region);
  if (!line) return caption.text;
  const std::u16string units = text::utf16(caption.textOrEmpty());
  const int64_t cut = caption.lineMap[*line].blockTextOffset;
  // An offset of 0 would leave no caption and one past the end cannot be cut at, so either way the
  // caption stays whole.
  if (cut <= 0 || cut > std::ssize(units)) return caption.text;
  const Text beforeCut = Text::fromUtf16(std::u16string_view(units).substr(0, cut));
  // A view into beforeCut, which therefore has to live until the copy is made.
  const TextView ownText = text::trimmed(beforeCut);
  return ownText.empty() ? caption.text : Text(ownText);
}

// What is left of the ranges in a text that was cut to `kept` UTF-16 units.
template <class Range>
std::vector<Range> clipped(const std::vector<Range>& ranges, std::optional<int64_t> kept) {
  if (!kept) return ranges;
  std::vector<Range> left;
  for (const Range& range : ranges) {
    // With 10 units kept, a range at 8 of length 5 ends at 10 and shrinks to 2, and one at 10 is
    // dropped. The sum saturates so that a huge length cannot overflow.
    const int64_t end = std::min(saturatingAdd(range.blockTextOffset, range.utf16Length), *kept);
    if (range.blockTextOffset < end) left.emplace_back(range).utf16Length = end - range.blockTextOffset;
  }
  return left;
}

// Absent when the caption is whole.
std::optional<int64_t> lengthAfterCut(const ReadingBlock& row) {
  if (!row.text) return std::nullopt;
  // Needs captionText to be set whenever the text is, so figureReadingBlock calls this after
  // captionOwnText.
  const size_t kept = text::utf16Count(*row.captionText);
  return kept < text::utf16Count(*row.text) ? std::optional<int64_t>(kept) : std::nullopt;
}

}  // namespace

ReadingBlock readingBlock(const DocumentBlock& block) {
  ReadingBlock row = rowOf(block);
  if (block.kind == DocumentBlockKind::heading) {
    row.kind = ReadingBlockKind::heading;
    // A level given by the model wins over one read from the numbering.
    row.headingLevel = block.headingLevel ? *block.headingLevel : headingLevel(block.textOrEmpty());
  } else if (block.kind == DocumentBlockKind::equation) {
    row.kind = ReadingBlockKind::displayEquation;
    extractEquationNumber(block.textOrEmpty(), row);
  } else if (block.kind == DocumentBlockKind::reference) {
    row.kind = ReadingBlockKind::reference;
  } else if (block.isFloat()) {
    makeFloat(row, block.kind == DocumentBlockKind::table);
    // Moving alone would leave an optional that still holds a string; the exchange leaves the row
    // with no text at all.
    row.floatText = std::exchange(row.text, std::nullopt);
  }
  return row;
}

ReadingBlock footnoteReadingBlock(const DocumentBlock& block) {
  ReadingBlock row = readingBlock(block);
  // Only the kind and level are overridden, so a footnote that is an equation keeps its extracted
  // number.
  row.kind = ReadingBlockKind::reference;
  row.headingLevel = 0;
  return row;
}

ReadingBlock figureReadingBlock(const DocumentBlock& caption, const std::optional<CGRect>& region) {
  ReadingBlock row = rowOf(caption);
  // The caption's wording decides between table and figure, and whatever is not a table counts as
  // a figure.
  makeFloat(row, CaptionLabel::kindOfCaption(caption.textOrEmpty()) == CaptionLabel::Kind::table);
  // The row's text stays the whole caption, and its own ranges still fit that; the clipped copies
  // below fit captionText.
  row.captionText = captionOwnText(caption, region);
  const auto kept = lengthAfterCut(row);
  row.captionScripts = clipped(row.scripts, kept);
  row.captionLineCrops = clipped(row.lineCrops, kept);
  row.captionInlineMath = clipped(row.inlineMath, kept);
  return row;
}

ReadingBlock pageImageRow(int64_t page) {
  // Page 3 gives the source "page-3" and the id "rb-page-3".
  const Text source("page-" + std::to_string(page));
  return {.id = rowIdPrefix + source, .kind = ReadingBlockKind::pageImage, .sourcePage = page, .sourceBlockID = source};
}

}  // namespace quirela::ReadingModeLayoutEngine
