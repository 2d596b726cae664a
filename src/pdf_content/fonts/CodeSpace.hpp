// How a font cuts a shown string into character codes of one to four bytes.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/Bytes.hpp"
#include "platform/text/Text.hpp"

namespace quirela {

constexpr size_t maxCodeLength = 4;

// A code's bytes as one big-endian number.
inline uint32_t codeValue(ByteView bytes) {
  uint32_t value = 0;
  for (const uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

class CodespaceTable;

// What the codespace tables of one document hold, all together, since each font can bring a CMap of its own.
//
// A table takes memory in step with its ranges, at each position of a code, and a CMap whose table would not fit in
// what is left is not read: its fonts keep two bytes a code and count as incomplete, so the pages that show them are
// truncated. The document of the test corpus with the most holds 34 codespace ranges in all its CMaps, three in one;
// `fixedBytes` holds more than a million four-byte ranges. What the tables learn of the prefixes of codes is only
// remembered: once they all remember more than `learntEntries` states and steps, they all forget, and learn again,
// which changes no code.
class CodespaceMemory {
 public:
  static constexpr size_t fixedBytes = size_t{160} << 20;
  static constexpr size_t learntEntries = size_t{1} << 18;

  explicit CodespaceMemory(size_t fixed = fixedBytes) : fixedLeft_(fixed) {}

  // A table that learns.
  class Learner {
   public:
    virtual void forget() const = 0;

   protected:
    ~Learner() = default;

   private:
    friend CodespaceMemory;
    mutable bool isListed_ = false;
  };

  // Takes `bytes` of what is left, when that many are left.
  bool take(size_t bytes) {
    if (bytes > fixedLeft_) return false;
    fixedLeft_ -= bytes;
    return true;
  }
  void giveBack(size_t bytes) { fixedLeft_ += bytes; }
  size_t fixedLeft() const { return fixedLeft_; }

  // Before a learner learns up to `entries` more: makes every learner forget when they would remember too much.
  void makeRoom(size_t entries);
  // After it has learnt them.
  void learnt(const Learner& learner, size_t entries);
  // Its own limit made it forget `entries`.
  void forgot(size_t entries) { learnt_ -= entries; }

 private:
  size_t fixedLeft_;
  size_t learnt_ = 0;
  std::vector<const Learner*> learners_;  // those that remember something
};

class CodeSpace {
 public:
  struct ByteRange {
    uint8_t low;
    uint8_t high;

    bool contains(uint8_t byte) const { return low <= byte && byte <= high; }
    auto operator<=>(const ByteRange&) const = default;
  };

  // The codes of one length whose every byte lies within its own bounds.
  struct Range {
    size_t length = 0;
    std::array<ByteRange, maxCodeLength> bytes{};
  };

  static constexpr CodeSpace fixed(size_t length) { return CodeSpace(Kind::fixed, length); }
  // The table outlives the code space.
  static CodeSpace ranges(const CodespaceTable& table);
  // That of a predefined CMap; two bytes for an unknown name.
  static CodeSpace predefined(TextView name);
  // Whether a predefined CMap takes each code for its own CID.
  static bool isIdentity(TextView name) { return name == "Identity-H" || name == "Identity-V"; }

  // The length of the code that opens `rest`, which is not empty: at least 1, at most all of `rest`.
  size_t length(ByteView rest) const {
    return std::min(fixedLength_ ? fixedLength_ : variableLength(rest), rest.size());
  }

  // 0 unless all codes are equally long.
  size_t fixedLength() const { return fixedLength_; }
  // One of the East Asian encodings that mix single ASCII bytes with longer codes.
  bool isLegacyMultibyte() const { return kind_ == Kind::lead || kind_ == Kind::gbk2k || kind_ == Kind::cnsEUC; }

 private:
  enum class Kind : uint8_t { fixed, lead, ranges, utf16, utf8, gbk2k, cnsEUC };

  constexpr explicit CodeSpace(Kind kind, size_t fixedLength = 0) : kind_(kind), fixedLength_(fixedLength) {}

  // Two bytes where the first lies in either range, else one.
  static CodeSpace lead(ByteRange first, ByteRange second);
  static CodeSpace lead(ByteRange only) { return lead(only, only); }

  size_t variableLength(ByteView rest) const;

  Kind kind_;
  size_t fixedLength_;
  std::array<ByteRange, 2> leadBytes_{};
  const CodespaceTable* ranges_ = nullptr;
};

// The codespace ranges of a CMap, which tell a code's length without passing over them: a code has the shortest
// length that some range holds it at, which is the one of a range that holds it at every position.
class CodespaceTable {
 public:
  // `ranges` is not empty. Without `memory` the table is bounded only by its own limit on what it learns.
  explicit CodespaceTable(std::span<const CodeSpace::Range> ranges, CodespaceMemory* memory = nullptr);
  ~CodespaceTable();
  CodespaceTable(const CodespaceTable&) = delete;
  CodespaceTable& operator=(const CodespaceTable&) = delete;

  // Null when the table of `ranges`, which is not empty, does not fit in what `memory` has left. Reorders `ranges`.
  static std::shared_ptr<const CodespaceTable> within(std::span<CodeSpace::Range> ranges, CodespaceMemory& memory);

  // Sorts the ranges by length and leaves each once, at the start; gives the number left.
  static size_t sortAndDeduplicate(std::span<CodeSpace::Range> ranges);

  // Bytes that lie in no range count as a code of the shortest length.
  size_t length(ByteView rest) const;

 private:
  class OfLength;

  struct Sorted {};
  // `ranges` are sorted by length and distinct.
  CodespaceTable(Sorted, std::span<const CodeSpace::Range> ranges, CodespaceMemory* memory);
  static std::vector<CodeSpace::Range> sortedCopy(std::span<const CodeSpace::Range> ranges);
  static size_t fixedBytesOf(std::span<const CodeSpace::Range> sorted);

  std::vector<std::unique_ptr<const OfLength>> lengths_;  // shortest first
};

}  // namespace quirela
