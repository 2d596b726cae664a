/*
 * Decides whether a line starts a new paragraph, from its text, its type faces and the space above
 * it. breaksParagraph joins the separate tests, and a single one that holds is enough. Several of
 * them first ask whether the paragraph so far has ended a sentence, which lastRowEndsSentence
 * answers with the test it is handed. Inline tails can follow the last row, so geometry is read
 * from the row beneath them and not simply from the last line. Heights grow upwards: a lower line
 * has a smaller top.
 */
#include "estimator/heuristics/Paragraphs.hpp"

#include <algorithm>

#include "estimator/heuristics/RowGeometry.hpp"
#include "estimator/scholarly_text/CaptionLabel.hpp"
#include "estimator/scholarly_text/Openings.hpp"
#include "estimator/scholarly_text/SentenceEnds.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"
#include "platform/text/Pattern.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

using SentenceEnds::paragraphEnders;
using SentenceEnds::sentenceClosers;
using SentenceEnds::trailingClosers;

// The label has to fill the line: "Abstract." matches, but "Abstract We study" does not.
constinit const Pattern abstractLabelPattern(
    R"(^\s*(abstract|要\s*旨|概\s*要|抄\s*録|摘\s*要|要\s*約)\s*+[.．:：]?\s*$)", Pattern::caseInsensitive);

// The closing lookahead leaves the mark after the head out of the match, so that
// isSetOffByPunctuation can still see it. For "Funding sources: none" the head is "Funding
// sources" and the rest begins with the colon.
constinit const Pattern backMatterHeadPattern(
    "^(?:Acknowledge?ments?|Funding(?: sources?| information| statement)?|Conflicts? of interests?"
    "|Competing interests?|Declaration of competing interests?|Disclosures?|Data availability(?: statement)?"
    "|Data and code availability|Code availability|Availability of data and materials?|Authors?'? contributions?"
    "|CRediT authorship contribution statement|Ethics(?: statement| approval)?|Ethical approval"
    "|Institutional review board statement|Informed consent statement|Supplementary materials?"
    R"(|Supporting information|Abbreviations)(?=$|[\s:：.]))",
    Pattern::caseInsensitive);

constexpr size_t unitsOfLabel = 4;
// Beyond the usual gap.
constexpr double leastExtraSpaceEms = 0.5;

template <class Predicate>
std::optional<Grapheme> lastCharacterBeyond(TextView text, Predicate isPassedOver) {
  // Graphemes are only found forwards: stepping back one by one would be quadratic in a run of full-width closers.
  const std::vector<Grapheme> characters = text::graphemeList(text);
  const auto last = std::find_if_not(characters.rbegin(), characters.rend(), isPassedOver);
  return last != characters.rend() ? std::optional(*last) : std::nullopt;
}

bool endsWithOneOf(TextView text, std::u32string_view marks) {
  // For "(see above.)" the bracket is passed over and the full stop is tested.
  const auto last =
      lastCharacterBeyond(text, [](Grapheme c) { return c.isWhitespace() || c.isOneOf(trailingClosers); });
  return !last || last->isOneOf(marks);
}

std::optional<FaceClass> firstKnownFace(std::span<const UnitGeometry> units) {
  const auto known = std::ranges::find_if(units, &UnitGeometry::isKnown);
  return known != units.end() ? std::optional(known->face) : std::nullopt;
}

// The paragraph up to its last row, without the inline tails after it.
Paragraph throughLastRow(Paragraph paragraph) {
  while (!paragraph.empty() && paragraph.back()->isInlineTail) paragraph = paragraph.first(paragraph.size() - 1);
  return paragraph;
}

// After "Funding", both the end of the line and ": none" pass, while " was provided" fails at its
// "w".
bool isSetOffByPunctuation(TextView afterHead) {
  const auto next =
      text::firstGrapheme(text::trimmedStart(afterHead, [](char32_t c) { return c == U' ' || c == U'\u3000'; }));
  return !next || next->isOneOf(U":：.");
}

bool isSetOffByFace(const Line& line, size_t headLength) {
  // The head's length is used as an index into the units, which works only when each position of
  // the text has its unit.
  return line.hasUnitForEveryPosition() && labelFace(line, 0) == FaceClass::italic &&
         firstKnownFace(std::span(line.units).subspan(headLength)) == FaceClass::text;
}

// `rows` ends with a row, not with an inline tail.
bool hasJustChangedColumn(Paragraph rows) {
  const Line& last = *rows.back();
  const Paragraph earlier = throughLastRow(rows.first(rows.size() - 1));
  // On one page, a last row that is no lower than the row before it is taken to have moved to
  // another column.
  return !earlier.empty() && earlier.back()->pageIndex == last.pageIndex && !(earlier.back()->top() > last.top());
}

// Where the column is not known, the widest of the rows around stands in for it.
double columnRight(const Line& row, Paragraph paragraph, const Line& nextRow) {
  if (row.columnWidth > 0) return row.columnLeft() + row.columnWidth;
  double right = nextRow.right();
  for (const Line* line : paragraph) {
    // Rows on other pages, or with no horizontal overlap, say nothing about this column's edge.
    if (line->pageIndex == row.pageIndex && horizontalOverlap(*line, row) > 0) right = std::max(right, line->right());
  }
  return right;
}

}  // namespace

