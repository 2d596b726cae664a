#include "pdf/ContentLexer.hpp"

#include <array>
#include <initializer_list>

#include "pdf/InlineImage.hpp"
#include "pdf/Limits.hpp"

namespace quirela::RozIDU {
namespace {

// How many operands each operator takes, found without a branch: no two operators share a slot. SC, SCN, sc and scn
// take a varying number and count as taking none, so their operands stay on the stack.
class ArityTable {
 public:
  consteval ArityTable() {
    add(1, {"BMC", "CS", "cs", "Do", "EI", "G", "g", "gs", "i", "j", "J", "M", "MP"});
    add(1, {"ri", "sh", "Tc", "Tj", "TJ", "TL", "Tr", "Ts", "Tw", "Tz", "w", "'"});
    add(2, {"BDC", "d", "d0", "DP", "l", "m", "Td", "TD", "Tf"});
    add(3, {"RG", "rg", "\""});
    add(4, {"K", "k", "re", "v", "y"});
    add(6, {"c", "cm", "d1", "Tm"});
  }

  size_t operator[](ContentLexer::Code code) const {
    const Slot slot = slots_[slotOf(code)];
    return slot.code == code ? slot.arity : 0;
  }

 private:
  struct Slot {
    ContentLexer::Code code = 0;
    uint32_t arity = 0;
  };

  static constexpr size_t slotOf(ContentLexer::Code code) { return (code * 0xEA82A331U) >> 25; }

  consteval void add(uint32_t arity, std::initializer_list<std::string_view> keywords) {
    for (const std::string_view keyword : keywords) {
      Slot& slot = slots_[slotOf(ContentLexer::code(keyword))];
      if (slot.code != 0) fail("two operators share a slot");
      slot = {ContentLexer::code(keyword), arity};
    }
  }

