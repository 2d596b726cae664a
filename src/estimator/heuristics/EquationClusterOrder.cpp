// The lines are read in their stored order until one belongs to a cluster. That cluster then waits while whatever is
// stored among its members but stands above it is read, which may be another cluster that waits in its turn.
#include "estimator/heuristics/ReadingOrders.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <utility>

#include "estimator/heuristics/ColumnEdges.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

using Lines = std::span<const Line* const>;

class EquationClusterOrder {
 public:
  explicit EquationClusterOrder(Lines lines);

  std::vector<size_t> read() &&;

 private:
  struct Cluster {
    std::vector<size_t> members;
    double top = std::numeric_limits<double>::lowest();
    double bottom = std::numeric_limits<double>::max();

    size_t lastIndex() const { return members.back(); }
  };

  // A cluster that waits for what stands above it to be read.
  struct Waiting {
    const Cluster* cluster;
    const Line* first;
    size_t searchFrom;
  };

  void emit(size_t firstAt);
  Waiting takeCluster(size_t firstAt);
  std::optional<size_t> nextAbove(const Waiting& waiting);
  void moveAhead(size_t at, size_t end);

  bool isTaken(size_t at) const { return untakenHint_[at] != at; }
  void take(size_t at) { untakenHint_[at] = at + 1; }
  size_t firstUntakenFrom(size_t at);

  Lines lines_;
  std::map<int64_t, Cluster> clusters_;
  std::vector<const Cluster*> clusterOf_;
  // An untaken position, and the end, point at themselves; a taken one points further on, past taken ones only.
  std::vector<size_t> untakenHint_;
  std::vector<size_t> result_;
};

EquationClusterOrder::EquationClusterOrder(Lines lines)
    : lines_(lines), clusterOf_(lines.size()), untakenHint_(lines.size() + 1) {
  std::iota(untakenHint_.begin(), untakenHint_.end(), size_t{0});
  for (size_t at = 0; at < lines.size(); ++at) {
    const Line& line = *lines[at];
    if (!line.equationCluster) continue;
    Cluster& cluster = clusters_[*line.equationCluster];
    cluster.members.push_back(at);
    cluster.top = std::max(cluster.top, line.top());
    cluster.bottom = std::min(cluster.bottom, line.bottom());
    clusterOf_[at] = &cluster;
  }
}

std::vector<size_t> EquationClusterOrder::read() && {
  for (size_t at = 0; at < lines_.size(); ++at) {
    if (isTaken(at)) continue;
    if (clusterOf_[at]) {
      emit(at);
    } else {
      result_.push_back(at);
    }
  }
  return std::move(result_);
}

// Clusters nest as deeply as the host's ids say, so the waiting ones are not kept on the call stack.
void EquationClusterOrder::emit(size_t firstAt) {
  std::vector<Waiting> stack{takeCluster(firstAt)};
  while (!stack.empty()) {
    Waiting& waiting = stack.back();
    const auto above = nextAbove(waiting);
    if (!above) {
      result_.insert(result_.end(), waiting.cluster->members.begin(), waiting.cluster->members.end());
      stack.pop_back();
      continue;
    }
    waiting.searchFrom = *above + 1;
    if (clusterOf_[*above]) {
      stack.push_back(takeCluster(*above));
    } else {
      moveAhead(*above, waiting.cluster->lastIndex());
    }
  }
}

EquationClusterOrder::Waiting EquationClusterOrder::takeCluster(size_t firstAt) {
  const Cluster* cluster = clusterOf_[firstAt];
  for (const size_t member : cluster->members) take(member);
  return {cluster, lines_[firstAt], firstAt + 1};
}

// The next line stored among the cluster's members that stands above it in its column, or whose own cluster does.
std::optional<size_t> EquationClusterOrder::nextAbove(const Waiting& waiting) {
  const double top = waiting.cluster->top;
  const size_t end = waiting.cluster->lastIndex();
  for (size_t at = firstUntakenFrom(waiting.searchFrom); at < end; at = firstUntakenFrom(at + 1)) {
    const Line& line = *lines_[at];
    const Cluster* other = clusterOf_[at];
    const bool isAbove =
        other ? (other->top + other->bottom) * 0.5 >= top : !line.isInlineTail && line.centerY() >= top;
    if (isAbove && sharesColumnEdge(line, *waiting.first)) return at;
  }
  return std::nullopt;
}

// The inline tails stored right after a line go with it.
void EquationClusterOrder::moveAhead(size_t at, size_t end) {
  do {
    result_.push_back(at);
    take(at++);
  } while (at < end && lines_[at]->isInlineTail && !clusterOf_[at] && !isTaken(at));
}

size_t EquationClusterOrder::firstUntakenFrom(size_t at) {
  while (isTaken(at)) {
    untakenHint_[at] = untakenHint_[untakenHint_[at]];
    at = untakenHint_[at];
  }
  return at;
}

}  // namespace

std::vector<size_t> equationClusterOrder(Lines lines) { return EquationClusterOrder(lines).read(); }

}  // namespace quirela::DocumentStructureEstimator
