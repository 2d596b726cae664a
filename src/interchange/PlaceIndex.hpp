// Finds the marks of one kind that roughly match a place, without comparing it with every mark. Marks are sorted by
// kind, first page and lower edge, and a search reads the narrow band in which a match can lie.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "annotations/RemoteSync.hpp"

namespace quirela {

// What tells that a local and a remote record are the same annotation while no id ties them.
struct Place {
  AnnotationKind kind = AnnotationKind::highlight;
  PageUnions boxes;  // never empty

  // Absent for a record that can match nothing. A remote record without a type counts as a highlight.
  static std::optional<Place> of(const TextAnnotation& annotation);
  static std::optional<Place> of(const WireRemoteAnnotation& remote);
};

class PlaceIndex {
 public:
  // Indexes the records, local or remote, for which `isCandidate` holds.
  template <class Records, class Predicate>
  PlaceIndex(const Records& records, const Predicate& isCandidate) : places_(records.size()) {
    for (size_t index = 0; index < records.size(); ++index) {
      if (isCandidate(records[index])) places_[index] = Place::of(records[index]);
    }
    sortEntries({});
  }

  // Indexes the records for which `groupOf`, given a record's position, names a group, so that a search can read the
  // band of one group alone.
  template <class Records, class Group>
  static PlaceIndex grouped(const Records& records, const Group& groupOf) {
    PlaceIndex index;
    index.places_.resize(records.size());
    std::vector<uint32_t> groups(records.size());
    for (size_t at = 0; at < records.size(); ++at) {
      if (const std::optional<uint32_t> group = groupOf(at)) {
        index.places_[at] = Place::of(records[at]);
        groups[at] = *group;
      }
    }
    index.sortEntries(groups);
    return index;
  }

  // Indexes each record in every group that `groupsOf`, given a record's position, names, so that a record may be
  // found through any of them.
  template <class Records, class Groups>
  static PlaceIndex inGroups(const Records& records, const Groups& groupsOf) {
    PlaceIndex index;
    index.places_.resize(records.size());
    std::vector<Membership> memberships;
    for (size_t at = 0; at < records.size(); ++at) {
      const std::vector<uint32_t> groups = groupsOf(at);
      if (groups.empty()) continue;
      index.places_[at] = Place::of(records[at]);
      if (!index.places_[at]) continue;
      for (const uint32_t group : groups) memberships.push_back({at, group});
    }
    index.sortMemberships(memberships);
    return index;
  }

  // Positions among the records, ascending.
  std::vector<size_t> matches(const Place& place) const;

  // How many records of the group a search of the place reads: a bound on its cost, found without reading them.
  size_t countNear(const Place& place, uint32_t group) const;

  // The first of those for which `isWanted` holds.
  template <class Predicate>
  std::optional<size_t> firstMatch(const Place& place, const Predicate& isWanted) const {
    return firstMatch(
        place, [](size_t) { return true; }, isWanted);
  }

  // The same, where `mayBeWanted` holds wherever `isWanted` does and costs little: it is asked first, so that in a
  // crowded place most marks are passed over before their boxes are compared.
  template <class Test, class Predicate>
  std::optional<size_t> firstMatch(const Place& place, const Test& mayBeWanted, const Predicate& isWanted) const {
    return firstMatchIn(0, place, mayBeWanted, isWanted);
  }

  // The same among the records of one group of an index made by `grouped`.
  template <class Test, class Predicate>
  std::optional<size_t> firstMatchIn(uint32_t group, const Place& place, const Test& mayBeWanted,
                                     const Predicate& isWanted) const {
    std::optional<size_t> first;
    forEachNear(place, group, [&](size_t index) {
      if ((!first || index < *first) && mayBeWanted(index) && isMatch(index, place) && isWanted(index)) first = index;
    });
    return first;
  }

  void remove(size_t index) { places_[index].reset(); }

 private:
  PlaceIndex() = default;

  struct Entry {
    AnnotationKind kind;
    int64_t page;
    uint32_t group;
    CGPoint corner;  // the lower left one on that page
    size_t index;

    auto key() const { return std::tuple(kind, page, group, corner.y); }
  };

  // Visits every mark of the group that can match, and few others.
  template <class Visit>
  void forEachNear(const Place& place, uint32_t group, const Visit& visit) const {
    const Extents& box = place.boxes.begin()->second;
    const CGSize reach = RemoteSync::matchingReach(box);
    for (const Entry& entry : band(place, group, reach.height)) {
      if (std::abs(entry.corner.x - box.left) <= reach.width) visit(entry.index);
    }
  }

  struct Membership {
    size_t index;
    uint32_t group;
  };

  // Each record in group 0 where `groups` is empty.
  void sortEntries(std::span<const uint32_t> groups);
  void sortMemberships(std::span<const Membership> memberships);  // of records that have a place
  void addEntry(size_t index, uint32_t group);
  std::span<const Entry> band(const Place& place, uint32_t group, double reach) const;
  bool isMatch(size_t index, const Place& place) const;

  std::vector<std::optional<Place>> places_;
  std::vector<Entry> entries_;
};

}  // namespace quirela
