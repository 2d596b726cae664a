// An inline formula, or an equation number far to the right, often arrives as a line of its own. These stages give such
// pieces to the row that they stand on, and find the lines at a column's edge that open a display instead.
#pragma once

#include <cstddef>
#include <set>
#include <vector>

#include "estimator/heuristics/EquationClusterPass.hpp"

namespace quirela::DocumentStructureEstimator {

// The lines that follow `owner` on its row, from left to right, up to the first wide gap.
std::vector<size_t> piecesOfRow(const EquationClusterPass& pass, size_t owner, const EquationClusterColumn& column);

// Decides anew for every indented line outside the stacked rows: it is an inline tail when it stands at the height of a
// line of body text.
void flagTailsOfBodyRows(EquationClusterPass& pass, const EquationClusterColumn& column);

// Makes inline tails of the row's indented pieces. A piece stays with the first row that claims it; a row head is also
// named as the owner in the lines.
void flagTailsOfRow(EquationClusterPass& pass, size_t owner, const EquationClusterColumn& column, bool isHead);

// The short lines of math signs at the column's edge, which may be the left-hand side of a display.
std::set<size_t> edgeStarts(const EquationClusterPass& pass, const EquationClusterColumn& column,
                            const std::set<size_t>& continuing, const std::set<size_t>& rowHeads);

// The lines at the column's edge that open a formula whose row ends in an equation number. The other lines of such a
// row cease to be inline tails, so that they can form a cluster.
std::set<size_t> numberedRowStarts(EquationClusterPass& pass, const EquationClusterColumn& column);

}  // namespace quirela::DocumentStructureEstimator
