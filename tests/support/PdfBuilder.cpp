/*
 * Keeps objects as text under their numbers and writes them out as one file, noting the byte
 * offset of each for the cross-reference table. The catalog and page tree are made only in build,
 * once all pages are known.
 */
#include "support/PdfBuilder.hpp"

#include <algorithm>

namespace quirela::test {

std::string ref(int number) { return std::to_string(number) + " 0 R "; }

std::string streamObject(std::string_view entries, std::string_view data) {
  // The length covers the data alone, not the line break before endstream.
  return "<</Length " + std::to_string(data.size()) + " " + std::string(entries) + ">>\nstream\n" + std::string(data) +
         "\nendstream";
}

// Goes by the highest number, not the count, and never below 3: after set(10, ...) the next is 11.
int PdfBuilder::nextNumber() const { return std::max(pageTree, objects_.empty() ? 0 : objects_.rbegin()->first) + 1; }

int PdfBuilder::add(std::string_view object) {
  const int number = nextNumber();
  set(number, object);
  return number;
}

int PdfBuilder::addPage(std::string_view content, std::string_view entries) {
  const int contents = addStream("", content);
  pages_.push_back(add("<</Type/Page/Parent " + ref(pageTree) + "/MediaBox[0 0 612 792]/Contents " + ref(contents) +
                       std::string(entries) + ">>"));
  return pages_.back();
}

std::string PdfBuilder::build(std::string_view catalogEntries, std::string_view trailerEntries) const {
  std::string kids;
  for (const int page : pages_) kids += ref(page);
  auto objects = objects_;
  // emplace keeps an object already set under this number, so a caller's own catalog or page tree
  // wins.
  objects.emplace(catalog, "<</Type/Catalog/Pages " + ref(pageTree) + std::string(catalogEntries) + ">>");
  objects.emplace(pageTree, "<</Type/Pages/Count " + std::to_string(pages_.size()) + "/Kids[" + kids + "]>>");

  std::string file = "%PDF-1.7\n";
  std::string table = "xref\n0 1\n0000000000 65535 f \n";
  for (const auto& [number, object] : objects) {
    const std::string offset = std::to_string(file.size());
    // A subsection for each object allows gaps in the numbering. Offsets are padded to ten digits,
    // so 57 is written 0000000057.
    table += std::to_string(number) + " 1\n" + std::string(10 - offset.size(), '0') + offset + " 00000 n \n";
    file += std::to_string(number) + " 0 obj\n" + object + "\nendobj\n";
  }
  // The table follows the objects directly, so the size of `file` is the offset that startxref
  // needs.
  return file + table + "trailer\n<</Size " + std::to_string(nextNumber()) + "/Root " + ref(catalog) +
         std::string(trailerEntries) + ">>\nstartxref\n" + std::to_string(file.size()) + "\n%%EOF\n";
}

}  // namespace quirela::test
