// The placements of one bucket while they are being decided. A later verdict on a stroke replaces the earlier one, and
// strokes that share an index share their verdict.
#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "ink_placement/BucketEvidence.hpp"
#include "ink_placement/Input.hpp"

namespace quirela::InkPlacementResolver {

class PlacementTable {
 public:
  explicit PlacementTable(const Bucket& bucket) : oldPage_(oldPage(bucket)) {}

  void set(const Stroke& stroke, Placement placement) {
    placements_.insert_or_assign(stroke.index, std::move(placement));
  }
  // Leaves the stroke unplaced.
  void set(const Stroke& stroke, Reason reason) { set(stroke, Unplaced{reason, oldPage_}); }

  // A proof's answer: the place, or why there is none.
  template <class Place>
  void set(const Stroke& stroke, const std::variant<Place, Reason>& verdict) {
    std::visit([&](const auto& outcome) { set(stroke, outcome); }, verdict);
  }

  void setAll(const Strokes& strokes, Reason reason) {
    for (const Stroke* stroke : strokes) set(*stroke, reason);
  }

  bool has(const Stroke& stroke) const { return placements_.contains(stroke.index); }

  // Null unless the stroke's placement is of this kind.
  template <class Kind>
  const Kind* find(const Stroke& stroke) const {
    const auto entry = placements_.find(stroke.index);
    return entry == placements_.end() ? nullptr : std::get_if<Kind>(&entry->second);
  }

  template <class... Reasons>
  bool isUnplacedFor(const Stroke& stroke, Reasons... reasons) const {
    const Unplaced* unplaced = find<Unplaced>(stroke);
    return unplaced && ((unplaced->reason == reasons) || ...);
  }

  Placements take() && { return std::move(placements_); }

 private:
  std::optional<int64_t> oldPage_;
  Placements placements_;
};

}  // namespace quirela::InkPlacementResolver
