// Turns the content of a page or a form into operators and their operands.
//
// A page's content streams are segments of one buffer. No token spans two of them, but arrays, dictionaries and the
// operand stack do. Operands borrow from the buffer or from an arena that is wound back after each operator, so
// reading allocates nothing once it is under way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

  // May be called by `body` just after an m or l: reads on through the segments of the path that follow it, two numbers
  // and m or l each, handing them to `take(Code, x, y)` in place of `body`. It reads them only where releasing the
  // operands of each would change nothing: the stack holds only leftovers already released, with room for two numbers
  // more, and nothing was read out of line. There `body` takes both numbers of each and leaves everything as it was.
  template <class TakeSegment>
  [[gnu::always_inline]] inline void readSegments(TakeSegment&& take);

  // How many values inside operands the lexer of a form that this one calls may read.
  size_t valuesLeft() const { return valuesLeft_; }

  // Whether an operator reached for operands that the stack had forgotten, or values inside operands were left out,
  // so that the content was not read whole.
  bool hasMissedOperands() const { return stack_.hasMissed() || hasDroppedValues_; }

 private:
  using Token = Lexer::Token;
  using Kind = Token::Kind;

  // No keyword is empty, so neither is a code.
  static constexpr Code endOfContent = 0;

  // The state before the operands of an operator, to return to once they are gone.
  struct Checkpoint {
    size_t height = 0;
    Arena::Mark memory;
    size_t valuesLeft = 0;
  };

  // The code of a keyword of one to three bytes, packed without a loop.
  static Code shortCode(ByteView word) {
    Code packed = word[0];
    if (word.size() > 1) packed = packed << 8 | word[1];
    if (word.size() > 2) packed = packed << 8 | word[2];
    return packed;
  }

  // Marks a token that is read and gives no operator.
  static constexpr Code readOn = UINT32_MAX;

  // Content is mostly numbers and short operators, and these are read inline; everything else, out of line.
  inline Code readOperator();
  inline Code takeOperator(Code found);
  Code takeInlineImage();
  Code readOtherToken();
  inline void releaseOperands();
  void releaseLeftovers();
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
  // The last operator, and the height of the stack when it came: what it leaves of its operands is released before
  // the next.
  size_t operatorHeight_ = 0;
  Code operator_ = endOfContent;
  bool hasReadOutOfLine_ = false;  // since the operands were last released
  bool hasDroppedValues_ = false;
  bool broken_ = false;  // A string was cut short by the end of its segment, which spoils the operand around it.
};

// How many operands each operator takes, found without a branch: no two operators share a slot. SC, SCN, sc and scn
// take a varying number and count as taking none, so their operands stay on the stack.
class ContentArities {
 public:
  using Code = ContentLexer::Code;

  consteval ContentArities() {
    add(1, {"BMC", "CS", "cs", "Do", "EI", "G", "g", "gs", "i", "j", "J", "M", "MP"});
    add(1, {"ri", "sh", "Tc", "Tj", "TJ", "TL", "Tr", "Ts", "Tw", "Tz", "w", "'"});
    add(2, {"BDC", "d", "d0", "DP", "l", "m", "Td", "TD", "Tf"});
    add(3, {"RG", "rg", "\""});
    add(4, {"K", "k", "re", "v", "y"});
    add(6, {"c", "cm", "d1", "Tm"});
  }

  size_t operator[](Code code) const {
    const Slot slot = slots_[slotOf(code)];
    return slot.code == code ? slot.arity : 0;
  }

 private:
  struct Slot {
    Code code = 0;
    uint32_t arity = 0;
  };

  static constexpr size_t slotOf(Code code) { return (code * 0xEA82A331U) >> 25; }

  consteval void add(uint32_t arity, std::initializer_list<std::string_view> keywords) {
    for (const std::string_view keyword : keywords) {
      Slot& slot = slots_[slotOf(ContentLexer::code(keyword))];
      if (slot.code != 0) fail("two operators share a slot");
      slot = {ContentLexer::code(keyword), arity};
    }
  }

  std::array<Slot, 128> slots_{};
};

inline constexpr ContentArities contentArities;

template <class TakeSegment>
[[gnu::always_inline]] inline void ContentLexer::readSegments(TakeSegment&& take) {
  if (stack_.height() != checkpoint_.height || hasReadOutOfLine_ || !stack_.hasRoomForTwo()) return;
  Code last = endOfContent;
  lexer_.readSegments([&take, &last](uint8_t word, double x, double y) {
    last = word;
    take(last, x, y);
  });
  if (last == endOfContent) return;
  // As the last segment would have left them: it came on its numbers, above the leftovers.
  operatorHeight_ = stack_.height() + contentArities[last];
  operator_ = last;
}

inline void ContentLexer::releaseOperands() {
  // An empty stack has nothing to drop, nor has it forgotten anything.
  if (stack_.height() != 0) stack_.dropBelow(operatorHeight_, contentArities[operator_]);
  // Most operators take all that is on the stack, and most operands are numbers, which leave nothing to release: only
  // tokens read out of line take memory or values inside operands.
  if (stack_.height() == 0 && checkpoint_.height == 0) [[likely]] {
    if (!hasReadOutOfLine_) return;
    arena_.rewind(checkpoint_.memory);
    valuesLeft_ = checkpoint_.valuesLeft;
    checkpoint_.memory = arena_.mark();
  } else if (hasReadOutOfLine_ || stack_.height() != checkpoint_.height || stack_.empty()) {
    releaseLeftovers();
  } else {
    // The same leftovers, and nothing read since that takes memory or values: releasing them would change nothing.
    return;
  }
  hasReadOutOfLine_ = false;
}

inline ContentLexer::Code ContentLexer::takeOperator(Code found) {
  if (found == code("BI")) [[unlikely]] {
    return takeInlineImage();
  }
  operatorHeight_ = stack_.height();
  operator_ = found;
  return found;
}

// Numbers and words, of which content is mostly made, are read first and without a token.
[[gnu::always_inline]] inline ContentLexer::Code ContentLexer::readOperator() {
  static_assert(longestOperator < 4, "true, false and null are no operators");
  releaseOperands();
  for (;;) {
    OperandStack::Room room = stack_.room();
    const ByteView word =
        lexer_.readNumbersUpToWord(longestOperator, [&room, this](Value value) { stack_.pushInto(room, value); });
    stack_.settle(room);
    const Code found = word.empty() ? readOtherToken() : takeOperator(shortCode(word));
    if (found != readOn) return found;
  }
}

}  // namespace quirela::RozIDU
