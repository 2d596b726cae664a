#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Bytes.hpp"

namespace quirela {

std::array<uint8_t, 16> md5(ByteView data);
std::array<uint8_t, 32> sha256(ByteView data);
std::array<uint8_t, 48> sha384(ByteView data);
std::array<uint8_t, 64> sha512(ByteView data);

// SHA-256 of a message given in parts. A copy of the state finishes a message of its own, so that many messages that
// share a long beginning cost only what follows it.
class Sha256 {
 public:
  void add(ByteView data);
  std::array<uint8_t, 32> finish() const;

 private:
  void compress(const uint8_t* block);

  std::array<uint32_t, 8> state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<uint8_t, 64> block_{};
  size_t blockFill_ = 0;
  uint64_t length_ = 0;
};

// FNV-1a. Passing an earlier result as `hash` continues it over more bytes.
constexpr uint32_t fnv1a32Basis = 0x811c9dc5;
constexpr uint64_t fnv1a64Basis = 0xcbf29ce484222325;

constexpr uint32_t fnv1a32(std::string_view bytes, uint32_t hash = fnv1a32Basis) {
  for (const char byte : bytes) hash = (hash ^ static_cast<uint8_t>(byte)) * 0x01000193;
  return hash;
}

constexpr uint64_t fnv1a64(std::string_view bytes, uint64_t hash = fnv1a64Basis) {
  for (const char byte : bytes) hash = (hash ^ static_cast<uint8_t>(byte)) * 0x100000001b3;
  return hash;
}

// The lower-case hexadecimal digits, each at its value.
inline constexpr std::string_view hexadecimalDigits = "0123456789abcdef";

// Two lower-case digits per byte.
std::string hexadecimal(ByteView bytes);
// The same digits, put after what the text holds.
void appendHexadecimal(std::string& text, ByteView bytes);

}  // namespace quirela
