#include "estimator/heuristics/PseudoCodeListings.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/Sorting.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

constexpr size_t fewestListingLines = 2;
constexpr size_t fewestStructureLines = 3;

// Negative, to keep clear of the host's own runs, with the page's number in the high half. Any page index will do,
// since the arithmetic wraps.
int64_t pseudoCodeListingRun(int64_t pageIndex, int64_t ordinal) {
  const uint64_t pageNumber = static_cast<uint64_t>(pageIndex) + 1;
  return static_cast<int64_t>(-(pageNumber << 32 | static_cast<uint64_t>(ordinal)));
}

// Numbered steps alone may be a list: it takes an assignment, or a loop or condition among them.
bool isPseudoCode(const LineFacts& facts, std::span<const size_t> inBand) {
  const auto assigns = [&](size_t index) { return text::containsAny(facts.line(index).text, {"←", ":="}); };
  const auto isStructure = [&](size_t index) { return isAlgorithmStructure(facts.line(index).text); };
  const auto isControl = [&](size_t index) {
    return isAlgorithmControl(facts.line(index).text) && facts.words(index) <= mostControlWords;
  };
  return std::ranges::any_of(inBand, assigns) ||
         (static_cast<size_t>(std::ranges::count_if(inBand, isStructure)) >= fewestStructureLines &&
          std::ranges::any_of(inBand, isControl));
}

// The lines above, between and below the captions of a band, from the top down.
std::vector<std::vector<size_t>> partsBetweenCaptions(const LineFacts& facts, std::span<const size_t> inBand) {
  std::vector<double> captions;
  for (const size_t index : inBand) {
    if (facts.isCaption(index)) captions.push_back(facts.line(index).centerY());
  }
  stableSortBy(captions);

  std::vector<std::vector<size_t>> parts(captions.size() + 1);
  for (const size_t index : inBand) {
    if (facts.isCaption(index)) continue;
    const auto captionsAbove = captions.end() - std::ranges::upper_bound(captions, facts.line(index).centerY());
    parts[static_cast<size_t>(captionsAbove)].push_back(index);
  }
  return parts;
}

void markListing(EquationClusterPass& pass, std::span<const size_t> listing, int64_t pageIndex) {
  const int64_t run = pseudoCodeListingRun(pageIndex, ++pass.pseudoCodeListings);
  for (const size_t index : listing) {
    Line& line = pass.lines[index];
    line.verbatimRun = run;
    line.isInlineTail = false;
    line.stackedRow.reset();
    line.ownerRow.reset();
  }
}

}  // namespace

void markPseudoCodeListings(EquationClusterPass& pass, std::span<const PseudoCodeBand> bands,
                            std::span<const size_t> members) {
  for (const PseudoCodeBand& band : bands) {
    std::vector<size_t> inBand;
    std::ranges::copy_if(members, std::back_inserter(inBand),
                         [&](size_t index) { return band.contains(pass.lines[index].centerY()); });
    if (!isPseudoCode(pass.facts, inBand)) continue;
    for (const auto& part : partsBetweenCaptions(pass.facts, inBand)) {
      const std::vector<size_t> listing = pseudoCodeListingLines(part, pass.lines);
      if (listing.size() >= fewestListingLines) markListing(pass, listing, pass.lines[inBand.front()].pageIndex);
    }
  }
}

}  // namespace quirela::DocumentStructureEstimator
