#include "platform/json/Document.hpp"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "platform/Buffer.hpp"
#include "platform/Bytes.hpp"
#include "platform/Failure.hpp"
#include "platform/Numbers.hpp"
#include "platform/text/Unicode.hpp"

namespace quirela::json {
namespace {

namespace dom = simdjson::dom;
using detail::Position;

dom::element elementAt(Position position) { return std::bit_cast<dom::element>(position); }

template <class T>
T valueAt(Position position) {
  T value{};
  require(elementAt(position).get(value) == simdjson::SUCCESS, "JSON value of the wrong kind");
  return value;
}

template <class Integer>
Integer integerAt(Position position) {
  if (elementAt(position).type() != dom::element_type::DOUBLE) return valueAt<Integer>(position);
  constexpr double firstInexact = 0x1p53;
  const auto real = valueAt<double>(position);
  require(std::abs(real) < firstInexact && real == std::trunc(real) && (std::is_signed_v<Integer> || real >= 0),
          "JSON number is no integer");
  return static_cast<Integer>(real);
}

template <class Item, class Container>
Children<Item> childrenAt(Position position, DateStyle dates) {
  const auto container = valueAt<Container>(position);
  return {{std::bit_cast<Position>(container.begin()), dates},
          {std::bit_cast<Position>(container.end()), dates},
          container.size()};
}

template <class Iterator>
Position nextSibling(Position position) {
  auto iterator = std::bit_cast<Iterator>(position);
  return std::bit_cast<Position>(++iterator);
}

// Puts a buffer of ours in the place of one of the parser's tables, which would otherwise come from the heap.
template <class Entry>
class LentTable {
 public:
  LentTable(std::unique_ptr<Entry[]>& table, size_t count) : table_(table), buffer_(makeBuffer<Entry>(count)) {
    table_.reset(buffer_.get());
  }
  LentTable(const LentTable&) = delete;
  LentTable& operator=(const LentTable&) = delete;
  ~LentTable() { static_cast<void>(table_.release()); }

 private:
  std::unique_ptr<Entry[]>& table_;
  Buffer<Entry> buffer_;
};

// The parser makes at most one entry for each byte of the text, and reads and writes ahead in whole blocks.
size_t roomFor(std::string_view text) { return text.size() + 4 * simdjson::SIMDJSON_PADDING; }

// What the parser makes of a text.
struct Tables {
  explicit Tables(std::string_view text)
      : tape(document.tape, roomFor(text)), strings(document.string_buf, 2 * roomFor(text)) {}

