// Builds placement requests the way a host would: ink is written on one estimate of a paper and placed on another.
//
//   const Estimate before({{"The first line\nand the second."}});
//   const Estimate after({{"The first line"}, {"and the second."}});
//   after.request({before.ink(0, {"second"})});
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ink/ReadingInkBasis.hpp"
#include "ink/ReadingInkIdentities.hpp"

namespace quirela::test {

// In this file, `extra` is further members of a JSON object, each with a comma before it. They override the builder's.

struct PaperBlock {
  std::string text;  // "\n" ends a printed line and is shown as a space
  std::string kind = "p";
  int64_t page = 1;
  std::optional<int64_t> pdfStart;  // the page's character under the first unit; absent for no character map
  std::string extra;
};

struct InkedBucket {
  int64_t number = 0;
  std::optional<BlockInkIdentity> identity;
  std::optional<ReadingInkBasis> basis;
  std::vector<std::string> strokes;  // the members of each but its index
  std::string extra;

  // The anchor is JSON: an index, or "\"row\"".
  InkedBucket& stroke(std::string_view anchor, std::string_view more = "");
  // As ink from before bases were recorded.
  InkedBucket withoutBasis() const { return {number, identity, std::nullopt, strokes, extra}; }
  std::string json() const;
};

class Estimate {
 public:
  explicit Estimate(std::vector<PaperBlock> blocks);

  const Text& id(size_t block) const { return entries_[block].identity.blockID; }
  const Text& text(size_t block) const { return texts_[block]; }

  // A bucket with a stroke at the start of each of these stretches of the block's text.
  InkedBucket ink(size_t block, const std::vector<std::string>& stretches = {}) const;

  std::string request(const std::vector<InkedBucket>& buckets, std::string_view documentExtra = "",
                      std::string_view extra = "") const;

  // Each stroke of a report in a few words: "P3 1 second" for the rung, block and word it lies on, "card 2" for a row,
  // and otherwise the reason or skip.
  std::vector<std::string> outcomes(std::string_view report) const;

 private:
  std::string blockJson(size_t block) const;

  std::vector<PaperBlock> blocks_;
  std::vector<Text> texts_;
  std::vector<ReadingInkIdentities::Entry> entries_;
};

// Made-up words in lines of ten. Different seeds give different texts.
std::string printedLines(size_t lineCount, uint64_t seed);

}  // namespace quirela::test
