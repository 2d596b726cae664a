// A tree of stamps' keys in which each way that stamps share is one edge: built from the stamps sorted, where each
// stamp leaves the way of the one before it where their keys part. Then each node learns, for each number of keys a
// piece may keep, the first stamp below it that such a piece could be taken from.
#include <algorithm>
#include <utility>

#include "annotations/MarginStampFragments.hpp"

namespace quirela::MarginStampFragments {
namespace {

size_t classOf(size_t kept) { return std::min(kept, minPieceLength) - minNamedPieceLength; }

size_t agreeing(std::u32string_view a, std::u32string_view b) {
  return static_cast<size_t>(std::ranges::mismatch(a, b).in1 - a.begin());
}

}  // namespace

StampTree::StampTree(std::vector<Entry> entries) {
  std::ranges::sort(entries, {}, [](const Entry& entry) { return std::tie(entry.keys, entry.stamp); });
  nodes_.emplace_back();
  nodes_.front().below.fill(nobody);
  std::vector<uint32_t> path{root};
  for (size_t index = 0; index < entries.size(); ++index) {
    const std::u32string_view keys = entries[index].keys;
    const size_t shared = index == 0 ? 0 : agreeing(keys, entries[index - 1].keys);
    uint32_t parted = nobody;
    while (nodes_[path.back()].depth > shared) parted = path.back(), path.pop_back();
    if (nodes_[path.back()].depth < shared) {
      // The way to `parted` passes the place where the keys part: a node there takes its place among the children.
      const auto middle = static_cast<uint32_t>(nodes_.size());
      nodes_.push_back({.depth = static_cast<uint32_t>(shared), .spelling = nodes_[parted].spelling});
      nodes_[path.back()].children.back().second = middle;
      nodes_[middle].children.emplace_back(keyOnTheWay(parted, shared), parted);
      path.push_back(middle);
    }
    keys_.push_back(entries[index].keys);
    uint32_t node = path.back();
    if (keys.size() > shared) {
      node = static_cast<uint32_t>(nodes_.size());
      nodes_.push_back({.depth = static_cast<uint32_t>(keys.size()), .spelling = static_cast<uint32_t>(index)});
      nodes_[path.back()].children.emplace_back(keys[shared], node);
      path.push_back(node);
    }
    Node& end = nodes_[node];
    if (end.ending == nobody) {
      end.ending = entries[index].stamp;
      end.below.fill(nobody);
    }
    end.ending = std::min(end.ending, entries[index].stamp);
    for (size_t kept = entries[index].fewestKept; kept <= minPieceLength; ++kept) {
      uint32_t& first = end.below[classOf(kept)];
      first = std::min(first, entries[index].stamp);
    }
    deepest_ = std::max(deepest_, keys.size());
  }
  gatherBelow();
}

void StampTree::gatherBelow() {
  // Parents before children, so that children are gathered first when read backwards.
  std::vector<uint32_t> order{root};
  for (size_t head = 0; head < order.size(); ++head) {
    for (const auto& [key, child] : nodes_[order[head]].children) order.push_back(child);
  }
  for (auto node = order.rbegin(); node != order.rend(); ++node) {
    Node& here = nodes_[*node];
    if (here.ending == nobody) here.below.fill(nobody);
    here.beyond.fill(nobody);
    here.beyondChild.fill(nobody);
    here.beside.fill(nobody);
    for (const auto& [key, child] : here.children) {
      for (size_t level = 0; level < keptClasses; ++level) {
        const uint32_t first = nodes_[child].below[level];
        if (first < here.beyond[level]) {
          here.beside[level] = here.beyond[level];
          here.beyond[level] = first;
          here.beyondChild[level] = child;
        } else {
          here.beside[level] = std::min(here.beside[level], first);
        }
      }
    }
    for (size_t level = 0; level < keptClasses; ++level) {
      here.below[level] = std::min(here.below[level], here.beyond[level]);
    }
  }
}

uint32_t StampTree::child(uint32_t node, char32_t key) const {
  const auto& children = nodes_[node].children;
  const auto found = std::ranges::lower_bound(children, key, {}, [](const auto& each) { return each.first; });
  return found == children.end() || found->first != key ? nobody : found->second;
}

uint32_t StampTree::firstBelow(uint32_t node, size_t kept) const {
  return kept < minNamedPieceLength ? nobody : nodes_[node].below[classOf(kept)];
}

uint32_t StampTree::firstBeside(uint32_t node, uint32_t exceptChild, size_t kept) const {
  if (kept < minNamedPieceLength) return nobody;
  const size_t level = classOf(kept);
  const Node& here = nodes_[node];
  return here.beyondChild[level] == exceptChild && exceptChild != nobody ? here.beside[level] : here.beyond[level];
}

}  // namespace quirela::MarginStampFragments
