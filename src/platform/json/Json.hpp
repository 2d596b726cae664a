// Typed JSON: `json::read<T>(text)` and `json::write(value)`, for records and enumerations (Fields.hpp), numbers,
// truth values, texts, dates, and optionals, vectors and text-keyed maps of those.
//
// Reading ignores unknown keys, lets the first of two equal keys win, and throws a Failure on whatever does not fit. A
// text is read in one pass, straight into the values (Item.hpp); a coding that needs to look at a record more than once
// reads it as a Node of a Document.
// Writing puts keys in byte order.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <concepts>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Boxed.hpp"
#include "platform/Failure.hpp"
#include "platform/Numbers.hpp"
#include "platform/SpentList.hpp"
#include "platform/json/Document.hpp"
#include "platform/json/Fields.hpp"
#include "platform/json/Item.hpp"
#include "platform/json/Writer.hpp"

namespace quirela::json {

template <class Record>
struct FieldCodec;

namespace detail {

template <class T>
concept ReadsItems = requires(const Item& item, T& value) { Codec<T>::read(item, value); };

}  // namespace detail

template <class T>
void readInto(Node node, T& value) {
  Codec<T>::read(node, value);
}

template <class T>
void readInto(const Item& item, T& value) {
  if constexpr (detail::ReadsItems<T>) {
    Codec<T>::read(item, value);
  } else {
    item.readAsNode([&](Node node) { Codec<T>::read(node, value); });
  }
}

template <class T>
T read(Node node) {
  T value{};
  readInto(node, value);
  return value;
}

template <class T>
T read(const Item& item) {
  T value{};
  readInto(item, value);
  return value;
}

template <class T>
T read(std::string_view text, const Options& options = {}) {
  if constexpr (detail::ReadsItems<T>) {
    if (detail::readsInOnePass(text)) {
      T value{};
      readText(text, options, nullptr, [&](const Item& item) { readInto(item, value); });
      return value;
    }
  }
  return read<T>(Document(text, options).root());
}

// The same for a call that writes what it read: records that keep their spelling (Fields.hpp) view `kept`, which must
// outlive them. Where the text is read as a tree, none does and `kept` stays empty.
template <class T>
T readKeepingSpelling(std::string_view text, KeptText& kept, const Options& options = {}) {
  if constexpr (detail::ReadsItems<T>) {
    if (detail::readsInOnePass(text)) {
      T value{};
      readText(text, options, &kept, [&](const Item& item) { readInto(item, value); });
      return value;
    }
  }
  return read<T>(Document(text, options).root());
}

// Absent where `read` would fail. Running out of memory still throws: it must not pass for damaged data.
template <class T, class... Source>
std::optional<T> tryRead(const Source&... source) {
  try {
    return read<T>(source...);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

// The same for a value in a text that is being read: one that does not fit is passed over, but a fault of syntax in
// it still fails the whole read.
template <class T>
std::optional<T> tryRead(const Item& item) {
  std::optional<T> value;
  item.readIfItFits([&](const Item& whole) { value = read<T>(whole); });
  return value;
}

template <class T>
void write(Writer& writer, const T& value) {
  Codec<T>::write(writer, value);
}

// The text in the writer that made it, which spares a result of many megabytes a copy.
template <class T>
Writer written(const T& value, const Options& options = {}) {
  Writer writer(options);
  Codec<T>::write(writer, value);
  return writer;
}

// The same with room for about `expectedBytes`, such as the length of the document that the call rewrites, so that
// a long text is not copied as it grows.
template <class T>
Writer written(const T& value, size_t expectedBytes, const Options& options = {}) {
  Writer writer(options);
  writer.reserve(expectedBytes);
  Codec<T>::write(writer, value);
  return writer;
}

template <class T>
std::string write(const T& value, const Options& options = {}) {
  return written(value, options).take();
}

// One member of an object that is written by hand.
template <class T>
void writeMember(Writer& writer, TextView key, const T& value) {
  writer.key(key);
  Codec<T>::write(writer, value);
}

namespace detail {

template <class T>
constexpr bool isOptional = false;
template <class T>
constexpr bool isOptional<std::optional<T>> = true;
template <class T>
constexpr bool isOptional<Boxed<T>> = true;

template <class T>
concept DeclaredRecord = !std::is_same_v<std::remove_cv_t<decltype(fields<T>)>, Undeclared>;

template <class Record>
constexpr auto keysOf = std::apply(
    [](const auto&... field) { return std::array<std::string_view, sizeof...(field)>{field.key...}; }, fields<Record>);

// The place of each of a record's fields in the order of their keys, and the indices of the fields in that order.
template <class Record>
constexpr auto writingRank = [] {
  std::array<size_t, keysOf<Record>.size()> ranks{};
  for (size_t index = 0; index < ranks.size(); ++index) {
    for (const std::string_view key : keysOf<Record>) ranks[index] += key < keysOf<Record>[index];
  }
  return ranks;
}();

template <class Record>
constexpr auto writingOrder = [] {
  std::array<size_t, keysOf<Record>.size()> order{};
  for (size_t index = 0; index < order.size(); ++index) order[writingRank<Record>[index]] = index;
  return order;
}();

template <class Record>
constexpr auto expectedKeysOf = [] {
  std::array<ExpectedKey, keysOf<Record>.size()> keys{};
  for (size_t rank = 0; rank < keys.size(); ++rank)
    keys[rank] = ExpectedKey::of(keysOf<Record>[writingOrder<Record>[rank]]);
  return keys;
}();

template <class Record>
concept KeepsSpelling = !std::is_same_v<std::remove_cv_t<decltype(spelling<Record>)>, Undeclared>;

// `node` is null for a key that is missing.
template <class Record, size_t index, class Source>
void readField(const Source* node, Record& record) {
  constexpr auto& field = std::get<index>(fields<Record>);
  auto& member = record.*field.member;
  using Value = std::remove_reference_t<decltype(member)>;
  if constexpr (field.rules.hasDefault || isOptional<Value>) {
    if (!node || node->isNull()) {
      // The writer leaves an absent optional out, and writes the default where a null was read.
      if constexpr (std::is_same_v<Source, Item>) {
        if (node && !(isOptional<Value> && field.rules.nullIfAbsent)) node->speltOtherwise();
      }
      return;
    }
  } else {
    require(node != nullptr, "required key is missing");
  }
  if constexpr (field.rules.droppedIfBad) {
    if (auto value = tryRead<Value>(*node)) member = *std::move(value);
  } else {
    readInto(*node, member);
  }
}

// The index of the field with this key, or the number of fields.
template <class Record>
size_t fieldIndex(std::string_view key) {
  // Checking the first byte first spares most calls of memcmp.
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || (a.front() == b.front() && (a.size() == 1 || a == b)));
  };
  size_t index = 0;
  while (index < keysOf<Record>.size() && !same(keysOf<Record>[index], key)) ++index;
  return index;
}

template <class Record, size_t... index>
void readFieldAt(size_t at, const Item& value, Record& record, std::index_sequence<index...>) {
  static_cast<void>(((at == index && (readField<Record, index>(&value, record), true)) || ...));
}

template <class Record, size_t index>
bool isWritten(const Record& record) {
  constexpr auto& field = std::get<index>(fields<Record>);
  const auto& member = record.*field.member;
  using Value = std::remove_cvref_t<decltype(member)>;
  if constexpr (isOptional<Value>) {
    return member || field.rules.nullIfAbsent;
  } else if constexpr (field.rules.omittedIfEmpty) {
    return !member.empty();
  } else {
    return true;
  }
}

template <class Record, size_t index>
void writeField(Writer& writer, const Record& record) {
  if (!isWritten<Record, index>(record)) return;
  constexpr auto& field = std::get<index>(fields<Record>);
  writer.plainKey(field.key);
  Codec<std::remove_cvref_t<decltype(record.*field.member)>>::write(writer, record.*field.member);
}

// A value whose codec can let it go piece by piece while it is written, such as a long list of records.
template <class Value>
concept LetGoWhileWritten = requires(Writer& writer, Value& value) { Codec<Value>::writeLettingGo(writer, value); };

template <class Record, size_t index>
void writeFieldLettingGo(Writer& writer, Record& record) {
  constexpr auto& field = std::get<index>(fields<Record>);
  auto& member = record.*field.member;
  using Value = std::remove_cvref_t<decltype(member)>;
  if constexpr (LetGoWhileWritten<Value>) {
    if (!isWritten<Record, index>(record)) return;
    writer.plainKey(field.key);
    Codec<Value>::writeLettingGo(writer, member);
  } else {
    writeField<Record, index>(writer, record);
    [[maybe_unused]] const auto spent = std::move(member);
    member = {};
  }
}

// Tells whether a record that kept its spelling is still what was read. Any one word changed changes the digest, since
// each step is one to one.
class Digest {
 public:
  void add(uint64_t word) {
    constexpr uint64_t oddMultiplier = 0x9E37'79B9'7F4A'7C15;
    constexpr int rotation = 5;
    value_ = (std::rotl(value_, rotation) ^ word) * oddMultiplier;
  }

  void add(std::string_view bytes) {
    add(uint64_t{bytes.size()});
    for (; bytes.size() >= sizeof(uint64_t); bytes.remove_prefix(sizeof(uint64_t))) add(wordAt(bytes));
    if (!bytes.empty()) add(wordAt(bytes));
  }

  uint64_t value() const { return value_; }

 private:
  static uint64_t wordAt(std::string_view bytes) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data(), std::min(bytes.size(), sizeof word));
    return word;
  }

