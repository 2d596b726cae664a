#include "platform/json/Item.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "platform/Buffer.hpp"
#include "platform/Failure.hpp"
#include "platform/json/Writer.hpp"
#include "platform/text/Unicode.hpp"

namespace quirela::json {
namespace {

namespace ondemand = simdjson::ondemand;

static_assert(sizeof(ondemand::value) <= 24 && alignof(ondemand::value) <= 8);
static_assert(std::is_trivially_copyable_v<ondemand::value> && std::is_trivially_destructible_v<ondemand::value>);

[[noreturn]] void failOn(simdjson::error_code error) {
  if (error == simdjson::MEMALLOC) throw std::bad_alloc();
  if (error == simdjson::INCORRECT_TYPE) fail("JSON value of the wrong kind");
  fail("malformed JSON");
}

template <class T>
T got(simdjson::simdjson_result<T>&& result) {
  T value{};
  if (const auto error = std::move(result).get(value)) failOn(error);
  return value;
}

// What follows reaches into the parser as this version builds it: its members `parser::implementation`,
// `parser::string_buf`, `parser::_capacity`, `document::iter`, `value::iter`, `value_iterator::peek_start`,
// `json_iterator::_depth` and the core's `_capacity`, a string buffer of five thirds of the text's length and the
// padding, rounded up to 64, and cores that size their table of token positions at the text's length rounded up to 64,
// plus 9 entries, which a lent table must match. Another version is to be read again for each.
static_assert(simdjson::SIMDJSON_VERSION_MAJOR == 3 && simdjson::SIMDJSON_VERSION_MINOR == 0 &&
                  simdjson::SIMDJSON_VERSION_REVISION == 1,
              "the JSON reader relies on the private members of simdjson 3.0.1 and on how its cores size their tables");

// The parser keeps its core, and with it the table of where each token of the text starts, to itself. This names the
// member, which the rules of explicit instantiation let a template do.
using Core = std::unique_ptr<simdjson::internal::dom_parser_implementation>;
Core ondemand::parser::*coreMember();

template <Core ondemand::parser::*member>
struct CoreAccess {
  friend Core ondemand::parser::*coreMember() { return member; }
};
template struct CoreAccess<&ondemand::parser::implementation>;

// The parser's buffer for unescaped strings, which its allocation reports as made even where it could not be.
using Strings = std::unique_ptr<uint8_t[]>;
Strings ondemand::parser::*stringsMember();

template <Strings ondemand::parser::*member>
struct StringsAccess {
  friend Strings ondemand::parser::*stringsMember() { return member; }
};
template struct StringsAccess<&ondemand::parser::string_buf>;

// The length of text that the parser's buffers are made for, and the same of its core, which each would otherwise
// set only by allocating buffers of that length.
size_t ondemand::parser::*parserCapacityMember();

template <size_t ondemand::parser::*member>
struct ParserCapacityAccess {
  friend size_t ondemand::parser::*parserCapacityMember() { return member; }
};
template struct ParserCapacityAccess<&ondemand::parser::_capacity>;

// The core's is protected, so a kind of core may name it.
struct CoreWithCapacity : simdjson::internal::dom_parser_implementation {
  static constexpr auto capacity = &CoreWithCapacity::_capacity;
};

// A value keeps its iterator to itself too, and the iterator keeps to itself where the value's token starts: that reads
// the token's own entry of the table of token positions, where the token's text reads the next entry as well.
struct ValueWithIterator : ondemand::value {
  static constexpr auto iterator = &ValueWithIterator::iter;
};

struct IteratorWithStart : ondemand::value_iterator {
  static constexpr auto start = &IteratorWithStart::peek_start;
};

// Where the value's token starts. The entry of the token after it may lie in pages that a long list has given back.
const char* tokenStart(const ondemand::value& value) {
  return reinterpret_cast<const char*>((value.*ValueWithIterator::iterator.*IteratorWithStart::start)());
}

// A document likewise keeps the iterator that walks its tokens to itself.
ondemand::json_iterator ondemand::document::*iteratorMember();

template <ondemand::json_iterator ondemand::document::*member>
struct IteratorAccess {
  friend ondemand::json_iterator ondemand::document::*iteratorMember() { return member; }
};
template struct IteratorAccess<&ondemand::document::iter>;

// And the iterator keeps to itself how deep it stands, which going back to the start of a value sets.
ondemand::depth_t ondemand::json_iterator::*depthMember();

template <ondemand::depth_t ondemand::json_iterator::*member>
struct DepthAccess {
  friend ondemand::depth_t ondemand::json_iterator::*depthMember() { return member; }
};
template struct DepthAccess<&ondemand::json_iterator::_depth>;

// The table of token positions holds four bytes for each byte of the text, which makes it the largest of what a
// reading claims, and the parser would take it from the heap in pages that each fault on first use. This lends the
// parser a buffer of ours instead, in huge pages where the system has them, and takes it back before the parser could
// free it as its own. The parser is made ready for no text at all and then given its string buffer and told the length
// that both fit, so that it never allocates a table of that length only to drop it.
class TokenTable {
 public:
  explicit TokenTable(ondemand::parser& parser) : parser_(parser) {}
  TokenTable(const TokenTable&) = delete;
  TokenTable& operator=(const TokenTable&) = delete;
  ~TokenTable() { takeBack(); }

