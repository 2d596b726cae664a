// Turns the content of a page or a form into operators and their operands.
//
// A page's content streams are segments of one buffer. No token spans two of them, but arrays, dictionaries and the
// operand stack do. Operands borrow from the buffer or from an arena that is wound back after each operator, so
// reading allocates nothing once it is under way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pdf/Arena.hpp"
#include "pdf/InlineImage.hpp"
#include "pdf/Lexer.hpp"
#include "pdf/Objects.hpp"
#include "pdf/OperandStack.hpp"

namespace quirela::RozIDU {

class ContentLexer {
 public:
  // The bytes of a keyword, the first one highest: `case ContentLexer::code("Tj"):`.
  using Code = uint32_t;
  static constexpr size_t longestOperator = 3;

  static constexpr Code code(std::string_view keyword) {
    Code packed = 0;
    for (const char byte : keyword) packed = packed << 8 | static_cast<uint8_t>(byte);
    return packed;
  }

  // `streamEnds` are the positions of the bytes that separate streams. Both views must outlive the lexer. The lexer of
  // a form names that of its `caller`, and the two share one allowance of values inside operands.
  explicit ContentLexer(ByteView bytes, std::span<const size_t> streamEnds = {}, const ContentLexer* caller = nullptr);

  ContentLexer(const ContentLexer&) = delete;
  ContentLexer& operator=(const ContentLexer&) = delete;

  // Calls `body(Code, OperandStack&)` for each operator, then removes those of its operands that `body` left. An
  // inline image arrives as EI, with a stream on the stack. Longer keywords are no operators and are passed over.
  template <class Body>
  void runOperators(Body&& body) {
    for (Code next = readOperator(); next != endOfContent; next = readOperator()) body(next, stack_);
  }

  // How many values inside operands the lexer of a form that this one calls may read.
  size_t valuesLeft() const { return valuesLeft_; }

  // Whether an operator reached for operands that the stack had forgotten, so that the content was not read whole.
  bool hasMissedOperands() const { return stack_.hasMissed(); }

 private:
  using Token = Lexer::Token;
  using Kind = Token::Kind;

  // No keyword is empty, so neither is a code.
  static constexpr Code endOfContent = 0;
  static constexpr Code noOperator = 0;

  // The state before the operands of an operator, to return to once they are gone.
  struct Checkpoint {
    size_t height = 0;
    Arena::Mark memory;
    size_t valuesLeft = 0;
  };

  Code readOperator();
  Code takeOperator(Code found);
  inline void releaseOperands();
  inline Token nextToken();
  bool enterNextSegment();
  size_t takeSegmentEnd(size_t start);

  Value readComposite(Kind opener, size_t depth);
  const Array* readArray(size_t depth);
  const Dictionary* readDictionary(size_t depth);
  template <class EndsEntries>
  const Dictionary* readEntries(size_t depth, EndsEntries endsEntries);
  void skipNested();
  bool admitValues(size_t count);
  const Stream* readInlineImage();

  ByteView bytes_;
  std::span<const size_t> streamEnds_;  // Those not reached yet.
  Arena arena_;
  Lexer lexer_;
  OperandStack stack_;
  BlankRuns blankRuns_;
  std::vector<Value> members_;  // Of the arrays and dictionaries being read, the innermost last.
  size_t allowance_;
  size_t valuesLeft_;
  Checkpoint checkpoint_;
  size_t operatorHeight_ = 0;
  size_t operatorArity_ = 0;
  bool broken_ = false;  // A string was cut short by the end of its segment, which spoils the operand around it.
};

}  // namespace quirela::RozIDU
