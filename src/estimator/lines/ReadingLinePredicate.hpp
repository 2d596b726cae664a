// The questions that a host asks about the lines of a handle. Each has one of three kinds of answer, and asking it for
// another kind fails, as do an unknown code and arguments of the wrong shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "estimator/lines/ReadingLineArgs.hpp"

namespace quirela {

// The values are the host's codes.
enum class ReadingLinePredicate : int32_t {
  hasUnits = 1,
  hasBaseline = 2,
  breaksParagraph = 3,
  canMerge = 4,
  isSetApartBySpace = 5,
  opensBackMatterSection = 6,
  startsWithRunInHead = 7,
  isAbstractLabel = 8,
  endsSentence = 9,
  closesSentence = 10,
  lastRowEndsSentence = 11,
  isTOCLeaderRow = 12,
  isInflated = 13,
  rowGap = 14,
  labelFace = 15,
  isPageNumberLine = 16,
  isInMarginBand = 17,
  isTakenByMarginBand = 18,
  standsLevel = 19,
  votedRightEdge = 20,
  runningMatter = 21,
  textInMarginBand = 22,
  demotedRunningTitles = 23,
  isDisplayEquation = 24,
  inlineTailOrder = 25,
  equationClusterOrder = 26,
  hasMathWitness = 27,
  equationLabel = 28,
  proseWordCount = 29,
  leadingProseWords = 30,
};

struct ReadingLineQuestion {
  ReadingLinePredicate predicate;
  ReadingLineArgs::Lines lines;
  ReadingLineArgs::Numbers args;
  std::span<const double> reals;
};

bool yesOrNo(const ReadingLineQuestion& question);

// Answers the yes-or-no questions too, with 1 or 0.
double number(const ReadingLineQuestion& question);

std::vector<size_t> rowList(const ReadingLineQuestion& question);

}  // namespace quirela
