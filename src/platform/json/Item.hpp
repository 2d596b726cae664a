// One value of a JSON text that is read in a single pass, in the order of the text. Typed reading (Json.hpp) reads
// records from it without building a tree of the whole text first.
//
// Each value is read at most once. A member that its reader leaves, because its key is unknown or came before, is
// checked whole and passed over, so that a text is held to the same rules as Document holds it to wherever a value
// stands: syntax, UTF-8, reals that overflow and nesting beyond Document::maxDepth fail the read.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "platform/Buffer.hpp"
#include "platform/Time.hpp"
#include "platform/json/Document.hpp"
#include "platform/json/Options.hpp"
#include "platform/text/Text.hpp"

namespace quirela::json {

namespace detail {
struct Pass;
}  // namespace detail

// The copy of a text that a reading made, where what it read views the copy: records that keep their spelling
// (Fields.hpp). The copy is the reading's own, so what is written from it is what was checked, whatever becomes of the
// caller's text meanwhile. It must outlive what was read.
using KeptText = Buffer<char>;

// A key that a reader expects next, in the form that a key of a text is told from a word at a time: its bytes and
// its closing quote, in whole words with the bytes past the quote masked off. A key too long for the words, or one
// that holds a quote or a backslash, is not told this way.
struct ExpectedKey {
  static constexpr size_t mostWords = 4;

  static constexpr ExpectedKey of(std::string_view key) {
    static_assert(std::endian::native == std::endian::little);
    ExpectedKey expected;
    expected.key = key;
    const bool isPlain = std::ranges::none_of(key, [](char byte) { return byte == '"' || byte == '\\'; });
    if (!isPlain || key.size() + 1 > mostWords * sizeof(uint64_t)) return expected;
    for (size_t index = 0; index <= key.size(); ++index) {
      const auto byte = static_cast<uint8_t>(index < key.size() ? key[index] : '"');
      const size_t shift = 8 * (index % sizeof(uint64_t));
      expected.bytes[index / sizeof(uint64_t)] |= uint64_t{byte} << shift;
      expected.masks[index / sizeof(uint64_t)] |= uint64_t{0xFF} << shift;
    }
    expected.wordCount = (key.size() + sizeof(uint64_t)) / sizeof(uint64_t);
    return expected;
  }

  std::string_view key;
  std::array<uint64_t, mostWords> bytes{};
  std::array<uint64_t, mostWords> masks{};
  size_t wordCount = 0;  // none where the key is not told a word at a time
};

// The keys that a reader may still meet, in the order in which the writer puts them: the writer leaves out what is
// absent, so the key that comes next is any of them, most often the first. A key of the text is told from them in turn,
// and `told` is the one that it was spelt as, or null.
struct ExpectedKeys {
  std::span<const ExpectedKey> keys;
  const ExpectedKey* told = nullptr;
};

class Item {
 public:
  // Reads the value if it is null.
  bool isNull() const;
  bool boolean() const;
  double real() const;
  // Exact and range-checked, as Node reads them.
  int64_t integer() const;
  uint64_t unsignedInteger() const;
  // Valid while the text is being read.
  TextView string() const;
  Timestamp date() const;

  // Calls `visit(TextView key, const Item& value)` for each member, in the order of the text. It returns whether it
  // read the value; one it did not read is checked and passed over.
  template <class Visit>
  void members(Visit&& visit) const {
    eachMember(&visit, [](void* context, TextView key, const Item& value) {
      return (*static_cast<std::remove_reference_t<Visit>*>(context))(key, value);
    });
  }

  // The same, where `expected` holds the keys that the reader expects from here on, which it changes as it reads: a key
  // of the text spelt as one of them, with no escape, is given as the view of its `ExpectedKey::key`, and
  // `expected.told` points to that one while `visit` reads the value.
  template <class Visit>
  void members(ExpectedKeys& expected, Visit&& visit) const {
    eachMember(
        &visit,
        [](void* context, TextView key, const Item& value) {
          return (*static_cast<std::remove_reference_t<Visit>*>(context))(key, value);
        },
        &expected);
  }

  // Calls `visit(const Item& value)` for each element, which it must read.
  template <class Visit>
  void elements(Visit&& visit) const {
    eachElement(&visit, [](void* context, const Item& value) {
      (*static_cast<std::remove_reference_t<Visit>*>(context))(value);
    });
  }

  // Calls `read(const Item& value)`, and returns false instead of failing when what the value holds does not fit the
  // reader. A fault of syntax or nesting in it still fails.
  template <class Read>
  bool readIfItFits(Read&& read) const {
    return readWhole(&read, [](void* context, const Item& value) {
      (*static_cast<std::remove_reference_t<Read>*>(context))(value);
    });
  }

  // Calls `read(Node value)` on a Document of the value, for a coding that needs to look at a record more than once.
  template <class Read>
  void readAsNode(Read&& read) const {
    readNode(&read, [](void* context, Node value) { (*static_cast<std::remove_reference_t<Read>*>(context))(value); });
  }