  // Gives the parser room for a text of `length` bytes, so that it never allocates its own while reading one: a parser
  // that found its buffers too short would allocate again, and free the lent table as its own.
  void fit(size_t length) {
    if (lent_ && parser_.capacity() >= length) {
      reuseBuffer(lent_.get());
      return;
    }
    takeBack();
    if (length > parser_.max_capacity()) failOn(simdjson::CAPACITY);
    if (const auto error = parser_.allocate(0)) failOn(error);
    // One entry for each byte and a few past the end, as the parser's own table has.
    constexpr size_t block = 64;
    lentEntries_ = (length + block - 1) / block * block + entriesPastTheEnd;
    auto lent = makeBuffer<uint32_t>(lentEntries_);
    lent[0] = 0;
    // The string buffer is sized as the parser sizes its own: escapes in the text shrink, and an empty string takes
    // more room than its text. It stays on the heap, since a reading writes only the strings it unescapes, which a
    // huge page would hold resident whole.
    auto& strings = parser_.*stringsMember();
    strings.reset();
    strings.reset(new (std::nothrow)
                      uint8_t[(5 * length / 3 + simdjson::SIMDJSON_PADDING + block - 1) / block * block]);
    if (!strings) throw std::bad_alloc();
    auto& core = *(parser_.*coreMember());
    core.structural_indexes.reset(lent.get());
    core.*CoreWithCapacity::capacity = length;
    parser_.*parserCapacityMember() = length;
    lent_ = std::move(lent);
  }

  // Past the last token of the text that was read.
  const uint32_t* end() const { return lent_.get() + (parser_.*coreMember())->n_structural_indexes; }

  // A text has fewer tokens than bytes, so the table that its tokens fill ends well before the room made for it, and
  // the last huge page that they reached would hold the rest resident: once the tokens are found, the pages wholly
  // past them go back. The few entries that follow the last token stay, since the parser reads one past it.
  void releaseUnused() const {
    if (lent_) {
      releaseBufferPages(lent_.get(), static_cast<size_t>(end() - lent_.get() + entriesPastTheEnd) * sizeof(uint32_t),
                         lentEntries_ * sizeof(uint32_t));
    }
  }

  // Gives back the pages of the table that hold only tokens from `from` up to `to`.
  void release(const uint32_t* from, const uint32_t* to) const {
    if (lent_ && from < to) {
      releaseBufferPages(lent_.get(), static_cast<size_t>(from - lent_.get()) * sizeof(uint32_t),
                         static_cast<size_t>(to - lent_.get()) * sizeof(uint32_t));
    }
  }

 private:
  // The parser is left as made for no text, with no table of its own and none of ours.
  void takeBack() {
    if (lent_) {
      auto& core = *(parser_.*coreMember());
      static_cast<void>(core.structural_indexes.release());
      core.*CoreWithCapacity::capacity = 0;
      parser_.*parserCapacityMember() = 0;
    }
    lent_.reset();
  }

  static constexpr size_t entriesPastTheEnd = 9;

  ondemand::parser& parser_;
  Buffer<uint32_t> lent_;
  size_t lentEntries_ = 0;
};

}  // namespace

// What one reading of a text owns: the parser and its table of tokens, the padded copy of the text, a second pass for
// values that are read apart, and the state of a check of spelling.
struct detail::Pass {
  explicit Pass(DateStyle style) : dates(style) {}

