// The tokens of PDF syntax. Every token but the last moves on, so reading ends, and the position stays in the bytes.

#include "Fuzzing.hpp"
#include "pdf/Lexer.hpp"

using namespace quirela;
using namespace quirela::RozIDU;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Arena arena;
  Lexer lexer({data, size}, 0, arena);
  for (size_t before = 0;; before = lexer.position()) {
    const Lexer::Token token = lexer.next();
    require(lexer.position() <= size, "the lexer reads past the end");
    if (token.kind == Lexer::Token::Kind::end) break;
    require(lexer.position() > before, "a token takes no bytes");
  }
  return 0;
}
