/*
 * Calls the lines and PDF exports and decodes the buffers they return into plain structs. Each
 * buffer opens with a four-character magic, and its fields must be read in exactly the order they
 * lie in, since each read moves the reader on. The glyphs and lines of a page belong together: a
 * line's entries are indexes into the glyph list, and a glyph's font is an index into the font
 * names. extractedRows joins the two into table rows whose text is made from character codes.
 */
#include "support/LinesHost.hpp"

#include <span>

#include "estimator/TexMathCodes.hpp"
#include "platform/text/Operations.hpp"
#include "support/PdfBuilder.hpp"

namespace quirela::test {

namespace {

// The height of the MediaBox that PdfBuilder gives its pages. Every row gets it, without a look at
// the page itself.
constexpr double pageHeight = 792;

ByteReader readerOf(const std::string& buffer, std::string_view magic) {
  ByteReader in(asBytes(buffer));
  in.expectMagic(magic);
  return in;
}

PageGlyph readGlyph(ByteReader& in) {
  // A braced list is evaluated left to right, so these reads take nine float64 values in the order
  // written. The whole numbers among them arrive as float64 too and are cast back.
  return {.origin = {in.float64(), in.float64()},
          .baseline = {in.float64(), in.float64()},
          .advance = in.float64(),
          .size = in.float64(),
          .font = static_cast<uint32_t>(in.float64()),
          .code = static_cast<uint32_t>(in.float64()),
          .traits = {static_cast<uint8_t>(in.float64())}};
}

Text textOf(const PageGlyph& glyph, std::optional<TexMathCodes::Encoding> encoding) {
  // Empty text makes rowOf add neither characters nor glyph entries for such a glyph.
  if (encoding == TexMathCodes::Encoding::mathExtension) return {};
  if (encoding) return TexMathCodes::text(*encoding, glyph.code).value_or(Text());
  // A code outside '!' to '~' becomes a letter, so that a glyph without an encoding still shows as
  // one character: 200 % 26 is 18, which gives 's'.
  const bool isPrintable = glyph.code > ' ' && glyph.code <= '~';
  return Text(std::string(1, static_cast<char>(isPrintable ? glyph.code : 'a' + glyph.code % 26)));
}

TableRow rowOf(const AssembledLine& assembled, int32_t page, std::span<const PageGlyph> glyphs,
               std::span<const std::optional<TexMathCodes::Encoding>> encodings) {
  const auto [minX, minY, maxX, maxY] = assembled.box;
  // The page index counts from 0 and the page of the quad from 1. The quad runs from the top left
  // corner to the bottom right, with y growing upwards.
  TableRow row{{.pageIndex = page,
                .pageHeight = pageHeight,
                .quad = {{minX, maxY}, {maxX, minY}, page + 1},
                .fontSize = assembled.size,
                .sideways = assembled.direction != 0}};
  for (const int32_t entry : assembled.entries) {
    // A negative entry has no glyph and shows as a space, so it must be tested before it is used
    // as an index.
    const Text shown = entry < 0 ? " " : textOf(glyphs[entry], encodings[glyphs[entry].font]);
    row.line.text += shown;
    // One copy of the entry for each UTF-16 unit keeps glyphs in step with the text: a glyph shown
    // as two units adds its entry twice.
    row.glyphs.insert(row.glyphs.end(), text::utf16Count(shown), entry);
  }
  return row;
}

}  // namespace

std::string paperOf(const std::vector<std::string>& contents) {
  PdfBuilder pdf;
  std::string widths;
  for (int code = 0; code < 128; ++code) widths += "500 ";
  const int widthList = pdf.add("[" + widths + "]");
  const auto font = [&](const std::string& name) {
    return ref(pdf.add("<</Type/Font/Subtype/Type1/FirstChar 0/LastChar 127/Widths " + ref(widthList) + "/BaseFont/" +
                       name + ">>"));
  };
  // Object numbers follow the order of the calls: the widths are object 3, since 1 and 2 are
  // reserved, and the five fonts are 4 to 8.
  std::string fonts;
  for (const auto& [key, name] :
       {std::pair("/T ", "Body"), {"/I ", "Body-Italic"}, {"/M ", "CMMI10"}, {"/S ", "CMSY10"}, {"/X ", "CMEX10"}}) {
    fonts += key + font(name);
  }
  for (const std::string& content : contents) pdf.addPage(content, "/Resources<</Font<<" + fonts + ">>>>");
  return pdf.build();
}

int32_t readFirstPages(int64_t pdf, int32_t mostPages) {
  // The results of these two calls are dropped, so a failure here does not change the count.
  tryCall(quirela_pdf_embedded_structure, pdf, -1);
  tryCall(quirela_pdf_font_names, pdf, mostPages, 100);
  int32_t pagesRead = 0;
  for (int32_t page = 0; page < std::min(quirela_pdf_page_count(pdf), mostPages); ++page) {
    pagesRead += tryCall(quirela_lines_assemble, pdf, page).has_value();
  }
  return pagesRead;
}

std::vector<AssembledLine> assembledLines(int64_t pdf, int32_t page) {
  const auto buffer = tryCall(quirela_lines_assemble, pdf, page);
  if (!buffer) return {};
  ByteReader in = readerOf(*buffer, "QLA1");
  require(in.int32() == page, "another page");
  in.int32();
  std::vector<AssembledLine> lines(in.uint32());
  const size_t entryCount = in.uint32();
  // The record size comes from the buffer. Splitting the records off leaves `in` at the entries
  // behind them, so that the loop can read both side by side.
  ByteReader records(in.bytes(lines.size() * in.uint32()));
  size_t entriesRead = 0;
  for (AssembledLine& line : lines) {
    // Each record names the index of its first entry. If the first line has 3 entries, the second
    // record must say 3.
    require(records.uint32() == entriesRead, "entries out of sequence");
    // The count only sizes the entry list; the values are filled in below from the other reader.
    line = {Numbers(records.uint32()), records.int32(), records.int32(), records.float64(), records.float64()};
    for (double& edge : line.box) edge = records.float64();
    for (int32_t& entry : line.entries) entry = in.int32();
    entriesRead += line.entries.size();
  }
  require(entriesRead == entryCount && in.atEnd(), "wrong number of entries");
  return lines;
}

PageGlyphInventory shownGlyphs(int64_t pdf, int32_t page) {
  const auto buffer = tryCall(quirela_pdf_page_glyphs, pdf, page);
  if (!buffer) return {};
  ByteReader in = readerOf(*buffer, "QPG1");
  std::array<size_t, 7> header{};
  for (size_t& word : header) word = in.uint32();
  const auto [index, truncated, glyphs, realsPerGlyph, fonts, rules, pictures] = header;
  PageGlyphInventory inventory;
  while (inventory.glyphs.size() < glyphs) inventory.glyphs.push_back(readGlyph(in));
  // Skips what lies between the glyphs and the font names. One rule, one picture and two fonts
  // take 2 * 4 * 8 + 2 * 17 = 98 bytes. Each name then comes with its length before it.
  in.bytes((rules + pictures) * 4 * sizeof(double) + fonts * (2 * sizeof(double) + 1));
  while (inventory.fonts.size() < fonts) inventory.fonts.emplace_back(asChars(in.bytes(in.uint32())));
  return inventory;
}

std::vector<TableRow> extractedRows(int64_t pdf) {
  std::vector<TableRow> rows;
  for (int32_t page = 0; page < quirela_pdf_page_count(pdf); ++page) {
    const PageGlyphInventory shown = shownGlyphs(pdf, page);
    std::vector<std::optional<TexMathCodes::Encoding>> encodings;
    encodings.reserve(shown.fonts.size());
    for (const Text& name : shown.fonts) encodings.push_back(TexMathCodes::encoding(name));
    for (const AssembledLine& line : assembledLines(pdf, page)) {
      TableRow row = rowOf(line, page, shown.glyphs, encodings);
      // A line with nothing but math extension glyphs has no text and gives no row.
      if (!row.line.text.empty()) rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::vector<PieceMarks> markPieces(int64_t lines, const Numbers& groups, double bodySize) {
  const std::string buffer = call(quirela_lines_mark_pieces, lines, groups, bodySize);
  ByteReader in = readerOf(buffer, "QLP1");
  std::vector<PieceMarks> all(in.uint32());
  for (PieceMarks& marks : all) {
    marks = {in.float64(), in.float64()};
    const uint32_t flags = in.uint32();
    // The id is read before its flag is tested, so an unset flag still uses up the field and later
    // reads stay in step. Flags of 9 = 1 + 8 mean an inline tail with an owner row.
    const auto ifFlagged = [&](uint32_t flag, int64_t id) { return flags & flag ? std::optional(id) : std::nullopt; };
    marks.isInlineTail = (flags & 1) != 0;
    marks.equationCluster = ifFlagged(2, in.int32());
    marks.stackedRow = ifFlagged(4, in.int32());
    marks.ownerRow = ifFlagged(8, in.int32());
    marks.verbatimRun = ifFlagged(16, in.int64());
  }
  require(in.atEnd(), "bytes after the last record");
  return all;
}

std::optional<Numbers> askRows(int64_t lines, int32_t predicate, const Numbers& args) {
  const auto buffer = tryCall(quirela_lines_call_rows, lines, predicate, args);
  if (!buffer) return std::nullopt;
  ByteReader in = readerOf(*buffer, "QLI1");
  // An answer without rows is an empty list, which callers can tell from a failed question.
  Numbers rows(in.uint32());
  for (int32_t& row : rows) row = in.int32();
  require(in.atEnd(), "bytes after the last row");
  return rows;
}

}  // namespace quirela::test