  uint64_t value_ = 0;
};

template <class T>
concept CodedByFieldsAlone = DeclaredRecord<T> && &Codec<T>::write == &FieldCodec<T>::write &&
                             static_cast<void (*)(const Item&, T&)>(&Codec<T>::read) ==
                                 static_cast<void (*)(const Item&, T&)>(&FieldCodec<T>::read);

template <class T>
void addToDigest(Digest& digest, const T& value) {
  if constexpr (requires { Codec<T>::digest(value); }) {
    digest.add(Codec<T>::digest(value));
  } else if constexpr (std::is_same_v<T, double>) {
    digest.add(std::bit_cast<uint64_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    digest.add(static_cast<uint64_t>(value));
  } else if constexpr (std::is_same_v<T, Text>) {
    digest.add(value.bytes());
  } else if constexpr (isOptional<T>) {
    digest.add(uint64_t{value.has_value()});
    if (value) addToDigest(digest, *value);
  } else if constexpr (requires {
                         typename T::value_type;
                         value.size();
                         value.data();
                       }) {
    digest.add(uint64_t{value.size()});
    for (const auto& element : value) addToDigest(digest, element);
  } else {
    static_assert(CodedByFieldsAlone<T>,
                  "a record that keeps its spelling holds numbers, texts, lists, records and values whose coding has "
                  "a digest of its own");
    std::apply([&](const auto&... field) { (addToDigest(digest, value.*field.member), ...); }, fields<T>);
  }
}

template <class Record>
uint64_t digestOf(const Record& record) {
  Digest digest;
  addToDigest(digest, record);
  return digest.value();
}

// A record of integers, reals, lists of integers and such records, such as a page quad or a line of a block, is read
// from the writer's own spelling of it by a single scan: keys in the writer's order, no space, integers and reals in
// the writer's forms (Writer.hpp), an absent optional left out. What the scan reads is what reading the members one by
// one reads from such a text; a text spelt in any other way is read member by member instead. How deep the containers
// of a value nest, or -1 where the scan does not read it.
template <class T>
consteval int speltLevels();

// How deep the containers of a record's fields nest, one more than the deepest field's, or -1 where the scan does not
// read one of them.
template <class T>
consteval int fieldLevels() {
  return std::apply(
      [](const auto&... field) {
        int deepest = 0;
        const auto fits = [&]<class Value>(const FieldRules& rules, std::string_view key, const Value*) {
          const bool isPlain = std::ranges::none_of(
              key, [](char byte) { return static_cast<uint8_t>(byte) < 0x20 || byte == '"' || byte == '\\'; });
          const int levels = speltLevels<Value>();
          deepest = std::max(deepest, levels);
          return isPlain && levels >= 0 && !rules.hasDefault && !rules.droppedIfBad && !rules.omittedIfEmpty &&
                 !rules.nullIfAbsent;
        };
        const bool isScanned =
            (fits(field.rules, field.key,
                  static_cast<const std::remove_cvref_t<decltype(std::declval<T&>().*field.member)>*>(nullptr)) &&
             ...);
        return isScanned ? deepest + 1 : -1;
      },
      fields<T>);
}

template <class T>
consteval int speltLevels() {
  if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, double>) {
    return 0;
  } else if constexpr (isOptional<T>) {
    return speltLevels<typename T::value_type>();
  } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
    return 1;
  } else if constexpr (DeclaredRecord<T> && !KeepsSpelling<T>) {
    // Its fields are weighed before its coding is asked after: asking instantiates the writer of every value it holds,
    // which a record that is only read may not have.
    constexpr int levels = fieldLevels<T>();
    if constexpr (levels < 0) {
      return -1;
    } else if constexpr (!CodedByFieldsAlone<T>) {
      return -1;
    } else {
      return levels;
    }
  } else {
    return -1;
  }
}

