// The input is the content of a paper's pages, with a line "%page" between them, and goes the whole road of a host.
// Unlike a line table it survives most mutations, and so reaches deep into the passes.
#include <ranges>

#include "LinesExercise.hpp"
#include "support/LinesHost.hpp"

using namespace quirela;
using namespace quirela::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pages;
  for (const auto page : std::views::split(asChars({data, size}), std::string_view("%page\n"))) {
    pages.emplace_back(page.begin(), page.end());
  }
  const ScopedPdf pdf(callPlain(quirela_pdf_open, paperOf(pages)));
  if (pdf == 0) return 0;
  const auto rows = extractedRows(pdf);
  fuzz::exerciseLines(ScopedLines(callPlain(quirela_lines_open, pdf, -1, lineTable(rows))), rows);
  return 0;
}
