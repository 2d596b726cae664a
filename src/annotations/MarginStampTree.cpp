// A tree of stamps' keys in which each way that stamps share is one edge: built from the ways sorted, where each way
// leaves the one before it where their keys part, with a node wherever a way meets an edge of its stamp. Then each
// node learns, for each number of keys a piece may keep, the first way below it that such a piece could be taken from.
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

void StampTree::Beyond::add(uint32_t way, uint32_t below) {
  if (way < first) {
    if (below != child) beside = first;
    first = way;
    child = below;
  } else if (below != child) {
    beside = std::min(beside, way);
  }
}

StampTree::StampTree(std::vector<Entry> entries) {
  std::ranges::sort(entries, {}, [](const Entry& entry) { return std::tie(entry.keys, entry.way); });
  nodes_.emplace_back();
  std::vector<uint32_t> path{root};
  std::vector<uint32_t> ends;  // by entry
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
    if (keys.size() > shared) {
      const auto leaf = static_cast<uint32_t>(nodes_.size());
      nodes_.push_back({.depth = static_cast<uint32_t>(keys.size()), .spelling = static_cast<uint32_t>(index)});
      nodes_[path.back()].children.emplace_back(keys[shared], leaf);
      path.push_back(leaf);
    }
    ends.push_back(path.back());
    deepest_ = std::max(deepest_, keys.size());
  }

  // Each node reached once all the nodes are made, since a later one may stand between a node and its child.
  std::vector<std::pair<size_t, size_t>> edges;  // entry, depth
  for (size_t index = 0; index < entries.size(); ++index) {
    for (const size_t kept : entries[index].takenEdges) {
      nodeAt(entries[index].keys, kept + 1);
      edges.emplace_back(index, kept + 1);
    }
  }
  for (Node& node : nodes_) node.below.fill(nobody);
  for (size_t index = 0; index < entries.size(); ++index) {
    const Entry& entry = entries[index];
    Node& end = nodes_[ends[index]];
    if (entry.isEndTaken) end.ending = std::min(end.ending, entry.way);
    for (size_t kept = entry.fewestKept; kept <= minPieceLength; ++kept) {
      uint32_t& first = end.below[classOf(kept)];
      first = std::min(first, entry.way);
    }
  }
  for (const auto& [index, depth] : edges) {
    const uint32_t node = nodeAt(entries[index].keys, depth);
    nodes_[node].edges.add(entries[index].way, child(node, entries[index].keys[depth]));
  }
  gatherBelow();
}

// The node at that depth on the way of those keys, made on the edge that passes it if there is none.
uint32_t StampTree::nodeAt(std::u32string_view keys, size_t depth) {
  for (uint32_t node = root;;) {
    const uint32_t next = child(node, keys[nodes_[node].depth]);
    if (nodes_[next].depth == depth) return next;
    if (nodes_[next].depth < depth) {
      node = next;
      continue;
    }
    const auto middle = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back({.depth = static_cast<uint32_t>(depth), .spelling = nodes_[next].spelling});
    nodes_[middle].below.fill(nobody);
    nodes_[middle].children.emplace_back(keys[depth], next);
    for (auto& each : nodes_[node].children) {
      if (each.second == next) each.second = middle;
    }
    return middle;
  }
}

void StampTree::gatherBelow() {
  // Parents before children, so that children are gathered first when read backwards.
  std::vector<uint32_t> order{root};
  for (size_t head = 0; head < order.size(); ++head) {
    for (const auto& [key, child] : nodes_[order[head]].children) order.push_back(child);
  }
  for (auto node = order.rbegin(); node != order.rend(); ++node) {
    Node& here = nodes_[*node];
    for (const auto& [key, child] : here.children) {
      for (size_t level = 0; level < keptClasses; ++level) here.beyond[level].add(nodes_[child].below[level], child);
    }
    for (size_t level = 0; level < keptClasses; ++level) {
      here.below[level] = std::min(here.below[level], here.beyond[level].first);
    }
  }
}

uint32_t StampTree::child(uint32_t node, char32_t key) const {
  const auto& children = nodes_[node].children;
  const auto found = std::ranges::lower_bound(children, key, {}, [](const auto& each) { return each.first; });
  return found == children.end() || found->first != key ? nobody : found->second;
}

uint32_t StampTree::edgeBeside(uint32_t node, uint32_t exceptChild) const {
  return nodes_[node].edges.except(exceptChild);
}

uint32_t StampTree::firstBelow(uint32_t node, size_t kept) const {
  return kept < minNamedPieceLength ? nobody : nodes_[node].below[classOf(kept)];
}

uint32_t StampTree::firstBeside(uint32_t node, uint32_t exceptChild, size_t kept) const {
  return kept < minNamedPieceLength ? nobody : nodes_[node].beyond[classOf(kept)].except(exceptChild);
}

}  // namespace quirela::MarginStampFragments
