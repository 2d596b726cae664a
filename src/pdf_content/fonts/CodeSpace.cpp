#include "pdf_content/fonts/CodeSpace.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/text/Graphemes.hpp"

namespace quirela {
namespace {

constexpr CodeSpace::ByteRange highSurrogateLead{0xD8, 0xDB};
constexpr CodeSpace::ByteRange gbkLead{0x81, 0xFE};
constexpr CodeSpace::ByteRange eucLead{0xA1, 0xFE};
constexpr uint8_t eucSingleShift = 0x8E;

constexpr size_t bitsPerWord = 64;
constexpr size_t byteValues = 256;

// Where the steps taken so far lead, by a key of 64 bits that names the step: open addressing, without removal.
class Steps {
 public:
  std::optional<uint32_t> find(uint64_t key) const {
    if (slots_.empty()) return std::nullopt;
    for (size_t slot = first(key);; slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot].key == empty) return std::nullopt;
      if (slots_[slot].key == key) return slots_[slot].value;
    }
  }

  size_t size() const { return used_; }
  size_t bytes() const { return slots_.size() * sizeof(Slot); }

  void insert(uint64_t key, uint32_t value) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    place(key, value);
    ++used_;
  }

 private:
  static constexpr uint64_t empty = ~uint64_t{0};

  struct Slot {
    uint64_t key = empty;
    uint32_t value = 0;
  };

  size_t first(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15U) >> (64 - std::countr_zero(slots_.size())));
  }

  void place(uint64_t key, uint32_t value) {
    size_t slot = first(key);
    while (slots_[slot].key != empty) slot = (slot + 1) & (slots_.size() - 1);
    slots_[slot] = {key, value};
  }

  void grow() {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<size_t>(64, 2 * slots_.size())));
    for (const Slot& slot : old) {
      if (slot.key != empty) place(slot.key, slot.value);
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace

void CodespaceMemory::makeRoom(size_t entries) {
  if (learnt_ + entries <= learntEntries) return;
  for (const Learner* learner : std::exchange(learners_, {})) {
    learner->forget();
    learner->isListed_ = false;
  }
  learnt_ = 0;
}

void CodespaceMemory::learnt(const Learner& learner, size_t entries) {
  if (entries == 0) return;
  if (!learner.isListed_) learners_.push_back(&learner);
  learner.isListed_ = true;
  learnt_ += entries;
}

CodeSpace CodeSpace::lead(ByteRange first, ByteRange second) {
  CodeSpace space(Kind::lead);
  space.leadBytes_ = {first, second};
  return space;
}

CodeSpace CodeSpace::ranges(const CodespaceTable& table) {
  CodeSpace space(Kind::ranges);
  space.ranges_ = &table;
  return space;
}

CodeSpace CodeSpace::predefined(TextView name) {
  const auto has = [&](TextView part) { return text::contains(name, part); };
  if (text::startsWith(name, "Uni")) {
    if (has("UTF8")) return CodeSpace(Kind::utf8);
    if (has("UTF16")) return CodeSpace(Kind::utf16);
    return fixed(has("UTF32") ? 4 : 2);
  }
  if (has("RKSJ")) return lead({0x81, 0x9F}, {0xE0, 0xFC});
  if (has("GBK2K")) return CodeSpace(Kind::gbk2k);
  if (has("GBK") || has("UHC")) return lead(gbkLead);
  if (has("HKscs")) return lead({0x88, 0xFE});
  if (has("B5")) return lead({0xA1, 0xFE});
  if (text::startsWith(name, "CNS-EUC")) return CodeSpace(Kind::cnsEUC);
  if (name == "EUC-H" || name == "EUC-V") return lead(eucLead, {eucSingleShift, eucSingleShift});
  if (has("EUC")) return lead(eucLead);
  return fixed(2);
}

size_t CodeSpace::variableLength(ByteView rest) const {
  const uint8_t first = rest.front();
  switch (kind_) {
    case Kind::lead: return leadBytes_[0].contains(first) || leadBytes_[1].contains(first) ? 2 : 1;
    case Kind::ranges: return ranges_->length(rest);
    case Kind::utf16: return highSurrogateLead.contains(first) ? 4 : 2;
    case Kind::utf8: {
      const auto announced = static_cast<size_t>(std::countl_one(first));
      return announced >= 2 && announced <= 4 ? announced : 1;
    }
    case Kind::gbk2k:
      if (!gbkLead.contains(first)) return 1;
      return rest.size() > 1 && ascii::isDigit(rest[1]) ? 4 : 2;
    case Kind::cnsEUC:
      if (first == eucSingleShift) return 4;
      return eucLead.contains(first) ? 2 : 1;
    case Kind::fixed: break;
  }
  return fixedLength_;
}

// The ranges of one length, for each position in a code and each byte, as bits: the ranges whose bounds there hold
// the byte. A code is held when the sets of its bytes share a range.
//
// With more ranges than bits in a word, that costs a word for every 64 ranges, and ranges can cross so that no summary
// of the words narrows it: half open at the first byte and shut at the second, half the other way round. So what the
// sets say is kept by prefix. The ranges that hold a code's first bytes make a state, and prefixes held by the same
// ranges share one. The first two bytes lead to their state through a table; each state keeps, for every next byte met
// so far, the state that it leads to or, one byte before the end, whether the code is held. A code then costs a look-up
// for each byte however many ranges there are, and only the first meeting of a state and a byte passes over the sets.
// What is learnt is only remembered, so content that meets ever new prefixes makes it forget it all once it holds
// `mostRemembered` states and steps, and learn again.
class CodespaceTable::OfLength final : public CodespaceMemory::Learner {
 public:
  // `ranges` are distinct and all `length` bytes long.
  OfLength(size_t length, std::span<const CodeSpace::Range> ranges, CodespaceMemory* memory);

  // What a table of `count` ranges of `length` bytes takes, apart from what it learns.
  static size_t fixedBytes(size_t length, size_t count) {
    const size_t words = (count + bitsPerWord - 1) / bitsPerWord;
    const size_t summaryWords = words == 1 ? 0 : (words + bitsPerWord - 1) / bitsPerWord;
    const size_t sets = length * byteValues * (words + summaryWords) * sizeof(uint64_t);
    // Beside them, while they are built and while they are compared.
    return sets + count * 2 * sizeof(uint32_t) + 2 * words * sizeof(std::pair<size_t, uint64_t>);
  }

  size_t length() const { return length_; }

  // `code` has at least `length` bytes.
  bool holds(ByteView code) const {
    if (words_ == 1) return sharesARangeInWord(code.first(length_), 0);
    if (length_ == 1) return heldBytes_[code[0] / bitsPerWord] >> (code[0] % bitsPerWord) & 1;
    if (remembered() + learntByACode > mostRemembered) {
      if (memory_) memory_->forgot(remembered());
      forget();
    }
    if (memory_) memory_->makeRoom(learntByACode);
    const size_t before = remembered();
    const bool isHeld = isHeldByStates(code);
    if (memory_) memory_->learnt(*this, remembered() - before);
    return isHeld;
  }

  void forget() const override;

 private:
  // The ranges that hold a prefix, as the words of their bits that hold one, with the index of each.
  using Ranges = std::vector<std::pair<size_t, uint64_t>>;

  struct State {
    std::array<uint8_t, maxCodeLength> prefix{};  // one that leads here
    size_t depth = 0;
    // One byte before the end: for each next byte, whether it is known yet, and then whether the code is held.
    std::array<uint64_t, byteValues / bitsPerWord> known{};
    std::array<uint64_t, byteValues / bitsPerWord> held{};
  };

  // The state of prefixes that no range holds, which leads nowhere.
  static constexpr uint32_t noRanges = 0;
  static constexpr size_t mostRemembered = size_t{1} << 16;
  static constexpr size_t learntByACode = 4;  // two states and two steps
  static constexpr uint32_t unknown = ~uint32_t{0};
  // The table of the first two bytes takes as much as so many steps and states.
  static constexpr size_t afterTwoTableWeight = byteValues * byteValues * sizeof(uint32_t) / 128;
  static constexpr size_t afterTwoInSteps = afterTwoTableWeight;

  const uint64_t* set(size_t position, uint8_t byte) const { return &sets_[(position * byteValues + byte) * words_]; }
  const uint64_t* summary(size_t position, uint8_t byte) const {
    return &summaries_[(position * byteValues + byte) * summaryWords_];
  }

  bool sharesARangeInWord(ByteView prefix, size_t word) const {
    uint64_t ranges = set(0, prefix[0])[word];
    for (size_t position = 1; position < prefix.size() && ranges != 0; ++position)
      ranges &= set(position, prefix[position])[word];
    return ranges != 0;
  }

  // The states and steps learnt, which the state of no ranges is not.
  size_t remembered() const { return states_.size() - 1 + afterTwo_.size() + afterTwoInTable_ + afterThree_.size(); }

  bool isHeldByStates(ByteView code) const {
    const uint32_t afterTwo = stateAfterTwo(code[0], code[1]);
    if (length_ == 2 || afterTwo == noRanges) return afterTwo != noRanges;
    const uint32_t beforeLast = length_ == 3 ? afterTwo : stateAfterThree(afterTwo, code[2]);
    return beforeLast != noRanges && heldAfter(beforeLast, code[length_ - 1]);
  }

  // Stops at the first word when `firstOnly`.
  void rangesHolding(ByteView prefix, Ranges& found, bool firstOnly = false) const;
  uint32_t stateOf(ByteView prefix) const;
  uint32_t stateAfterTwo(uint8_t first, uint8_t second) const;
  uint32_t stateAfterThree(uint32_t afterTwo, uint8_t third) const;
  bool heldAfter(uint32_t beforeLast, uint8_t last) const;

  size_t length_;
  size_t words_;                     // of each set of ranges
  size_t summaryWords_ = 0;          // of each summary: a bit for each word of a set that holds a range
  std::vector<uint64_t> sets_;       // by position, then byte, then word
  std::vector<uint64_t> summaries_;  // likewise
  std::array<uint64_t, byteValues / bitsPerWord> heldBytes_{};  // of single bytes

  CodespaceMemory* memory_;

  // Only the page scan of one document, which takes turns, asks, so the states can grow as codes come.
  // By the first two bytes: as steps at first, and in a table of every pair once many are known, which counts as
  // what it takes.
  mutable Steps afterTwo_;
  mutable std::vector<uint32_t> afterTwoTable_;
  mutable size_t afterTwoInTable_ = 0;
  mutable std::vector<State> states_;
  mutable std::unordered_multimap<uint64_t, uint32_t> statesByRanges_;  // by a hash of the ranges and the depth
  mutable Steps afterThree_;                                            // by state after two bytes and the third
  mutable Ranges found_;
  mutable Ranges compared_;
};

CodespaceTable::OfLength::OfLength(size_t length, std::span<const CodeSpace::Range> ranges, CodespaceMemory* memory)
    : length_(length),
      words_((ranges.size() + bitsPerWord - 1) / bitsPerWord),
      sets_(length * byteValues * words_),
      memory_(memory) {
  // At each position, the set of a byte is that of the byte before it with the ranges whose bounds open at the byte
  // and without those that shut just before it: so each set is written once, in order, rather than a word in every set
  // that a range spans.
  const auto bit = [](size_t index) { return uint64_t{1} << (index % bitsPerWord); };
  std::vector<uint64_t> current(words_);
  std::array<std::vector<uint32_t>, byteValues> opening;
  std::array<std::vector<uint32_t>, byteValues> shutting;
  for (size_t position = 0; position < length; ++position) {
    for (auto& indices : opening) indices.clear();
    for (auto& indices : shutting) indices.clear();
    for (size_t index = 0; index < ranges.size(); ++index) {
      const CodeSpace::ByteRange bounds = ranges[index].bytes[position];
      if (bounds.low > bounds.high) continue;
      opening[bounds.low].push_back(static_cast<uint32_t>(index));
      shutting[bounds.high].push_back(static_cast<uint32_t>(index));
    }
    std::ranges::fill(current, 0);
    for (size_t byte = 0; byte < byteValues; ++byte) {
      for (const uint32_t index : opening[byte]) current[index / bitsPerWord] |= bit(index);
      std::ranges::copy(current, sets_.begin() + static_cast<std::ptrdiff_t>((position * byteValues + byte) * words_));
      for (const uint32_t index : shutting[byte]) current[index / bitsPerWord] &= ~bit(index);
    }
  }
  if (length == 1) {
    for (const CodeSpace::Range& range : ranges) {
      for (size_t byte = range.bytes[0].low; byte <= range.bytes[0].high; ++byte)
        heldBytes_[byte / bitsPerWord] |= bit(byte);
    }
  }
  if (words_ == 1) return;
  summaryWords_ = (words_ + bitsPerWord - 1) / bitsPerWord;
  summaries_.resize(length * byteValues * summaryWords_);
  for (size_t slot = 0; slot < length * byteValues; ++slot) {
    for (size_t word = 0; word < words_; ++word) {
      if (sets_[slot * words_ + word] != 0)
        summaries_[slot * summaryWords_ + word / bitsPerWord] |= uint64_t{1} << (word % bitsPerWord);
    }
  }
  states_.emplace_back();
}

void CodespaceTable::OfLength::rangesHolding(ByteView prefix, Ranges& found, bool firstOnly) const {
  found.clear();
  for (size_t part = 0; part < summaryWords_; ++part) {
    uint64_t candidates = summary(0, prefix[0])[part];
    for (size_t position = 1; position < prefix.size() && candidates != 0; ++position)
      candidates &= summary(position, prefix[position])[part];
    for (; candidates != 0; candidates &= candidates - 1) {
      const size_t word = part * bitsPerWord + static_cast<size_t>(std::countr_zero(candidates));
      uint64_t ranges = set(0, prefix[0])[word];
      for (size_t position = 1; position < prefix.size() && ranges != 0; ++position)
        ranges &= set(position, prefix[position])[word];
      if (ranges == 0) continue;
      found.emplace_back(word, ranges);
      if (firstOnly) return;
    }
  }
}

// Prefixes of one length that the same ranges hold share a state.
uint32_t CodespaceTable::OfLength::stateOf(ByteView prefix) const {
  rangesHolding(prefix, found_);
  if (found_.empty()) return noRanges;
  uint64_t hash = prefix.size();
  for (const auto& [word, ranges] : found_) hash = (hash ^ word ^ std::rotl(ranges, 17)) * 0x100000001B3U;
  const auto [first, last] = statesByRanges_.equal_range(hash);
  for (auto candidate = first; candidate != last; ++candidate) {
    const State& state = states_[candidate->second];
    if (state.depth != prefix.size()) continue;
    rangesHolding(std::span(state.prefix).first(state.depth), compared_);
    if (compared_ == found_) return candidate->second;
  }
  const auto id = static_cast<uint32_t>(states_.size());
  State& state = states_.emplace_back();
  std::ranges::copy(prefix, state.prefix.begin());
  state.depth = prefix.size();
  statesByRanges_.emplace(hash, id);
  return id;
}

uint32_t CodespaceTable::OfLength::stateAfterTwo(uint8_t first, uint8_t second) const {
  const uint64_t key = uint64_t{first} << 8 | second;
  if (!afterTwoTable_.empty()) {
    if (const uint32_t known = afterTwoTable_[key]; known != unknown) return known;
  } else if (const auto known = afterTwo_.find(key)) {
    return *known;
  }
  const std::array<uint8_t, 2> prefix{first, second};
  uint32_t state = noRanges;
  if (length_ == 2) {
    rangesHolding(prefix, found_, true);
    state = found_.empty() ? noRanges : 1;
  } else {
    state = stateOf(prefix);
  }
  if (!afterTwoTable_.empty()) {
    afterTwoTable_[key] = state;
    return state;
  }
  afterTwo_.insert(key, state);
  if (afterTwo_.size() == afterTwoInSteps) {
    afterTwoTable_.assign(byteValues * byteValues, unknown);
    for (uint32_t pair = 0; pair < byteValues * byteValues; ++pair) {
      if (const auto known = afterTwo_.find(pair)) afterTwoTable_[pair] = *known;
    }
    afterTwo_ = {};
    afterTwoInTable_ = afterTwoTableWeight;
  }
  return state;
}

uint32_t CodespaceTable::OfLength::stateAfterThree(uint32_t afterTwo, uint8_t third) const {
  const uint64_t key = uint64_t{afterTwo} << 8 | third;
  if (const auto known = afterThree_.find(key)) return *known;
  const State& from = states_[afterTwo];
  const std::array<uint8_t, 3> prefix{from.prefix[0], from.prefix[1], third};
  const uint32_t state = stateOf(prefix);
  afterThree_.insert(key, state);
  return state;
}

bool CodespaceTable::OfLength::heldAfter(uint32_t beforeLast, uint8_t last) const {
  State& state = states_[beforeLast];
  const size_t word = last / bitsPerWord;
  const uint64_t bit = uint64_t{1} << (last % bitsPerWord);
  if ((state.known[word] & bit) == 0) {
    std::array<uint8_t, maxCodeLength> code = state.prefix;
    code[state.depth] = last;
    rangesHolding(std::span(code).first(state.depth + 1), found_, true);
    state.known[word] |= bit;
    if (!found_.empty()) state.held[word] |= bit;
  }
  return (state.held[word] & bit) != 0;
}

// Gives back the memory, so that what the tables of a document hold together is bounded.
void CodespaceTable::OfLength::forget() const {
  afterTwo_ = {};
  afterTwoTable_ = {};
  afterTwoInTable_ = 0;
  std::vector<State>(1).swap(states_);
  statesByRanges_ = {};
  afterThree_ = {};
}

namespace {

auto lengthAndBounds(const CodeSpace::Range& range) { return std::pair(range.length, range.bytes); }

// Visits the ranges of each length, shortest first.
template <class Visit>
void forEachLength(std::span<const CodeSpace::Range> sorted, Visit visit) {
  while (!sorted.empty()) {
    const size_t length = sorted.front().length;
    const auto end =
        std::ranges::find_if(sorted, [&](const CodeSpace::Range& range) { return range.length != length; });
    const auto count = static_cast<size_t>(end - sorted.begin());
    visit(length, sorted.first(count));
    sorted = sorted.subspan(count);
  }
}

}  // namespace

size_t CodespaceTable::sortAndDeduplicate(std::span<CodeSpace::Range> ranges) {
  std::ranges::sort(ranges, {}, lengthAndBounds);
  return static_cast<size_t>(std::ranges::unique(ranges, {}, lengthAndBounds).begin() - ranges.begin());
}

size_t CodespaceTable::fixedBytesOf(std::span<const CodeSpace::Range> sorted) {
  size_t bytes = 0;
  forEachLength(sorted, [&](size_t length, std::span<const CodeSpace::Range> ofLength) {
    bytes += OfLength::fixedBytes(length, ofLength.size());
  });
  return bytes;
}

CodespaceTable::CodespaceTable(Sorted, std::span<const CodeSpace::Range> ranges, CodespaceMemory* memory) {
  forEachLength(ranges, [&](size_t length, std::span<const CodeSpace::Range> ofLength) {
    lengths_.push_back(std::make_unique<const OfLength>(length, ofLength, memory));
  });
}

CodespaceTable::CodespaceTable(std::span<const CodeSpace::Range> ranges, CodespaceMemory* memory)
    : CodespaceTable(Sorted{}, sortedCopy(ranges), memory) {}

std::vector<CodeSpace::Range> CodespaceTable::sortedCopy(std::span<const CodeSpace::Range> ranges) {
  std::vector<CodeSpace::Range> sorted(ranges.begin(), ranges.end());
  sorted.resize(sortAndDeduplicate(sorted));
  return sorted;
}

std::shared_ptr<const CodespaceTable> CodespaceTable::within(std::span<CodeSpace::Range> ranges,
                                                             CodespaceMemory& memory) {
  const auto sorted = ranges.first(sortAndDeduplicate(ranges));
  if (!memory.take(fixedBytesOf(sorted))) return nullptr;
  return std::shared_ptr<const CodespaceTable>(new CodespaceTable(Sorted{}, sorted, &memory));
}

CodespaceTable::~CodespaceTable() = default;

size_t CodespaceTable::length(ByteView rest) const {
  for (const auto& table : lengths_) {
    if (table->length() > rest.size()) break;
    if (table->holds(rest)) return table->length();
  }
  return lengths_.front()->length();
}

}  // namespace quirela
