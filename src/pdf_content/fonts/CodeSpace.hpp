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
  // `ranges` is not empty.
  explicit CodespaceTable(std::span<const CodeSpace::Range> ranges);
  ~CodespaceTable();
  CodespaceTable(const CodespaceTable&) = delete;
  CodespaceTable& operator=(const CodespaceTable&) = delete;

  // Bytes that lie in no range count as a code of the shortest length.
  size_t length(ByteView rest) const;

 private:
  class OfLength;

  std::vector<std::unique_ptr<const OfLength>> lengths_;  // shortest first
};

}  // namespace quirela