  std::array<Slot, 128> slots_{};
};

constexpr ArityTable arities;

// Shared, so that an operand without members takes no memory.
constexpr Array emptyArray;
constexpr Dictionary emptyDictionary;

bool opensComposite(Lexer::Token::Kind kind) {
  return kind == Lexer::Token::Kind::arrayStart || kind == Lexer::Token::Kind::dictionaryStart;
}

}  // namespace

ContentLexer::ContentLexer(ByteView bytes, std::span<const size_t> streamEnds, const ContentLexer* caller)
    : bytes_(bytes),
      streamEnds_(streamEnds),
      lexer_(bytes.first(takeSegmentEnd(0)), 0, arena_),
      allowance_(caller ? caller->valuesLeft_ : limits::valuesInsideOperands),
      valuesLeft_(allowance_),
      checkpoint_{.valuesLeft = allowance_} {}

size_t ContentLexer::takeSegmentEnd(size_t start) {
  while (!streamEnds_.empty()) {
    const size_t end = streamEnds_.front();
    streamEnds_ = streamEnds_.subspan(1);
    if (start <= end && end < bytes_.size()) return end;
  }
  return bytes_.size();
}

bool ContentLexer::enterNextSegment() {
  const size_t start = lexer_.bytes().size() + 1;
  if (start > bytes_.size()) return false;
  lexer_ = Lexer(bytes_.first(takeSegmentEnd(start)), start, arena_);
  return true;
}

[[gnu::always_inline]] inline ContentLexer::Token ContentLexer::nextToken() {
  for (;;) {
    const Token token = lexer_.next();
    if (token.value.tag() == Value::Tag::string && lexer_.takeUnterminated()) [[unlikely]] {
      broken_ = true;
      return {Kind::junk};
    }
    if (token.kind != Kind::end || !enterNextSegment()) [[likely]] {
      return token;
    }
  }
}

inline void ContentLexer::releaseOperands() {
  stack_.dropBelow(operatorHeight_, operatorArity_);
  // Most operators take all that is on the stack, and most operands are numbers, which leave nothing to release.
  if (stack_.height() == 0 && checkpoint_.height == 0) [[likely]] {
    arena_.rewind(checkpoint_.memory);
    valuesLeft_ = checkpoint_.valuesLeft;
    checkpoint_.memory = arena_.mark();
    return;
  }
  const bool leftoversAreGone = checkpoint_.height != 0 && stack_.empty();
  if (leftoversAreGone) checkpoint_ = {stack_.height(), Arena::Mark(), allowance_};
  if (stack_.height() <= checkpoint_.height) {
    arena_.rewind(checkpoint_.memory);
    valuesLeft_ = checkpoint_.valuesLeft;
  }
  checkpoint_ = {stack_.height(), arena_.mark(), valuesLeft_};
}

// None, for an inline image that is not there after all.
inline ContentLexer::Code ContentLexer::takeOperator(Code found) {
  if (found == code("BI")) [[unlikely]] {
    const Stream* image = readInlineImage();
    if (!image) return noOperator;
    stack_.push(Value(image));
    found = code("EI");
  }
  operatorHeight_ = stack_.height();
  operatorArity_ = arities[found];
  return found;
}

// Numbers and words, of which content is mostly made, are read first and without a token.
ContentLexer::Code ContentLexer::readOperator() {
  static_assert(longestOperator < 4, "true, false and null are no operators");
  releaseOperands();
  for (;;) {
    const ByteView word = lexer_.readNumbersUpToWord(longestOperator, [this](Value value) { stack_.push(value); });
    if (!word.empty()) {
      if (const Code found = takeOperator(code(asChars(word)))) return found;
      continue;
    }
    const Token token = nextToken();
    if (token.kind == Kind::value) {
      stack_.push(token.value);
    } else if (token.kind == Kind::keyword && token.keyword().size() <= longestOperator) {
      if (const Code found = takeOperator(code(token.keyword()))) return found;
    } else if (opensComposite(token.kind)) {
      broken_ = false;
      const Value composite = readComposite(token.kind, 1);
      if (!broken_) stack_.push(composite);
    } else if (token.kind == Kind::end) {
      return endOfContent;
    }
  }
}

Value ContentLexer::readComposite(Kind opener, size_t depth) {
  const bool isArray = opener == Kind::arrayStart;
  if (depth <= limits::nestedOperands) return isArray ? Value(readArray(depth)) : Value(readDictionary(depth));
  skipNested();
  return isArray ? Value(&emptyArray) : Value(&emptyDictionary);
}

bool ContentLexer::admitValues(size_t count) {
  if (count > valuesLeft_) return false;
  valuesLeft_ -= count;
  return true;
}

const Array* ContentLexer::readArray(size_t depth) {
  const size_t first = members_.size();
  while (!broken_) {
    const Token token = nextToken();
    if (token.kind == Kind::value) {
      if (admitValues(1)) members_.emplace_back() = token.value;
    } else if (token.kind == Kind::arrayEnd || token.kind == Kind::end) {
      break;
    } else if (opensComposite(token.kind)) {
      const Value composite = readComposite(token.kind, depth + 1);
      if (admitValues(1)) members_.push_back(composite);
    }
  }
  if (members_.size() == first) return &emptyArray;
  const Array* array = arena_.make<Array>(arena_.copy<Value>(std::span(members_).subspan(first)), nullptr);
  members_.resize(first);
  return array;
}

template <class EndsEntries>
const Dictionary* ContentLexer::readEntries(size_t depth, EndsEntries endsEntries) {
  const size_t first = members_.size();
  std::optional<Value> key;
  while (!broken_) {
    const Token token = nextToken();
    if (token.kind == Kind::end || endsEntries(token)) break;
    if (token.kind != Kind::value && !opensComposite(token.kind)) continue;
    const Value value = token.kind == Kind::value ? token.value : readComposite(token.kind, depth + 1);
    if (key) {
      if (admitValues(2)) members_.insert(members_.end(), {*key, value});
      key.reset();
    } else if (value.name()) {
      key = value;
    }
  }
  if (members_.size() == first) return &emptyDictionary;
  const Dictionary* dictionary = arena_.make<Dictionary>(0, std::span(members_).subspan(first), nullptr, arena_);
  members_.resize(first);
  return dictionary;
}

const Dictionary* ContentLexer::readDictionary(size_t depth) {
  return readEntries(depth, [](const Token& token) { return token.kind == Kind::dictionaryEnd; });
}

void ContentLexer::skipNested() {
  for (size_t open = 1; open > 0 && !broken_;) {
    const Kind kind = nextToken().kind;
    if (kind == Kind::end) return;
    if (opensComposite(kind)) ++open;
    if (kind == Kind::arrayEnd || kind == Kind::dictionaryEnd) --open;
  }
}

const Stream* ContentLexer::readInlineImage() {
  broken_ = false;
  bool hasSamples = false;
  const Dictionary* entries = readEntries(0, [&](const Token& token) { return hasSamples = token.keyword() == "ID"; });
  const ByteView segment = lexer_.bytes();
  if (!hasSamples || lexer_.position() == segment.size()) return nullptr;
  const size_t start = lexer_.position() + isWhitespace(segment[lexer_.position()]);
  lexer_.seek(inlineImageEnd(segment, start, *entries, blankRuns_).value_or(segment.size()));
  return arena_.make<Stream>(*entries);
}

}  // namespace quirela::RozIDU
