/*
 * Finds pseudo-code among the lines of a page by its opening words and step numbers.
 * pseudoCodeBands gathers such lines as marks from top to bottom, splits them into runs at large
 * gaps, and turns each run with enough evidence into a band of heights. pseudoCodeListingLines
 * works on a given set of candidates: it takes what lies between the first and the last telling
 * line, then adds indented lines that follow closely. Heights grow upwards, so both sort by the
 * negated top.
 */
#include "estimator/heuristics/PseudoCode.hpp"

#include <algorithm>
#include <optional>
#include <tuple>

#include "estimator/heuristics/Runs.hpp"
#include "estimator/scholarly_text/Openings.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/Numbers.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Pattern.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

// A numbered line such as "3: x = 1" matches by its number alone, whatever follows it.
constinit const Pattern algorithmStructurePattern(
    R"(^((Require|Ensure|Input|Output|Data|Result)\s*:|end\s+(while|for|if|function|procedure)\b)"
    R"(|(while|for|foreach|if|repeat)\b.*\b(do|then)\s*$|\d+:\s))",
    Pattern::caseInsensitive);
// Unlike a loop head or a bare step number, these can vouch for a whole run in isListing.
constinit const Pattern algorithmAnchorPattern(
    R"(^(?:\d+:\s*)?(?:(?:Require|Ensure|Input|Output|Data|Result)\s*:|end\s+(?:while|for|if|function|procedure)\b))",
    Pattern::caseInsensitive);
constinit const Pattern algorithmControlPattern(R"(^(?:\d+:\s*)?(?:end\s+(?:while|for|if|function|procedure)\b)"
                                                R"(|(?:while|for|foreach|if|repeat)\b.*\b(?:do|then)\s*+:?\s*$))",
                                                Pattern::caseInsensitive);
constinit const Pattern algorithmHeadPattern(R"(^(?:while|for|foreach|if|repeat)\b)", Pattern::caseInsensitive);
// Case counts here, unlike in the patterns above: "return x" matches, but "Return x" and "returns"
// do not.
constinit const Pattern algorithmReturnPattern(R"(^return\b)");
// White space must follow the colon, so "12: x" is step 12 but "12:30" is no step.
constinit const Pattern algorithmStepPattern(R"(^(\d+):\s)");

constexpr double rowPitchEms = 1.2;
constexpr double mostRowsBetweenMarks = 8;
constexpr ptrdiff_t fewestStructureMarks = 2;
constexpr size_t fewestNumberedSteps = 3;
// Rows this close below a listing, and indented by more than this, continue it.
constexpr double largestContinuationGapEms = 0.6;
constexpr double leastContinuationIndentEms = 0.5;

// Both public predicates ask this before they run their pattern. A new opening word in a pattern
// has to be covered here too, or its lines may never reach the pattern.
bool mayOpenPseudoCode(TextView text) {
  return opensWithDigit(text) || mayOpenWith(text, {"require", "ensure", "input", "output", "data", "result", "end",
                                                    "while", "for", "if", "repeat"});
}

bool isReturn(TextView text) { return text.bytes().starts_with("return") && algorithmReturnPattern.occursIn(text); }

// A line that reads as pseudo-code.
struct Mark {
  const Line* line = nullptr;
  bool isReturn = false;  // extends a listing, but is no evidence of one: prose has the word too
};

std::vector<Mark> marksFromTop(std::span<const size_t> members, std::span<const Line> lines) {
  std::vector<Mark> marks;
  for (const size_t member : members) {
    const Line& line = lines[member];
    if (isAlgorithmStructure(line.text)) {
      // A long line that opens with "if" and ends in "then" may be prose, so the count of its
      // words decides. A line that opens with its step number does not match the head pattern and
      // skips this test.
      const bool isSentence = algorithmHeadPattern.occursIn(line.text) && proseWordCount(line) > mostControlWords;
      if (!isSentence) marks.push_back({&line, false});
    } else if (isReturn(line.text)) {
      marks.push_back({&line, true});
    }
  }
  // Later steps rely on this order: lieApart expects the upper mark first, and bandAround takes
  // the top from the first mark of a run.
  stableSortBy(marks, [](const Mark& mark) { return std::pair(-mark.line->top(), -mark.line->left()); });
  return marks;
}

std::optional<int64_t> stepNumber(const Line& line) {
  const auto step = algorithmStepPattern.firstMatch(line.text);
  return step ? parseInteger(step->group(1)->text.bytes()) : std::nullopt;
}

