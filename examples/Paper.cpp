/*
 * Reads a PDF's pages into rows of text, and packs the rows into the table that the library takes
 * back. For each page, the glyph buffer is decoded first, then the line buffer, whose entries
 * point at those glyphs and are spelled out as text. All rows go into one list, and a row's
 * position there is its number everywhere else. Page height and body size are worked out from the
 * complete list, so `lineTable` needs a paper that `readPaper` has finished.
 */
#include "Paper.hpp"

#include <algorithm>
#include <map>

#include "Boundary.hpp"

namespace demo {
namespace {

constexpr double usLetterHeight = 792;
constexpr double a4Height = 842;

// These structs are copied straight out of the buffers, so the order and width of their fields are
// the format. This one takes 32 bytes, without padding.
struct GlyphsHeader {
  char magic[4];
  int32_t page, truncated, glyphCount, realsPerGlyph, fontCount, ruleCount, pictureCount;
};

// Every field is a double, even the font's index and the character code, which makes 72 bytes a
// glyph.
struct GlyphRecord {
  double x, y, dx, dy, advance, size, font, code, traits;
};

struct LinesHeader {
  char magic[4];
  int32_t page, truncated, lineCount, entryCount, recordSize;
};

struct LineRecord {
  int32_t firstEntry, entryCount, direction, flags;
  double baseline, size;
  Box box;
};

struct PageGlyphs {
  std::vector<GlyphRecord> glyphs;
  std::vector<std::string> fontNames;
};

PageGlyphs readGlyphs(int64_t pdf, int32_t page) {
  const std::string buffer = call("read page " + std::to_string(page + 1), quirela_pdf_page_glyphs, pdf, page);
  const auto header = valueAt<GlyphsHeader>(buffer, 0);
  PageGlyphs result;
  size_t offset = sizeof header;
  for (int32_t i = 0; i < header.glyphCount; ++i, offset += sizeof(GlyphRecord)) {
    result.glyphs.push_back(valueAt<GlyphRecord>(buffer, offset));
  }

  constexpr size_t rectangleBytes = 32;
  constexpr size_t fontMetricsBytes = 17;
  // Skips what this host does not use, to reach the font names. Two rules, one picture and three
  // fonts take 32 * 3 + 17 * 3 = 147 bytes, so the names may begin at an odd offset.
  offset += rectangleBytes * (header.ruleCount + header.pictureCount) + fontMetricsBytes * header.fontCount;
  for (int32_t i = 0; i < header.fontCount; ++i) {
    const auto length = valueAt<uint32_t>(buffer, offset);
    result.fontNames.push_back(buffer.substr(offset + sizeof length, length));
    offset += sizeof length + length;
  }
  return result;
}

char characterOf(const GlyphRecord& glyph) {
  // The range is checked before the cast, since converting a double that does not fit a `char` is
  // undefined.
  return glyph.code >= ' ' && glyph.code <= '~' ? static_cast<char>(glyph.code) : '?';
}

// Word spaces are seldom drawn, and mostly have to be read from the gaps.
bool standsApart(const GlyphRecord& glyph, const GlyphRecord& previous) {
  constexpr double narrowestSpace = 0.15;
  // At size 10 a gap above 1.5 counts as a space: after a glyph at 100 with an advance of 5, one
  // at 106.6 stands apart and one at 106 does not.
  return glyph.x - (previous.x + previous.advance) > narrowestSpace * glyph.size;
}

// Each entry is a glyph, or -1 for a blank.
void spell(Row& row, const std::vector<int32_t>& entries, const PageGlyphs& page) {
  // Stays null until a glyph has been written, so blanks at the start of a row leave no space.
  // Those at the end only set the flag, and several in a row become one space.
  const GlyphRecord* previous = nullptr;
  bool afterBlank = false;
  for (const int32_t entry : entries) {
    // The sign has to be tested first, since -1 is no index into the glyphs.
    if (entry < 0 || page.glyphs[entry].code == ' ') {
      afterBlank = true;
      continue;
    }
    const GlyphRecord& glyph = page.glyphs[entry];
    if (previous && (afterBlank || standsApart(glyph, *previous))) {
      row.text += ' ';
      // Keeps `glyphs` in step with `text`: "A B" with a drawn space as glyph 1 gives 0, -1, 2.
      row.glyphs.push_back(-1);
    }
    row.text += characterOf(glyph);
    row.glyphs.push_back(entry);
    // Overwritten by each glyph, so the row ends up with the font of its last visible one.
    row.fontName = page.fontNames[static_cast<size_t>(glyph.font)];
    previous = &glyph;
    afterBlank = false;
  }
}

void readPage(Paper& paper, int64_t pdf, int32_t pageIndex) {
  const PageGlyphs glyphs = readGlyphs(pdf, pageIndex);
  const std::string buffer = call("assemble lines", quirela_lines_assemble, pdf, pageIndex);
  const auto header = valueAt<LinesHeader>(buffer, 0);
  // The entries of all lines share one table behind the line records, and `firstEntry` counts from
  // its start. With 10 lines it begins at 24 + 64 * 10 = 664, so entry 5 is at 684.
  const size_t entryTable = sizeof header + sizeof(LineRecord) * header.lineCount;

  Page page{.glyphCount = glyphs.glyphs.size()};
  for (int32_t i = 0; i < header.lineCount; ++i) {
    const auto line = valueAt<LineRecord>(buffer, sizeof header + sizeof(LineRecord) * i);
    std::vector<int32_t> entries;
    for (int32_t k = 0; k < line.entryCount; ++k) {
      entries.push_back(valueAt<int32_t>(buffer, entryTable + sizeof(int32_t) * (line.firstEntry + k)));
    }
    Row row{.page = pageIndex, .box = line.box, .fontSize = line.size};
    spell(row, entries, glyphs);
    // Must come before the row is added, while the size of the list is still the new row's
    // position.
    page.rows.push_back(countOf(paper.rows));
    paper.rows.push_back(std::move(row));
  }
  paper.pages.push_back(std::move(page));
}

double guessPageHeight(const std::vector<Row>& rows) {
  constexpr double leastTopMargin = 20;
  // A row that reaches 772 or higher would leave less than 20 points above it on US Letter, so the
  // paper is taken for A4. Without rows the answer is US Letter.
  const auto fitsUsLetter = [](const Row& row) { return row.box.maxY < usLetterHeight - leastTopMargin; };
  return std::ranges::all_of(rows, fitsUsLetter) ? usLetterHeight : a4Height;
}

double commonestSize(const std::vector<Row>& rows) {
  // The entry for 0 keeps the map from being empty, so a paper without text gets size 0. Sizes are
  // weighed by characters, not rows, and the smaller one wins a tie.
  std::map<double, size_t> characters{{0, 0}};
  for (const Row& row : rows) characters[row.fontSize] += row.text.size();
  return std::ranges::max_element(characters, {}, [](const auto& entry) { return entry.second; })->first;
}

void appendCounted(std::string& buffer, const std::string& bytes) {
  append(buffer, countOf(bytes));
  buffer += bytes;
}

}  // namespace

bool Row::isBold() const {
  // "BX" catches the bold faces of TeX, such as CMBX10, whose names lack the word.
  return fontName.find("Bold") != std::string::npos || fontName.find("BX") != std::string::npos;
}

Paper readPaper(int64_t pdf) {
  Paper paper;
  for (int32_t page = 0; page < quirela_pdf_page_count(pdf); ++page) readPage(paper, pdf, page);
  paper.pageHeight = guessPageHeight(paper.rows);
  paper.bodySize = commonestSize(paper.rows);
  return paper;
}

std::string lineTable(const Paper& paper) {
  constexpr int32_t version = 1;
  std::map<std::string, int32_t> fontNumbers;
  std::string fontNames;
  std::string frames;
  int32_t start = 0;
  for (const Row& row : paper.rows) {
    // A new name gets the count of names so far as its number, and a known one keeps its own.
    // Numbers thus follow the order in which the names are written.
    const auto [font, isNew] = fontNumbers.emplace(row.fontName, countOf(fontNumbers));
    if (isNew) appendCounted(fontNames, row.fontName);

    std::string frame;
    // The widths matter here: the flag has to be widened to `uint32_t`, as a `bool` would add a
    // single byte.
    append(frame, row.page, uint32_t{row.isBold()}, font->second, start, paper.pageHeight, row.box, row.fontSize);
    appendCounted(frame, row.text);
    append(frame, countOf(row.glyphs));
    for (const int32_t glyph : row.glyphs) append(frame, glyph);
    appendCounted(frames, frame);
    // Counts one unit between rows, as if they were joined by a separator: rows of 10 and 5
    // characters start at 0 and 11, and the next at 17.
    start += countOf(row.text) + 1;
  }

  // Written last because the number of fonts is known only after all rows.
  std::string header = "QLT1";
  append(header, version, countOf(paper.rows), countOf(fontNumbers));
  return header + fontNames + frames;
}

}  // namespace demo
