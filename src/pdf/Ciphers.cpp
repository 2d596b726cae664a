/*
 * Encrypts and decrypts byte strings with RC4 and with AES in CBC mode. The AES tables are
 * computed at compile time, and one transform serves both directions, which differ in tables, key
 * schedule and row shift. encryptCBC and decryptCBC check the key and vector, expand the key, and
 * then let mapBlocks run over the whole blocks in order while a chain value passes from one to the
 * next. Padding is neither added nor removed, and no state outlives a call.
 */
#include "pdf/Ciphers.hpp"

#include <array>
#include <bit>
#include <numeric>
#include <utility>

namespace quirela::RozIDU {

Bytes rc4(ByteView key, ByteView data) {
  Bytes out(data.begin(), data.end());
  // An empty key leaves the data as it is; the remainder by key.size() below would otherwise
  // divide by zero.
  if (key.empty()) return out;
  std::array<uint8_t, 256> state{};
  std::iota(state.begin(), state.end(), 0);
  uint8_t j = 0;
  for (size_t i = 0; i < state.size(); ++i) {
    // The key repeats to fill 256 steps: with 5 bytes, step 7 uses key[2]. The sum wraps modulo
    // 256 through the type of j.
    j += state[i] + key[i % key.size()];
    std::swap(state[i], state[j]);
  }
  // This i is a byte so that it wraps after 255, while the one in the loop above must be able to
  // reach 256.
  uint8_t i = j = 0;
  for (uint8_t& byte : out) {
    j += state[++i];
    std::swap(state[i], state[j]);
    // The sum is an int and can pass 255, so it is cut back to a byte: 200 + 100 picks entry 44.
    byte ^= state[static_cast<uint8_t>(state[i] + state[j])];
  }
  return out;
}

namespace AES {
namespace {

// Four columns, each with its first byte most significant.
using Block = std::array<uint32_t, 4>;
using Box = std::array<uint8_t, 256>;

// The product in GF(2^8).
constexpr uint8_t times(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b != 0; b >>= 1) {
    if (b & 1) product ^= a;
    // Doubling, reduced when the top bit falls out: 0x80 becomes 0x1B.
    a = static_cast<uint8_t>(a << 1 ^ (a & 0x80 ? 0x1B : 0));
  }
  return product;
}

// One direction of the cipher: its S-box, and for each row what a byte adds to its column in a whole round.
struct Tables {
  Box box{};
  std::array<std::array<uint32_t, 256>, 4> round{};