  // Reads the one value of `text`, which stands inside `depth` containers. The text is read as the first element of
  // an array, so that every value, the outermost too, is read alike; the second element is a mark of ours, found where
  // it was put, so that nothing in the text can close the array early.
  void run(std::string_view text, uint32_t depth, void* context, Item::ItemVisit read) {
    constexpr std::string_view opening = "[";
    constexpr std::string_view closing = ",0]";
    const size_t length = opening.size() + text.size() + closing.size();
    if (length + simdjson::SIMDJSON_PADDING > room) {
      padded = makeBuffer<char>(length + simdjson::SIMDJSON_PADDING);
      room = length + simdjson::SIMDJSON_PADDING;
    } else {
      reuseBuffer(padded.get());
    }
    char* out = std::copy(opening.begin(), opening.end(), padded.get());
    out = std::copy(text.begin(), text.end(), out);
    const char* const mark = std::copy(closing.begin(), closing.end(), out) - 2;
    std::memset(padded.get() + length, ' ', simdjson::SIMDJSON_PADDING);

    tokens.fit(length);
    ondemand::document document = got(parser.iterate(padded.get(), length, room));
    tokens.releaseUnused();
    iterator = &(document.*iteratorMember());
    readLength = length;
    size_t count = 0;
    bool isMarked = false;
    for (auto element : got(document.get_array())) {
      if (element.error()) failOn(element.error());
      ondemand::value& value = element.value_unsafe();
      if (++count == 1) {
        Item item(*this, depth);
        std::memcpy(item.handle_.data(), &value, sizeof value);
        read(context, item);
      } else {
        require(count == 2 && value.raw_json_token().data() == mark, "malformed JSON");
        isMarked = true;
        static_cast<void>(got(value.get_int64()));
      }
    }
    require(isMarked, "malformed JSON");
  }

  Pass& apart() {
    if (!inner) inner = std::make_unique<Pass>(dates);
    return *inner;
  }

  // The text from `start` to the end of what is being read.
  std::string_view textFrom(const char* start) const {
    return {start, static_cast<size_t>(padded.get() + readLength - start)};
  }

  // Moves the parser past the container that it stands at, whose text a reader has checked and found to close at
  // `closing`, as passing over it would: the token of that bracket is found in the table, rather than counting the
  // brackets of every token in between. Where the reader counted the container's tokens, `tokenCount`, the table is
  // looked at that far on alone, and searched only where the bracket is not there. Positions in the table only grow,
  // so the token found there is the one that the search finds. False, with nothing moved, where the table has no
  // token at `closing`.
  bool passOver(const char* closing, size_t tokenCount = 0) {
    ondemand::json_iterator& json = *iterator;
    const auto offset = static_cast<uint32_t>(closing - padded.get());
    const uint32_t* token = json.position();
    const uint32_t* const end = tokens.end();
    if (tokenCount != 0 && tokenCount <= static_cast<size_t>(end - token) && token[tokenCount - 1] == offset) {
      token += tokenCount - 1;
    } else {
      token = firstTokenFrom(token, end, offset);
      if (token == end || *token != offset) return false;
    }
    // Out of the container, where reading it to its end leaves the parser.
    const auto depth = json.depth();
    json.ascend_to(depth - 1);
    json.reenter_child(token + 1, depth);
    json.ascend_to(depth - 1);
    return true;
  }

  // The first token from `token` on that stands at `offset` or after it. The table is in the order of the text, and a
  // container that a reader took may run to thousands of tokens, so the search steps ahead by doubling steps and then
  // halves the last one, rather than going token by token.
  static const uint32_t* firstTokenFrom(const uint32_t* token, const uint32_t* end, uint32_t offset) {
    // Every token before `token` stands before `offset`.
    size_t step = 1;
    while (static_cast<size_t>(end - token) > step && token[step] < offset) {
      token += step;
      step *= 2;
    }
    return std::lower_bound(token, token + std::min(step, static_cast<size_t>(end - token)), offset);
  }

  // How far into containers a token of each first byte leads: one for an opening bracket, back one for a closing one.
  // Without a branch for each kind of token, which follow one another with little pattern.
  static constexpr auto nestingStep = [] {
    std::array<int8_t, 256> steps{};
    steps['['] = steps['{'] = 1;
    steps[']'] = steps['}'] = -1;
    return steps;
  }();