class SpeltScan {
 public:
  explicit SpeltScan(std::string_view text) : start_(text.data()), at_(text.data()), end_(text.data() + text.size()) {}

  // The record's text that opens the text, read into `record`; nothing, with `record` as it was, where the text
  // spells it otherwise.
  template <class Record>
  Item::Taken read(Record& record) {
    Record scanned = record;
    if (!object(scanned)) return {};
    record = std::move(scanned);
    return taken();
  }

  // The same for a list of such records or lists, appended to `records`; nothing where any is spelt otherwise, with
  // what was appended left for the reader that clears the list to read it again.
  template <class Record, class Allocator>
  Item::Taken readList(std::vector<Record, Allocator>& records) {
    if (!take('[')) return {};
    if (!take(']')) {
      do {
        if (!value(records.emplace_back())) return {};
      } while (take(','));
      if (!take(']')) return {};
    }
    return taken();
  }

 private:
  template <class Record>
  bool object(Record& record) {
    bool isFirst = true;
    const bool isRead = [&]<size_t... rank>(std::index_sequence<rank...>) {
      return (member<Record, writingOrder<Record>[rank]>(record, isFirst) && ...);
    }(std::make_index_sequence<keysOf<Record>.size()>());
    return isRead && (!isFirst || take('{')) && take('}');
  }

