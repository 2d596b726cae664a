// Byte strings, and the little-endian reader and writer behind every binary buffer.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Failure.hpp"

namespace quirela {

static_assert(std::endian::native == std::endian::little, "the byte reader and writer copy numbers as they lie");

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline ByteView asBytes(std::string_view chars) {
  return {reinterpret_cast<const uint8_t*>(chars.data()), chars.size()};
}
inline std::string_view asChars(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// Fails on any read past the end.
class ByteReader {
 public:
  explicit ByteReader(ByteView bytes) : rest_(bytes) {}

  size_t remaining() const { return rest_.size(); }
  bool atEnd() const { return rest_.empty(); }

  uint8_t uint8() { return read<uint8_t>(); }
  int32_t int32() { return read<int32_t>(); }
  uint32_t uint32() { return read<uint32_t>(); }
  int64_t int64() { return read<int64_t>(); }
  double float64() { return read<double>(); }

  ByteView bytes(size_t length) {
    require(length <= rest_.size(), "buffer ends early");
    const ByteView taken = rest_.first(length);
    rest_ = rest_.subspan(length);
    return taken;
  }

  void expectMagic(std::string_view magic) { require(asChars(bytes(magic.size())) == magic, "wrong magic"); }

  // A number of items still to be read, each at least `itemSize` bytes long. It is safe to allocate for.
  size_t count(size_t itemSize) { return bounded(int32(), itemSize); }
  size_t bounded(int64_t items, size_t itemSize) const {
    require(items >= 0 && static_cast<uint64_t>(items) <= rest_.size() / itemSize, "count exceeds the buffer");
    return static_cast<size_t>(items);
  }

 private:
  template <class Number>
  Number read() {
    Number number;
    std::memcpy(&number, bytes(sizeof number).data(), sizeof number);
    return number;
  }

  ByteView rest_;
};

class ByteWriter {
 public:
  explicit ByteWriter(std::string_view magic = {}, size_t expectedSize = 0) : buffer_(expectedSize) {
    bytes(asBytes(magic));
  }

  void uint8(uint8_t value) { write(value); }
  // Writes the low 32 bits of an integer of any width.
  void int32(std::integral auto value) { write(static_cast<uint32_t>(value)); }
  void int64(int64_t value) { write(value); }
  void float64(double value) { write(value); }

  // Each as a float64.
  template <class... Numbers>
  void reals(Numbers... numbers) {
    write(std::array{static_cast<double>(numbers)...});
  }

  void bytes(ByteView data) {
    if (!data.empty()) std::memcpy(extend(data.size()), data.data(), data.size());
  }

  // A 32-bit byte length, then the bytes.
  void string(std::string_view utf8) {
    int32(utf8.size());
    bytes(asBytes(utf8));
  }

  size_t size() const { return size_; }

  Bytes take() && {
    buffer_.resize(size_);
    return std::move(buffer_);
  }

 private:
  template <class Number>
  void write(Number number) {
    std::memcpy(extend(sizeof number), &number, sizeof number);
  }

  uint8_t* extend(size_t length) {
    if (length > buffer_.size() - size_) buffer_.resize(2 * size_ + length);
    return buffer_.data() + std::exchange(size_, size_ + length);
  }

  Bytes buffer_;
  size_t size_ = 0;
};

}  // namespace quirela
