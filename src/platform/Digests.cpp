// Only BoringSSL's one-shot digests are called. Its symbols are unversioned, so in a host that has loaded OpenSSL they
// resolve to OpenSSL's, and only the one-shot forms are alike in both.

#include "platform/Digests.hpp"

#include <openssl/md5.h>
#include <openssl/sha.h>

namespace quirela {
namespace {

template <size_t size>
std::array<uint8_t, size> digestOf(ByteView data, uint8_t* (*function)(const uint8_t*, size_t, uint8_t*)) {
  std::array<uint8_t, size> digest{};
  require(function(data.data(), data.size(), digest.data()) != nullptr, "digest is unavailable");
  return digest;
}

}  // namespace

std::array<uint8_t, 16> md5(ByteView data) { return digestOf<MD5_DIGEST_LENGTH>(data, MD5); }
std::array<uint8_t, 32> sha256(ByteView data) { return digestOf<SHA256_DIGEST_LENGTH>(data, SHA256); }
std::array<uint8_t, 48> sha384(ByteView data) { return digestOf<SHA384_DIGEST_LENGTH>(data, SHA384); }
std::array<uint8_t, 64> sha512(ByteView data) { return digestOf<SHA512_DIGEST_LENGTH>(data, SHA512); }

std::string hexadecimal(ByteView bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const uint8_t byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 0xF];
  }
  return hex;
}

}  // namespace quirela
