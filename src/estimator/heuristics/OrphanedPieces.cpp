/*
 * Attaches short lines without words, left over in a column, to the nearest row of prose that they
 * stand above or below. The column's members are filtered down to orphans and indexed by baseline,
 * and each row then offers itself to the orphans around it. Rows are measured with the tails they
 * already have, so attaching one orphan does not make room for another. The pass is changed only
 * at the end, once all offers have been compared.
 */
#include "estimator/heuristics/OrphanedPieces.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "estimator/heuristics/HeightIndex.hpp"
#include "estimator/heuristics/RowLevel.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

constexpr std::ptrdiff_t mostOrphanScalars = 5;
// A longer piece must be set smaller than its row.
constexpr std::ptrdiff_t mostFullSizeScalars = 2;
constexpr double scriptSizeRatio = 0.95;

// How far a piece may start beyond the end of its row, in sizes of the row.
constexpr double rowOverhangEms = 1.2;

std::ptrdiff_t nonSpaceScalarCount(TextView piece) {
  return std::ranges::count_if(text::scalars(piece), [](char32_t scalar) { return !unicode::isWhitespace(scalar); });
}

// A row of prose, with the tails that it had before any orphan was attached.
struct OrphanRow {
  RowLevel level;
  double left = 0;
  double reach = 0;
  std::vector<const Line*> lines;

  bool canTake(const Line& orphan) const {
    const double baseline = *orphan.baseline;
    // A piece on the row's own baseline, within the tolerance, is refused here: it must be clearly
    // raised or lowered, yet still within reach of a script.
    if (!(level.reachesScriptAt(baseline) && level.distanceTo(baseline) > level.tolerance())) return false;

    const double start = orphan.glyphStart();
    const auto isUnderOrphan = [&](const Line* line) {
      return level.isOccupiedBy(*line, orphan.left(), orphan.right());
    };
    // For a row of size 10 that ends at 200, a piece may start as far out as 212. It must be set
    // below 9.5 or have at most two scalars besides spaces, and no line of the row may already
    // occupy its width.
    return start >= left && start <= reach + rowOverhangEms * level.size &&
           (orphan.fontSize < scriptSizeRatio * level.size ||
            nonSpaceScalarCount(orphan.text) <= mostFullSizeScalars) &&
           std::ranges::none_of(lines, isUnderOrphan);
  }
};

bool isOrphan(const EquationClusterPass& pass, size_t index, const EquationClusterColumn& column) {
  const Line& line = pass.lines[index];
  return !line.isInlineTail && !line.equationCluster && RowLevel::of(line) && pass.facts.words(index) == 0 &&
         nonSpaceScalarCount(line.text) <= mostOrphanScalars && pass.isLoosePiece(index, column, pass.edgeTolerance());
}

// By the index of the owner. All of them have words, so none is an orphan itself.
std::map<size_t, OrphanRow> orphanRows(const EquationClusterPass& pass, const EquationClusterColumn& column,
                                       const ProseRows& prose) {
  std::map<size_t, OrphanRow> rows;
  for (const size_t index : prose.owners) {
    const Line& owner = pass.lines[index];
    const auto level = RowLevel::of(owner);
    // An owner with too few words, such as a short line that carries on a sentence, gets no row
    // here unless it is a row head.
    if (level && (pass.facts.words(index) >= fewestProseWords || prose.rowHeads.contains(index))) {
      rows.emplace(index, OrphanRow{*level, owner.left(), owner.right(), {&owner}});
    }
  }
  for (const size_t index : column.members) {
    // Existing tails move the right end outwards and also block the space they occupy.
    const auto owner = pass.tailOwner[index];
    if (!owner || !rows.contains(*owner)) continue;
    OrphanRow& row = rows.at(*owner);
    row.lines.push_back(&pass.lines[index]);
    row.reach = std::max(row.reach, pass.lines[index].right());
  }
  return rows;
}

}  // namespace

void stackOrphans(EquationClusterPass& pass, const EquationClusterColumn& column, const ProseRows& prose) {
  std::vector<size_t> orphans = column.members;
  std::erase_if(orphans, [&](size_t index) { return !isOrphan(pass, index, column); });
  if (orphans.empty()) return;

  const HeightIndex byBaseline(pass.lines, std::move(orphans), [](const Line& line) { return *line.baseline; });
  std::map<size_t, NearestRow> nearestRows;
  for (const auto& [owner, row] : orphanRows(pass, column, prose)) {
    for (const size_t index : byBaseline.around(row.level.baseline, RowLevel::nextRowEms * row.level.size)) {
      const Line& orphan = pass.lines[index];
      // An entry is made only together with an offer, so the loop below finds an owner in each
      // one.
      if (row.canTake(orphan)) nearestRows[index].offer(owner, row.level.distanceTo(*orphan.baseline));
    }
  }
  for (const auto& [index, nearest] : nearestRows) {
    pass.lines[index].isInlineTail = true;
    pass.tailOwner[index] = nearest.index();
    pass.nameOwner(index, *nearest.index());
  }
}

}  // namespace quirela::DocumentStructureEstimator
