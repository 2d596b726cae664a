/*
 * Handles what content holds besides plain numbers and short operators: composite operands, inline
 * images and the step from one segment to the next. Composites are read by recursion. Their
 * members gather at the end of one shared vector and become an arena object when the composite
 * closes. A string cut short raises a flag that stops the readers around it, and the unfinished
 * operand is not pushed. Arena memory and the allowance of values are wound back together, to a
 * checkpoint that follows the height of the operand stack.
 */
#include "pdf/ContentLexer.hpp"

#include "pdf/InlineImage.hpp"
#include "pdf/Limits.hpp"

namespace quirela::RozIDU {
namespace {

// Shared, so that an operand without members takes no memory.
constexpr Array emptyArray;
constexpr Dictionary emptyDictionary;

bool opensComposite(Lexer::Token::Kind kind) {
  return kind == Lexer::Token::Kind::arrayStart || kind == Lexer::Token::Kind::dictionaryStart;
}

}  // namespace

// Initialising lexer_ already calls takeSegmentEnd, so bytes_, streamEnds_ and arena_ must be
// declared before it, and allowance_ before the members that copy it.
ContentLexer::ContentLexer(ByteView bytes, std::span<const size_t> streamEnds, const ContentLexer* caller)
    : bytes_(bytes),
      streamEnds_(streamEnds),
      lexer_(bytes.first(takeSegmentEnd(0)), 0, arena_),
      allowance_(caller ? caller->valuesLeft_ : limits::valuesInsideOperands),
      valuesLeft_(allowance_),
      checkpoint_{.valuesLeft = allowance_} {}

size_t ContentLexer::takeSegmentEnd(size_t start) {
  while (!streamEnds_.empty()) {
    // Ends before the start or outside the buffer are used up and skipped: with 12 bytes, start 5
    // and ends 3 and 9, the segment ends at 9.
    const size_t end = streamEnds_.front();
    streamEnds_ = streamEnds_.subspan(1);
    if (start <= end && end < bytes_.size()) return end;
  }
  return bytes_.size();
}

bool ContentLexer::enterNextSegment() {
  // The lexer views the buffer from its first byte, so positions stay absolute, and a separator at
  // 4 makes the next segment start at 5.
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

// Operands left below those of the operator before, or values inside operands, hold memory until they are gone.
void ContentLexer::releaseLeftovers() {
  const bool leftoversAreGone = checkpoint_.height != 0 && stack_.empty();
  if (leftoversAreGone) checkpoint_ = {stack_.height(), Arena::Mark(), allowance_};
  // A higher stack holds new operands that may point into memory taken since the checkpoint, so
  // nothing is wound back and the checkpoint moves up past them.
  if (stack_.height() <= checkpoint_.height) {
    arena_.rewind(checkpoint_.memory);
    valuesLeft_ = checkpoint_.valuesLeft;
  }
  checkpoint_ = {stack_.height(), arena_.mark(), valuesLeft_};
}

// Nothing to read on, for an inline image that is not there after all.
ContentLexer::Code ContentLexer::takeInlineImage() {
  hasReadOutOfLine_ = true;
  const Stream* image = readInlineImage();
  if (!image) return readOn;
  stack_.push(Value(image));
  // Measured after the push, so that the image counts as the one operand of EI and is dropped with
  // it.
  operatorHeight_ = stack_.height();
  operator_ = code("EI");
  return code("EI");
}

ContentLexer::Code ContentLexer::readOtherToken() {
  hasReadOutOfLine_ = true;
  const Token token = nextToken();
  if (token.kind == Kind::value) {
    stack_.push(token.value);
  } else if (token.kind == Kind::keyword && token.keyword().size() <= longestOperator) {
    return takeOperator(code(token.keyword()));
  } else if (opensComposite(token.kind)) {
    // A cut string outside a composite raises the flag too, and must not spoil this one.
    broken_ = false;
    const Value composite = readComposite(token.kind, 1);
    if (!broken_) stack_.push(composite);
  } else if (token.kind == Kind::end) {
    return endOfContent;
  }
  return readOn;
}

Value ContentLexer::readComposite(Kind opener, size_t depth) {
  const bool isArray = opener == Kind::arrayStart;
  if (depth <= limits::nestedOperands) return isArray ? Value(readArray(depth)) : Value(readDictionary(depth));
  // The empty result still fills its place, so a dictionary keeps its keys and values paired.
  skipNested();
  return isArray ? Value(&emptyArray) : Value(&emptyDictionary);
}

bool ContentLexer::admitValues(size_t count) {
  // A pair is refused whole: with 1 left, a request for 2 takes nothing. Callers read on to the
  // closer either way.
  if (count > valuesLeft_) {
    hasDroppedValues_ = true;
    return false;
  }
  valuesLeft_ -= count;
  return true;
}

const Array* ContentLexer::readArray(size_t depth) {
  // Nested composites shrink the vector back to their own start. `[1 [2 3] 4]` thus ends as three
  // adjacent members, and uses 5 of the allowance.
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
    // A value that is no name is passed over where a key is due: `/A 1 2 /B 3` gives A 1 and B 3.
    if (key) {
      if (admitValues(2)) {
        members_.push_back(*key);
        members_.push_back(value);
      }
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
  // Either kind of closer ends a level, and counting instead of recursing keeps deep nesting off
  // the call stack.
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
  // Fetched after the entries, which may have run on into a later segment.
  const ByteView segment = lexer_.bytes();
  if (!hasSamples || lexer_.position() == segment.size()) return nullptr;
  // At most one whitespace byte is skipped, since the next may already be a sample.
  const size_t start = lexer_.position() + isWhitespace(segment[lexer_.position()]);
  // The samples of every later image begin beyond this one's start.
  blankRuns_.forgetBefore(start);
  lexer_.seek(inlineImageEnd(segment, start, *entries, blankRuns_).value_or(segment.size()));
  return arena_.make<Stream>(*entries);
}

}  // namespace quirela::RozIDU
