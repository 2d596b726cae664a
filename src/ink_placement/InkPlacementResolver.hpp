// Decides where reading-mode ink belongs after the host has estimated a document's structure anew.
#pragma once

#include <cstdint>
#include <map>

#include "ink_placement/Input.hpp"
#include "ink_placement/Placement.hpp"

namespace quirela::InkPlacementResolver {

struct Key {
  int64_t bucket = 0;
  int64_t index = 0;

  auto operator<=>(const Key&) const = default;
};

struct Output {
  std::map<Key, Placement> placements;
  // Copies of one stroke count once as unplaced, and not at all when one of them is drawn.
  int64_t unplacedCount = 0;
  std::map<Reason, int64_t> unplacedByReason;
  std::map<Rung, int64_t> placedByRung;
  int64_t drawnCount = 0;
  std::map<int64_t, Placements> byBucket;  // before duplicates were skipped

  // Null only for a stroke whose bucket shares its number with a later one that lacks the stroke's index.
  const Placement* placement(const Bucket& bucket, const Stroke& stroke) const;
};

Output resolve(const Input& input);

}  // namespace quirela::InkPlacementResolver
