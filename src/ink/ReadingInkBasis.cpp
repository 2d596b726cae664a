// The two ways across the edge of a device: adopting a stored basis, whose numbers can be anything, and sending one.

#include "ink/ReadingInkBasis.hpp"

#include <algorithm>
#include <cmath>

#include "platform/text/Operations.hpp"

namespace quirela {
namespace {

constexpr size_t maxTextUnits = 8000;
constexpr int64_t maxPage = 100'000;
constexpr int64_t maxPageSpan = 2000;
constexpr size_t regionNumberCount = 4;
constexpr double maxRowExtent = 100'000;
constexpr double maxTextScale = 100;

bool isTooLong(TextView window) { return text::utf16Count(window) > maxTextUnits; }

// A last page without a first one need only be 1 or more. With a first page of 10, the last may be
// 10 to 2010, and a missing one counts as 10. The first page is bounded before the span is added,
// so the sum cannot overflow.
bool hasPlausiblePages(const InkNeutralBasis& basis) {
  if (!basis.page) return basis.lastPage.value_or(1) >= 1;
  const int64_t first = *basis.page;
  const int64_t last = basis.lastPage.value_or(first);
  return first >= 1 && first <= maxPage && last >= first && last <= first + maxPageSpan;
}

bool isPlausibleRegion(const std::vector<double>& region) {
  return region.size() == regionNumberCount &&
         std::ranges::all_of(region, [](double number) { return std::isfinite(number); });
}

// A missing measurement passes. NaN fails both comparisons and infinity the upper one, so neither
// needs a test of its own.
bool hasPlausibleRow(const InkNeutralBasis& basis) {
  const auto isWithin = [](std::optional<double> value, double most) {
    return !value || (*value > 0 && *value <= most);
  };
  return isWithin(basis.rowWidth, maxRowExtent) && isWithin(basis.rowHeight, maxRowExtent) &&
         isWithin(basis.textScale, maxTextScale);
}

// The size is tested before the elements are read. [5, 5] passes and [5, 3] fails.
bool hasWellFormedRanges(const InkNeutralBasis& basis) {
  return !basis.ambiguous || std::ranges::all_of(*basis.ambiguous, [](const std::vector<int64_t>& range) {
    return range.size() == 2 && range[0] >= 0 && range[0] <= range[1];
  });
}

}  // namespace

std::optional<TextView> ReadingInkBasis::provenText() const {
  if (!text || !hasProvenSource() || isInDisplayForm()) return std::nullopt;
  return *text;
}

std::optional<ReadingInkBasis> ReadingInkBasis::adopting(const InkNeutralBasis& stored, Timestamp capturedAt) {
  const bool keepsText = stored.hasAnchoringText();
  if (!stored.hasProvenSource() || !hasPlausiblePages(stored)) return std::nullopt;
  // With its text kept, a basis needs no region, but text over the limit refuses it whole.
  if (keepsText ? isTooLong(*stored.text) : !stored.region) return std::nullopt;
  if (stored.region && !isPlausibleRegion(*stored.region)) return std::nullopt;

  // From here on nothing is refused: a flaw costs only the fields it touches, though one
  // implausible row measurement drops all three.
  ReadingInkBasis adopted{stored};
  if (!keepsText) adopted.dropText();
  if (!stored.uniqueChecked || !hasWellFormedRanges(stored)) adopted.dropUniqueness();
  if (!hasPlausibleRow(stored)) adopted.rowWidth = adopted.rowHeight = adopted.textScale = std::nullopt;
  adopted.identity.reset();
  adopted.capturedAt = capturedAt.wholeSeconds();
  return adopted;
}

bool ReadingInkBasis::adopts(const ReadingInkBasis& incoming, const std::optional<ReadingInkBasis>& existing) {
  if (!existing) return true;
  if (existing->unrecordedLocalStrokes.value_or(false)) return false;
  // An unproven basis gives way only to a higher grade. A proven one must have been replayed, and
  // then an equal grade is enough.
  if (!existing->hasProvenSource()) return incoming.grade() > existing->grade();
  return existing->replayed.value_or(false) && incoming.grade() >= existing->grade();
}

std::optional<InkNeutralBasis> ReadingInkBasis::sending(const std::optional<BlockInkIdentity>& fullIdentity) const {
  if (!hasProvenSource() || replayed.value_or(false)) return std::nullopt;
  // Text over the limit stays behind, since adopting() would refuse the whole basis for it.
  const bool sendsText = uniqueChecked && hasAnchoringText() && !isTooLong(*text);
  if (!sendsText && !region && !fullIdentity) return std::nullopt;

  // The cast copies only the base part, which leaves the local markers behind.
  auto stored = static_cast<InkNeutralBasis>(*this);
  if (!sendsText) stored.dropText();
  stored.identity = fullIdentity;
  return stored;
}

}  // namespace quirela
