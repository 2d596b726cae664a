#include "pdf_content/CutRows.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>

#include "platform/Sorting.hpp"

namespace quirela::CutRows {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// For each row, the nearest baseline among the glyphs that, by their own size, lie on it. A glyph lies on a range of
// rows, and is noted in the few nodes of a segment tree that cover this range.
class NearestBaselines {
 public:
  explicit NearestBaselines(std::span<const Row> rows) : rows_(rows), nodes_(2 * rows.size()) {}

  void add(const Outsider& glyph) {
    const double tolerance = rowTolerance * glyph.size;
    const size_t first = countRows([&](const Row& row) { return glyph.y - row.y > tolerance; });
    const size_t level = countRows([&](const Row& row) { return row.y < glyph.y; });
    const size_t past = countRows([&](const Row& row) { return row.y - glyph.y <= tolerance; });
    forNodesCovering(first, level, [&](Node& node) { node.above = std::min(node.above, glyph.y); });
    forNodesCovering(level, past, [&](Node& node) { node.below = std::max(node.below, glyph.y); });
  }

  double distanceFrom(size_t row) const {
    const double y = rows_[row].y;
    double distance = infinity;
    for (size_t node = rows_.size() + row; node > 0; node /= 2) {
      distance = std::min({distance, y - nodes_[node].below, nodes_[node].above - y});
    }
    return distance;
  }

 private:
  struct Node {
    double below = -infinity;
    double above = infinity;
  };

  template <class HoldsForLowRows>
  size_t countRows(HoldsForLowRows holds) const {
    return static_cast<size_t>(std::partition_point(rows_.begin(), rows_.end(), holds) - rows_.begin());
  }

  template <class Visit>
  void forNodesCovering(size_t first, size_t past, Visit visit) {
    for (first += rows_.size(), past += rows_.size(); first < past; first /= 2, past /= 2) {
      if (first % 2 == 1) visit(nodes_[first++]);
      if (past % 2 == 1) visit(nodes_[--past]);
    }
  }

  std::span<const Row> rows_;
  std::vector<Node> nodes_;  // the children of n are 2n and 2n + 1; the second half are the rows
};

}  // namespace

void mark(std::span<const Row> rows, double side, std::vector<Outsider> outsiders, std::vector<bool>& isCut) {
  if (outsiders.empty()) return;
  std::vector<size_t> smallestFirst(rows.size());
  std::iota(smallestFirst.begin(), smallestFirst.end(), 0);
  stableSortBy(smallestFirst, [&](size_t row) { return rows[row].size; });
  stableSortBy(outsiders, &Outsider::end);

  NearestBaselines nearest(rows);
  for (const size_t row : smallestFirst) {
    const double size = rows[row].size;
    for (; !outsiders.empty() && outsiders.back().end >= side - size; outsiders.pop_back()) {
      nearest.add(outsiders.back());
    }
    if (nearest.distanceFrom(row) <= rowTolerance * size) isCut[row] = true;
  }
}

}  // namespace quirela::CutRows
