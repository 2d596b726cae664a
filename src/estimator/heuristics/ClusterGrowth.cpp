#include "estimator/heuristics/ClusterGrowth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "estimator/heuristics/DisplayEquation.hpp"
#include "estimator/heuristics/Fragments.hpp"
#include "estimator/heuristics/RowLevel.hpp"
#include "platform/Sorting.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

// How near a display start must be to a member's baseline, or to the middle of the main member, in its own size.
constexpr double startBaselineEms = 0.3;
constexpr double startMiddleEms = 1.2;

// How near an inline tail must be to the middle of the main member, in the size of that member.
constexpr double tailMiddleEms = 1.5;

struct OpenCluster {
  std::vector<size_t> members;
  double bottom = std::numeric_limits<double>::infinity();
  double inkBottom = std::numeric_limits<double>::infinity();

  void add(size_t index, const Line& line) {
    members.push_back(index);
    bottom = std::min(bottom, line.bottom());
    inkBottom = std::min(inkBottom, fragmentBottom(line));
  }
};

class ClusterGrowth {
 public:
  ClusterGrowth(EquationClusterPass& pass, const EquationClusterColumn& column, const DisplayStarts& starts)
      : pass_(pass), lines_(pass.lines), column_(column), starts_(starts) {}

  void visit(size_t index);
  void closeCluster();

 private:
  bool interruptsDisplay(size_t index) const;
  std::vector<std::vector<size_t>> splitByEquationNumber(std::vector<size_t> members) const;
  void commitCluster(std::span<const size_t> members);
  bool isOnRowOf(const Line& start, std::span<const size_t> members, const Line& main) const;
  void takeInTails(std::span<const size_t> members, const Line& main, int64_t id);

  EquationClusterPass& pass_;
  std::span<Line> lines_;
  const EquationClusterColumn& column_;
  const DisplayStarts& starts_;
  OpenCluster open_;
};

void ClusterGrowth::visit(size_t index) {
  const Line& line = lines_[index];
  if (!line.isInlineTail && (isFragment(pass_, index, column_) || isInteriorFragment(pass_, index, column_))) {
    if (open_.bottom - line.top() > fragmentPitchEms * pass_.bodySize) closeCluster();
    open_.add(index, line);
  } else if (interruptsDisplay(index)) {
    closeCluster();
  }
}

// A line beside the open cluster leaves it open, and so does one that opens a further row of it.
bool ClusterGrowth::interruptsDisplay(size_t index) const {
  const bool opensRow =
      starts_.rowStarts.contains(index) || (starts_.edgeStarts.contains(index) && pass_.facts.words(index) == 0);
  return lines_[index].centerY() < open_.inkBottom && !opensRow;
}

void ClusterGrowth::closeCluster() {
  if (open_.members.empty()) return;
  for (const auto& group : splitByEquationNumber(std::exchange(open_, {}).members)) commitCluster(group);
}

// Each member goes with the number nearest in height. Of two numbers at one height, the first takes both.
std::vector<std::vector<size_t>> ClusterGrowth::splitByEquationNumber(std::vector<size_t> members) const {
  std::vector<double> numberHeights;
  for (const size_t index : members) {
    if (isNumberedAtMargin(pass_.facts, index, column_.right, column_.width())) {
      numberHeights.push_back(lines_[index].centerY());
    }
  }
  if (numberHeights.empty()) return {std::move(members)};

  std::vector<std::vector<size_t>> groups(numberHeights.size());
  for (const size_t index : members) {
    NearestRow nearest;
    for (size_t number = 0; number < numberHeights.size(); ++number) {
      nearest.offer(number, std::abs(numberHeights[number] - lines_[index].centerY()));
    }
    groups[*nearest.index()].push_back(index);
  }
  return groups;
}

void ClusterGrowth::commitCluster(std::span<const size_t> members) {
  if (members.empty() || !clusterQualifies(pass_.facts, members, column_.right, column_.width())) return;
  const int64_t id = ++pass_.nextClusterID;
  for (const size_t index : members) lines_[index].equationCluster = id;

  const Line& main = lines_[std::ranges::max(members, {}, [&](size_t index) { return lines_[index].width(); })];
  for (const auto* starts : {&starts_.edgeStarts, &starts_.rowStarts}) {
    for (const size_t index : *starts) {
      Line& start = lines_[index];
      if (!start.equationCluster && isOnRowOf(start, members, main)) start.equationCluster = id;
    }
  }
  takeInTails(members, main, id);
}

bool ClusterGrowth::isOnRowOf(const Line& start, std::span<const size_t> members, const Line& main) const {
  const auto sharesBaseline = [&](size_t index) {
    const auto& baseline = lines_[index].baseline;
    return start.baseline && baseline && std::abs(*baseline - *start.baseline) <= startBaselineEms * start.fontSize;
  };
  return std::abs(start.centerY() - main.centerY()) <= startMiddleEms * start.fontSize ||
         std::ranges::any_of(members, sharesBaseline);
}

// A limit or a denominator that comes close to the text above or below was taken for a tail of that text.
void ClusterGrowth::takeInTails(std::span<const size_t> members, const Line& main, int64_t id) {
  double clusterLeft = main.left();
  for (const size_t index : members) clusterLeft = std::min(clusterLeft, lines_[index].left());

  for (const size_t index : column_.byCenter.around(main.centerY(), tailMiddleEms * main.fontSize)) {
    Line& tail = lines_[index];
    const bool isUnclaimed = tail.isInlineTail && !tail.equationCluster && !tail.stackedRow && !tail.ownerRow;
    if (!(isUnclaimed && tail.left() >= clusterLeft && pass_.facts.words(index) == 0)) continue;
    tail.equationCluster = id;
    tail.isInlineTail = false;
  }
}

}  // namespace

void clusterFragments(EquationClusterPass& pass, const EquationClusterColumn& column, const DisplayStarts& starts) {
  std::vector<size_t> topDown = column.members;
  stableSortBy(topDown, [&](size_t index) { return -pass.lines[index].top(); });

  ClusterGrowth growth(pass, column, starts);
  for (const size_t index : topDown) growth.visit(index);
  growth.closeCluster();
}

}  // namespace quirela::DocumentStructureEstimator
