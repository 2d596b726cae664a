// How a font cuts a shown string into character codes of one to four bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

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

class CodeSpace {
 public:
  struct ByteRange {
    uint8_t low;
    uint8_t high;

    bool contains(uint8_t byte) const { return low <= byte && byte <= high; }
  };

  // The codes of one length whose every byte lies within its own bounds.
  struct Range {
    size_t length = 0;
    std::array<ByteRange, maxCodeLength> bytes{};
  };

  static constexpr CodeSpace fixed(size_t length) { return CodeSpace(Kind::fixed, length); }
  // `list` is not empty, is sorted by length, and outlives the code space.
  static CodeSpace ranges(std::span<const Range> list);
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
  size_t lengthInRanges(ByteView rest) const;

  Kind kind_;
  size_t fixedLength_;
  std::array<ByteRange, 2> leadBytes_{};
  std::span<const Range> ranges_;
};

}  // namespace quirela
