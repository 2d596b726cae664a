#include "ink/InkNeutralReadingState.hpp"

#include <algorithm>
#include <tuple>

#include "platform/Sorting.hpp"

namespace quirela {
namespace {

// Hosts write "never" as the start of the year 1, in calendars that differ by two days.
Timestamp lastReset(const InkNeutralReadingState& state) {
  return std::max(state.resetAt.value_or(Timestamp::distantPast()), Timestamp::distantPast());
}

// An absent optional orders before every date.
std::optional<Timestamp> latest(std::optional<Timestamp> a, std::optional<Timestamp> b) { return std::max(a, b); }

void addVisits(std::vector<int64_t>& visited, const std::vector<int64_t>& more) {
  visited.insert(visited.end(), more.begin(), more.end());
  stableSortBy(visited);
  visited.erase(std::unique(visited.begin(), visited.end()), visited.end());
}

}  // namespace

bool InkNeutralReadingState::isOrderedNewer(const InkNeutralReadingState& other) const {
  return std::tuple(updatedAt, pageCount, visitedPages.size()) >=
         std::tuple(other.updatedAt, other.pageCount, other.visitedPages.size());
}

InkNeutralReadingState InkNeutralReadingState::merged(const InkNeutralReadingState& other) const {
  if (lastReset(*this) != lastReset(other)) return lastReset(*this) > lastReset(other) ? *this : other;

  const bool isNewer = isOrderedNewer(other);
  InkNeutralReadingState result = isNewer ? *this : other;
  const InkNeutralReadingState& older = isNewer ? other : *this;

  // Page indices of a file with another page count mean nothing here.
  if (result.pageCount == 0 || result.pageCount == older.pageCount) {
    result.pageCount = older.pageCount;
    addVisits(result.visitedPages, older.visitedPages);
    if (!result.lastPageIndex) result.lastPageIndex = older.lastPageIndex;
  }
  result.lastOpenedAt = latest(result.lastOpenedAt, older.lastOpenedAt);
  result.markedReadAt = latest(result.markedReadAt, older.markedReadAt);
  return result;
}

std::optional<InkNeutralReadingState> InkNeutralReadingState::fold(const ReadingStates& states) {
  std::optional<InkNeutralReadingState> result;
  for (const auto& [device, state] : states) result = result ? result->merged(state) : state;
  return result;
}

}  // namespace quirela