  // How many elements of `elementSize` bytes the array that the value holds has room reserved for before any is read:
  // as many as it holds, unless that room is large beside the text.
  size_t roomToReserve(size_t elementSize) const;
  // How many elements of `elementSize` bytes the array that the value holds is likely to have, judged from the first
  // `read` of them, which end where `next` begins: as many as the rest of the text holds at their rate, and some more,
  // within the bound of `roomToReserve`. It costs no walk over the tokens.
  size_t roomAtTheRateOf(size_t read, const Item& next, size_t elementSize) const;

  // Checks the value whole and passes over it.
  void skip() const;

  // What a taker found of a text: the length of the value's text, and how many of the parser's tokens it holds (each
  // bracket, comma, colon, string and number opens one), or 0 where it did not count them.
  struct Taken {
    size_t length = 0;
    size_t tokens = 0;
  };

  // Calls `take(std::string_view text)` with the text that the value opens, up to the end of what is being read, and
  // passes over the value. `take` checks the value whole and returns what it took, a length of 0 where the text is not
  // in a form that it checks: the value is then read apart with `read(const Item&)` instead, as one spelt otherwise. A
  // count of tokens spares the search for the end of a container among them, and a wrong one costs that search alone.
  template <class Take, class Read>
  void takeText(Take&& take, Read&& read) const {
    takeOrRead(
        &take,
        [](void* context, std::string_view text) -> Taken {
          return (*static_cast<std::remove_reference_t<Take>*>(context))(text);
        },
        &read,
        [](void* context, const Item& value) { (*static_cast<std::remove_reference_t<Read>*>(context))(value); });
  }

  // Calls `take(std::string_view text)` with the text that the value opens, up to the end of what is being read, where
  // the value is an object or an array whose containers nest no more than `levels` deep within the limit. `take`
  // checks the value whole and returns what it took, a length of 0 where the value is not spelt in a form that `take`
  // reads, having read nothing that a reading of the value would not read alike. Returns whether the value was taken
  // and passed over; where it was not, nothing was read and the value is read as any other. A count of tokens spares
  // the search for the value's end among them, and a wrong one costs that search alone.
  template <class Take>
  bool takeWhole(uint32_t levels, Take&& take) const {
    return takeIfWhole(levels, &take, [](void* context, std::string_view text) -> Taken {
      return (*static_cast<std::remove_reference_t<Take>*>(context))(text);
    });
  }

  // Whether a text taken outlives the reading: the caller keeps the reading's copy of the text.
  bool keepsText() const;

  // Calls `read(const Item& value)` and returns the text of the value, where the reading keeps spelling and the value
  // is spelt exactly as the writer would spell what was read from it; else an empty view.
  template <class Read>
  std::string_view readSpelt(Read&& read) const {
    return readChecked(&read, [](void* context, const Item& value) {
      (*static_cast<std::remove_reference_t<Read>*>(context))(value);
    });
  }

  // Whether a value that is being read is checked for the writer's spelling. A reader that finds a spelling that the
  // writer would not give, such as keys out of order or a null where a default is written, says so.
  bool checksSpelling() const;
  void speltOtherwise() const;

 private:
  friend struct detail::Pass;
  using MemberVisit = bool (*)(void*, TextView, const Item&);
  using ItemVisit = void (*)(void*, const Item&);
  using NodeVisit = void (*)(void*, Node);
  using TextVisit = Taken (*)(void*, std::string_view);
  using WholeVisit = Taken (*)(void*, std::string_view);

  Item(detail::Pass& pass, uint32_t depth) : pass_(&pass), depth_(depth) {}

  void eachMember(void* context, MemberVisit visit, ExpectedKeys* expected = nullptr) const;
  void eachElement(void* context, ItemVisit visit) const;
  bool readWhole(void* context, ItemVisit read) const;
  void readNode(void* context, NodeVisit read) const;
  void takeOrRead(void* takeContext, TextVisit take, void* readContext, ItemVisit read) const;
  bool takeIfWhole(uint32_t levels, void* context, WholeVisit take) const;
  std::string_view readChecked(void* context, ItemVisit read) const;
  std::string_view rawText() const;
  uint32_t innerDepth() const;

  // The parser's handle on the value, opaque so that only Item.cpp sees the parser.
  alignas(8) mutable std::array<std::byte, 24> handle_{};
  detail::Pass* pass_;
  uint32_t depth_;  // of the containers around the value
};

// Whether the outermost value of `text` is an array, told from its first byte. The rest is checked when it is read.
bool opensArray(std::string_view text);

namespace detail {

// Whether a single pass reads `text`: it opens with an object or an array, and the process runs the parser's core
// that Document would choose. A host can make another core active, or force one through its environment, even one
// that this processor cannot run; then the text is read as a tree.
bool readsInOnePass(std::string_view text);

// Calls `read` on the value that the whole of `text` holds, and fails as Document does on any fault in the text.
// Where `kept` is given, what is read may view the reading's own copy of the text, which then moves there.
void readText(std::string_view text, const Options& options, KeptText* kept, void* context,
              void (*read)(void*, const Item&));

}  // namespace detail

template <class Read>
void readText(std::string_view text, const Options& options, KeptText* kept, Read&& read) {
  detail::readText(text, options, kept, &read, [](void* context, const Item& value) {
    (*static_cast<std::remove_reference_t<Read>*>(context))(value);
  });
}

}  // namespace quirela::json
