// Finds an old paragraph among the lines of the new document, however they are grouped into blocks now. A block id is
// the hash of the block's text, so a run of lines that hashes to the old id is the old block.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ink_placement/DocumentLines.hpp"

namespace quirela::InkPlacementResolver {

// What is known of the old block.
struct SpanContext {
  TextView prefix;  // the head of its normalised text
  TextView base;    // its id, without an ordinal
  std::span<const TextView> hashKinds;
  std::optional<int64_t> sourcePage;
  std::optional<size_t> oldNormalizedCount;  // in graphemes
};

// The kinds that the id of a block with this token may have been made with; none unless it is running text.
std::span<const TextView> spanHashKinds(std::optional<TextView> kindToken);

class SpanSearch {
 public:
  SpanSearch(const DocumentLines& lines, const Options& options) : lines_(lines), options_(options) {}

  // The first few lines that open as the prefix does, ascending.
  std::vector<size_t> candidateStarts(TextView prefix);
  std::vector<Span> findSpans(const SpanContext& context);

 private:
  // Each line's key and the line, in the order of their NFC bytes, so that the keys with one beginning stand together;
  // the lines of one key ascending. Sorted once rather than kept in a tree, whose nodes a long document would scatter.
  struct StartKey {
    std::string key;
    size_t line = 0;
  };
  using StartKeys = std::vector<StartKey>;

  StartKeys makeStartKeys() const;
  Text startKey(size_t start) const;
  std::optional<Span> spanFrom(size_t start, const SpanContext& context) const;

  const DocumentLines& lines_;
  const Options& options_;
  std::optional<StartKeys> startKeys_;
};

}  // namespace quirela::InkPlacementResolver
