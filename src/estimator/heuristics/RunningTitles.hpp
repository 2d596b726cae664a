// What the searches for running heads and feet share: when the rows of two pages say the same, how often a row must
// repeat, and whether it stands clear of the rest of its page.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "estimator/Line.hpp"

namespace quirela::DocumentStructureEstimator {

// Nothing repeats on fewer pages.
constexpr int64_t fewestRepeats = 3;

// A running row may stand this many points higher on one page than on another.
constexpr double runningHeightTolerance = 3.0;

// The pages on which a row must stand to be running matter of the whole document: half of them.
int64_t pagesNeeded(int64_t pageCount);

// The text without its digits, in capitals and singly spaced, so that a title is the same beside every page number.
Text runningTitleSignature(TextView text);

// A page number, or a numeral such as "IV", has too few letters to be a title.
bool isTitleSignature(TextView signature);

bool isShortEnoughForTitle(TextView text);

// The rows of one page by height, so that each can be held against all the others without visiting them.
class PageRows {
 public:
  // Whether a line keeps half its size of white space above all the other rows of its page, or below them all.
  struct Standing {
    bool isClearAbove = false;
    bool isClearBelow = false;
  };

  // Lines whose tops differ by at most `rowTolerance` are one row.
  PageRows(std::vector<const Line*> lines, double rowTolerance);

  // Absent when the page has no other row.
  std::optional<Standing> standingOf(const Line& line) const;

 private:
  double rowTolerance_;
  std::vector<double> tops_;                // ascending
  std::vector<double> lowestBottomBefore_;  // of the lines before each position in `tops_`, and before its end
  std::vector<double> lowestBottomFrom_;    // of the lines from that position on
};

}  // namespace quirela::DocumentStructureEstimator