bool breaksParagraph(const Line& line, Paragraph paragraph, const RowSpacing& spacing) {
  // This comes first because an empty paragraph has no last line to compare with.
  if (paragraph.empty()) return true;
  const Line& previous = *paragraph.back();
  // The label is looked for on both sides, so that an abstract label is parted from the text
  // before it and from the text after it.
  return !canMerge(line, &previous) || isAbstractLabel(line.text) || isAbstractLabel(previous.text) ||
         startsWithRunInHead(line, paragraph) || opensBackMatterSection(line, paragraph) ||
         isSetApartBySpace(line, paragraph, spacing) || line.furniture != previous.furniture;
}

bool isSetApartBySpace(const Line& line, Paragraph paragraph, const RowSpacing& spacing) {
  const Paragraph rows = throughLastRow(paragraph);
  if (line.isInlineTail || rows.empty()) return false;
  const Line& row = *rows.back();
  // A gap can be compared with the usual one only between rows of one size on one page, with the
  // new line below the old.
  if (row.pageIndex != line.pageIndex || row.fontSize != line.fontSize || !(row.top() > line.top())) return false;

  const auto usualGap = spacing.usualGap(row.fontSize);
  // At size 10 with a usual gap of 2, the gap has to be at least 7. If no usual gap is known for
  // the size, the line is not set apart.
  const bool hasExtraSpace = usualGap && rowGap(row, line) - *usualGap >= leastExtraSpaceEms * row.fontSize;
  if (!hasExtraSpace || !lastRowEndsSentence(paragraph, endsSentence) || hasJustChangedColumn(rows)) return false;

  double rowRight = row.right();
  // Tails after the last row can reach further right than the row itself, and would fill the space
  // that is measured next.
  for (const Line* tail : paragraph.subspan(rows.size())) rowRight = std::max(rowRight, tail->right());
  // The row must stop at least one font size short of the edge: with an edge at 300 and size 10,
  // it may reach 290.
  return columnRight(row, paragraph, line) - row.fontSize >= rowRight;
}

bool opensBackMatterSection(const Line& line, Paragraph paragraph) {
  const auto first = text::firstGrapheme(line.text);
  // The pattern ignores case, so this check is what keeps out a row that runs on with "funding" in
  // lower case.
  if (!first || !first->isUppercase() || !lastRowEndsSentence(paragraph, endsSentence)) return false;
  const auto head = backMatterHeadPattern.firstMatch(line.text);
  // The head is measured in two ways: in bytes to cut the text, and in positions to index the
  // units. Both count from the start of the line, where the pattern is anchored.
  return head && (isSetOffByPunctuation(line.text.bytes().substr(head->text().byteCount())) ||
                  isSetOffByFace(line, head->range().end));
}

bool startsWithRunInHead(const Line& line, Paragraph paragraph) {
  if (!CaptionLabel::startsWithRunInHead(line.text)) return false;
  // A known face settles the matter alone: a head that is not italic is refused even after a
  // finished sentence. Punctuation is consulted only when no face is known.
  if (const auto face = firstKnownFace(line.units)) return face == FaceClass::italic;
  return paragraph.empty() || lastRowEndsSentence(paragraph, closesSentence);
}

bool isAbstractLabel(TextView text) {
  return mayOpenWith(text::trimmedStart(text), {"abstract"}) && abstractLabelPattern.occursIn(text);
}

FaceClass labelFace(const Line& line, int64_t offset) {
  if (offset < 0 || offset >= std::ssize(line.units)) return FaceClass::unknown;
  const auto units = std::span(line.units).subspan(static_cast<size_t>(offset));
  // Fewer than four units may be left: with ten units and offset 8, only the last two are
  // examined.
  return firstKnownFace(units.first(std::min(units.size(), unitsOfLabel))).value_or(FaceClass::unknown);
}

bool isSentenceCloser(Grapheme character) { return character.isOneOf(sentenceClosers); }

bool endsSentence(TextView text) { return endsWithOneOf(text, paragraphEnders); }

bool closesSentence(TextView text) { return endsWithOneOf(text, sentenceClosers); }

bool endsWithSentenceCloser(const Line& line) {
  const auto last = lastCharacterBeyond(line.text, [](Grapheme c) { return c.isWhitespace(); });
  return last && isSentenceCloser(*last);
}

bool lastRowEndsSentence(Paragraph paragraph, bool (*ends)(TextView)) {
  const auto lastLineEnds = [&](Paragraph lines) {
    return !lines.empty() && ends(lines.back()->textBeforeMarginNumbers());
  };
  const Paragraph rows = throughLastRow(paragraph);
  // Either line may end the sentence. In "shown." followed by a raised "2", the tail fails but the
  // row passes. An empty paragraph ends no sentence, so callers that accept one must test for it
  // themselves.
  return lastLineEnds(paragraph) || (rows.size() < paragraph.size() && lastLineEnds(rows));
}

}  // namespace quirela::DocumentStructureEstimator
