// Writes one deflate block with the fixed codes (RFC 1951, 3.2.6), from literals and matches, and keeps what it
// inflates to, copied byte by byte as the format defines it:
//
//   FixedDeflate deflate;
//   deflate.literals("ab").match(258, 2);  // "ab" and then 129 times more
//   const std::string stream = deflate.finish();
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quirela::test {

class FixedDeflate {
 public:
  // `stored`, up to 65,535 bytes, comes first in a block of its own.
  explicit FixedDeflate(std::string_view stored = {}) {
    if (!stored.empty()) {
      const auto length = static_cast<uint16_t>(stored.size());
      bits(0, 3);
      used_ = bytes_.size() * 8;
      bits(length, 16);
      bits(static_cast<uint16_t>(~length), 16);
      bytes_ += stored;
      used_ = bytes_.size() * 8;
      output_ += stored;
    }
    bits(0b011, 3);  // the last block, with the fixed codes
  }

  FixedDeflate& literals(std::string_view bytes) {
    for (const char byte : bytes) {
      const auto value = static_cast<uint8_t>(byte);
      if (value < 144) {
        code(0x30 + value, 8);
      } else {
        code(0x190 + value - 144, 9);
      }
      output_ += byte;
    }
    return *this;
  }

  // `length` from 3 to 258 and `distance` from 1 to 32,768, no more than the output so far.
  FixedDeflate& match(size_t length, size_t distance) {
    const auto [lengthSymbol, lengthExtra, lengthBits] = lengthCode(length);
    if (lengthSymbol < 280) {
      code(lengthSymbol - 256, 7);
    } else {
      code(0xC0 + lengthSymbol - 280, 8);
    }
    bits(lengthExtra, lengthBits);
    const auto [distanceSymbol, distanceExtra, distanceBits] = distanceCode(distance);
    code(distanceSymbol, 5);
    bits(distanceExtra, distanceBits);
    if (distance == 1) {
      output_.append(length, output_.back());
    } else {
      for (size_t index = 0; index < length; ++index) output_ += output_[output_.size() - distance];
    }
    return *this;
  }

  // The last byte of the output `count` times more, in the longest matches.
  FixedDeflate& repeatLast(size_t count) {
    constexpr size_t longest = 258;
    constexpr size_t shortest = 3;
    for (; count >= longest + shortest; count -= longest) match(longest, 1);
    if (count > longest) {
      match(count - shortest, 1);
      count = shortest;
    }
    if (count >= shortest) return match(count, 1);
    return literals(std::string(count, output_.back()));
  }

  std::string finish() {
    code(0, 7);  // the end of the block
    return bytes_;
  }

  const std::string& output() const { return output_; }

 private:
  struct Coded {
    uint32_t symbol;
    uint32_t extra;
    int extraBits;
  };

  static Coded lengthCode(size_t length) {
    if (length == 258) return {285, 0, 0};
    uint32_t base = 3;
    for (uint32_t index = 0;; ++index) {
      const int extraBits = index < 4 ? 0 : static_cast<int>(index / 4 - 1);
      if (length < base + (1u << extraBits)) return {257 + index, static_cast<uint32_t>(length - base), extraBits};
      base += 1u << extraBits;
    }
  }

  static Coded distanceCode(size_t distance) {
    uint32_t base = 1;
    for (uint32_t index = 0;; ++index) {
      const int extraBits = index < 2 ? 0 : static_cast<int>(index / 2 - 1);
      if (distance < base + (1u << extraBits)) return {index, static_cast<uint32_t>(distance - base), extraBits};
      base += 1u << extraBits;
    }
  }

  // Codes go most significant bit first, everything else least significant bit first.
  void code(uint32_t value, int count) {
    for (int bit = count - 1; bit >= 0; --bit) bits(value >> bit & 1, 1);
  }

  void bits(uint32_t value, int count) {
    for (int bit = 0; bit < count; ++bit, ++used_) {
      if (used_ % 8 == 0) bytes_ += '\0';
      bytes_.back() = static_cast<char>(bytes_.back() | ((value >> bit) & 1) << (used_ % 8));
    }
  }

  std::string bytes_;
  size_t used_ = 0;
  std::string output_;
};

}  // namespace quirela::test
