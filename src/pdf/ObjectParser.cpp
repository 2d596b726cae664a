/*
 * Parses by recursive descent: a token that opens an array or a dictionary leads to a loop over
 * its contents, which comes back for each value inside. All levels share the heap's one member
 * list as a stack, each owning what lies above its own start. When the heap runs out, a flag ends
 * every loop and the whole value is dropped, not returned in part.
 */
#include "pdf/ObjectParser.hpp"

#include "pdf/Limits.hpp"
#include "pdf/Security.hpp"

namespace quirela::RozIDU {
namespace {

using Kind = Lexer::Token::Kind;

bool opensValue(Kind kind) { return kind == Kind::value || kind == Kind::arrayStart || kind == Kind::dictionaryStart; }

}  // namespace

void ObjectParser::goBackTo(size_t earlier) {
  // The destructor charges only the net advance, so bytes about to be read again are charged here:
  // ten bytes read twice cost 20.
  heap_.chargeWork(position() - earlier);
  lexer_.seek(earlier);
}

std::optional<int64_t> ObjectParser::takeInteger() {
  const size_t before = position();
  const auto token = lexer_.takeNumber();
  if (!token) return std::nullopt;
  if (!token->integer()) goBackTo(before);
  return token->integer();
}

std::optional<Value> ObjectParser::parseValue(std::optional<Owner> owner) {
  heap_.members().clear();
  if (heap_.isExhausted()) return std::nullopt;
  owner_ = owner;
  const auto value = valueFrom(nextToken(), 0);
  // The flag is never reset, so a parser that gave up once yields nothing more.
  return abandoned_ ? std::nullopt : value;
}

std::optional<Value> ObjectParser::valueFrom(const Lexer::Token& token, size_t depth) {
  if (!opensValue(token.kind)) return std::nullopt;
  if (token.kind == Kind::value) return token.integer() ? integerOrReference(*token.integer()) : kept(token.value);

  const bool isArray = token.kind == Kind::arrayStart;
  // For [1 [2 3] 4] the inner array starts at 1, takes 2 and 3 from there, and cuts the list back
  // to 1 before it is pushed itself.
  const size_t first = heap_.members().size();
  isArray ? readMembers(depth + 1) : readEntries(depth + 1);
  std::optional<Value> composite;
  if (!abandoned_) {
    const auto members = std::span(heap_.members()).subspan(first);
    composite = isArray ? Value(heap_.makeArray(members)) : Value(heap_.makeDictionary(members));
  }
  heap_.members().resize(first);
  return composite;
}

Value ObjectParser::integerOrReference(int64_t number) {
  const size_t behindNumber = position();
  // 12 0 R becomes a reference to 12, its generation dropped; in 12 0 5 the 0 is given back.
  if (takeInteger() && takeKeyword("R")) return Value::ofReference(number);
  goBackTo(behindNumber);
  return Value::ofInteger(number);
}

Value ObjectParser::kept(Value value) {
  Arena& arena = heap_.arena();
  const auto string = value.string();
  if (string && owner_)
    return Value::ofString(arena.copy<uint8_t>(owner_->security->decryptString(*string, owner_->id)));
  if (lifetime_ == Lifetime::lasting) return value;
  if (const auto name = value.name()) return Value::ofName(asChars(arena.copy(asBytes(name->bytes()))));
  return string ? Value::ofString(arena.copy(*string)) : value;
}

// What cannot be a member ends the array, and is left for the value around it.
void ObjectParser::readMembers(size_t depth) {
  while (!(abandoned_ |= heap_.isExhausted())) {
    const size_t before = position();
    const Lexer::Token token = nextToken();
    if (token.kind == Kind::arrayEnd || token.kind == Kind::end) return;
    // The outermost members have depth 1, so a 64th nested array stays empty.
    if (!opensValue(token.kind) || depth >= limits::nestedValues) return goBackTo(before);
    if (const auto member = valueFrom(token, depth)) heap_.members().push_back(*member);
  }
}

// A keyword in the place of a name ends the dictionary, so one that lacks its closer before `stream` still reads.
void ObjectParser::readEntries(size_t depth) {
  while (!(abandoned_ |= heap_.isExhausted())) {
    const size_t beforeName = position();
    const Lexer::Token name = nextToken();
    if (name.kind == Kind::dictionaryEnd || name.kind == Kind::end) return;
    if (name.kind == Kind::keyword) return goBackTo(beforeName);
    if (!name.value.name()) continue;

    const size_t beforeValue = position();
    const Lexer::Token token = nextToken();
    if (token.kind == Kind::dictionaryEnd) return;
    if (depth >= limits::nestedValues) return goBackTo(beforeValue);
    const auto value = valueFrom(token, depth);
    if (!value) return;
    if (value->isNull()) continue;
    // Pushed only once the value is known, so names and values stay paired.
    heap_.members().push_back(kept(name.value));
    heap_.members().push_back(*value);
  }
}

}  // namespace quirela::RozIDU