  // How many elements the array that the parser stands at holds, counted in the table of tokens without reading them,
  // and how long its text is. Only a guess of room where the text turns out to be malformed.
  std::pair<size_t, size_t> arrayExtent() const {
    const char* const text = padded.get();
    const uint32_t* token = iterator->position();
    const uint32_t* const end = tokens.end();
    if (token == end || text[*token] != '[') return {0, 0};
    const uint32_t opening = *token;
    if (token + 1 != end && text[token[1]] == ']') return {0, 2};
    size_t commas = 0;
    size_t depth = 0;
    for (; token != end; ++token) {
      const auto byte = static_cast<uint8_t>(text[*token]);
      depth += static_cast<size_t>(ptrdiff_t{nestingStep[byte]});
      if (depth == 0) return {commas + 1, *token - opening + 1};
      commas += static_cast<size_t>(byte == ',' && depth == 1);
    }
    return {commas + 1, readLength - opening};
  }

  // Moves the parser back to the start of a value that it began to read at `start`, `depth` deep, wherever in the value
  // it stands, so that the value can be passed over as one that was never read.
  void goBackTo(const uint32_t* start, ondemand::depth_t depth) {
    iterator->*depthMember() = depth - 1;
    iterator->reenter_child(start, depth);
  }

  // Where a value being checked is spelt otherwise than the writer spells it.
  void check(bool isAsWritten) { isSpeltAsWritten = isSpeltAsWritten && isAsWritten; }

  // Whether a list that opens now may give back what it has read (`ReadBehind`): nothing views the text behind it, as
  // a reading that keeps its text or checks its spelling does, no reader around it may go back over it, and no list
  // around it gives back already.
  bool listMayGiveBack() const { return !keepsText && checking == 0 && goingBack == 0 && !givingBack; }

