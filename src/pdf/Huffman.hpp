// The bit stream and the prefix codes of DEFLATE (RFC 1951, 3.1.1 and 3.2.2).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/Bytes.hpp"

namespace quirela::RozIDU::Filters {

// What a code stands for and how long it is, in one word, so that one load decodes it.
class Symbol {
 public:
  enum Kind : uint32_t { invalid = 0, literal = 1 << 15, number = 1 << 14, endOfBlock = 1 << 13 };

  constexpr Symbol() = default;
  // A number is `base` plus the `extraBits` bits that follow its code.
  constexpr Symbol(Kind kind, uint32_t base, uint32_t extraBits = 0) : packed_(base << 16 | kind | extraBits) {}

  constexpr Symbol withCodeLength(uint32_t length) const {
    Symbol coded;
    coded.packed_ = packed_ + (length << 8) + length;
    return coded;
  }

  bool is(Kind kind) const { return (packed_ & kind) != 0; }
  bool hasCode() const { return packed_ != 0; }
  uint32_t base() const { return packed_ >> 16; }
  uint32_t codeLength() const { return packed_ >> 8 & 0xF; }
  uint32_t bitCount() const { return packed_ & 0x3F; }

 private:
  uint32_t packed_ = 0;
};

// Reads bits from the least significant end, and zeros once the input has run out.
class BitReader {
 public:
  explicit BitReader(ByteView bytes) : next_(bytes.data()), end_(next_ + bytes.size()) {}

  bool overrun() const { return zeroFill_ > count_; }
  bool hasWords(size_t words) const { return static_cast<size_t>(end_ - next_) >= words * sizeof buffer_; }

  // Both leave at least 56 bits to take, which covers a length and a distance with their extra bits.
  void refill() {
    if (hasWords(1)) return refillFromWord();
    for (; count_ < 56; count_ += 8) {
      if (next_ == end_) {
        zeroFill_ += 8;
      } else {
        buffer_ |= uint64_t{*next_++} << count_;
      }
    }
  }

  // Bits loaded beyond the count are the input's own, so loading them again does no harm.
  void refillFromWord() {
    uint64_t word;
    std::memcpy(&word, next_, sizeof word);
    buffer_ |= word << count_;
    next_ += (63 - count_) / 8;
    count_ |= 56;
  }

  uint64_t peek() const { return buffer_; }

  void drop(uint32_t count) {
    buffer_ >>= count;
    count_ -= count;
  }

  uint32_t bits(uint32_t count) {
    const auto taken = static_cast<uint32_t>(buffer_ & ((uint64_t{1} << count) - 1));
    drop(count);
    return taken;
  }

  // Takes the code of a number and its extra bits.
  uint32_t number(Symbol symbol) { return symbol.base() + (bits(symbol.bitCount()) >> symbol.codeLength()); }

  void alignToByte() { drop(count_ % 8); }

  // Up to `count` whole bytes. The reader is aligned and not overrun.
  ByteView bytes(size_t count) {
    const uint8_t* const start = next_ - (count_ - zeroFill_) / 8;
    const ByteView taken(start, std::min(count, static_cast<size_t>(end_ - start)));
    *this = BitReader({start + taken.size(), end_});
    return taken;
  }

 private:
  const uint8_t* next_;
  const uint8_t* end_;
  uint64_t buffer_ = 0;
  uint32_t count_ = 0;
  uint32_t zeroFill_ = 0;
};

// A canonical code. Codes of up to `tableBits` bits are looked up; longer ones, which are rare, are walked bit by bit.
template <size_t alphabetSize, uint32_t tableBits>
class Huffman {
 public:
  using Alphabet = std::array<Symbol, alphabetSize>;

  // Any lengths up to 15 make a code: it need not be complete, and may be over-subscribed.
  constexpr void assign(std::span<const uint8_t> lengths, const Alphabet& alphabet) {
    counts_ = {};
    for (const uint8_t length : lengths) ++counts_[length];
    std::array<uint16_t, longestCode + 1> offsets{};
    for (uint32_t length = 1; length < longestCode; ++length) offsets[length + 1] = offsets[length] + counts_[length];
    for (size_t index = 0; index < lengths.size(); ++index) {
      if (lengths[index] != 0) symbols_[offsets[lengths[index]]++] = alphabet[index].withCodeLength(lengths[index]);
    }
    fillTable();
  }

  // Finds no symbol for a long code.
  Symbol lookUp(uint64_t bits) const { return table_[bits & (table_.size() - 1)]; }

  Symbol decode(uint64_t bits) const {
    const Symbol symbol = lookUp(bits);
    if (symbol.hasCode()) [[likely]] {
      return symbol;
    }
    return walk(bits);
  }

 private:
  static constexpr uint32_t longestCode = 15;
  // Over-subscribed codes collide. What damaged data yields is fixed: of codes up to this length the later one wins,
  // and the walk decides the rest.
  static constexpr uint32_t longestCollidingCode = 9;

  static constexpr uint32_t reversed(uint32_t code, uint32_t length) {
    code = (code & 0x5555) << 1 | (code >> 1 & 0x5555);
    code = (code & 0x3333) << 2 | (code >> 2 & 0x3333);
    code = (code & 0x0F0F) << 4 | (code >> 4 & 0x0F0F);
    return ((code & 0xFF) << 8 | code >> 8) >> (16 - length);
  }

  // The table for codes of one more bit is the table so far, twice, with those codes written in.
  constexpr void fillTable() {
    table_[0] = Symbol();
    uint32_t code = 0;
    size_t index = 0;
    for (uint32_t length = 1; length <= tableBits; ++length, code *= 2) {
      const size_t half = size_t{1} << (length - 1);
      std::copy_n(table_.begin(), half, table_.begin() + half);
      const uint32_t end = code + counts_[length];
      const bool leftToWalk = length > longestCollidingCode && end > 2 * half;
      for (; code < end; ++code, ++index) {
        if (!leftToWalk) table_[reversed(code, length)] = symbols_[index];
      }
    }
  }

  [[gnu::noinline]] Symbol walk(uint64_t bits) const {
    uint32_t rank = 0;  // Of the bits so far, among the codes of their length.
    size_t shorter = 0;
    for (uint32_t length = 1; length <= longestCode; ++length, bits >>= 1) {
      rank = rank * 2 + (bits & 1);
      if (rank < counts_[length]) return symbols_[shorter + rank];
      rank -= counts_[length];
      shorter += counts_[length];
    }
    return {};
  }

  std::array<Symbol, size_t{1} << tableBits> table_;
  std::array<uint16_t, longestCode + 1> counts_{};
  Alphabet symbols_;  // By the length of their codes.
};

}  // namespace quirela::RozIDU::Filters
