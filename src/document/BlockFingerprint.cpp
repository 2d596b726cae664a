#include "document/BlockFingerprint.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "platform/Digests.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::BlockFingerprint {
namespace {

constexpr size_t minWords = 12;

using BitCounts = std::array<size_t, 64>;

// Counts eight bits with one addition: each byte of lane k counts bit k of that byte of the votes. One pass over the
// votes, unrolled, keeps the eight lanes in registers.
void countSetBits(std::span<const uint64_t> atMost255Votes, BitCounts& counts) {
  constexpr uint64_t lowBitOfEachByte = 0x0101010101010101;
  std::array<uint64_t, 8> lanes{};
  for (const uint64_t vote : atMost255Votes) {
#pragma GCC unroll 8
    for (size_t k = 0; k < lanes.size(); ++k) lanes[k] += (vote >> k) & lowBitOfEachByte;
  }
  for (size_t k = 0; k < lanes.size(); ++k) {
    for (size_t byte = 0; byte < 8; ++byte) counts[8 * byte + k] += (lanes[k] >> (8 * byte)) & UINT8_MAX;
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

struct WordVotes {
  uint64_t word;
  uint64_t pair;
};

// A word's own vote and that of the pair it ends, which runs on from the word before through a space. Both hashes go
// over the word in one loop, so that their multiplications overlap.
WordVotes votesOf(TextView word, uint64_t wordBefore) {
  WordVotes votes{fnv1a64Basis, fnv1a64(" ", wordBefore)};
  for (const char& byte : word.bytes()) {
    votes.word = fnv1a64({&byte, 1}, votes.word);
    votes.pair = fnv1a64({&byte, 1}, votes.pair);
  }
  return votes;
}

// A space that carries a combining mark is another grapheme, and parts no words. In ASCII every byte is a grapheme of
// its own, but for CR LF, which holds no space.
std::vector<TextView> wordsOf(TextView normalized) {
  if (!text::isAscii(normalized)) {
    return text::split(normalized, [](Grapheme grapheme) { return grapheme.bytes() == " "; });
  }
  std::vector<TextView> words;
  std::string_view rest = normalized.bytes();
  while (!rest.empty()) {
    const size_t end = std::min(rest.find(' '), rest.size());
    if (end > 0) words.emplace_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return words;
}

}  // namespace

std::optional<uint64_t> simhash(TextView normalized) {
  const auto words = wordsOf(normalized);
  if (words.size() < minWords) return std::nullopt;
  std::vector<uint64_t> votes;
  votes.reserve(2 * words.size());
  votes.push_back(fnv1a64(words.front().bytes()));
  for (size_t i = 1; i < words.size(); ++i) {
    const WordVotes next = votesOf(words[i], votes.back());
    votes.push_back(next.pair);
    votes.push_back(next.word);
  }
  return bitwiseMajority(votes);
}

}  // namespace quirela::BlockFingerprint
