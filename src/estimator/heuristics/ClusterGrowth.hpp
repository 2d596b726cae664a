// A displayed formula arrives in fragments: its two sides, the parts of a fraction, a limit, its number. A cluster
// grows down the column from fragment to fragment, until a gap or a line of prose closes it.
#pragma once

#include <cstddef>
#include <set>

#include "estimator/heuristics/EquationClusterPass.hpp"

namespace quirela::DocumentStructureEstimator {

// The lines at the column's edge that are too little indented to be fragments, but join a cluster on their row.
struct DisplayStarts {
  std::set<size_t> edgeStarts;
  std::set<size_t> rowStarts;

  bool operator==(const DisplayStarts&) const = default;
};

// Writes a new `equationCluster` into the lines of each formula of the column, from the top down.
void clusterFragments(EquationClusterPass& pass, const EquationClusterColumn& column, const DisplayStarts& starts);

}  // namespace quirela::DocumentStructureEstimator
