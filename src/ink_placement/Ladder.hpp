// Decides each stroke of one bucket by a ladder of proofs, the cheapest and surest first. Where a proof finds several
// candidates it says so rather than choosing.
#pragma once

#include "ink_placement/Engine.hpp"
#include "ink_placement/PlacementTable.hpp"

namespace quirela::InkPlacementResolver {

// Every stroke gets an entry.
PlacementTable resolveBucket(const Bucket& bucket, Engine& engine);

}  // namespace quirela::InkPlacementResolver
