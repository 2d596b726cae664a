// The input is a whole file. Every page is tokenized, and the first ones also go the road of a host that holds a
// descriptor.

#include <sys/mman.h>
#include <unistd.h>

#include "Fuzzing.hpp"
#include "support/LinesHost.hpp"
#include "support/PdfReading.hpp"

using namespace quirela;
using namespace quirela::test;

namespace {

int descriptorOf(ByteView content) {
  const int descriptor = memfd_create("input", 0);
  require(pwrite(descriptor, content.data(), content.size(), 0) == std::ssize(content), "no file for the input");
  return descriptor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto file = openPdf(asChars({data, size}))) countOperators(*file);
  readFirstPages(ScopedPdf(quirela_pdf_open_fd(descriptorOf({data, size}))), 2);
  return 0;
}
