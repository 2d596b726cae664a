// A tree of stamps' keys in which each way that stamps share is one edge: built from the ways sorted, where each way
// leaves the one before it where their keys part, with a node wherever a way meets an edge of its stamp. Then each
// node learns, for each number of keys a piece may keep, the first way below it that such a piece could be taken from.
#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "annotations/MarginStampFragments.hpp"

namespace quirela::MarginStampFragments {
namespace {

size_t classOf(size_t kept) { return std::min(kept, minPieceLength) - minNamedPieceLength; }

// The ways in the order of their keys, and of their numbers where their keys are the same. Ways of notices alike share
// long runs of keys, which a sort that compares whole keys would read again at every comparison; this one parts the
// ways by one key at a time, from the first, so that a run of keys that many ways share is read about once for each,
// and a run that all the ways of a part share is passed in one read along each way. Where two ways come to stand side
// by side, the depth at which they part says how many keys they share.
std::vector<uint32_t> sortedWays(const std::vector<StampTree::Entry>& entries, std::vector<size_t>& shared) {
  shared.assign(entries.size(), 0);  // by place in the order: with the way before
  // Each way's keys and number beside its entry, so that parting the ways reads their keys alone, not their entries.
  struct Way {
    std::u32string_view keys;
    uint32_t number = 0;
    uint32_t entry = 0;
  };
  std::vector<Way> order(entries.size());
  for (size_t index = 0; index < order.size(); ++index) {
    order[index] = {.keys = entries[index].keys, .number = entries[index].way, .entry = static_cast<uint32_t>(index)};
  }
  // The key at a depth, one up, and 0 past the end, since a way sorts before those that run on beyond it.
  const auto keyAt = [](const Way& way, size_t depth) {
    return depth < way.keys.size() ? uint32_t{way.keys[depth]} + 1 : 0;
  };
  const auto byNumber = [](const Way& a, const Way& b) { return a.number < b.number; };
  struct Part {
    size_t begin = 0;
    size_t end = 0;
    size_t depth = 0;  // every way of the part has the same keys before it
  };
  // How many keys from the depth on every way of the part has, and has alike.
  const auto sharedRun = [&](size_t begin, size_t end, size_t depth) {
    const std::u32string_view first = order[begin].keys.substr(depth);
    size_t run = first.size();
    for (size_t index = begin + 1; index < end && run > 0; ++index) {
      const std::u32string_view keys = order[index].keys.substr(depth);
      const auto reach = static_cast<std::ptrdiff_t>(std::min(run, keys.size()));
      const auto parted = std::mismatch(first.begin(), first.begin() + reach, keys.begin()).first;
      run = static_cast<size_t>(parted - first.begin());
    }
    return run;
  };
  std::vector<Part> parts{{0, order.size(), 0}};
  std::vector<uint32_t> keys;
  while (!parts.empty()) {
    const auto [begin, end, sharedDepth] = parts.back();
    parts.pop_back();
    if (end - begin < 2) continue;
    // Parting the ways at a key they all have alike leaves them as they stand.
    const size_t depth = sharedDepth + sharedRun(begin, end, sharedDepth);
    // Parted about the median key, each part that holds other keys is at most half as large.
    keys.clear();
    for (size_t index = begin; index < end; ++index) keys.push_back(keyAt(order[index], depth));
    const auto middle = keys.begin() + static_cast<std::ptrdiff_t>(keys.size() / 2);
    std::nth_element(keys.begin(), middle, keys.end());
    const uint32_t pivot = *middle;
    size_t below = begin;
    size_t above = end;
    for (size_t index = begin; index < above;) {
      const uint32_t key = keyAt(order[index], depth);
      if (key < pivot) {
        std::swap(order[below++], order[index++]);
      } else if (key > pivot) {
        std::swap(order[index], order[--above]);
      } else {
        ++index;
      }
    }
    if (below > begin && below < end) shared[below] = depth;
    if (above > begin && above < end) shared[above] = depth;
    parts.push_back({begin, below, depth});
    parts.push_back({above, end, depth});
    if (pivot == 0) {
      std::sort(order.begin() + static_cast<std::ptrdiff_t>(below), order.begin() + static_cast<std::ptrdiff_t>(above),
                byNumber);
      for (size_t place = below + 1; place < above; ++place) shared[place] = depth;
    } else {
      parts.push_back({below, above, depth + 1});
    }
  }
  std::vector<uint32_t> sorted(order.size());
  for (size_t place = 0; place < order.size(); ++place) sorted[place] = order[place].entry;
  return sorted;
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

StampTree::StampTree(std::vector<Entry> ways) {
  std::vector<size_t> sharedKeys;
  std::vector<Entry> entries;
  entries.reserve(ways.size());
  // Counted in 64 bits, so that the bound below is checked on a host whose size_t is 32 bits wide too.
  uint64_t keyCount = 0;
  for (const uint32_t way : sortedWays(ways, sharedKeys)) {
    keyCount += ways[way].keys.size() - sharedKeys[entries.size()];
    entries.push_back(std::move(ways[way]));
  }
  if (keyCount > UINT32_MAX) throw std::length_error("too many keys for a tree");
  keys_.reserve(static_cast<size_t>(keyCount));
  addNode(0, 0);
  // The nodes on the way of the last entry, each with the children it has gained so far: once an entry parts from its
  // way, a node has all of its children, and they take their range of the array.
  std::vector<uint32_t> path{root};
  std::vector<std::vector<std::pair<char32_t, uint32_t>>> gained(1);  // by place on the path
  const auto push = [&](uint32_t node) {
    path.push_back(node);
    if (gained.size() < path.size()) gained.emplace_back();
  };
  const auto pop = [&] {
    std::vector<std::pair<char32_t, uint32_t>>& children = gained[path.size() - 1];
    Node& node = nodes_[path.back()];
    node.firstChild = static_cast<uint32_t>(children_.size());
    node.childCount = static_cast<uint32_t>(children.size());
    children_.insert(children_.end(), children.begin(), children.end());
    children.clear();
    const uint32_t popped = path.back();
    path.pop_back();
    return popped;
  };
  std::vector<uint32_t> ends;  // by entry
  for (size_t index = 0; index < entries.size(); ++index) {
    const std::u32string_view keys = entries[index].keys;
    const size_t shared = sharedKeys[index];
    // A node's way is read only below its parent, and so only where its keys part from the way before, or deeper: the
    // keys before that are not kept again. As many keys as it shares were kept for the ways before it.
    const size_t spelling = keys_.size() - shared;
    keys_.insert(keys_.end(), keys.begin() + static_cast<std::ptrdiff_t>(shared), keys.end());
    uint32_t parted = nobody;
    while (nodes_[path.back()].depth > shared) parted = pop();
    if (nodes_[path.back()].depth < shared) {
      // The way to `parted` passes the place where the keys part: a node there takes its place among the children.
      const uint32_t middle = addNode(shared, nodes_[parted].spelling);
      gained[path.size() - 1].back().second = middle;
      push(middle);
      gained[path.size() - 1].emplace_back(keyOnTheWay(parted, shared), parted);
    }
    if (keys.size() > shared) {
      const uint32_t leaf = addNode(keys.size(), spelling);
      gained[path.size() - 1].emplace_back(keys[shared], leaf);
      push(leaf);
    }
    ends.push_back(path.back());
    deepest_ = std::max(deepest_, keys.size());
  }
  while (!path.empty()) pop();

  placeOffers(entries, ends);
}

// Which ways each node offers: those that end there, those of an edge there, and the first below it of each class.
void StampTree::placeOffers(std::span<const Entry> entries, std::span<const uint32_t> ends) {
  // A node made later may stand between a node and its child, but not take its place: each node of an edge is found
  // once.
  struct EdgeNode {
    size_t entry = 0;
    size_t depth = 0;
    uint32_t node = 0;
  };
  std::vector<EdgeNode> edges;
  for (size_t index = 0; index < entries.size(); ++index) {
    for (const size_t kept : entries[index].takenEdges) {
      edges.push_back({.entry = index, .depth = kept + 1, .node = nodeAt(entries[index].keys, kept + 1)});
    }
  }
  below_.assign(nodes_.size(), nobodyByKept());
  uint32_t branches = 0;
  for (Node& node : nodes_) {
    if (node.childCount > 0) node.branch = branches++;
  }
  for (const EdgeNode& edge : edges) {
    Node& node = nodes_[edge.node];
    if (node.branch == nobody) node.branch = branches++;
  }
  branches_.resize(branches);
  for (size_t index = 0; index < entries.size(); ++index) {
    const Entry& entry = entries[index];
    if (entry.isEndTaken) nodes_[ends[index]].ending = std::min(nodes_[ends[index]].ending, entry.way);
    for (size_t kept = entry.fewestKept; kept <= minPieceLength; ++kept) {
      uint32_t& first = below_[ends[index]][classOf(kept)];
      first = std::min(first, entry.way);
    }
  }
  for (const EdgeNode& edge : edges) {
    branches_[nodes_[edge.node].branch].edges.add(entries[edge.entry].way,
                                                  child(edge.node, entries[edge.entry].keys[edge.depth]));
  }
  gatherBelow();
}

uint32_t StampTree::addNode(size_t depth, size_t spelling) {
  nodes_.push_back({.spelling = static_cast<uint32_t>(spelling), .depth = static_cast<uint32_t>(depth)});
  return static_cast<uint32_t>(nodes_.size() - 1);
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
    const uint32_t middle = addNode(depth, nodes_[next].spelling);
    nodes_[middle].firstChild = static_cast<uint32_t>(children_.size());
    nodes_[middle].childCount = 1;
    children_.emplace_back(keys[depth], next);
    for (auto& each : std::span(children_).subspan(nodes_[node].firstChild, nodes_[node].childCount)) {
      if (each.second == next) each.second = middle;
    }
    return middle;
  }
}

void StampTree::gatherBelow() {
  // Parents before children, so that children are gathered first when read backwards.
  std::vector<uint32_t> order{root};
  for (size_t head = 0; head < order.size(); ++head) {
    for (const auto& [key, child] : children(order[head])) order.push_back(child);
  }
  for (auto node = order.rbegin(); node != order.rend(); ++node) {
    if (nodes_[*node].childCount == 0) continue;
    Branch& here = branches_[nodes_[*node].branch];
    ByKept& below = below_[*node];
    for (const auto& [key, child] : children(*node)) {
      for (size_t level = 0; level < keptClasses; ++level) here.beyond[level].add(below_[child][level], child);
    }
    for (size_t level = 0; level < keptClasses; ++level) {
      below[level] = std::min(below[level], here.beyond[level].first);
    }
  }
}

uint32_t StampTree::child(uint32_t node, char32_t key) const {
  const auto all = children(node);
  const auto found = std::ranges::lower_bound(all, key, {}, [](const auto& each) { return each.first; });
  return found == all.end() || found->first != key ? nobody : found->second;
}

uint32_t StampTree::edgeBeside(uint32_t node, uint32_t exceptChild) const {
  const uint32_t branch = nodes_[node].branch;
  return branch == nobody ? nobody : branches_[branch].edges.except(exceptChild);
}

uint32_t StampTree::firstBelow(uint32_t node, size_t kept) const {
  return kept < minNamedPieceLength ? nobody : below_[node][classOf(kept)];
}

uint32_t StampTree::firstBeside(uint32_t node, uint32_t exceptChild, size_t kept) const {
  const uint32_t branch = nodes_[node].branch;
  if (kept < minNamedPieceLength || branch == nobody) return nobody;
  return branches_[branch].beyond[classOf(kept)].except(exceptChild);
}

}  // namespace quirela::MarginStampFragments