  // An absent optional is left as it was, as the member-by-member reading leaves it.
  template <class Record, size_t index>
  bool member(Record& record, bool& isFirst) {
    constexpr auto& field = std::get<index>(fields<Record>);
    static constexpr std::string_view name = field.key;
    static constexpr auto key = [] {
      std::array<char, name.size() + 3> quoted{};
      quoted.front() = '"';
      std::ranges::copy(name, quoted.begin() + 1);
      quoted[quoted.size() - 2] = '"';
      quoted.back() = ':';
      return quoted;
    }();
    auto& member = record.*field.member;
    using Value = std::remove_cvref_t<decltype(member)>;
    const bool isGiven = end_ - at_ > static_cast<ptrdiff_t>(key.size()) && *at_ == (isFirst ? '{' : ',') &&
                         std::memcmp(at_ + 1, key.data(), key.size()) == 0;
    if (!isGiven) return isOptional<Value>;
    at_ += 1 + key.size();
    tokens_ += 3;  // what comes before the key, the key and its colon
    isFirst = false;
    if constexpr (isOptional<Value>) {
      return value(member.emplace());
    } else {
      return value(member);
    }
  }

  template <class Value>
  bool value(Value& value) {
    if constexpr (std::is_same_v<Value, int64_t>) {
      return integer(value);
    } else if constexpr (std::is_same_v<Value, double>) {
      return real(value);
    } else if constexpr (std::is_same_v<Value, std::vector<int64_t>>) {
      value.clear();
      if (!take('[')) return false;
      if (take(']')) return true;
      do {
        if (!integer(value.emplace_back())) return false;
      } while (take(','));
      return take(']');
    } else {
      return object(value);
    }
  }

