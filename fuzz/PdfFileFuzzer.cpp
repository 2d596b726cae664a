#include "support/PdfReading.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto file = quirela::test::openPdf(quirela::asChars({data, size}))) quirela::test::countOperators(*file);
  return 0;
}
