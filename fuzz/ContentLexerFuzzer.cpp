// Page content, cut into up to three streams where the first two bytes choose. A byte below 255 cuts the rest at that
// many 255ths of its length, and the byte there separates two streams, as in a page's joined contents; 255 cuts
// nowhere.

#include <algorithm>
#include <vector>

#include "pdf/ContentLexer.hpp"

using namespace quirela::RozIDU;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t choices = 2;
  constexpr uint8_t noCut = 255;
  if (size < choices) return 0;
  const quirela::ByteView content(data + choices, size - choices);
  std::vector<size_t> streamEnds;
  for (size_t at = 0; at < choices; ++at) {
    if (data[at] != noCut) streamEnds.push_back(content.size() * data[at] / noCut);
  }
  std::sort(streamEnds.begin(), streamEnds.end());
  ContentLexer lexer(content, streamEnds);
  lexer.runOperators([](ContentLexer::Code, OperandStack&) {});
  return 0;
}