  // As std::to_chars spells it, in few enough digits that it cannot overflow.
  bool integer(int64_t& value) {
    constexpr ptrdiff_t mostDigits = 18;
    const bool isNegative = at_ != end_ && *at_ == '-';
    const char* const digits = at_ + (isNegative ? 1 : 0);
    const char* at = digits;
    uint64_t magnitude = 0;
    for (; at != end_ && at - digits <= mostDigits && isDigit(*at); ++at) {
      magnitude = magnitude * 10 + static_cast<uint64_t>(*at - '0');
    }
    const ptrdiff_t count = at - digits;
    if (count == 0 || count > mostDigits || (at != end_ && isDigit(*at)) ||
        (*digits == '0' && (count > 1 || isNegative))) {
      return false;
    }
    value = isNegative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    at_ = at;
    ++tokens_;
    return true;
  }

  bool real(double& value) {
    const ShortDecimal real = scanShortDecimal(at_, end_);
    if (real.end == nullptr) return false;
    value = real.value();
    at_ = real.end;
    ++tokens_;
    return true;
  }

  bool take(char byte) {
    if (at_ == end_ || *at_ != byte) return false;
    ++at_;
    ++tokens_;
    return true;
  }

  // Spelt without space, each bracket, comma and colon is a token of the parser's, and so is each key and number.
  Item::Taken taken() const { return {.length = static_cast<size_t>(at_ - start_), .tokens = tokens_}; }

  static bool isDigit(char byte) { return static_cast<unsigned char>(byte - '0') < 10; }

  const char* start_;
  const char* at_;
  const char* end_;
  size_t tokens_ = 0;
};

}  // namespace detail

// What tells a value that kept its spelling from one that changed since it was read, for a coding of its own.
template <class T>
uint64_t digestOf(const T& value) {
  return detail::digestOf(value);
}

// The coding that a field table gives. A record with a rule across fields specialises Codec and builds on this.
template <class Record>
struct FieldCodec {
  static void read(Node node, Record& record) {
    std::array<std::optional<Node>, fieldCount> values;
    node.findEach(detail::keysOf<Record>, values);
    [&]<size_t... index>(std::index_sequence<index...>) {
      (detail::readField<Record, index>(values[index] ? &*values[index] : nullptr, record), ...);
    }(std::make_index_sequence<fieldCount>());
  }

  // Members in the order of the text, and then the rule for each field that none gave.
  static void read(const Item& item, Record& record) {
    if constexpr (detail::KeepsSpelling<Record>) {
      const std::string_view text = item.readSpelt([&](const Item& whole) { readMembers(whole, record); });
      record.*spelling<Record> = text.empty() ? Spelling{} : Spelling{text, detail::digestOf(record)};
    } else {
      if constexpr (detail::speltLevels<Record>() > 0) {
        constexpr auto levels = static_cast<uint32_t>(detail::speltLevels<Record>());
        if (item.takeWhole(levels, [&](std::string_view text) { return detail::SpeltScan(text).read(record); })) {
          return;
        }
      }
      readMembers(item, record);
    }
  }

  static void write(Writer& writer, const Record& record) {
    if constexpr (detail::KeepsSpelling<Record>) {
      static_assert(detail::CodedByFieldsAlone<Record>);
      const Spelling& kept = record.*spelling<Record>;
      if (!kept.text.empty() && !writer.options().indented && detail::digestOf(record) == kept.digest) {
        return writer.raw(kept.text);
      }
    }
    writer.beginObject();
    [&]<size_t... rank>(std::index_sequence<rank...>) {
      (detail::writeField<Record, detail::writingOrder<Record>[rank]>(writer, record), ...);
    }(std::make_index_sequence<fieldCount>());
    writer.endObject();
  }

