// The CMap of a composite font and the codes that a ToUnicode map leaves blank, read from a stream of the input.
// Every code that the CMap's code space cuts from the input takes at least one byte and at most what is left.

#include "Fuzzing.hpp"
#include "pdf_content/fonts/BlankCodes.hpp"
#include "pdf_content/fonts/EmbeddedCMap.hpp"
#include "support/PdfBuilder.hpp"
#include "support/PdfReading.hpp"

using namespace quirela;

namespace {

void cutIntoCodes(const EmbeddedCMap& map, ByteView shown) {
  const CodeSpace space = map.codeSpace();
  while (!shown.empty()) {
    const size_t length = space.length(shown);
    require(length >= 1 && length <= shown.size(), "a code of no bytes, or of more than are left");
    map.cid(codeValue(shown.first(length)));
    shown = shown.subspan(length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test::PdfBuilder pdf;
  const int number = pdf.addStream("", asChars({data, size}));
  const auto file = test::openPdf(pdf.build());
  const auto object = file ? file->object(number) : std::nullopt;
  const RozIDU::Stream* stream = object ? object->stream() : nullptr;
  if (!stream) return 0;
  CodespaceMemory memory;
  const auto map = EmbeddedCMap::read(*stream, memory);
  if (map && !map->isRefused()) cutIntoCodes(*map, {data, std::min<size_t>(size, 64)});
  BlankCodes::inToUnicode(*stream);
  return 0;
}
