// The input is a line table, so its geometry and its texts can be anything.
#include "LinesExercise.hpp"
#include "support/LinesHost.hpp"

using namespace quirela;
using namespace quirela::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int64_t pdf =
      callPlain(quirela_pdf_open,
                paperOf({"BT /T 10 Tf 72 700 Td (some text) Tj /S 10 Tf (267) Tj /X 10 Tf 0 9 Td (X) Tj ET", ""}));
  const ByteView table(data, size);
  const ScopedLines joined(callPlain(quirela_lines_open, pdf, -1, table));
  const ScopedLines restated(callPlain(quirela_lines_restate, joined, table));
  if (restated != 0) fuzz::exerciseLines(restated, ReadingLineTable::decode(table));
  return 0;
}
