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

// The bit counts of votes taken in as they come, in batches small enough for a byte to count each bit.
class Tally {
 public:
  void add(uint64_t vote) {
    if (batchSize_ == batch_.size()) flush();
    batch_[batchSize_++] = vote;
    ++voteCount_;
  }

  uint64_t majority() {
    flush();
    uint64_t majority = 0;
    for (size_t bit = 0; bit < counts_.size(); ++bit) majority |= uint64_t{2 * counts_[bit] > voteCount_} << bit;
    return majority;
  }

 private:
  void flush() {
    countSetBits(std::span(batch_).first(batchSize_), counts_);
    batchSize_ = 0;
  }

  std::array<uint64_t, UINT8_MAX> batch_;
  size_t batchSize_ = 0;
  size_t voteCount_ = 0;
  BitCounts counts_{};
};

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
template <class Visit>
void forEachWord(TextView normalized, const Visit& visit) {
  if (!text::isAscii(normalized)) {
    for (const TextView word : text::split(normalized, [](Grapheme grapheme) { return grapheme.bytes() == " "; })) {
      visit(word);
    }
    return;
  }
  std::string_view rest = normalized.bytes();
  while (!rest.empty()) {
    const size_t end = std::min(rest.find(' '), rest.size());
    if (end > 0) visit(TextView(rest.substr(0, end)));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
}

}  // namespace

// The first word votes alone, and every later one for itself and for the pair that it ends.
std::optional<uint64_t> simhash(TextView normalized) {
  Tally tally;
  size_t wordCount = 0;
  uint64_t wordBefore = 0;
  forEachWord(normalized, [&](TextView word) {
    if (wordCount++ == 0) {
      wordBefore = fnv1a64(word.bytes());
      tally.add(wordBefore);
    } else {
      const WordVotes votes = votesOf(word, wordBefore);
      tally.add(votes.pair);
      tally.add(votes.word);
      wordBefore = votes.word;
    }
  });
  if (wordCount < minWords) return std::nullopt;
  return tally.majority();
}

}  // namespace quirela::BlockFingerprint
