/*
 * Appends blocks to a document model while a cursor of page, column and height moves down the
 * page. Text is cut into lines by counting UTF-16 units, and each line gets both a quad and a line
 * map entry. Nothing starts a new page by itself: the caller must move the cursor before a column
 * runs over.
 */
#include "support/ModelBuilder.hpp"

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "platform/text/Operations.hpp"

namespace quirela::test {

// The height is taken off the top because y grows upwards.
AnnotationPosition quadAt(int64_t page, double left, double top, double width, double height) {
  return {{left, top}, {left + width, top - height}, page};
}

Text prose(size_t wordCount, uint64_t seed) {
  static constexpr std::array vocabulary{"the",      "of",     "model",   "signal",  "measured", "between", "and",
                                         "sample",   "shows",  "under",   "each",    "layer",    "with",    "response",
                                         "observed", "in",     "network", "density", "rises",    "slowly",  "when",
                                         "pressure", "method", "results", "across",  "several",  "trials",  "remains"};
  // The standard fixes the numbers this engine yields, and the plain remainder below keeps the
  // choice of words just as fixed, so a seed gives the same sentence everywhere.
  std::mt19937_64 random(seed);
  Text sentence = "The";
  // "The" counts as the first word, so a count of 0 or 1 gives "The."
  for (size_t i = 1; i < wordCount; ++i) sentence += TextView(" ") + vocabulary[random() % vocabulary.size()];
  return sentence + ".";
}

ModelBuilder& ModelBuilder::newPage() {
  ++page_;
  return at(columnTop);
}

ModelBuilder& ModelBuilder::column(double left, double width) {
  left_ = left;
  width_ = width;
  return at(columnTop);
}

ModelBuilder& ModelBuilder::at(double top) {
  top_ = top;
  return *this;
}

DocumentBlock& ModelBuilder::append(DocumentBlockKind kind) {
  const auto order = static_cast<int64_t>(ast_.blocks.size());
  ast_.blocks.push_back({.id = Text("h" + std::to_string(order)), .kind = kind, .readingOrder = order});
  return ast_.blocks.back();
}

DocumentBlock& ModelBuilder::add(DocumentBlockKind kind, TextView text) {
  DocumentBlock& block = append(kind);
  block.text = Text(text);
  const auto unitCount = static_cast<int64_t>(text::utf16Count(text));
  // The column must be at least one unit wide, or the loop would not advance. A width of 400 gives
  // 80 units: text of 200 units makes lines of 80, 80 and 40 at offsets 0, 80 and 160. Empty text
  // makes no lines and leaves the cursor where it is.
  const auto unitsPerLine = static_cast<int64_t>(width_ / unitWidth);
  for (int64_t offset = 0; offset < unitCount; offset += unitsPerLine) {
    const int64_t length = std::min(unitsPerLine, unitCount - offset);
    block.quads.push_back(quadAt(page_, left_, top_, static_cast<double>(length) * unitWidth, fontSize));
    // Quads count pages from 1, the line map from 0.
    block.lineMap.push_back(
        {.pageIndex = page_ - 1, .utf16Length = length, .blockTextOffset = offset, .fontSize = fontSize});
    top_ -= linePitch;
  }
  return block;
}

DocumentBlock& ModelBuilder::note(TextView text) {
  DocumentBlock& block = paragraph(text);
  // Only the recorded font size shrinks, from 10 to 8; the quads and the line pitch stay those of
  // a paragraph.
  for (DocumentBlockLine& line : block.lineMap) line.fontSize = 0.8 * fontSize;
  return block;
}

void ModelBuilder::cite(TextView citingId, TextView targetId) {
  // The citing block must exist and have a quad, as neither is checked.
  const auto citing = std::ranges::find(ast_.blocks.rbegin(), ast_.blocks.rend(), Text(citingId), &DocumentBlock::id);
  ast_.citationMentions.push_back({citing->quads.front(), Text(targetId), "mention"});
}

DocumentBlock& ModelBuilder::addFloat(DocumentBlockKind kind, TextView captionText, double height) {
  // Kept as an index because adding the caption may move the blocks and leave a reference to the
  // float dangling.
  const size_t index = ast_.blocks.size();
  append(kind).quads = {quadAt(page_, left_, top_, width_, height)};
  // A float of height 100 at 720 ends at 620, and its caption starts at 608.
  top_ -= height + linePitch;
  DocumentBlock& captionBlock = caption(captionText);
  ast_.blocks[index].captionBlockId = captionBlock.id;
  return captionBlock;
}

DocumentBlock& ModelBuilder::figure(TextView captionText, double height) {
  return addFloat(DocumentBlockKind::figure, captionText, height);
}

DocumentBlock& ModelBuilder::table(TextView captionText, double height) {
  return addFloat(DocumentBlockKind::table, captionText, height);
}

DocumentAST samplePaper(size_t pageCount) {
  ModelBuilder paper;
  uint64_t seed = 0;
  for (size_t page = 1; page <= pageCount; ++page) {
    const std::string number = std::to_string(page);
    paper.heading("Experiment " + number);
    const Text opening("Figure " + number + " extends earlier work [3, 7] (Smith et al., 2019). ");
    // The id is copied, since the paragraphs added next may move the block it comes from.
    const Text citingId = paper.paragraph(opening + prose(76, ++seed)).id;
    for (int i = 0; i < 6; ++i) paper.paragraph(prose(84, ++seed));
    // The figure is added while the arguments are evaluated, so its block exists before the
    // citation is recorded.
    paper.cite(citingId, paper.figure("Figure " + number + ": " + prose(12, ++seed), 40).id);
    paper.newPage();
  }
  return paper.build();
}

}  // namespace quirela::test
