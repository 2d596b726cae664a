#include "document/BlockFingerprint.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "platform/Digests.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::BlockFingerprint {
namespace {

constexpr size_t minWords = 12;

using BitCounts = std::array<size_t, 64>;

// Counts sixteen bits with one addition: each nibble of lane j counts bit j of that nibble of the votes. A nibble holds
// the count of fifteen votes, so after every fifteen the nibbles are added into bytes, where byte b of lane k counts
// bit 8b + k: the low nibbles of lane j go to lane j, the high ones to lane j + 4. The lanes stay in registers.
void countSetBits(std::span<const uint64_t> atMost255Votes, BitCounts& counts) {
  constexpr uint64_t lowBitOfEachNibble = 0x1111111111111111;
  constexpr uint64_t lowNibbleOfEachByte = 0x0F0F0F0F0F0F0F0F;
  constexpr size_t votesPerNibble = 15;
  constexpr size_t nibbleBits = 4;
  std::array<uint64_t, 8> byteLanes{};
  for (size_t start = 0; start < atMost255Votes.size(); start += votesPerNibble) {
    std::array<uint64_t, 4> nibbleLanes{};
    for (const uint64_t vote : atMost255Votes.subspan(start, std::min(votesPerNibble, atMost255Votes.size() - start))) {
#pragma GCC unroll 4
      for (size_t j = 0; j < nibbleLanes.size(); ++j) nibbleLanes[j] += (vote >> j) & lowBitOfEachNibble;
    }
    for (size_t j = 0; j < nibbleLanes.size(); ++j) {
      byteLanes[j] += nibbleLanes[j] & lowNibbleOfEachByte;
      byteLanes[j + nibbleLanes.size()] += (nibbleLanes[j] >> nibbleBits) & lowNibbleOfEachByte;
    }
  }
  for (size_t k = 0; k < byteLanes.size(); ++k) {
    for (size_t byte = 0; byte < 8; ++byte) counts[8 * byte + k] += (byteLanes[k] >> (8 * byte)) & UINT8_MAX;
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

// A space that carries a combining mark is another grapheme, and parts no words.
template <class Visit>
void forEachWordOfGraphemes(TextView normalized, const Visit& visit) {
  for (const TextView word : text::split(normalized, [](Grapheme grapheme) { return grapheme.bytes() == " "; })) {
    visit(word);
  }
}

// The first word votes alone, and every later one for itself and for the pair that it ends, which runs on from the
// word before through a space.
class Votes {
 public:
  void addWord(TextView word) {
    uint64_t own = fnv1a64Basis;
    uint64_t pair = fnv1a64(" ", wordBefore_);
    // Both hashes go over the word in one loop, so that their multiplications overlap.
    for (const char byte : word.bytes()) {
      own = fnv1a64({&byte, 1}, own);
      pair = fnv1a64({&byte, 1}, pair);
    }
    endWord(own, pair);
  }

  // In ASCII every byte is a grapheme of its own, but for CR LF, which holds no space. The words are hashed as the
  // bytes come, with no search for the space that ends each.
  void addWordsOfAscii(std::string_view text) {
    uint64_t own = fnv1a64Basis;
    uint64_t pair = fnv1a64(" ", wordBefore_);
    bool isInWord = false;
    for (const char byte : text) {
      if (byte == ' ') {
        if (!std::exchange(isInWord, false)) continue;
        endWord(own, pair);
        own = fnv1a64Basis;
        pair = fnv1a64(" ", wordBefore_);
      } else {
        isInWord = true;
        own = fnv1a64({&byte, 1}, own);
        pair = fnv1a64({&byte, 1}, pair);
      }
    }
    if (isInWord) endWord(own, pair);
  }

  size_t wordCount() const { return wordCount_; }
  uint64_t majority() { return tally_.majority(); }

 private:
  void endWord(uint64_t own, uint64_t pair) {
    if (wordCount_++ > 0) tally_.add(pair);
    tally_.add(own);
    wordBefore_ = own;
  }

  Tally tally_;
  size_t wordCount_ = 0;
  uint64_t wordBefore_ = 0;
};

}  // namespace

std::optional<uint64_t> simhash(TextView normalized) {
  Votes votes;
  if (text::isAscii(normalized)) {
    votes.addWordsOfAscii(normalized.bytes());
  } else {
    forEachWordOfGraphemes(normalized, [&](TextView word) { votes.addWord(word); });
  }
  if (votes.wordCount() < minWords) return std::nullopt;
  return votes.majority();
}

}  // namespace quirela::BlockFingerprint
