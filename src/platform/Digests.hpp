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

// Two lower-case digits per byte.
std::string hexadecimal(ByteView bytes);

}  // namespace quirela
