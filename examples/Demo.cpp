// A small host: reads a paper, prepares reading mode, adds a highlight and merges the ink of two devices.

#include <simdjson.h>

#include <algorithm>
#include <iomanip>
#include <iostream>

#include "Boundary.hpp"
#include "Model.hpp"
#include "Paper.hpp"
#include "Structure.hpp"

namespace demo {
namespace {

// The model that modelJson writes carries the same id as its own literal, so the two have to
// change together.
constexpr std::string_view fileId = "demo";

// For the many functions that take two JSON texts and return a third.
template <class Function>
std::string callWith(const std::string& purpose, Function function, std::string_view first, std::string_view second) {
  return call(purpose, function, bytesOf(first), countOf(first), bytesOf(second), countOf(second));
}

// Pads the label to 14 columns and cuts the text after 72 bytes, with dots to show that something
// was cut.
void printItem(std::string_view label, std::string_view text) {
  constexpr size_t longest = 72;
  std::cout << "  " << std::left << std::setw(14) << label << text.substr(0, longest)
            << (text.size() > longest ? "...\n" : "\n");
}

void showPages(const Paper& paper, const std::vector<Block>& blocks) {
  std::cout << "The library yields glyphs, not text, and no page height. This example reads character codes as ASCII\n"
            << "(\"?\" where that fails) and assumes pages " << paper.pageHeight << " points high.\n\n";
  for (int32_t index = 0; index < countOf(paper.pages); ++index) {
    const Page& page = paper.pages[index];
    std::cout << "Page " << index + 1 << ": " << page.glyphCount << " glyphs in " << page.rows.size() << " lines\n";
    for (const Block& block : blocks) {
      if (block.page != index) continue;
      // One role covers both heads and feet, so the position of the first row tells them apart.
      // Here y grows upwards: on a page 792 high, a row whose lower edge is above 396 is at the
      // head.
      const bool atHead = paper.rows[block.rows.front()].box.minY > paper.pageHeight / 2;
      if (block.role == Role::headerFooter) printItem(atHead ? "running head" : "running foot", block.text);
      if (block.role == Role::caption) printItem("caption", block.text);
      if (block.role == Role::equation) printItem("equation", block.text);
    }
  }
}

// Gives an empty view for a value that is missing or not a string. The view points into the
// parser's memory and must not outlive it.
std::string_view stringOrEmpty(simdjson::simdjson_result<simdjson::dom::element> value) {
  return value.is_string() ? std::string_view(value) : "";
}

void showReadingMode(const std::string& model) {
  constexpr size_t rowsShown = 16;
  simdjson::dom::parser parser;
  // The parser keeps the parsed strings itself, so the result of the call may go at once, but the
  // parser has to live as long as `rows`.
  const simdjson::dom::array rows =
      parser.parse(call("prepare reading mode", quirela_reading_prepare, bytesOf(model), countOf(model)))["blocks"];
  std::cout << "\nReading mode has " << rows.size() << " rows" << (rows.size() > rowsShown ? ", beginning:\n" : ":\n");
  // `at` walks the array from its beginning each time, which is cheap only because the loop stops
  // after 16 rows.
  for (size_t i = 0; i < std::min(rows.size(), rowsShown); ++i) {
    const std::string_view caption = stringOrEmpty(rows.at(i)["captionText"]);
    // A caption, where there is one, is shown in place of the row's text.
    printItem(rows.at(i)["kind"]["type"], caption.empty() ? stringOrEmpty(rows.at(i)["text"]) : caption);
  }
}

// Adds the highlight to an empty document and reads it back from the result, which is why both the
// annotation and its log entry are looked up at index 0.
void showHighlight(const Row& row) {
  const std::string empty =
      call("make an annotation document", quirela_annotations_empty, bytesOf(fileId), countOf(fileId));
  // The row's text may hold quotes or backslashes, so it has to pass through `jsonString`; the
  // quad is JSON already.
  const std::string highlight =
      R"({"actorDisplayName":"Demo","text":)" + jsonString(row.text) + R"(,"positions":[)" + quadJson(row) + "]}";
  simdjson::dom::parser parser;
  const simdjson::dom::element document =
      parser.parse(callWith("add a highlight", quirela_annotations_add, empty, highlight));
  std::cout << "\nA highlight on page " << row.page + 1 << ":\n";
  printItem("id", document.at_pointer("/annotations/0/id"));
  printItem("text", row.text);
  printItem("logged as", document.at_pointer("/changeLog/0/action"));
}

// Returns a new document and leaves `ink` as it was, which lets two devices branch from one shared
// text. Every stroke has the same points, so only the colour tells them apart.
std::string withStroke(const std::string& ink, const std::string& color) {
  return callWith("add a stroke", quirela_ink_add_stroke, ink,
                  R"({"pageIndex":0,"color":")" + color +
                      R"(","points":[{"x":72,"y":90,"t":0,"p":1},{"x":140,"y":92,"t":0.2,"p":1}]})");
}