  DateStyle dates;
  // Whether what is read may view the padded copy, which the caller then keeps.
  bool keepsText = false;
  uint32_t checking = 0;  // values around the one being read whose spelling is checked
  bool isSpeltAsWritten = true;
  uint32_t goingBack = 0;   // readers around the value being read that may go back to their start
  bool givingBack = false;  // a list around it gives back what it read
  ondemand::parser parser;
  TokenTable tokens{parser};
  Buffer<char> padded;
  size_t room = 0;
  size_t readLength = 0;                        // of the text in `padded`
  ondemand::json_iterator* iterator = nullptr;  // of the text being read
  std::unique_ptr<Pass> inner;
};

namespace {

bool isSpace(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

// Where the text goes on after a value that was read, at a comma, a closing bracket or the end, when no space comes
// between. The token of a number, text, truth value or null runs up to there, and its reader has checked that it holds
// nothing but the value; a container's end is found from where the parser stands.
const char* after(ondemand::value& value, std::string_view token) {
  if (!token.starts_with('{') && !token.starts_with('[')) return token.data() + token.size();
  const char* const next = got(value.current_location());
  return isSpace(next[-1]) ? nullptr : next;
}

ondemand::value& valueOf(std::array<std::byte, 24>& handle) {
  return *std::launder(reinterpret_cast<ondemand::value*>(handle.data()));
}

// The bytes of a string whose text holds no escape, which are its value: the parser has checked them and found where
// it ends. Those of one with an escape are copied out by the parser instead.
//
// The search goes eight bytes at a time to the first quote or backslash. The string's closing quote stands in the
// text, and the padding after the text holds the words read beyond it. A flag can spread to bytes after the first
// flagged one, but never before it, so the lowest flag is exact.
std::optional<std::string_view> unescaped(const char* afterQuote) {
  static_assert(std::endian::native == std::endian::little && simdjson::SIMDJSON_PADDING >= sizeof(uint64_t));
  constexpr uint64_t ones = 0x0101'0101'0101'0101;
  constexpr uint64_t highBits = ones * 0x80;
  const auto anyEqual = [](uint64_t word, uint8_t byte) {
    const uint64_t bytes = word ^ (ones * byte);
    return (bytes - ones) & ~bytes & highBits;
  };
  for (size_t length = 0;; length += sizeof(uint64_t)) {
    uint64_t word = 0;
    std::memcpy(&word, afterQuote + length, sizeof word);
    if (const uint64_t flags = anyEqual(word, '"') | anyEqual(word, '\\')) {
      length += static_cast<size_t>(std::countr_zero(flags)) / 8;
      if (afterQuote[length] == '\\') return std::nullopt;
      return std::string_view(afterQuote, length);
    }
  }
}

// The same for the token of a string value, which runs on over the space after the string up to the next token:
// without a backslash, its last quote is the one that closes the string. A long text is searched in one call.
std::optional<std::string_view> unescapedString(std::string_view token) {
  size_t end = token.size();
  while (end > 1 && isSpace(token[end - 1])) --end;
  if (end < 2 || token[end - 1] != '"') return unescaped(token.data() + 1);
  const std::string_view text = token.substr(1, end - 2);
  if (std::memchr(text.data(), '\\', text.size()) != nullptr) return std::nullopt;
  return text;
}

// This parser misreads a real whose digits overflow 64 bits after "0.", such as 0.59223372036854775808, and refuses
// an exponent of more digits, such as 1e000000000000000000001. A number spelt with that many digits is rare, and is
// read as Document reads it.
double realOf(ondemand::value& value) {
  constexpr std::ptrdiff_t mostDigitsReadHere = 19;
  const std::string_view token = value.raw_json_token();
  if (std::ssize(token) <= mostDigitsReadHere || std::ranges::count_if(token, ascii::isDigit) <= mostDigitsReadHere) {
    return got(value.get_double());
  }
  return Document(token).root().real();
}

// A whole number spelt as a real is read as long as a double holds it exactly.
template <class Integer>
Integer integerOf(ondemand::value& value) {
  Integer integer{};
  if (value.get<Integer>().get(integer) == simdjson::SUCCESS) return integer;
  constexpr double firstInexact = 0x1p53;
  const double real = realOf(value);
  require(std::abs(real) < firstInexact && real == std::trunc(real) && (std::is_signed_v<Integer> || real >= 0),
          "JSON number is no integer");
  return static_cast<Integer>(real);
}

}  // namespace

bool Item::isNull() const {
  ondemand::value& value = valueOf(handle_);
  if (got(value.type()) != ondemand::json_type::null) return false;
  require(got(value.is_null()), "malformed JSON");
  if (pass_->checking != 0) pass_->check(value.raw_json_token() == "null");
  return true;
}

bool Item::boolean() const {
  ondemand::value& value = valueOf(handle_);
  const bool truth = got(value.get_bool());
  if (pass_->checking != 0) pass_->check(value.raw_json_token() == (truth ? "true" : "false"));
  return truth;
}

// The space after a value is checked by what holds it, so a token here is the value's text alone.
double Item::real() const {
  ondemand::value& value = valueOf(handle_);
  const double real = realOf(value);
  if (pass_->checking != 0) pass_->check(isSpeltAsWritten(real, value.raw_json_token()));
  return real;
}

namespace {

template <class Integer>
bool isIntegerSpeltAsWritten(Integer integer, std::string_view token) {
  std::array<char, 24> spelling{};
  return std::string_view(spelling.data(), std::to_chars(spelling.begin(), spelling.end(), integer).ptr) == token;
}

}  // namespace

int64_t Item::integer() const {
  ondemand::value& value = valueOf(handle_);
  const auto integer = integerOf<int64_t>(value);
  if (pass_->checking != 0) pass_->check(isIntegerSpeltAsWritten(integer, value.raw_json_token()));
  return integer;
}

uint64_t Item::unsignedInteger() const {
  ondemand::value& value = valueOf(handle_);
  const auto integer = integerOf<uint64_t>(value);
  if (pass_->checking != 0) pass_->check(isIntegerSpeltAsWritten(integer, value.raw_json_token()));
  return integer;
}

// The writer escapes what is below U+0020, and "/" under one of its options; a text with an escape in it is taken for
// spelt otherwise.
TextView Item::string() const {
  ondemand::value& value = valueOf(handle_);
  const std::string_view token = value.raw_json_token();
  if (token.starts_with('"')) {
    if (const auto plain = unescapedString(token)) {
      static_cast<void>(got(value.get_raw_json_string()));
      if (pass_->checking != 0) {
        pass_->check(token.size() == plain->size() + 2 && std::ranges::none_of(*plain, [](char byte) {
                       return static_cast<uint8_t>(byte) < 0x20 || byte == '/';
                     }));
      }
      return *plain;
    }
  }
  if (pass_->checking != 0) pass_->check(false);
  return got(value.get_string());
}

Timestamp Item::date() const {
  const Timestamp time = orFail(parseDate(string().bytes()), "Bad date");
  return pass_->dates == DateStyle::wholeSeconds ? time.wholeSeconds() : time;
}

uint32_t Item::innerDepth() const {
  require(depth_ < Document::maxDepth, "JSON nested too deeply");
  return depth_ + 1;
}

namespace {

// Whether the key that opens at `keyText`, in the padded copy, is the expected one: its bytes and closing quote. The
// words read beyond the key are those of the text after it, or of the padding.
bool isKey(const char* keyText, const ExpectedKey& expected) {
  static_assert(ExpectedKey::mostWords * sizeof(uint64_t) <= simdjson::SIMDJSON_PADDING);
  for (size_t index = 0; index < expected.wordCount; ++index) {
    uint64_t word = 0;
    std::memcpy(&word, keyText + index * sizeof word, sizeof word);
    if ((word & expected.masks[index]) != expected.bytes[index]) return false;
  }
  return expected.wordCount != 0;
}

}  // namespace

// Under a check of spelling, each key or element follows the opening bracket or a comma straight away, and a value
// its key's colon; the space after each value is checked once it is read.
void Item::eachMember(void* context, MemberVisit visit, ExpectedKeys* expected) const {
  const uint32_t depth = innerDepth();
  ondemand::value& object = valueOf(handle_);
  const bool isChecked = pass_->checking != 0;
  const char* next = isChecked ? object.raw_json_token().data() + 1 : nullptr;
  if (isChecked) pass_->check(object.raw_json_token().size() == 1);
  for (auto field : got(object.get_object())) {
    if (field.error()) failOn(field.error());
    ondemand::field& member = field.value_unsafe();
    const char* const keyText = member.key().raw();
    const ExpectedKey* told = nullptr;
    if (expected != nullptr) {
      for (const ExpectedKey& key : expected->keys) {
        if (isKey(keyText, key)) {
          told = &key;
          break;
        }
      }
      expected->told = told;
    }
    const auto plain = told != nullptr ? std::optional<std::string_view>(told->key) : unescaped(keyText);
    const std::string_view key = plain ? *plain : got(member.unescaped_key());
    Item item(*pass_, depth);
    const ondemand::value value = member.value();
    std::memcpy(item.handle_.data(), &value, sizeof value);
    ondemand::value& read = valueOf(item.handle_);
    const std::string_view token = isChecked ? read.raw_json_token() : std::string_view();
    if (isChecked) pass_->check(plain && keyText - 1 == next && token.data() == keyText + plain->size() + 2);
    if (!visit(context, key, item)) {
      item.skip();
      if (isChecked) pass_->check(false);
    }
    if (isChecked) {
      next = after(read, token);
      pass_->check(next != nullptr);
      if (next) ++next;
    }
  }
}

namespace {

// A long list holds the most of a document, and nothing reads the text or the tokens of an element again once it has
// been read: the pages of both that lie wholly behind the element being read go back to the system as the list is
// read, so that a reading holds its records beside a stretch of their text rather than beside the whole of it twice.
// The page of the list's opening stays, which judging the list's room reads.
class ReadBehind {
 public:
  explicit ReadBehind(detail::Pass& pass) : pass_(pass), isOn_(pass.listMayGiveBack()) {
    if (!isOn_) return;
    pass_.givingBack = true;
    const uint32_t* const opening = pass_.iterator->position();
    releasedTokens_ = opening + 1;
    releasedText_ = size_t{*opening} + 1;
  }
  ReadBehind(const ReadBehind&) = delete;
  ReadBehind& operator=(const ReadBehind&) = delete;
  ~ReadBehind() {
    if (isOn_) pass_.givingBack = false;
  }

