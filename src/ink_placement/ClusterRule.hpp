// Strokes that lie close together in the old text are one handwritten word or one sketch. Half a word is worse than
// none, so they move together or not at all.
#pragma once

#include <optional>

#include "ink_placement/Engine.hpp"
#include "ink_placement/PlacementTable.hpp"

namespace quirela::InkPlacementResolver {

// With `characters`, a stroke whose character is gone is left out of its cluster, and one that its character proves
// stays when the cluster is withdrawn.
void applyClusterRule(const Bucket& bucket, std::optional<CharacterProof>& characters, Engine& engine,
                      PlacementTable& table);

}  // namespace quirela::InkPlacementResolver
