// Page content, cut into up to three streams at points that the input chooses.

#include <algorithm>
#include <vector>

#include "pdf/ContentLexer.hpp"

using namespace quirela::RozIDU;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<size_t> streamEnds;
  for (size_t at = 0; at < std::min<size_t>(size, 2); ++at) streamEnds.push_back(size * data[at] / 256);
  std::sort(streamEnds.begin(), streamEnds.end());
  ContentLexer lexer({data, size}, streamEnds);
  lexer.runOperators([](ContentLexer::Code, OperandStack&) {});
  return 0;
}