  // After an element: the parser stands at the token that follows it.
  void passed() {
    if (!isOn_) return;
    const uint32_t* const next = pass_.iterator->position();
    if (next >= pass_.tokens.end()) return;
    // A token or two back may still be looked at, which the page that holds them keeps.
    const uint32_t* const behind = next - std::min<ptrdiff_t>(next - releasedTokens_, tokensKept);
    const size_t textBehind = size_t{*behind};
    if (textBehind < releasedText_ + releasedTogether) return;
    releaseBufferPages(pass_.padded.get(), releasedText_, textBehind);
    pass_.tokens.release(releasedTokens_, behind);
    releasedText_ = textBehind;
    releasedTokens_ = behind;
  }

 private:
  // Few enough calls to the system that they cost nothing beside reading the records.
  static constexpr size_t releasedTogether = size_t{64} << 10;
  static constexpr ptrdiff_t tokensKept = 16;

  detail::Pass& pass_;
  const bool isOn_;
  const uint32_t* releasedTokens_ = nullptr;  // from here on, the table is held
  size_t releasedText_ = 0;                   // and the text
};

}  // namespace

void Item::eachElement(void* context, ItemVisit visit) const {
  const uint32_t depth = innerDepth();
  ondemand::value& array = valueOf(handle_);
  ReadBehind readBehind(*pass_);
  const bool isChecked = pass_->checking != 0;
  const char* next = isChecked ? array.raw_json_token().data() + 1 : nullptr;
  if (isChecked) pass_->check(array.raw_json_token().size() == 1);
  for (auto element : got(array.get_array())) {
    if (element.error()) failOn(element.error());
    Item item(*pass_, depth);
    std::memcpy(item.handle_.data(), &element.value_unsafe(), sizeof(ondemand::value));
    ondemand::value& read = valueOf(item.handle_);
    const std::string_view token = isChecked ? read.raw_json_token() : std::string_view();
    if (isChecked) pass_->check(token.data() == next);
    visit(context, item);
    if (isChecked) {
      next = after(read, token);
      pass_->check(next != nullptr);
      if (next) ++next;
    }
    readBehind.passed();
  }
}

namespace {

// A list of many small elements that do not read as the large records expected claims no more than a few times its
// text before the first one fails. A process of 32 bits has a few gigabytes of address space at most, often in
// pieces, and holds the text several times over while it reads it: there a list claims no more than its text.
size_t mostRoomFor(size_t length, size_t elementSize) {
  constexpr uint64_t roomPerByteOfText = sizeof(void*) >= 8 ? 4 : 1;
  constexpr uint64_t roomOfAnyList = uint64_t{1} << 24;
  const uint64_t room = std::max(uint64_t{length} * roomPerByteOfText, roomOfAnyList) / elementSize;
  return static_cast<size_t>(std::min<uint64_t>(room, SIZE_MAX));
}

}  // namespace

size_t Item::roomToReserve(size_t elementSize) const {
  const auto [count, length] = pass_->arrayExtent();
  // One more, which an edit often adds.
  return std::min(count + 1, mostRoomFor(length, elementSize));
}

size_t Item::roomAtTheRateOf(size_t read, const Item& next, size_t elementSize) const {
  const char* const start = tokenStart(valueOf(handle_));
  const size_t rest = pass_->textFrom(start).size();
  const auto readLength = static_cast<uint64_t>(tokenStart(valueOf(next.handle_)) - start);
  const uint64_t atTheRate = uint64_t{read} * rest / std::max<uint64_t>(readLength, 1);
  // Elements further on may be shorter than the first ones: a list that outgrew its room would move to a block twice
  // as large, both held at once.
  const uint64_t likely = atTheRate + atTheRate / 8 + 1;
  return static_cast<size_t>(std::min<uint64_t>(likely, mostRoomFor(rest, elementSize)));
}

bool Item::checksSpelling() const { return pass_->checking != 0; }

void Item::speltOtherwise() const { pass_->check(false); }

std::string_view Item::readChecked(void* context, ItemVisit read) const {
  detail::Pass& pass = *pass_;
  if (!pass.keepsText) {
    read(context, *this);
    return {};
  }
  ondemand::value& value = valueOf(handle_);
  const char* const start = value.raw_json_token().data();
  const bool isOuterAsWritten = pass.isSpeltAsWritten;
  pass.isSpeltAsWritten = true;
  ++pass.checking;
  try {
    read(context, *this);
  } catch (...) {
    --pass.checking;
    throw;
  }
  --pass.checking;
  const char* const end = got(value.current_location());
  const bool isAsWritten = pass.isSpeltAsWritten && !isSpace(end[-1]);
  pass.isSpeltAsWritten = isOuterAsWritten && isAsWritten;
  return isAsWritten ? std::string_view(start, static_cast<size_t>(end - start)) : std::string_view();
}

void Item::skip() const {
  ondemand::value& value = valueOf(handle_);
  switch (got(value.type())) {
    case ondemand::json_type::object: eachMember(nullptr, [](void*, TextView, const Item&) { return false; }); break;
    case ondemand::json_type::array: eachElement(nullptr, [](void*, const Item& element) { element.skip(); }); break;
    // A whole number beyond 64 bits is a sound real.
    case ondemand::json_type::number: static_cast<void>(realOf(value)); break;
    case ondemand::json_type::string: static_cast<void>(string()); break;
    case ondemand::json_type::boolean: static_cast<void>(got(value.get_bool())); break;
    case ondemand::json_type::null: require(got(value.is_null()), "malformed JSON"); break;
  }
}

// The text of the value, which is then passed over. A container is checked when it is read apart.
std::string_view Item::rawText() const {
  ondemand::value& value = valueOf(handle_);
  switch (got(value.type())) {
    case ondemand::json_type::object: innerDepth(); return got(got(value.get_object()).raw_json());
    case ondemand::json_type::array: innerDepth(); return got(got(value.get_array()).raw_json());
    default: {
      const std::string_view token = value.raw_json_token();
      skip();
      return token;
    }
  }
}

// A value is read where it stands, so that what is read of it keeps its text as any other value does. One that does not
// fit is passed over from its start, checked apart for faults of syntax, and taken for spelt otherwise.
bool Item::readWhole(void* context, ItemVisit read) const {
  detail::Pass& pass = *pass_;
  const uint32_t* const start = pass.iterator->position();
  const ondemand::depth_t depth = pass.iterator->depth();
  const uint32_t checking = pass.checking;
  const bool wasAsWritten = pass.isSpeltAsWritten;
  ++pass.goingBack;
  try {
    read(context, *this);
    --pass.goingBack;
    return true;
  } catch (const Failure&) {
    --pass.goingBack;
    // A fault of syntax leaves the parser unable to go on, and fails the whole text.
    if (!pass.iterator->is_alive()) throw;
  } catch (...) {
    --pass.goingBack;
    throw;
  }
  pass.checking = checking;
  pass.isSpeltAsWritten = wasAsWritten;
  if (pass.checking != 0) pass.check(false);
  pass.goBackTo(start, depth);
  const std::string_view text = rawText();
  pass.apart().run(text, depth_, nullptr, [](void*, const Item& value) { value.skip(); });
  return false;
}

// A container that the taker finds whole is passed over from where it closes. Any other value, and one that the taker
// leaves, is passed over by the parser and read apart.
void Item::takeOrRead(void* takeContext, TextVisit take, void* readContext, ItemVisit read) const {
  ondemand::value& value = valueOf(handle_);
  const auto kind = got(value.type());
  const bool isContainer = kind == ondemand::json_type::array || kind == ondemand::json_type::object;
  if (isContainer) {
    innerDepth();
    const char* const start = value.raw_json_token().data();
    const Taken taken = take(takeContext, pass_->textFrom(start));
    if (taken.length > 0 && pass_->passOver(start + taken.length - 1, taken.tokens)) return;
  }
  const std::string_view text = rawText();
  if (!isContainer && take(takeContext, text).length == text.size()) return;
  if (pass_->checking != 0) pass_->check(false);
  pass_->apart().run(text, depth_, readContext, read);
}

bool Item::takeIfWhole(uint32_t levels, void* context, WholeVisit take) const {
  if (levels == 0 || depth_ + levels > Document::maxDepth) return false;
  const char* const start = valueOf(handle_).raw_json_token().data();
  if (*start != '{' && *start != '[') return false;
  const Taken taken = take(context, pass_->textFrom(start));
  return taken.length > 0 && pass_->passOver(start + taken.length - 1, taken.tokens);
}

bool Item::keepsText() const { return pass_->keepsText; }

void Item::readNode(void* context, NodeVisit read) const {
  if (pass_->checking != 0) pass_->check(false);
  const std::string_view text = rawText();
  pass_->apart().run(text, depth_, nullptr, [](void*, const Item& value) { value.skip(); });
  read(context, Document(text, {.dates = pass_->dates}).root());
}

namespace {

char firstByte(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\n\r");
  return start == std::string_view::npos ? '\0' : text[start];
}

}  // namespace

bool opensArray(std::string_view text) { return firstByte(text) == '['; }

bool detail::readsInOnePass(std::string_view text) {
  // The single pass takes the core that the process has made active.
  return (firstByte(text) == '{' || firstByte(text) == '[') && runsDocumentCore();
}

void detail::readText(std::string_view text, const Options& options, KeptText* kept, void* context,
                      void (*read)(void*, const Item&)) {
  require(!text.empty(), "empty JSON text");
  Pass pass(options.dates);
  pass.keepsText = kept != nullptr;
  pass.run(text, 0, context, read);
  if (kept) *kept = std::move(pass.padded);
}

}  // namespace quirela::json