// The steps count up from 1, and may start again for a further procedure.
bool hasNumberedSteps(std::span<const Mark> run) {
  size_t steps = 0;
  int64_t previous = 0;
  for (const Mark& mark : run) {
    const auto number = stepNumber(*mark.line);
    if (!number) continue;
    // Steps 1, 2, 3, 1, 2 pass, while 1, 2, 4 fails because 4 - 1 is not 2. A run that opens at 5
    // fails as well. Marks without a number are passed over and do not break the count.
    if (*number != 1 && *number - 1 != previous) return false;
    previous = *number;
    ++steps;
  }
  return steps >= fewestNumberedSteps;
}

bool isListing(std::span<const Mark> run) {
  const auto isAnchor = [](const Mark& mark) { return algorithmAnchorPattern.occursIn(mark.line->text); };
  // Two loop heads alone are not enough: the run also needs an anchor such as "end while" or
  // "Input:", or three numbered steps in order. Returns do not count towards the two marks.
  return std::ranges::count(run, false, &Mark::isReturn) >= fewestStructureMarks &&
         (std::ranges::any_of(run, isAnchor) || hasNumberedSteps(run));
}

PseudoCodeBand bandAround(std::span<const Mark> run) {
  PseudoCodeBand band{run.front().line->bottom(), run.front().line->top()};
  // The mark with the lowest top need not have the lowest bottom, so all of them are compared.
  for (const Mark& mark : run) band.bottom = std::min(band.bottom, mark.line->bottom());
  return band;
}

bool continuesListing(const Line& line, const Line& lastListed, double listingLeft) {
  // At size 10, the line may start up to 6 below the last listed one, and must be indented by more
  // than 5 from the listing's left edge.
  return lastListed.bottom() - line.top() <= largestContinuationGapEms * std::max(lastListed.fontSize, line.fontSize) &&
         line.left() > listingLeft + leastContinuationIndentEms * line.fontSize;
}

}  // namespace

bool isAlgorithmStructure(TextView text) { return mayOpenPseudoCode(text) && algorithmStructurePattern.occursIn(text); }

bool isAlgorithmControl(TextView text) { return mayOpenPseudoCode(text) && algorithmControlPattern.occursIn(text); }

std::vector<PseudoCodeBand> pseudoCodeBands(std::span<const size_t> members, std::span<const Line> lines,
                                            double bodySize) {
  // For a body size of 10 this is 96, about eight rows.
  const double largestGap = bodySize * rowPitchEms * mostRowsBetweenMarks;
  const auto lieApart = [&](const Mark& upper, const Mark& lower) {
    return upper.line->bottom() - lower.line->top() > largestGap;
  };
  const std::vector<Mark> marks = marksFromTop(members, lines);
  std::vector<PseudoCodeBand> bands;
  for (const std::span<const Mark> run : runsOf(marks, lieApart)) {
    if (isListing(run)) bands.push_back(bandAround(run));
  }
  return bands;
}

std::vector<size_t> pseudoCodeListingLines(std::span<const size_t> candidates, std::span<const Line> lines) {
  std::vector<size_t> fromTop(candidates.begin(), candidates.end());
  // The index settles the order of lines at the same place.
  stableSortBy(fromTop, [&](size_t index) { return std::tuple(-lines[index].top(), lines[index].left(), index); });

  const auto isStructure = [&](size_t index) {
    return isAlgorithmStructure(lines[index].text) || isReturn(lines[index].text);
  };
  const auto first = std::ranges::find_if(fromTop, isStructure);
  // A single structure line or return is enough to go on, since isListing is not asked here.
  if (first == fromTop.end()) return {};
  const auto last = std::find_if(fromTop.rbegin(), fromTop.rend(), isStructure);
  const PseudoCodeBand band{lines[*last].bottom(), lines[*first].top()};

  std::vector<size_t> listing;
  // Lines inside the band are taken whatever their text, so plain statements between two marks are
  // kept.
  std::ranges::copy_if(fromTop, std::back_inserter(listing),
                       [&](size_t index) { return band.contains(lines[index].centerY()); });
  // Both the minimum and the last element below need at least one line.
  if (listing.empty()) return {};

  // The edge is fixed before any continuation is added, so each indent is measured from the same
  // place.
  const double left = lines[std::ranges::min(listing, {}, [&](size_t index) { return lines[index].left(); })].left();
  for (const size_t index : fromTop) {
    if (!(lines[index].centerY() < band.bottom)) continue;
    // The gap is measured from the line added last, so a continuation may run over several rows.
    // The first line that does not fit ends it, even if a later one would.
    if (!continuesListing(lines[index], lines[listing.back()], left)) break;
    listing.push_back(index);
  }
  return listing;
}

}  // namespace quirela::DocumentStructureEstimator
