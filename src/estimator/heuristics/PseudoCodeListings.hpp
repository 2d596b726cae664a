// Takes the listings of a column out of the equation-cluster pass, which would grow their rows into formulas.
#pragma once

#include <cstddef>
#include <span>

#include "estimator/heuristics/EquationClusterPass.hpp"
#include "estimator/heuristics/PseudoCode.hpp"

namespace quirela::DocumentStructureEstimator {

// Gives the lines of each listing in the bands a common `verbatimRun`, and withdraws what made them pieces of a row.
void markPseudoCodeListings(EquationClusterPass& pass, std::span<const PseudoCodeBand> bands,
                            std::span<const size_t> members);

}  // namespace quirela::DocumentStructureEstimator
