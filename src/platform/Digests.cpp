// Only BoringSSL's one-shot digests are called. Its symbols are unversioned, so in a host that has loaded OpenSSL they
// resolve to OpenSSL's, and only the one-shot forms are alike in both. SHA-256 in parts is therefore our own, as FIPS
// 180-4 gives it.

#include "platform/Digests.hpp"

#include <openssl/md5.h>
#include <openssl/sha.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace quirela {
namespace {

// The function is told no output length, so `size` must be the exact number of bytes it writes.
// The one-shot calls return the output pointer, and a null return becomes a thrown Failure.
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

namespace {

constexpr std::array<uint32_t, 64> sha256RoundConstants{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

}  // namespace

// Folds one block into the state; `block` must have 64 readable bytes. Words are put together byte
// by byte, most significant first, so neither the alignment of the block nor the host's byte order
// matters.
void Sha256::compress(const uint8_t* block) {
  std::array<uint32_t, 64> w{};
  for (size_t i = 0; i < 16; ++i) {
    w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 | uint32_t{block[4 * i + 2]} << 8 |
           uint32_t{block[4 * i + 3]};
  }
  for (size_t i = 16; i < 64; ++i) {
    const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  // These are copies, not references: `state_` must keep its old value through the rounds, as the
  // result is added to it at the end.
  auto [a, b, c, d, e, f, g, h] = state_;
  for (size_t i = 0; i < 64; ++i) {
    const uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const uint32_t choice = (e & f) ^ (~e & g);
    const uint32_t t1 = h + s1 + choice + sha256RoundConstants[i] + w[i];
    const uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    // The order matters: each variable takes its neighbour's value before that neighbour is
    // overwritten, and `e` needs `d` from before `d = c`.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + s0 + majority;
  }
  const std::array<uint32_t, 8> added{a, b, c, d, e, f, g, h};
  for (size_t i = 0; i < 8; ++i) state_[i] += added[i];
}

// Between calls `blockFill_` stays below 64, since a full block is compressed at once. For
// example, 100 bytes added to an empty block compress 64 and leave 36 waiting.
void Sha256::add(ByteView data) {
  length_ += data.size();
  while (!data.empty()) {
    const size_t taken = std::min(data.size(), block_.size() - blockFill_);
    std::memcpy(block_.data() + blockFill_, data.data(), taken);
    blockFill_ += taken;
    data = data.subspan(taken);
    if (blockFill_ == block_.size()) {
      compress(block_.data());
      blockFill_ = 0;
    }
  }
}

std::array<uint8_t, 32> Sha256::finish() const {
  // Padding goes into a copy, so this object can take more data afterwards, and `length_` here
  // does not count the padding.
  Sha256 last = *this;
  const uint64_t bits = length_ * 8;
  constexpr uint8_t endMark = 0x80;
  last.add({&endMark, 1});
  constexpr std::array<uint8_t, 64> zeros{};
  // Zeros fill up to byte 56 of a block, leaving 8 for the length. A 3-byte message has 4 bytes
  // with the mark and gets 52 zeros; a 60-byte one has 61, too many, so 59 zeros run on to byte 56
  // of the next block. At most 63 are needed. The length then completes the block, so nothing
  // stays uncompressed.
  last.add(ByteView(zeros).first((last.blockFill_ <= 56 ? 56 : 120) - last.blockFill_));
  std::array<uint8_t, 8> lengthBytes{};
  for (size_t i = 0; i < 8; ++i) lengthBytes[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  last.add(lengthBytes);
  std::array<uint8_t, 32> digest{};
  // State words are written most significant byte first: byte 5 is word 1 shifted right by 16.
  for (size_t i = 0; i < 32; ++i) digest[i] = static_cast<uint8_t>(last.state_[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

std::string hexadecimal(ByteView bytes) {
  std::string hex;
  hex.reserve(2 * bytes.size());
  appendHexadecimal(hex, bytes);
  return hex;
}

void appendHexadecimal(std::string& text, ByteView bytes) {
  const size_t start = text.size();
  text.resize(start + 2 * bytes.size());
  // Taken after the resize, which may move the text.
  char* out = text.data() + start;
  for (const uint8_t byte : bytes) {
    *out++ = hexadecimalDigits[byte >> 4];
    *out++ = hexadecimalDigits[byte & 0xF];
  }
}

}  // namespace quirela