  dom::document document;
  LentTable<uint64_t> tape;
  LentTable<uint8_t> strings;  // an empty string and its comma, three bytes of text, take five here
};

// The parser's core that suits this processor best. Left to choose, the parser would consult an environment variable.
const simdjson::implementation& bestCore() {
  static const auto* const best = simdjson::get_available_implementations().detect_best_supported();
  return *best;
}

// A core made for a text of some length first allocates its table of tokens, four bytes a byte of text, which a lent
// table would then replace. So the core is made for no text at all, and is told the length that the lent table fits.
// Only a kind of core may set that length, so it is named through one.
struct CoreWithCapacity : simdjson::internal::dom_parser_implementation {
  static constexpr auto capacity = &CoreWithCapacity::_capacity;
};

// This calls the parser's core, which fills the tables it is given and never replaces them.
simdjson::error_code parse(std::string_view text, size_t parserDepth, std::optional<Tables>& tables) {
  if (text.size() > simdjson::SIMDJSON_MAXSIZE_BYTES) return simdjson::CAPACITY;
  std::unique_ptr<simdjson::internal::dom_parser_implementation> parser;
  if (const auto error = bestCore().create_dom_parser_implementation(0, parserDepth, parser)) return error;
  const LentTable<uint32_t> tokens(parser->structural_indexes, roomFor(text));
  (*parser).*CoreWithCapacity::capacity = text.size();

  const auto padded = makeBuffer<uint8_t>(text.size() + simdjson::SIMDJSON_PADDING);
  std::fill_n(std::ranges::copy(asBytes(text), padded.get()).out, simdjson::SIMDJSON_PADDING, ' ');
  return parser->parse(padded.get(), text.size(), tables.emplace(text).document);
}

// Of the string that opens `text`, with its quotes.
size_t quotedLength(std::string_view text) {
  size_t end = 1;
  while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
  return end + 1;
}

bool isIntegerBeyond64Bits(std::string_view token) {
  const std::string_view digits = token.substr(token.starts_with('-') ? 1 : 0);
  return !digits.empty() && std::ranges::all_of(digits, ascii::isDigit) && !parseInteger<int64_t>(token) &&
         !parseInteger<uint64_t>(token);
}

// The parser refuses a whole number beyond 64 bits, though it is a sound real: JavaScript spells 1e20 out in digits.
// This gives each such number an exponent.
std::string withLongIntegersAsReals(std::string_view text) {
  constexpr std::string_view numberCharacters = "+-.0123456789Ee";
  std::string respelt;
  while (!text.empty()) {
    const size_t length = text.front() == '"' ? quotedLength(text) : text.find_first_not_of(numberCharacters);
    const std::string_view token = text.substr(0, std::max<size_t>(length, 1));
    respelt += token;
    if (isIntegerBeyond64Bits(token)) respelt += "e0";
    text.remove_prefix(token.size());
  }
  return respelt;
}

simdjson::error_code parseAnyNumber(std::string_view text, size_t parserDepth, std::optional<Tables>& tables) {
  const auto error = parse(text, parserDepth, tables);
  return error == simdjson::NUMBER_ERROR ? parse(withLongIntegersAsReals(text), parserDepth, tables) : error;
}

bool nestsWithin(Node node, size_t levels) {
  const Kind kind = node.kind();
  if (kind != Kind::array && kind != Kind::object) return true;
  bool within = levels > 0;
  if (kind == Kind::array) {
    for (const Node element : node.elements()) within = within && nestsWithin(element, levels - 1);
  } else {
    for (const Member member : node.members()) within = within && nestsWithin(member.value, levels - 1);
  }
  return within;
}

}  // namespace

bool detail::runsDocumentCore() { return simdjson::get_active_implementation()->name() == bestCore().name(); }

struct Document::Parsed {
  std::optional<Tables> tables;
};

// The parser's depth limit lets an empty container through one level deeper than any other. So a text that is refused
// at the limit gets one more level, and is then measured exactly.
Document::Document(std::string_view text, const Options& options)
    : parsed_(std::make_unique<Parsed>()), dates_(options.dates) {
  require(!text.empty(), "empty JSON text");
  auto error = parseAnyNumber(text, maxDepth, parsed_->tables);
  const bool isNearLimit = error == simdjson::DEPTH_ERROR;
  if (isNearLimit) error = parseAnyNumber(text, maxDepth + 1, parsed_->tables);
  if (error == simdjson::MEMALLOC) throw std::bad_alloc();
  require(error == simdjson::SUCCESS, "malformed JSON");
  require(!isNearLimit || nestsWithin(root(), maxDepth), "JSON nested too deeply");
}

Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Node Document::root() const { return {std::bit_cast<Position>(parsed_->tables->document.root()), dates_}; }

Kind Node::kind() const {
  switch (elementAt(position_).type()) {
    case dom::element_type::NULL_VALUE: return Kind::null;
    case dom::element_type::BOOL: return Kind::boolean;
    case dom::element_type::STRING: return Kind::string;
    case dom::element_type::ARRAY: return Kind::array;
    case dom::element_type::OBJECT: return Kind::object;
    default: return Kind::number;
  }
}

bool Node::boolean() const { return valueAt<bool>(position_); }
double Node::real() const { return valueAt<double>(position_); }
int64_t Node::integer() const { return integerAt<int64_t>(position_); }
uint64_t Node::unsignedInteger() const { return integerAt<uint64_t>(position_); }
TextView Node::string() const { return valueAt<std::string_view>(position_); }

Timestamp Node::date() const {
  const Timestamp time = orFail(parseDate(string().bytes()), "Bad date");
  return dates_ == DateStyle::wholeSeconds ? time.wholeSeconds() : time;
}

Children<Node> Node::elements() const { return childrenAt<Node, dom::array>(position_, dates_); }
Children<Member> Node::members() const { return childrenAt<Member, dom::object>(position_, dates_); }

std::optional<Node> Node::find(std::string_view key) const {
  std::optional<Node> value;
  findEach({&key, 1}, {&value, 1});
  return value;
}

void Node::findEach(std::span<const std::string_view> keys, std::span<std::optional<Node>> values) const {
  // Checking the first byte first spares most calls of memcmp.
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || (a.front() == b.front() && (a.size() == 1 || a == b)));
  };
  for (const auto [key, value] : valueAt<dom::object>(position_)) {
    size_t index = 0;
    while (index < keys.size() && !same(keys[index], key)) ++index;
    if (index < keys.size() && !values[index]) values[index] = Node(std::bit_cast<Position>(value), dates_);
  }
}

template <>
Node Children<Node>::Iterator::operator*() const {
  return {std::bit_cast<Position>(*std::bit_cast<dom::array::iterator>(position)), dates};
}

template <>
Member Children<Member>::Iterator::operator*() const {
  const auto member = std::bit_cast<dom::object::iterator>(position);
  return {member.key(), Node(std::bit_cast<Position>(member.value()), dates)};
}

template <>
Children<Node>::Iterator& Children<Node>::Iterator::operator++() {
  position = nextSibling<dom::array::iterator>(position);
  return *this;
}

template <>
Children<Member>::Iterator& Children<Member>::Iterator::operator++() {
  position = nextSibling<dom::object::iterator>(position);
  return *this;
}

}  // namespace quirela::json