  // The same, letting each field go once it is written, for a call whose result is the record's last use: a long list
  // is given back before the next is written, rather than held to the end beside the text.
  static void writeLettingGo(Writer& writer, Record& record) {
    static_assert(!detail::KeepsSpelling<Record>);
    writer.beginObject();
    [&]<size_t... rank>(std::index_sequence<rank...>) {
      (detail::writeFieldLettingGo<Record, detail::writingOrder<Record>[rank]>(writer, record), ...);
    }(std::make_index_sequence<fieldCount>());
    writer.endObject();
  }

 private:
  static_assert(detail::DeclaredRecord<Record>, "declare json::fields or specialise json::Codec for this type");
  static constexpr size_t fieldCount = detail::keysOf<Record>.size();

  // The writer would spell the record as the text does if its keys come in its order, and are those it would write.
  static void readMembers(const Item& item, Record& record) {
    std::array<bool, fieldCount> given{};
    bool isInOrder = true;
    size_t nextRank = 0;
    // Most texts are the writer's, whose keys come in its order: those that it would write after the last one read are
    // the ones expected, and a key of the text that is told to be one of them needs no search of the table.
    constexpr std::span<const ExpectedKey> inWritingOrder = detail::expectedKeysOf<Record>;
    ExpectedKeys expected{inWritingOrder};
    item.members(expected, [&](TextView key, const Item& value) {
      const size_t index =
          expected.told != nullptr
              ? detail::writingOrder<Record>[nextRank + static_cast<size_t>(expected.told - expected.keys.data())]
              : detail::fieldIndex<Record>(key.bytes());
      if (index == fieldCount || given[index]) return false;
      given[index] = true;
      isInOrder = isInOrder && detail::writingRank<Record>[index] >= nextRank;
      nextRank = detail::writingRank<Record>[index] + 1;
      expected.keys = inWritingOrder.subspan(nextRank);
      detail::readFieldAt(index, value, record, std::make_index_sequence<fieldCount>());
      return true;
    });
    [&]<size_t... index>(std::index_sequence<index...>) {
      (static_cast<void>(given[index] ||
                         (detail::readField<Record, index>(static_cast<const Item*>(nullptr), record), true)),
       ...);
    }(std::make_index_sequence<fieldCount>());
    if (item.checksSpelling()) {
      const bool isAsWritten = [&]<size_t... index>(std::index_sequence<index...>) {
        return ((given[index] == detail::isWritten<Record, index>(record)) && ...);
      }(std::make_index_sequence<fieldCount>());
      if (!isInOrder || !isAsWritten) item.speltOtherwise();
    }
  }
};

template <class T>
struct Codec : FieldCodec<T> {};

template <class Enum>
  requires std::is_enum_v<Enum>
struct Codec<Enum> {
  template <class Source>
  static void read(const Source& node, Enum& value) {
    value = orFail(named<Enum>(node.string().bytes()), "unknown name");
  }
  static void write(Writer& writer, Enum value) {
    if constexpr (namesArePlain) {
      writer.plainString(nameOf(value));
    } else {
      writer.string(nameOf(value));
    }
  }

 private:
  static constexpr bool namesArePlain = std::ranges::all_of(names<Enum>, [](const Name<Enum>& name) {
    return std::ranges::none_of(name.text, [](char byte) {
      return static_cast<uint8_t>(byte) < 0x20 || byte == '"' || byte == '\\' || byte == '/';
    });
  });
};

template <std::integral Integer>
struct Codec<Integer> {
  template <class Source>
  static void read(const Source& node, Integer& value) {
    const auto wide = readWide(node);
    require(std::in_range<Integer>(wide), "integer out of range");
    value = static_cast<Integer>(wide);
  }

  static void write(Writer& writer, Integer value) {
    if constexpr (std::is_signed_v<Integer>) {
      writer.integer(value);
    } else {
      writer.unsignedInteger(value);
    }
  }

 private:
  template <class Source>
  static auto readWide(const Source& node) {
    if constexpr (std::is_signed_v<Integer>) {
      return node.integer();
    } else {
      return node.unsignedInteger();
    }
  }
};

