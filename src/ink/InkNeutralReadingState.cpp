#include "ink/InkNeutralReadingState.hpp"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

namespace quirela {
namespace {

// Hosts write "never" as the start of the year 1, in calendars that differ by two days.
Timestamp lastReset(const InkNeutralReadingState& state) {
  return std::max(state.resetAt.value_or(Timestamp::distantPast()), Timestamp::distantPast());
}

// An absent optional orders before every date.
std::optional<Timestamp> latest(std::optional<Timestamp> a, std::optional<Timestamp> b) { return std::max(a, b); }

auto recency(const InkNeutralReadingState& state, size_t visitCount) {
  return std::tuple(state.updatedAt, state.pageCount, visitCount);
}

// A state in the course of a fold. Once its visits are united with another's they move from its list into a set, so
// that each further state costs no more than its own visits.
struct Progress {
  InkNeutralReadingState state;
  std::set<int64_t> unitedVisits;

  size_t visitCount() const { return state.visitedPages.size() + unitedVisits.size(); }

  void takeVisitsOf(Progress& other) {
    if (unitedVisits.size() < other.unitedVisits.size()) unitedVisits.swap(other.unitedVisits);
    unitedVisits.merge(other.unitedVisits);
    unitedVisits.insert(other.state.visitedPages.begin(), other.state.visitedPages.end());
    unitedVisits.insert(state.visitedPages.begin(), state.visitedPages.end());
    state.visitedPages.clear();
  }

  InkNeutralReadingState finished() && {
    state.visitedPages.insert(state.visitedPages.end(), unitedVisits.begin(), unitedVisits.end());
    return std::move(state);
  }
};

Progress merged(Progress a, Progress b) {
  if (lastReset(a.state) > lastReset(b.state)) return a;
  if (lastReset(a.state) < lastReset(b.state)) return b;

  if (recency(a.state, a.visitCount()) < recency(b.state, b.visitCount())) std::swap(a, b);
  InkNeutralReadingState& newer = a.state;
  const InkNeutralReadingState& older = b.state;

  // Page indices of a file with another page count mean nothing here.
  if (newer.pageCount == 0 || newer.pageCount == older.pageCount) {
    newer.pageCount = older.pageCount;
    a.takeVisitsOf(b);
    if (!newer.lastPageIndex) newer.lastPageIndex = older.lastPageIndex;
  }
  newer.lastOpenedAt = latest(newer.lastOpenedAt, older.lastOpenedAt);
  newer.markedReadAt = latest(newer.markedReadAt, older.markedReadAt);
  return a;
}

}  // namespace

bool InkNeutralReadingState::isOrderedNewer(const InkNeutralReadingState& other) const {
  return recency(*this, visitedPages.size()) >= recency(other, other.visitedPages.size());
}

std::optional<InkNeutralReadingState> InkNeutralReadingState::fold(const ReadingStates& states) {
  std::optional<Progress> result;
  for (const auto& [device, state] : states) result = result ? merged(*std::move(result), {state}) : Progress{state};
  return result ? std::optional(std::move(*result).finished()) : std::nullopt;
}

}  // namespace quirela
