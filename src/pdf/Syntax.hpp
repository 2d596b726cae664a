// The byte classes of PDF syntax (ISO 32000-1, 7.2.2).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Bytes.hpp"

namespace quirela::RozIDU {

enum class ByteClass : uint8_t { regular, whitespace, delimiter };

inline constexpr auto byteClasses = [] {
  std::array<ByteClass, 256> classes{};
  for (const uint8_t byte : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) classes[byte] = ByteClass::whitespace;
  for (const uint8_t byte : std::string_view("()<>[]{}/%")) classes[byte] = ByteClass::delimiter;
  return classes;
}();

constexpr bool isWhitespace(uint8_t byte) { return byteClasses[byte] == ByteClass::whitespace; }
constexpr bool isRegular(uint8_t byte) { return byteClasses[byte] == ByteClass::regular; }

constexpr std::optional<uint8_t> hexValue(uint8_t byte) {
  if (byte >= '0' && byte <= '9') return static_cast<uint8_t>(byte - '0');
  const int lower = byte | 0x20;
  if (lower >= 'a' && lower <= 'f') return static_cast<uint8_t>(lower - 'a' + 10);
  return std::nullopt;
}

// The first position from `position` on that holds no white space.
constexpr size_t skipWhitespace(ByteView bytes, size_t position) {
  while (position < bytes.size() && isWhitespace(bytes[position])) ++position;
  return position;
}

inline bool matches(ByteView bytes, size_t position, std::string_view word) {
  return position <= bytes.size() && asChars(bytes).substr(position).starts_with(word);
}

// Pairs up the hexadecimal digits of `text`, passing over every other byte; an odd last digit is a high nibble. Needs
// room for half of `text`, rounded up, and returns the number of bytes written.
constexpr size_t decodeHex(ByteView text, uint8_t* out) {
  size_t digits = 0;
  for (const uint8_t byte : text) {
    const auto nibble = hexValue(byte);
    if (!nibble) continue;
    out[digits / 2] = static_cast<uint8_t>(digits % 2 == 0 ? *nibble << 4 : out[digits / 2] | *nibble);
    ++digits;
  }
  return (digits + 1) / 2;
}

}  // namespace quirela::RozIDU
