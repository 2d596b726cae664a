/*
 * Writes placement requests as JSON text and sums up the reports that come back. An Estimate works
 * out the identities of its blocks once, when it is made; ink copies them into a bucket, and
 * request writes buckets beside the blocks of the same or another estimate. Blocks, texts and
 * entries are parallel lists, so one block number serves for all three. Positions in a text are
 * UTF-16 units throughout.
 */
#include "support/PlacementBuilder.hpp"

#include <algorithm>
#include <stdexcept>

#include "document/BlockIdentity.hpp"
#include "ink/ReadingInkTextWindow.hpp"
#include "platform/json/Json.hpp"
#include "platform/text/Operations.hpp"
#include "support/Fakes.hpp"
#include "support/JsonText.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

using std::to_string;

std::string list(const std::vector<std::string>& elements) {
  return "[" + std::string(text::joined(elements, ",").bytes()) + "]";
}

// The first of two equal keys wins, so the extra members go first.
std::string object(const std::string& members, std::string_view extra) {
  // The leading comma of `extra` is cut off and one is put behind it instead: members "a":1 with
  // extra ,"a":2 give {"a":2,"a":1}, which reads as 2.
  return "{" + (extra.empty() ? "" : std::string(extra.substr(1)) + ",") + members + "}";
}

// Serves as `lines` and as `pdfLines`.
std::string linesOf(const PaperBlock& block) {
  std::vector<std::string> lines;
  const std::u16string units = text::utf16(block.text);
  // The line break takes up a unit but belongs to no line: "ab\ncd" gives offsets 0 and 3, each of
  // length 2. A break at the very end adds no empty line.
  for (size_t start = 0, end = 0; start < units.size(); start = end + 1) {
    end = std::min(units.find(u'\n', start), units.size());
    lines.push_back(R"({"offset":)" + to_string(start) + R"(,"length":)" + to_string(end - start) + R"(,"page":)" +
                    to_string(block.page - 1) + R"(,"pdfStart":)" + to_string(block.pdfStart.value_or(0) + start) +
                    "}");
  }
  return list(lines);
}

// Any token that starts with 'h' is a heading, and one other than "p" is unknown to the model. The
// constructor puts the token itself back into the identity.
DocumentBlockKind modelKind(std::string_view token) {
  if (token.starts_with('h')) return DocumentBlockKind::heading;
  return token == "p" ? DocumentBlockKind::paragraph : DocumentBlockKind::unknown;
}

}  // namespace

InkedBucket& InkedBucket::stroke(std::string_view anchor, std::string_view more) {
  // Stored with a comma in front, as json passes these members on as `extra`; `more` must start
  // with a comma too.
  strokes.push_back(R"(,"anchor":)" + std::string(anchor) + std::string(more));
  return *this;
}

std::string InkedBucket::json() const {
  std::vector<std::string> written;
  // A stroke's index is its place in the list, unless its own members name another.
  for (const std::string& members : strokes)
    written.push_back(object(R"("index":)" + to_string(written.size()), members));
  std::string members = R"("number":")" + to_string(number) + R"(","strokes":)" + list(written);
  // The identity and the basis are JSON texts wrapped in a JSON string, not nested objects.
  if (identity) members += R"(,"identity":)" + jsonString(json::write(*identity));
  if (basis) members += R"(,"basis":)" + jsonString(json::write(*basis));
  return object(members, extra);
}

Estimate::Estimate(std::vector<PaperBlock> blocks) : blocks_(std::move(blocks)) {
  DocumentAST model;
  for (const PaperBlock& block : blocks_) {
    // A break becomes one space, so offsets in the block's source text hold in the shown text as
    // well.
    texts_.push_back(Text(replaced(block.text, "\n", " ")));
    const int64_t order = std::ssize(model.blocks);
    model.blocks.push_back(
        {.id = Text(to_string(order)), .kind = modelKind(block.kind), .text = texts_.back(), .readingOrder = order});
  }
  // The ids given above are mere positions; the rows below must take theirs from the model after
  // this step.
  model = BlockIdentity::assign(std::move(model));
  ReadingRows rows;
  for (const DocumentBlock& block : model.blocks) {
    // The number of rows so far is the index of the current block, which relies on the model
    // keeping the order of the paper.
    rows.push_back({.sourcePage = blocks_[rows.size()].page, .sourceBlockID = block.id});
  }
  entries_ = ReadingInkIdentities::build(rows, model, BlockIdentity::normalizedTexts(model));
  for (size_t block = 0; block < blocks_.size(); ++block) entries_[block].identity.kind = Text(blocks_[block].kind);
}

