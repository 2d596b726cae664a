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
    sortEntries();
  }

  // Positions among the records, ascending.
  std::vector<size_t> matches(const Place& place) const;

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
    std::optional<size_t> first;
    forEachNear(place, [&](size_t index) {
      if ((!first || index < *first) && mayBeWanted(index) && isMatch(index, place) && isWanted(index)) first = index;
    });
    return first;
  }

  void remove(size_t index) { places_[index].reset(); }

 private:
  struct Entry {
    AnnotationKind kind;
    int64_t page;
    CGPoint corner;  // the lower left one on that page
    size_t index;

    auto key() const { return std::tuple(kind, page, corner.y); }
  };

  // Visits every mark that can match, and few others.
  template <class Visit>
  void forEachNear(const Place& place, const Visit& visit) const {
    const Extents& box = place.boxes.begin()->second;
    const CGSize reach = RemoteSync::matchingReach(box);
    for (const Entry& entry : band(place, reach.height)) {
      if (std::abs(entry.corner.x - box.left) <= reach.width) visit(entry.index);
    }
  }

  void sortEntries();
  std::span<const Entry> band(const Place& place, double reach) const;
  bool isMatch(size_t index, const Place& place) const;

  std::vector<std::optional<Place>> places_;
  std::vector<Entry> entries_;
};

}  // namespace quirela
