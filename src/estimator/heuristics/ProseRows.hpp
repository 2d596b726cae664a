// Which rows of a column are running text. A formula that sits in such a row is a part of its sentence, not a display.
#pragma once

#include <cstddef>
#include <set>

#include "estimator/heuristics/EquationClusterPass.hpp"

namespace quirela::DocumentStructureEstimator {

struct ProseRows {
  std::set<size_t> owners;      // the lines that may own the pieces of their row
  std::set<size_t> continuing;  // too short to read as prose, but carrying on the sentence of the row above
  std::set<size_t> rowHeads;    // owners of one word, followed by a formula and then more words

  bool operator==(const ProseRows&) const = default;
};

ProseRows proseRows(const EquationClusterPass& pass, const EquationClusterColumn& column);

}  // namespace quirela::DocumentStructureEstimator