InkedBucket Estimate::ink(size_t block, const std::vector<std::string>& stretches) const {
  const PaperBlock& source = blocks_[block];
  // Up to ten blocks, starting at most five before this one: block 7 is compared within blocks 2
  // to 11, block 2 within 0 to 9.
  const auto neighbours = std::span(texts_).subspan(block - std::min<size_t>(block, 5));
  InkedBucket bucket{entries_[block].bucket, entries_[block].identity,
                     ReadingInkBasis{{.source = "written",
                                      .blockID = id(block),
                                      .page = source.page,
                                      .text = texts_[block],
                                      .textForm = "lineJoin",
                                      .ambiguous = ReadingInkTextWindow::ambiguousRanges(
                                          texts_[block], neighbours.first(std::min<size_t>(neighbours.size(), 10))),
                                      .uniqueChecked = true}}};
  if (source.pdfStart) bucket.extra = R"(,"oldPDFLines":)" + linesOf(source);
  for (const std::string& stretch : stretches) {
    // The first occurrence counts, so a repeated stretch needs more words to reach a later one. A
    // stretch that crosses a printed line is written with a space.
    const size_t index = text::utf16(texts_[block]).find(text::utf16(stretch));
    if (index == std::u16string::npos) throw std::logic_error("no such stretch: " + stretch);
    bucket.stroke(to_string(index));
  }
  return bucket;
}

std::string Estimate::blockJson(size_t block) const {
  const PaperBlock& source = blocks_[block];
  std::string members = R"("id":)" + json::write(id(block)) + R"(,"kind":")" + source.kind + R"(","page":)" +
                        to_string(source.page) + R"(,"lastPage":)" + to_string(source.page) + R"(,"order":)" +
                        to_string(block) + R"(,"text":)" + json::write(texts_[block]) + R"(,"lines":)" +
                        linesOf(source);
  if (source.pdfStart) members += R"(,"pdfLines":)" + linesOf(source);
  // A block without a fingerprint leaves the member out.
  if (const auto fingerprint = entries_[block].identity.fingerprint) {
    members += R"(,"fingerprint":")" + to_string(*fingerprint) + "\"";
  }
  return object(members, source.extra);
}

std::string Estimate::request(const std::vector<InkedBucket>& buckets, std::string_view documentExtra,
                              std::string_view extra) const {
  std::vector<std::string> blockTexts;
  for (size_t block = 0; block < blocks_.size(); ++block) blockTexts.push_back(blockJson(block));
  std::vector<std::string> bucketTexts;
  for (const InkedBucket& bucket : buckets) bucketTexts.push_back(bucket.json());
  // `documentExtra` goes inside the document, `extra` beside it at the top level.
  const std::string document = object(R"("blocks":)" + list(blockTexts), documentExtra);
  return object(R"("document":)" + document + R"(,"buckets":)" + list(bucketTexts), extra);
}

std::vector<std::string> Estimate::outcomes(std::string_view report) const {
  std::vector<std::string> outcomes;
  for (const std::string& stroke : elementsAt(report, "strokes")) {
    const std::string placed = stringAt(stroke, "placed");
    if (placed != "text" && placed != "row") {
      // A stroke that lies on neither text nor a row is told by one word: "none" reads "placed"
      // for itself, "skipped" its skip, and anything else its reason.
      outcomes.push_back(stringAt(stroke, placed == "none" ? "placed" : placed == "skipped" ? "skip" : "reason"));
      continue;
    }
    size_t block = 0;
    while (entries_.at(block).identity.blockID != stringAt(stroke, "blockID")) ++block;
    // The block's number stands in for its id, which the loop above looked up; an id that is not
    // in this estimate makes at() throw.
    outcomes.push_back(stringAt(stroke, "rung") + " " + to_string(block));
    if (const std::string index = jsonAt(stroke, "displayIndex"); !index.empty()) {
      // The search for the end of the word starts at 1, so that an index on a space still yields
      // the word after it. In "The first line", index 4 gives "first"; the last word runs to the
      // end.
      const std::u16string rest = text::utf16(texts_[block]).substr(std::stoul(index));
      outcomes.back() += " " + std::string(Text::fromUtf16(rest.substr(0, rest.find(u' ', 1))).bytes());
    }
  }
  return outcomes;
}

std::string printedLines(size_t lineCount, uint64_t seed) {
  constexpr std::string_view consonants = "bcdfghklmnprstvw";
  constexpr std::string_view vowels = "aeiou";
  SeededRandom random(seed);
  std::string text;
  for (size_t word = 0; word < lineCount * 10; ++word) {
    // Words 10, 20 and so on begin a new line, so the text has no break at its end, and no lines
    // give an empty text.
    if (word > 0) text += word % 10 == 0 ? '\n' : ' ';
    for (size_t syllables = 2 + random.below(3); syllables > 0; --syllables) {
      // Each syllable draws a consonant and then a vowel. Changing the order or number of draws
      // changes the text of every seed.
      text += consonants[random.below(consonants.size())];
      text += vowels[random.below(vowels.size())];
    }
  }
  return text;
}

}  // namespace quirela::test
