#include "document/BlockFingerprint.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "platform/Digests.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::BlockFingerprint {
namespace {

constexpr size_t minWords = 12;

using BitCounts = std::array<size_t, 64>;

// Counts eight bits with one addition: each byte of lane k counts bit k of that byte of the votes.
void countSetBits(std::span<const uint64_t> atMost255Votes, BitCounts& counts) {
  constexpr uint64_t lowBitOfEachByte = 0x0101010101010101;
  for (size_t k = 0; k < 8; ++k) {
    uint64_t lane = 0;
    for (const uint64_t vote : atMost255Votes) lane += (vote >> k) & lowBitOfEachByte;
    for (size_t byte = 0; byte < 8; ++byte) counts[8 * byte + k] += (lane >> (8 * byte)) & UINT8_MAX;
  }
}

uint64_t bitwiseMajority(std::span<const uint64_t> votes) {
  BitCounts counts{};
  for (size_t start = 0; start < votes.size(); start += UINT8_MAX) {
    countSetBits(votes.subspan(start, std::min<size_t>(UINT8_MAX, votes.size() - start)), counts);
  }
  uint64_t majority = 0;
  for (size_t bit = 0; bit < counts.size(); ++bit) majority |= uint64_t{2 * counts[bit] > votes.size()} << bit;
  return majority;
}

}  // namespace

std::optional<uint64_t> simhash(TextView normalized) {
  // A space that carries a combining mark is another grapheme, and parts no words.
  const auto words = text::split(normalized, [](Grapheme grapheme) { return grapheme.bytes() == " "; });
  if (words.size() < minWords) return std::nullopt;
  std::vector<uint64_t> votes;
  votes.reserve(2 * words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    const uint64_t wordHash = fnv1a64(words[i].bytes());
    votes.push_back(wordHash);
    if (i + 1 < words.size()) votes.push_back(fnv1a64(words[i + 1].bytes(), fnv1a64(" ", wordHash)));
  }
  return bitwiseMajority(votes);
}

}  // namespace quirela::BlockFingerprint