void printStrokes(std::string_view device, const std::string& ink) {
  simdjson::dom::parser parser;
  std::string colors;
  // Throws if the document has no strokes at this path, and the error ends the demo through
  // `main`.
  for (const auto stroke : simdjson::dom::array(parser.parse(ink).at_pointer("/pdf/0/strokes"))) {
    colors.append(colors.empty() ? "" : ", ").append(std::string_view(stroke["color"]));
  }
  printItem(device, colors);
}

// Both devices start from a document with one black stroke. The phone then adds a red one and the
// tablet a blue one, neither knowing of the other, and each merges the other's document into its
// own.
void showInkMerge() {
  const std::string shared =
      withStroke(call("make an ink document", quirela_ink_empty, bytesOf(fileId), countOf(fileId)), "#000000");
  const std::string phone = withStroke(shared, "#ff0000");
  const std::string tablet = withStroke(shared, "#0000ff");
  const std::string onPhone = callWith("merge ink", quirela_merge_ink_documents, phone, tablet);
  const std::string onTablet = callWith("merge ink", quirela_merge_ink_documents, tablet, phone);
  // Compares the whole texts, so the order of the strokes and the way the JSON is written must
  // agree too. After this, `onPhone` can stand for both results.
  if (onPhone != onTablet) throw std::runtime_error("the two devices merged differently");

  std::cout << "\nStrokes, by colour, on two devices that wrote while apart:\n";
  printStrokes("phone", phone);
  printStrokes("tablet", tablet);
  printStrokes("merged", onPhone);
  std::cout << "Both devices now hold the same " << onPhone.size() << " bytes.\n";
}

// The handle stays open while the paper is read and its blocks are found. Both results hold their
// own copies, so the later steps no longer ask the PDF anything.
void run(const std::string& path) {
  const PdfHandle pdf(quirela_pdf_open_path(bytesOf(path), countOf(path)),
                      "open " + path + ": it is missing, not a PDF, beyond repair or needs a password");
  const Paper paper = readPaper(pdf.id());
  const std::vector<Block> blocks = findBlocks(pdf.id(), paper);
  showPages(paper, blocks);
  showReadingMode(modelJson(paper, blocks));
  // A paragraph of more than one row is likely to be running text rather than a stray line. Only
  // its first row is highlighted, and a paper without such a paragraph shows no highlight.
  const auto isProse = [](const Block& block) { return block.role == Role::paragraph && block.rows.size() > 1; };
  if (const auto prose = std::ranges::find_if(blocks, isProse); prose != blocks.end()) {
    showHighlight(paper.rows[prose->rows.front()]);
  }
  showInkMerge();
}

}  // namespace
}  // namespace demo

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quirela_demo file.pdf\n";
    return 2;
  }
  // Catching here makes sure that the stack is unwound, so open handles are closed before the
  // message is printed. The exit status is 1 for a failure and 2 for wrong usage.
  try {
    demo::run(argv[1]);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "demo: " << error.what() << '\n';
    return 1;
  }
}
