// Whether a stroke's old offset may be carried over into a span. The hash shows only that the two texts normalise
// alike; their offsets agree if the raw texts are the same, or else as far as the normaliser changed nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "ink_placement/BlockIndex.hpp"
#include "ink_placement/DocumentLines.hpp"
#include "ink_placement/IdentityTexts.hpp"

namespace quirela::InkPlacementResolver {

class SpanProof {
 public:
  SpanProof(const BlockIndex& blocks, const DocumentLines& lines, IdentityTexts& texts)
      : blocks_(blocks), lines_(lines), texts_(texts) {}

  // `repeats` says that the stroke's surroundings are not unique, so that the span as a whole has to be.
  bool holds(Span span, int64_t offset, const Bucket& bucket, bool repeats);

 private:
  struct RunCheck {
    Text text;
    std::optional<int64_t> firstChange;
    std::optional<bool> isUnique;
  };

  RunCheck& runCheck(Span span);
  bool isUnique(Span span, TextView runText);

  const BlockIndex& blocks_;
  const DocumentLines& lines_;
  IdentityTexts& texts_;
  std::map<Span, RunCheck> runChecks_;
};

// The UTF-16 offset of the first character that the normaliser does more to than fold it.
std::optional<int64_t> firstNormalizerChange(TextView raw);

}  // namespace quirela::InkPlacementResolver
