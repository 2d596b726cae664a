/*
 * Rounds each value to quarter points and counts equal ones. Votes are gathered in stretches as
 * they arrive, and winner sorts and merges these to pick the best.
 */
#include "estimator/lines/QuarterPointVote.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/Numbers.hpp"

namespace quirela {

namespace {

constexpr double largestWholeNumber = 1e12;
constexpr double quartersPerPoint = 4;

}  // namespace

int64_t wholeNumber(double value) {
  return saturatingInteger(std::clamp(value, -largestWholeNumber, largestWholeNumber));
}

void QuarterPointVote::Tally::absorb(const Tally& other) {
  votes += other.votes;
  size = std::max(size, other.size);
}

void QuarterPointVote::add(double value, double glyphSize) {
  if (stretches_.empty() || value != lastValue_) {
    // 99.9 and 100.1 become 399.6 and 400.4 quarters, which both round to 400 and so vote for 100.
    stretches_.push_back({.quarters = wholeNumber(std::round(value * quartersPerPoint))});
    lastValue_ = value;
  }
  stretches_.back().absorb({.votes = 1, .size = glyphSize});
}

std::optional<QuarterPointVote::Winner> QuarterPointVote::winner() && {
  if (stretches_.empty()) return std::nullopt;
  std::ranges::sort(stretches_, {}, &Tally::quarters);
  Tally best;
  Tally current;
  for (const Tally& stretch : stretches_) {
    if (stretch.quarters != current.quarters) current = {.quarters = stretch.quarters};
    current.absorb(stretch);
    // Stretches come in rising order and only a strictly better tally replaces the best, so a full
    // tie goes to the smaller value.
    if (std::tie(current.votes, current.size) > std::tie(best.votes, best.size)) best = current;
  }
  return Winner{static_cast<double>(best.quarters) / quartersPerPoint, best.size};
}

}  // namespace quirela
