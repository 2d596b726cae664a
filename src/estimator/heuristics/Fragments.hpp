// Which lines of a column may be parts of a displayed formula, and how far down their ink reaches.
#pragma once

#include <cstddef>

#include "estimator/heuristics/EquationClusterPass.hpp"

namespace quirela::DocumentStructureEstimator {

// The fragments of one display are at most this many body sizes apart.
constexpr double fragmentPitchEms = 2.2;

// Set like a part of a display, with hardly any words.
bool isFragment(const EquationClusterPass& pass, size_t index, const EquationClusterColumn& column);

// A connecting phrase inside a numbered display: a word too long for a fragment, but with fragments above and below.
bool isInteriorFragment(const EquationClusterPass& pass, size_t index, const EquationClusterColumn& column);

// The lowest ink of a line: its box, cut back to one size below the baseline, and the glyphs that its text leaves out.
double fragmentBottom(const Line& line);

}  // namespace quirela::DocumentStructureEstimator