template <>
struct Codec<bool> {
  template <class Source>
  static void read(const Source& node, bool& value) {
    value = node.boolean();
  }
  static void write(Writer& writer, bool value) { writer.boolean(value); }
};

template <>
struct Codec<double> {
  template <class Source>
  static void read(const Source& node, double& value) {
    value = node.real();
  }
  static void write(Writer& writer, double value) { writer.real(value); }
};

template <>
struct Codec<Text> {
  template <class Source>
  static void read(const Source& node, Text& value) {
    value = Text(node.string());
  }
  static void write(Writer& writer, const Text& value) { writer.string(value); }
};

// For writing only.
template <>
struct Codec<TextView> {
  static void write(Writer& writer, TextView value) { writer.string(value); }
};

template <>
struct Codec<Timestamp> {
  template <class Source>
  static void read(const Source& node, Timestamp& value) {
    value = node.date();
  }
  static void write(Writer& writer, Timestamp value) { writer.date(value); }
};

template <class T>
struct Codec<std::optional<T>> {
  template <class Source>
  static void read(const Source& node, std::optional<T>& value) {
    if (node.isNull()) return value.reset();
    value = T{};
    readInto(node, *value);
  }

  static void write(Writer& writer, const std::optional<T>& value) {
    if (!value) return writer.null();
    Codec<T>::write(writer, *value);
  }
};

template <class T>
struct Codec<Boxed<T>> {
  template <class Source>
  static void read(const Source& node, Boxed<T>& value) {
    if (node.isNull()) return value.reset();
    readInto(node, value.emplace());
  }

  static void write(Writer& writer, const Boxed<T>& value) {
    if (!value) return writer.null();
    Codec<T>::write(writer, *value);
  }
};

template <class T, class Allocator>
struct Codec<std::vector<T, Allocator>> {
  static constexpr size_t largeRecordBytes = 256;
  static constexpr size_t elementsToJudgeRoomBy = 128;

  static void read(Node node, std::vector<T, Allocator>& values) {
    const auto elements = node.elements();
    values.clear();
    // Bounded, so that a long list of "0," cannot claim room for as many large records before the first one fails.
    values.reserve(std::min(elements.sizeHint(), (size_t{1} << 24) / sizeof(T)));
    for (const Node element : elements) values.push_back(json::read<T>(element));
  }

  static void read(const Item& item, std::vector<T, Allocator>& values) {
    values.clear();
    // A list that grows with a whole document, such as a change log or the records of a document or a pull, takes its
    // room at once: grown as it is read, it would move to ever larger blocks, each in fresh pages, and the largest of
    // them are mapped anew on every call. Counting its elements costs a walk over its tokens, which is small beside
    // reading large records, but for those whose text is long beside their size (Fields.hpp): those take their room
    // once their first elements tell how many the rest of the text is likely to hold.
    constexpr bool takesCountedRoom =
        std::is_same_v<Allocator, BufferAllocator<T>> || (sizeof(T) >= largeRecordBytes && !growsWhileRead<T>);
    if constexpr (takesCountedRoom) values.reserve(item.roomToReserve(sizeof(T)));
    // A list of records that the scan reads is read whole by it where every one is spelt as the writer spells it.
    if constexpr (detail::speltLevels<T>() > 0) {
      constexpr auto levels = static_cast<uint32_t>(detail::speltLevels<T>() + 1);
      if (item.takeWhole(levels, [&](std::string_view text) { return detail::SpeltScan(text).readList(values); })) {
        return;
      }
      values.clear();
    }
    item.elements([&](const Item& element) {
      // Counted, the room is already what the list needs: judged again, it would move the list to a larger block.
      if constexpr (growsWhileRead<T> && !takesCountedRoom) {
        if (values.size() == elementsToJudgeRoomBy)
          values.reserve(item.roomAtTheRateOf(values.size(), element, sizeof(T)));
      }
      if constexpr (std::is_same_v<T, bool>) {
        values.push_back(json::read<T>(element));
      } else {
        readInto(element, values.emplace_back());
      }
    });
  }

