// A later block continues an earlier one when the earlier stops in mid-sentence on a full line, and the later starts
// flush left, in the same type and in a column of the same measure.
#include <algorithm>
#include <cmath>
#include <map>

#include "document/TranslationUnitJoin.hpp"
#include "estimator/scholarly_text/CaptionLabel.hpp"
#include "estimator/scholarly_text/SentenceEnds.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"
#include "platform/text/Pattern.hpp"

namespace quirela::TranslationUnitJoin {
namespace {

using SentenceEnds::closersAfterAStop;
using SentenceEnds::sentenceTerminators;

constexpr std::u32string_view citationJoiners = U",，\u2013\u2212\u2010-";
constexpr std::u32string_view openersBeforeAWord = U"([{“‘\"'";

constinit const Pattern listItemOpening(R"(^[•◦▪▫‣∙·○●■□*-]\s)");
constinit const Pattern sectionNumberOpening(R"(^\d{1,2}(?:\.\d{1,2})*\.?\s+\p{Lu})");

constexpr size_t minLettersForTypeSize = 4;
constexpr double typeSizeTolerance = 0.5;
// The rows on either side of the cut that show the column there.
constexpr size_t columnSampleRows = 4;
// A ragged right edge, and the measures of two columns, vary by this much.
constexpr double edgeTolerance = 12;
constexpr double maxParagraphIndent = 36;
// A row that starts further from its column's edge opens a paragraph.
constexpr double flushLeftTolerance = 2.0;

// Where the digits and joiners that end `characters` begin.
size_t noteNumberStart(std::span<const Grapheme> characters) {
  size_t start = characters.size();
  while (start > 0 && (characters[start - 1].isNumber() || characters[start - 1].isOneOf(citationJoiners))) --start;
  return start;
}

// "as shown.12" and "as shown.1–3" end in a note number; "3.12" does not.
std::span<const Grapheme> withoutNoteNumber(std::span<const Grapheme> characters) {
  const size_t start = noteNumberStart(characters);
  if (start < 2 || start == characters.size() || !characters[start].isNumber()) return characters;
  const Grapheme before = characters[start - 1];
  const bool followsStop = before.isOneOf(sentenceTerminators) || before.isOneOf(closersAfterAStop);
  return followsStop && !characters[start - 2].isNumber() ? characters.first(start) : characters;
}

bool opensListItem(TextView text) { return listItemOpening.occursIn(text); }

bool opensMidSentence(TextView text) {
  for (const Grapheme character : text::graphemes(text)) {
    if (character.isWhitespace() || character.isOneOf(openersBeforeAWord)) continue;
    return character.isLetter() && character.isLowercase();
  }
  return false;
}

bool isAddressOrPath(TextView text) {
  return text::contains(text, "/") && std::ranges::none_of(text::graphemes(text), &Grapheme::isWhitespace);
}

// Addresses are often set in a face of their own, so their size says nothing.
Half halfOf(const DocumentBlock& block, const Column& column) {
  const TextView text = text::trimmed(block.textOrEmpty());
  return {column, isAddressOrPath(text) ? std::nullopt : dominantTypeSize(block), opensMidSentence(text)};
}

bool setInOneSize(const Half& earlier, const Half& later) {
  return !earlier.typeSize || !later.typeSize || std::abs(*earlier.typeSize - *later.typeSize) <= typeSizeTolerance;
}

// `fromCut` walks away from the cut and is not at its end.
template <class Iterator>
Column columnAt(Iterator fromCut, Iterator end) {
  Column column{*fromCut};
  for (auto row = fromCut; row != end && column.rowCount < columnSampleRows; ++row) {
    if (!row->sharesColumnWith(column.rowAtCut)) continue;
    const bool isFirst = column.rowCount++ == 0;
    column.left = isFirst ? row->left : std::min(column.left, row->left);
    column.right = isFirst ? row->right : std::max(column.right, row->right);
  }
  return column;
}

bool stopsShort(const PrintedRow& row, double columnRight) { return row.right < columnRight - edgeTolerance; }
bool startsFlush(const PrintedRow& row, double columnLeft) { return row.left <= columnLeft + flushLeftTolerance; }

// A row of no width does not overlap itself, so one of the two columns may have no rows.
bool continuesBelow(const Column& earlier, const Column& later) {
  const Column& a = earlier.rowCount > 0 ? earlier : later;
  const Column& b = later.rowCount > 0 ? later : earlier;
  if (stopsShort(earlier.rowAtCut, std::max(a.right, b.right))) return false;
  if (later.showsItsEdges() && earlier.rowAtCut.right > later.right + edgeTolerance) return false;
  return startsFlush(later.rowAtCut, std::min(a.left, b.left));
}

// A lone row that ends where the later column ends may be the indented first row of a column like it.
double measureOfLoneRow(const PrintedRow& row, const Column& later) {
  const bool fitsLaterColumn = std::abs(row.right - later.right) <= edgeTolerance &&
                               later.measure() - maxParagraphIndent <= row.width() &&
                               row.width() <= later.measure() + edgeTolerance;
  return fitsLaterColumn ? later.measure() : row.width();
}

bool continuesInNextColumn(const Column& earlier, const Column& later, bool laterOpensMidSentence) {
  if (!earlier.showsItsEdges() && !later.showsItsEdges()) return false;
  if (earlier.showsItsEdges() && stopsShort(earlier.rowAtCut, earlier.right)) return false;
  const double measure = earlier.showsItsEdges() ? earlier.measure() : measureOfLoneRow(earlier.rowAtCut, later);
  if (later.showsItsEdges() && std::abs(measure - later.measure()) > edgeTolerance) return false;
  if (later.rowAtCut.width() > measure + edgeTolerance) return false;
  if (later.rowCount == 1 && !laterOpensMidSentence) return false;
  return startsFlush(later.rowAtCut, later.left);
}

// Only its last few characters tell whether a text ends a sentence. A grapheme begins wherever two ASCII bytes other
// than CR LF meet, so from such a point near the end on, a text has the graphemes that the whole text has there.
constexpr size_t tailBytes = 64;

TextView tailOf(TextView text) {
  const std::string_view bytes = text.bytes();
  const auto isAsciiAt = [&](size_t at) { return static_cast<uint8_t>(bytes[at]) < 0x80; };
  for (size_t cut = bytes.size() > tailBytes ? bytes.size() - tailBytes : 0; cut > 0 && cut < bytes.size(); ++cut) {
    if (isAsciiAt(cut - 1) && isAsciiAt(cut) && bytes.substr(cut - 1, 2) != "\r\n") return bytes.substr(cut);
  }
  return text;
}

// Absent where the answer for the characters that end a text depends on those before them, unless there are none.
std::optional<bool> endingVerdict(std::span<const Grapheme> characters, bool isWhole) {
  if (!isWhole && noteNumberStart(characters) < 2) return std::nullopt;
  const auto sentence = withoutNoteNumber(characters);
  const auto last = std::find_if_not(sentence.rbegin(), sentence.rend(),
                                     [](Grapheme character) { return character.isOneOf(closersAfterAStop); });
  if (last == sentence.rend()) return isWhole ? std::optional(true) : std::nullopt;
  return last->isOneOf(sentenceTerminators);
}

}  // namespace

std::vector<PrintedRow> printedRows(std::span<const AnnotationPosition> quads) {
  std::vector<PrintedRow> rows;
  rows.reserve(quads.size());
  addPrintedRows(quads, rows);
  return rows;
}

void addPrintedRows(std::span<const AnnotationPosition> quads, std::vector<PrintedRow>& rows) {
  const size_t before = rows.size();
  for (const AnnotationPosition& quad : quads) {
    const bool isInRow =
        rows.size() > before && rows.back().page == quad.page && std::abs(rows.back().top - quad.top()) <= rowTolerance;
    if (isInRow) {
      rows.back().left = std::min(rows.back().left, quad.left());
      rows.back().right = std::max(rows.back().right, quad.right());
    } else {
      rows.push_back({quad.page, quad.left(), quad.right(), quad.top()});
    }
  }
}

bool endsSentence(TextView text) {
  const TextView whole = text::trimmed(text);
  const TextView tail = tailOf(whole);
  if (tail.byteCount() < whole.byteCount()) {
    if (const auto answer = endingVerdict(text::graphemeList(tail), false)) return *answer;
  }
  return *endingVerdict(text::graphemeList(whole), true);
}

bool opensUnitOfItsOwn(TextView text) {
  return CaptionLabel::startsWithRunInHead(text) || CaptionLabel::isCaption(text) || opensListItem(text);
}

std::optional<double> dominantTypeSize(const DocumentBlock& block) {
  const std::u16string units = text::utf16(block.textOrEmpty());
  const int64_t unitCount = std::ssize(units);
  std::map<double, size_t, KeyOrder> lettersBySize;
  size_t letterCount = 0;
  for (const DocumentBlockLine& line : block.lineMap) {
    const bool liesInText =
        line.utf16Length > 0 && line.blockTextOffset >= 0 && line.utf16Length <= unitCount - line.blockTextOffset;
    if (!line.fontSize || !liesInText) continue;
    const Text piece = Text::fromUtf16(std::u16string_view(units).substr(line.blockTextOffset, line.utf16Length));
    const size_t letters = std::ranges::count_if(text::graphemes(piece), &Grapheme::isLetter);
    lettersBySize[*line.fontSize] += letters;
    letterCount += letters;
  }
  if (letterCount < minLettersForTypeSize) return std::nullopt;
  return std::ranges::max_element(lettersBySize, {}, [](const auto& tally) { return tally.second; })->first;
}

std::optional<Half> asFirstHalf(const DocumentBlock& block) {
  const TextView text = text::trimmed(block.textOrEmpty());
  if (block.quads.empty() || endsSentence(text)) return std::nullopt;
  const auto rows = printedRows(block.quads);
  const bool isNumberedHeading = rows.size() == 1 && sectionNumberOpening.occursIn(text);
  if (isNumberedHeading) return std::nullopt;
  return halfOf(block, columnAt(rows.rbegin(), rows.rend()));
}

std::optional<Half> asSecondHalf(const DocumentBlock& block) {
  const TextView text = text::trimmed(block.textOrEmpty());
  if (block.quads.empty() || text.empty() || opensUnitOfItsOwn(text)) return std::nullopt;
  const auto rows = printedRows(block.quads);
  return halfOf(block, columnAt(rows.begin(), rows.end()));
}

bool fitTogether(const Half& earlier, const Half& later) {
  if (!setInOneSize(earlier, later)) return false;
  if (later.column.rowAtCut.isBelow(earlier.column.rowAtCut)) return continuesBelow(earlier.column, later.column);
  return continuesInNextColumn(earlier.column, later.column, later.opensMidSentence);
}

bool isParagraphContinuation(const DocumentBlock& earlier, const DocumentBlock& later) {
  const auto first = asFirstHalf(earlier);
  const auto second = first ? asSecondHalf(later) : std::nullopt;
  return second && fitTogether(*first, *second);
}

}  // namespace quirela::TranslationUnitJoin
