// When the clusters are made, a few short lines without words still belong to nothing. They are mostly the raised and
// lowered pieces of a formula in a row of prose.
#pragma once

#include "estimator/heuristics/EquationClusterPass.hpp"
#include "estimator/heuristics/ProseRows.hpp"

namespace quirela::DocumentStructureEstimator {

// Makes each such piece an inline tail of the nearest row that has room for it, and names that row as its owner.
void stackOrphans(EquationClusterPass& pass, const EquationClusterColumn& column, const ProseRows& prose);

}  // namespace quirela::DocumentStructureEstimator