  static void write(Writer& writer, const std::vector<T, Allocator>& values) {
    writer.beginArray();
    for (const auto& value : values) Codec<T>::write(writer, value);
    writer.endArray();
  }

  // The same for a list that grows with a whole document, as the last use of it, which is left empty. Each record is
  // let go once it is written, and the pages of the block that hold only records let go are given back, so that the
  // text grows as the list shrinks rather than beside all of it.
  static void writeLettingGo(Writer& writer, std::vector<T, Allocator>& values)
    requires std::is_same_v<Allocator, BufferAllocator<T>>
  {
    SpentList<T> list(std::move(values));
    writer.beginArray();
    while (const T* record = list.next()) {
      Codec<T>::write(writer, *record);
      list.letGo(*record);
    }
    writer.endArray();
  }
};

template <class T, class Order>
struct Codec<std::map<Text, T, Order>> {
  using Map = std::map<Text, T, Order>;

  static void read(Node node, Map& map) {
    map.clear();
    for (const auto& [key, value] : node.members()) {
      const size_t known = map.size();
      const auto entry = map.try_emplace(map.end(), Text(key));
      if (map.size() > known) Codec<T>::read(value, entry->second);
    }
  }

  static void read(const Item& item, Map& map) {
    map.clear();
    item.members([&](TextView key, const Item& value) {
      const size_t known = map.size();
      const auto entry = map.try_emplace(map.end(), Text(key));
      if (map.size() == known) return false;
      readInto(value, entry->second);
      return true;
    });
  }

  // The map is in canonical order, which differs from byte order for keys that are not in NFC.
  static void write(Writer& writer, const Map& map) {
    std::vector<const typename Map::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first.bytes() < b->first.bytes(); });
    writer.beginObject();
    for (const auto* entry : entries) writeMember(writer, entry->first, entry->second);
    writer.endObject();
  }
};

template <class Integer>
struct Codec<Decimal<Integer>> {
  template <class Source>
  static void read(const Source& node, Decimal<Integer>& decimal) {
    decimal.value = orFail(parseInteger<Integer>(node.string().bytes()), "not a decimal integer");
  }
  // Spelt on the stack: a 64-bit value may have more digits than a string holds without taking memory.
  static void write(Writer& writer, Decimal<Integer> decimal) {
    std::array<char, std::numeric_limits<Integer>::digits10 + 2> spelling{};  // a sign and every digit
    const char* const end = std::to_chars(spelling.data(), spelling.data() + spelling.size(), decimal.value).ptr;
    writer.string(TextView(std::string_view(spelling.data(), static_cast<size_t>(end - spelling.data()))));
  }
};

template <class T>
struct Codec<Nested<T>> {
  template <class Source>
  static void read(const Source& node, Nested<T>& nested) {
    nested.value = json::read<T>(node.string().bytes());
  }
  static void write(Writer& writer, const Nested<T>& nested) {
    if (writer.writesNestedText()) return writer.string(json::write(nested.value));
    writer.beginNestedText({});
    Codec<T>::write(writer, nested.value);
    writer.endNestedText();
  }
};

// A value written as a string that holds its JSON text under options of its own, such as a document in the envelope
// of a result, without making the text first. For writing only.
template <class T>
struct TextOf {
  const T* value;
  Options options;
};

template <class T>
struct Codec<TextOf<T>> {
  static void write(Writer& writer, const TextOf<T>& text) {
    writer.beginNestedText(text.options);
    Codec<T>::write(writer, *text.value);
    writer.endNestedText();
  }
};

// The same for a record whose fields are let go as they are written (FieldCodec::writeLettingGo).
template <class T>
struct SpentTextOf {
  T* value;
  Options options;
};

template <class T>
struct Codec<SpentTextOf<T>> {
  static void write(Writer& writer, const SpentTextOf<T>& text) {
    writer.beginNestedText(text.options);
    FieldCodec<T>::writeLettingGo(writer, *text.value);
    writer.endNestedText();
  }
};

}  // namespace quirela::json
