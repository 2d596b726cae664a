#include "interchange/PlaceIndex.hpp"

#include <algorithm>

#include "platform/Sorting.hpp"

namespace quirela {

std::optional<Place> Place::of(const TextAnnotation& annotation) {
  if (annotation.positions.empty()) return std::nullopt;
  return Place{annotation.kind, pageUnions(annotation.positions)};
}

std::optional<Place> Place::of(const WireRemoteAnnotation& remote) {
  const auto kind = remote.type ? RemoteSync::kindNamed(*remote.type) : AnnotationKind::highlight;
  if (!kind || !remote.positions || remote.positions->empty()) return std::nullopt;
  return Place{*kind, pageUnions(*remote.positions)};
}

std::vector<size_t> PlaceIndex::matches(const Place& place) const {
  std::vector<size_t> indices;
  forEachNear(place, 0, [&](size_t index) {
    if (isMatch(index, place)) indices.push_back(index);
  });
  stableSortBy(indices);
  return indices;
}

void PlaceIndex::sortEntries(std::span<const uint32_t> groups) {
  for (size_t index = 0; index < places_.size(); ++index) {
    if (!places_[index]) continue;
    const auto& [page, box] = *places_[index]->boxes.begin();
    const uint32_t group = groups.empty() ? 0 : groups[index];
    entries_.push_back({places_[index]->kind, page, group, {box.left, box.bottom}, index});
  }
  stableSortBy(entries_, &Entry::key);
}

std::span<const PlaceIndex::Entry> PlaceIndex::band(const Place& place, uint32_t group, double reach) const {
  const auto& [page, box] = *place.boxes.begin();
  const std::tuple lowest(place.kind, page, group, box.bottom - reach);
  const std::tuple highest(place.kind, page, group, box.bottom + reach);
  const auto first =
      std::partition_point(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.key() < lowest; });
  return {first,
          std::partition_point(first, entries_.end(), [&](const Entry& entry) { return entry.key() <= highest; })};
}

bool PlaceIndex::isMatch(size_t index, const Place& place) const {
  const auto& candidate = places_[index];
  return candidate && RemoteSync::roughlyMatches(candidate->boxes, place.boxes);
}

}  // namespace quirela
