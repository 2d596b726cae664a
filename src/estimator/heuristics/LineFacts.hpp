// What the text of each line of a page group says. The stages of a pass ask the same few questions again and again, so
// each is answered once per line, and only when it is asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "estimator/Line.hpp"

namespace quirela::DocumentStructureEstimator {

// No answer depends on a field that a pass writes. The lines must outlive their facts.
class LineFacts {
 public:
  explicit LineFacts(std::span<const Line> lines) : lines_(lines), answers_(lines.size()) {}

  const Line& line(size_t index) const { return lines_[index]; }

  int64_t words(size_t index) const;
  int64_t leadingWords(size_t index) const;
  bool hasMathWitness(size_t index) const;
  bool hasEquationLabel(size_t index) const;
  bool isCaption(size_t index) const;
  bool isCaptionOrHeading(size_t index) const;

 private:
  struct Answers {
    std::optional<int64_t> words;
    std::optional<int64_t> leadingWords;
    std::optional<bool> hasMathWitness;
    std::optional<bool> hasEquationLabel;
    std::optional<bool> isCaption;
    std::optional<bool> isNumberedHeading;
  };

  std::span<const Line> lines_;
  mutable std::vector<Answers> answers_;
};

}  // namespace quirela::DocumentStructureEstimator
