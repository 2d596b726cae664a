/*
 * Keeps a table of places by record position and a sorted list of entries that point into it. A
 * search cuts a band out of the list by binary search on the first page's box, then compares the
 * boxes in full. Entries must all be added before the sort, as the search relies on their order.
 */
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
  // A type that names no known kind gives no place, unlike a missing type.
  if (!kind || !remote.positions || remote.positions->empty()) return std::nullopt;
  return Place{*kind, pageUnions(*remote.positions)};
}

std::vector<size_t> PlaceIndex::matches(const Place& place) const {
  std::vector<size_t> indices;
  forEachNear(place, 0, [&](size_t index) {
    if (isMatch(index, place)) indices.push_back(index);
  });
  // The band runs by lower edge, so the positions come out of order.
  stableSortBy(indices);
  return indices;
}

size_t PlaceIndex::countNear(const Place& place, uint32_t group) const {
  return band(place, group, RemoteSync::matchingReach(place.boxes.begin()->second).height).size();
}

void PlaceIndex::sortEntries(std::span<const uint32_t> groups) {
  for (size_t index = 0; index < places_.size(); ++index) {
    if (places_[index]) addEntry(index, groups.empty() ? 0 : groups[index]);
  }
  stableSortBy(entries_, &Entry::key);
}

void PlaceIndex::sortMemberships(std::span<const Membership> memberships) {
  for (const auto [index, group] : memberships) addEntry(index, group);
  stableSortBy(entries_, &Entry::key);
}

void PlaceIndex::addEntry(size_t index, uint32_t group) {
  // Only the first page's box is indexed; the caller makes sure that the record has a place.
  const auto& [page, box] = *places_[index]->boxes.begin();
  entries_.push_back({places_[index]->kind, page, group, {box.left, box.bottom}, index});
}

std::span<const PlaceIndex::Entry> PlaceIndex::band(const Place& place, uint32_t group, double reach) const {
  const auto& [page, box] = *place.boxes.begin();
  const std::tuple lowest(place.kind, page, group, box.bottom - reach);
  const std::tuple highest(place.kind, page, group, box.bottom + reach);
  // Both ends count: with a lower edge at 100 and a reach of 5, entries from 95 to 105 are in the
  // band.
  const auto first =
      std::partition_point(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.key() < lowest; });
  return {first,
          std::partition_point(first, entries_.end(), [&](const Entry& entry) { return entry.key() <= highest; })};
}

bool PlaceIndex::isMatch(size_t index, const Place& place) const {
  // A removed record keeps its entry but has lost its place, so it is passed over here, while
  // countNear still counts it.
  const auto& candidate = places_[index];
  return candidate && RemoteSync::roughlyMatches(candidate->boxes, place.boxes);
}

}  // namespace quirela
