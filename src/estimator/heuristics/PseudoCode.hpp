// Algorithm listings. Their short, indented rows full of symbols look like display mathematics, and are told from it by
// their keywords and step numbers.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "estimator/Line.hpp"

namespace quirela::DocumentStructureEstimator {

// The heights, both ends included, between which a listing stands.
struct PseudoCodeBand {
  double bottom = 0;
  double top = 0;

  bool contains(double y) const { return bottom <= y && y <= top; }

  bool operator==(const PseudoCodeBand&) const = default;
};

// With more words, "if … then" is a sentence.
constexpr int64_t mostControlWords = 6;

// "Require:", "end for", "while … do" or a step number.
bool isAlgorithmStructure(TextView text);
// The head or the end of a loop, condition or procedure, with or without a step number.
bool isAlgorithmControl(TextView text);

// The listings among the lines at `members`, from the top of the page down.
std::vector<PseudoCodeBand> pseudoCodeBands(std::span<const size_t> members, std::span<const Line> lines,
                                            double bodySize);

// The candidates that make up one listing, from the top down; none when no candidate reads as pseudo-code.
std::vector<size_t> pseudoCodeListingLines(std::span<const size_t> candidates, std::span<const Line> lines);

}  // namespace quirela::DocumentStructureEstimator