  constexpr Tables(const Box& substitutes, std::array<uint8_t, 4> mixColumn) : box(substitutes) {
    for (size_t byte = 0; byte < box.size(); ++byte) {
      uint32_t column = 0;
      // Factors run from the top row down. For encryption, byte 1 has the substitute 0x7C, which
      // gives the column 0xF87C7C84.
      for (const uint8_t factor : mixColumn) column = column << 8 | times(box[byte], factor);
      // A byte one row lower adds the same products, turned by one row.
      for (int row = 0; row < 4; ++row) round[row][byte] = std::rotr(column, 8 * row);
    }
  }
};

// Walks the powers of 3 and of its inverse together, which pairs every byte with its own inverse.
constexpr Box substitutionBox = [] {
  constexpr uint8_t inverseOfThree = 0xF6;
  // Zero has no inverse and is no power of 3, so the loop never reaches its entry, which is set
  // here.
  Box box{0x63};
  uint8_t p = 1;
  uint8_t q = 1;
  // The powers of 3 run through all 255 nonzero bytes before returning to 1. Since p starts at 1,
  // the test has to come last.
  do {
    p = times(p, 3);
    q = times(q, inverseOfThree);
    box[p] = q ^ std::rotl(q, 1) ^ std::rotl(q, 2) ^ std::rotl(q, 3) ^ std::rotl(q, 4) ^ 0x63;
  } while (p != 1);
  return box;
}();

constexpr Box inverseBox = [] {
  Box inverse{};
  for (size_t byte = 0; byte < inverse.size(); ++byte) inverse[substitutionBox[byte]] = static_cast<uint8_t>(byte);
  return inverse;
}();

constexpr Tables encryption(substitutionBox, {2, 1, 1, 3});
constexpr Tables decryption(inverseBox, {14, 9, 13, 11});

uint8_t byteOf(uint32_t column, size_t row) { return static_cast<uint8_t>(column >> (24 - 8 * row)); }

uint32_t word(ByteView bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

Block words(ByteView bytes, size_t at) {
  return {word(bytes, at), word(bytes, at + 4), word(bytes, at + 8), word(bytes, at + 12)};
}

void put(const Block& block, uint8_t* out) {
  for (size_t index = 0; index < blockSize; ++index) out[index] = byteOf(block[index / 4], index % 4);
}

Block operator^(const Block& a, const Block& b) { return {a[0] ^ b[0], a[1] ^ b[1], a[2] ^ b[2], a[3] ^ b[3]}; }

uint32_t substitute(const Box& box, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return uint32_t{box[byteOf(a, 0)]} << 24 | uint32_t{box[byteOf(b, 1)]} << 16 | uint32_t{box[byteOf(c, 2)]} << 8 |
         box[byteOf(d, 3)];
}

uint32_t substituteAndMix(const Tables& tables, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return tables.round[0][byteOf(a, 0)] ^ tables.round[1][byteOf(b, 1)] ^ tables.round[2][byteOf(c, 2)] ^
         tables.round[3][byteOf(d, 3)];
}

uint32_t subWord(uint32_t column) { return substitute(substitutionBox, column, column, column, column); }

using Schedule = std::vector<Block>;

Schedule expand(ByteView key) {
  const size_t keyWords = key.size() / 4;
  // One block for each round and one more: 11 for a key of 16 bytes, 15 for one of 32.
  Schedule keys(keyWords + 7);
  const auto at = [&](size_t index) -> uint32_t& { return keys[index / 4][index % 4]; };
  for (size_t index = 0; index < keyWords; ++index) at(index) = word(key, 4 * index);
  uint8_t roundConstant = 1;
  for (size_t index = keyWords; index < 4 * keys.size(); ++index) {
    uint32_t previous = at(index - 1);
    if (index % keyWords == 0) {
      previous = subWord(std::rotl(previous, 8)) ^ uint32_t { roundConstant } << 24;
      roundConstant = times(roundConstant, 2);
    } else if (index % keyWords == 4) {
      // Reached only with keys of eight words, as a remainder by four is never 4.
      previous = subWord(previous);
    }
    at(index) = at(index - keyWords) ^ previous;
  }
  return keys;
}

// The schedule of the equivalent inverse cipher (FIPS 197, 5.3.5).
Schedule decryptionKeys(ByteView key) {
  const Schedule forward = expand(key);
  Schedule keys(forward.rbegin(), forward.rend());
  // The first and last round keys are added outside the mixed rounds, so they stay unmixed.
  for (Block& roundKey : std::span(keys).subspan(1, keys.size() - 2)) {
    for (uint32_t& column : roundKey) {
      // The decryption tables undo the S-box before they mix. Applying it first cancels that, and
      // only the inverse mixing is left.
      const uint32_t substituted = subWord(column);
      column = substituteAndMix(decryption, substituted, substituted, substituted, substituted);
    }
  }
  return keys;
}

// Each row comes from `shift` columns further on than the row above it.
template <size_t shift>
Block transform(const Tables& tables, const Schedule& keys, Block state) {
  // With shift 1, column 0 takes its rows from columns 0, 1, 2, 3; with shift 3, from 0, 3, 2, 1,
  // which undoes it. Row 2 moves by two columns either way.
  const auto shiftedColumns = [&](auto combine) {
    const auto column = [&](size_t index) {
      return combine(state[index], state[(index + shift) % 4], state[(index + 2) % 4], state[(index + 3 * shift) % 4]);
    };
    return Block{column(0), column(1), column(2), column(3)};
  };
  state = state ^ keys.front();
  for (const Block& roundKey : std::span(keys).subspan(1, keys.size() - 2)) {
    state = shiftedColumns([&](auto... rows) { return substituteAndMix(tables, rows...); }) ^ roundKey;
  }
  // The last round substitutes and shifts but does not mix, so it uses the plain box.
  return shiftedColumns([&](auto... rows) { return substitute(tables.box, rows...); }) ^ keys.back();
}

bool accepts(ByteView key, ByteView iv) { return (key.size() == 16 || key.size() == 32) && iv.size() == blockSize; }

template <class Transform>
Bytes mapBlocks(ByteView data, Transform transformBlock) {
  // Bytes after the last whole block are dropped: 40 bytes in give 32 out.
  Bytes out(data.size() - data.size() % blockSize);
  for (size_t at = 0; at < out.size(); at += blockSize) put(transformBlock(words(data, at)), &out[at]);
  return out;
}

}  // namespace

Bytes encryptCBC(ByteView key, ByteView iv, ByteView data) {
  if (!accepts(key, iv)) return {};
  const Schedule keys = expand(key);
  Block chain = words(iv, 0);
  // The assignment also yields the result: each encrypted block is the chain for the next.
  return mapBlocks(data, [&](const Block& plain) { return chain = transform<1>(encryption, keys, plain ^ chain); });
}

Bytes decryptCBC(ByteView key, ByteView iv, ByteView data) {
  if (!accepts(key, iv)) return {};
  const Schedule keys = decryptionKeys(key);
  Block chain = words(iv, 0);
  // The exchange hands out the previous encrypted block, or the vector at first, and stores the
  // current one for the next call.
  return mapBlocks(
      data, [&](const Block& cipher) { return transform<3>(decryption, keys, cipher) ^ std::exchange(chain, cipher); });
}

}  // namespace AES

}  // namespace quirela::RozIDU
