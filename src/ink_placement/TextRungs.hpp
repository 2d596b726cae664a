// The rungs that search the new document for a bucket's text.
#pragma once

#include "ink_placement/Engine.hpp"
#include "ink_placement/PlacementTable.hpp"

namespace quirela::InkPlacementResolver {

// Each rung sees the strokes that those before it left open. One that no rung judges gets no entry.
// `ownBlockChanged` says that the bucket's block is still there with another text; only the first rung is trusted then.
void climbTextRungs(const Bucket& bucket, Strokes strokes, bool ownBlockChanged, Engine& engine, PlacementTable& table);

}  // namespace quirela::InkPlacementResolver
