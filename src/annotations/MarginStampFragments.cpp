// The search: find the maximal runs of keys that a text shares with a stamp, and judge which of them are pieces of the
// stamp rather than words that the paper happens to use too.
#include "annotations/MarginStampFragments.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <unordered_map>

#include "platform/Sorting.hpp"

namespace quirela::MarginStampFragments {
namespace {

// A tree pays for itself on a page of many stamps. A walk through it goes on for as long as the text agrees with some
// stamp, so only stamps of a few lines' length are kept in one; longer ones are searched for each on its own, which
// finds the same.
constexpr size_t leastStampsInTrees = 16;
constexpr size_t mostKeysInTrees = 128;

size_t minRunLength(const Record& record) { return std::min(record.keys.size(), minNamedPieceLength); }

// A run of n keys holds n - 1 pairs, so looking up every (n - 1)th pair of the text meets each run worth judging.
size_t probeStride(const Record& record) { return minRunLength(record) - 1; }

bool isEdge(const Record& record, size_t key) {
  return key == 0 || key == record.keys.size() || std::binary_search(record.edges.begin(), record.edges.end(), key);
}

// Of a window of keys; two windows of one hash are only a reason to look closer. The hash of the window one key on
// follows from it, so the windows of a text cost a step each however long they are.
constexpr uint64_t windowBase = 0x100000001b3;

uint64_t windowHash(std::span<const char32_t> keys) {
  uint64_t hash = 0;
  for (const char32_t key : keys) hash = hash * windowBase + key;
  return hash;
}

// The base to the power of a window's length less one.
uint64_t highestPower(size_t windowLength) {
  uint64_t power = 1;
  for (size_t step = 1; step < windowLength; ++step) power *= windowBase;
  return power;
}

uint64_t nextWindowHash(uint64_t hash, char32_t leaving, char32_t entering, uint64_t highest) {
  return (hash - leaving * highest) * windowBase + entering;
}

bool joinsWord(char32_t scalar) { return isIgnorable(scalar) && !isSpace(scalar); }

// For each position of the text, how many keys from there on agree with the matcher's; each key of the text is read
// about once, since the agreements within the matcher's own keys say how far a known match reaches again.
std::vector<uint32_t> agreements(const EdgeMatcher& matcher, std::u32string_view text) {
  const std::u32string_view pattern = matcher.keys;
  std::vector<uint32_t> lengths(text.size());
  for (size_t index = 0, boxStart = 0, boxEnd = 0; index < text.size(); ++index) {
    size_t length = 0;
    if (index < boxEnd) {
      length = matcher.agreement[index - boxStart];
      if (length < boxEnd - index) {
        lengths[index] = static_cast<uint32_t>(length);
        continue;
      }
      length = boxEnd - index;
    }
    while (index + length < text.size() && length < pattern.size() && text[index + length] == pattern[length]) {
      ++length;
    }
    lengths[index] = static_cast<uint32_t>(length);
    if (index + length > boxEnd) boxStart = index, boxEnd = index + length;
  }
  return lengths;
}

}  // namespace

// Each hash's records are counted in one pass and placed in another, each after the one before, so that they come out
// in order and without repeats with no sort of all the windows.
WindowIndex::WindowIndex(std::span<const std::pair<uint64_t, size_t>> windows) {
  slots_.resize(std::bit_ceil(2 * windows.size() + 2));
  for (const auto& [hash, record] : windows) {
    Slot& slot = slots_[slotOf(hash)];
    slot.hash = hash;
    if (slot.end != 0 && slot.begin == record + 1) continue;  // while counting, the last record met, one up
    slot.begin = static_cast<uint32_t>(record + 1);
    ++slot.end;
  }
  uint32_t placed = 0;
  for (Slot& slot : slots_) {
    if (slot.end == 0) continue;
    placed += slot.end;
    slot.begin = slot.end = placed;
  }
  records_.resize(placed);
  for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
    Slot& slot = slots_[slotOf(window->first)];
    if (slot.begin < slot.end && records_[slot.begin] == window->second) continue;
    records_[--slot.begin] = window->second;
  }
}

size_t WindowIndex::slotOf(uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  size_t slot = static_cast<size_t>(hash * 0x9e3779b97f4a7c15 >> 32) & mask;
  while (slots_[slot].end != 0 && slots_[slot].hash != hash) slot = (slot + 1) & mask;
  return slot;
}

std::span<const size_t> WindowIndex::named(uint64_t hash) const {
  if (slots_.empty()) return {};
  const Slot& slot = slots_[slotOf(hash)];
  return std::span(records_).subspan(slot.begin, slot.end - slot.begin);
}

// A stamp of a few lines and sentences: a walk from a text's key follows each of its edges through the trees.
constexpr size_t mostEdgesInTrees = 8;
// Each key that stands beside an edge opens ways of its own, and a walk from a text's key tries each.
constexpr size_t mostContextsInTrees = 32;

// The edges between a record's ends, each once, in ascending order.
template <class Each>
void forEachInnerEdge(const Record& record, Each each) {
  size_t last = 0;  // the start, which is no inner edge
  for (const size_t edge : record.edges) {
    if (edge > 0 && edge < record.keys.size() && edge != last) each(last = edge);
  }
}

size_t innerEdgeCount(const Record& record) {
  size_t count = 0;
  forEachInnerEdge(record, [&](size_t) { ++count; });
  return count;
}

std::vector<size_t> innerEdges(const Record& record) {
  std::vector<size_t> edges;
  edges.reserve(innerEdgeCount(record));
  forEachInnerEdge(record, [&](size_t edge) { edges.push_back(edge); });
  return edges;
}

bool holdsName(const Record& record, size_t start, size_t end) {
  return record.name && start < record.name->end && record.name->start < end;
}

// Whether a piece from one edge to another, or to an end, is taken.
bool isTakenWhole(const Record& record, size_t start, size_t end) {
  const size_t length = end - start;
  return length == record.keys.size() || length >= minPieceLength ||
         (holdsName(record, start, end) && length >= minNamedPieceLength);
}

// The fewest keys that a piece from an edge must keep, cut back to a whole word at its other end, to be taken: fewer
// where it reaches into the name.
size_t fewestKeptFrom(const Record& record, size_t start) {
  if (!record.name || start >= record.name->end) return minPieceLength;
  return std::clamp(record.name->start + 1 - std::min(start, record.name->start + 1), minNamedPieceLength,
                    minPieceLength);
}

size_t fewestKeptUpTo(const Record& record, size_t end) {
  if (!record.name || record.name->start >= end) return minPieceLength;
  return std::clamp(end + 1 - std::min(end + 1, record.name->end), minNamedPieceLength, minPieceLength);
}

// The ways of a record through the two trees: from its start and each edge on, up to each edge and its end read
// backwards, each behind the key that stands before it. A page holds thousands of stamps, so each way's arrays are
// made at their size at once.
void addWays(const Record& record, uint32_t recordIndex, std::vector<StampTree::Entry>& opening,
             std::vector<RecordSet::Way>& openingWays, std::vector<StampTree::Entry>& closing,
             std::vector<RecordSet::Way>& closingWays) {
  const std::u32string_view keys = record.keys;
  const size_t count = keys.size();
  const std::vector<size_t> edges = innerEdges(record);
  // The lengths of the pieces between the way's own edge and the others that are taken whole, as `length` gives them.
  const auto takenEdges = [&](auto isTaken, auto length) {
    std::vector<size_t> taken;
    taken.reserve(static_cast<size_t>(std::ranges::count_if(edges, isTaken)));
    for (const size_t edge : edges) {
      if (isTaken(edge)) taken.push_back(length(edge));
    }
    return taken;
  };
  const auto addOpening = [&](size_t start) {
    StampTree::Entry entry{.way = static_cast<uint32_t>(openingWays.size()),
                           .fewestKept = fewestKeptFrom(record, start),
                           .isEndTaken = isTakenWhole(record, start, count)};
    entry.keys.reserve(count - start + 1);
    entry.keys.push_back(start == 0 ? StampTree::unbounded : keys[start - 1]);
    entry.keys.append(keys.substr(start));
    entry.takenEdges = takenEdges([&](size_t edge) { return edge > start && isTakenWhole(record, start, edge); },
                                  [&](size_t edge) { return edge - start; });
    opening.push_back(std::move(entry));
    openingWays.push_back({recordIndex, static_cast<uint32_t>(start)});
  };
  const auto addClosing = [&](size_t end) {
    // A piece from the start to the end is the whole stamp, found from its start.
    StampTree::Entry entry{.way = static_cast<uint32_t>(closingWays.size()),
                           .fewestKept = fewestKeptUpTo(record, end),
                           .isEndTaken = end < count && isTakenWhole(record, 0, end)};
    entry.keys.reserve(end + 1);
    entry.keys.push_back(end == count ? StampTree::unbounded : keys[end]);
    entry.keys.append(keys.rend() - static_cast<std::ptrdiff_t>(end), keys.rend());
    entry.takenEdges = takenEdges([&](size_t edge) { return edge < end && isTakenWhole(record, edge, end); },
                                  [&](size_t edge) { return end - edge; });
    closing.push_back(std::move(entry));
    closingWays.push_back({recordIndex, static_cast<uint32_t>(end)});
  };
  addOpening(0);
  for (const size_t edge : edges) addOpening(edge);
  for (const size_t edge : edges) addClosing(edge);
  addClosing(count);
}

// The hashes of the windows that a group's records are looked for by, before they are indexed.
struct GroupWindows {
  std::vector<std::pair<uint64_t, size_t>> atEdges;  // by edge window
  std::vector<std::pair<uint64_t, size_t>> all;      // by record
  std::vector<uint64_t> held;                        // of the records with edge matchers
};

// Eight bits for each window, at least one word.
std::vector<uint64_t> heldBits(std::span<const uint64_t> hashes) {
  std::vector<uint64_t> bits(std::bit_ceil(hashes.size() / 8 + 1));
  for (const uint64_t hash : hashes) {
    const size_t bit = RecordSet::RunLengthGroup::heldBit(hash, bits.size() * 64);
    bits[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  return bits;
}

// A record that keeps edge matchers is looked for by its windows at its edges, and all its windows are held where its
// runs may pass; any other is looked for by all its windows.
void addWindows(const Record& record, size_t index, RecordSet::RunLengthGroup& group, GroupWindows& windows) {
  const size_t runLength = group.runLength;
  const std::span<const char32_t> keys(record.keys);
  if (!record.openings.empty()) {
    const auto add = [&](size_t edge, size_t start, bool opens) {
      windows.atEdges.emplace_back(windowHash(keys.subspan(start, runLength)), group.edgeWindows.size());
      group.edgeWindows.push_back(
          {.record = static_cast<uint32_t>(index), .edge = static_cast<uint32_t>(edge), .opens = opens});
    };
    for (const EdgeMatcher& matcher : record.openings) {
      if (keys.size() - matcher.edge >= runLength) add(matcher.edge, matcher.edge, true);
    }
    for (const EdgeMatcher& matcher : record.closings) {
      if (matcher.edge >= runLength) add(matcher.edge, matcher.edge - runLength, false);
    }
  }
  const uint64_t highest = highestPower(runLength);
  uint64_t hash = windowHash(keys.first(runLength));
  for (size_t start = 0;; ++start) {
    if (record.openings.empty()) {
      windows.all.emplace_back(hash, index);
    } else {
      windows.held.push_back(hash);
    }
    if (start + runLength == keys.size()) break;
    hash = nextWindowHash(hash, keys[start], keys[start + runLength], highest);
  }
}

RecordSet::RecordSet(std::span<const Record* const> records, bool mayShareTrees)
    : records_(records.begin(), records.end()) {
  for (const Record* record : records_) {
    longest_ = std::max(longest_, record->keys.size());
    pairs_.insert(record->starts.pairs().begin(), record->starts.pairs().end());
  }
  std::vector<bool> isInTrees(records_.size());
  if (mayShareTrees) {
    const auto fits = [&](size_t index, size_t mostEdges) {
      const Record& record = *records_[index];
      return record.keys.size() <= mostKeysInTrees && innerEdgeCount(record) <= mostEdges;
    };
    std::unordered_set<char32_t> contexts{StampTree::unbounded};
    for (size_t index = 0; index < records_.size(); ++index) {
      if (!fits(index, mostEdgesInTrees)) continue;
      isInTrees[index] = true;
      forEachInnerEdge(*records_[index], [&](size_t edge) {
        contexts.insert(records_[index]->keys[edge - 1]);
        contexts.insert(records_[index]->keys[edge]);
      });
    }
    // Where the keys beside edges are too many, only stamps of one line are kept in the trees.
    if (contexts.size() > mostContextsInTrees) {
      for (size_t index = 0; index < records_.size(); ++index) isInTrees[index] = fits(index, 0);
    }
    if (std::ranges::count(isInTrees, true) < static_cast<std::ptrdiff_t>(leastStampsInTrees)) {
      std::fill(isInTrees.begin(), isInTrees.end(), false);
    }
  }
  // A way from the start and one to the end of each record in the trees, and one from and one to each inner edge: the
  // ways are counted first, so that a page of thousands of notices does not copy them as their arrays grow.
  size_t wayCount = 0;
  for (size_t index = 0; index < records_.size(); ++index) {
    if (isInTrees[index]) wayCount += innerEdgeCount(*records_[index]) + 1;
  }
  std::vector<StampTree::Entry> opening;
  std::vector<StampTree::Entry> closing;
  opening.reserve(wayCount);
  closing.reserve(wayCount);
  openingWays_.reserve(wayCount);
  closingWays_.reserve(wayCount);
  std::vector<GroupWindows> windows;  // by group
  for (size_t index = 0; index < records_.size(); ++index) {
    const Record& record = *records_[index];
    if (isInTrees[index]) {
      addWays(record, static_cast<uint32_t>(index), opening, openingWays_, closing, closingWays_);
      continue;
    }
    const size_t runLength = minRunLength(record);
    auto group = std::find_if(groups_.begin(), groups_.end(),
                              [&](const RunLengthGroup& each) { return each.runLength == runLength; });
    if (group == groups_.end()) {
      group = groups_.insert(groups_.end(), RunLengthGroup{.runLength = runLength});
      windows.emplace_back();
    }
    group->records.push_back(index);
    group->longest = std::max(group->longest, record.keys.size());
    if (runLength < 2) continue;
    addWindows(record, index, *group, windows[static_cast<size_t>(group - groups_.begin())]);
  }
  for (size_t group = 0; group < groups_.size(); ++group) {
    groups_[group].edges = WindowIndex(windows[group].atEdges);
    groups_[group].windows = WindowIndex(windows[group].all);
    groups_[group].held = heldBits(windows[group].held);
    windows[group] = {};
  }
  if (!opening.empty()) {
    openings_ = StampTree(std::move(opening));
    closings_ = StampTree(std::move(closing));
  }
}

PieceSearch::LinkTable::LinkTable(size_t count) {
  if (count >= absent) throw std::length_error("too many keys to link");
  links_.resize(count);
  for (size_t index = 0; index < count; ++index) {
    if (index > 0) links_[index].previous = static_cast<uint32_t>(index - 1);
    if (index + 1 < count) links_[index].next = static_cast<uint32_t>(index + 1);
  }
}

namespace {

// One set, whose records rank in their order.
class OwnOrder final : public PieceSearch::Ranking {
 public:
  uint32_t rank(size_t /*set*/, size_t record) const override { return static_cast<uint32_t>(record); }
};

const OwnOrder ownOrder;

}  // namespace

PieceSearch::PieceSearch(const RecordSet& records, std::u32string_view scalars)
    : PieceSearch(std::vector{&records}, ownOrder, scalars) {}

PieceSearch::PieceSearch(std::vector<const RecordSet*> sets, const Ranking& ranking, std::u32string_view scalars)
    : sets_(std::move(sets)),
      ranking_(ranking),
      isOwnOrder_(&ranking == &ownOrder),
      scalars_(scalars),
      shape_(skeleton(scalars)),
      scalarLinks_(scalars_.size()),
      keyLinks_(shape_.keys.size()) {
  for (const RecordSet* set : sets_) longest_ = std::max(longest_, set->longest());
  isLeft_.assign(scalars_.size(), true);
  judgement_.assign(shape_.keys.size(), 0);
  keptAt_.assign(shape_.keys.size(), unkept);
  if (!scalars_.empty()) head_ = 0, tail_ = scalars_.size() - 1;
  if (!shape_.keys.empty()) firstKey_ = 0;
  wordSides_.resize(shape_.keys.size());
  for (size_t key = 0; key < shape_.keys.size(); ++key) learnWordSides(key);
  enumerate(firstKey_, none);
}

std::optional<Range> PieceSearch::best() {
  const auto worse = [](const Found& a, const Found& b) { return a.isWorseThan(b); };
  while (!found_.empty()) {
    const Found& top = found_.front();
    if (isLeft(top.runStart) && judgement_[top.runStart] == top.judgement) return top.scalars();
    std::pop_heap(found_.begin(), found_.end(), worse);
    found_.pop_back();
  }
  return std::nullopt;
}

void PieceSearch::unlinkKey(size_t key) {
  const Links links = keyLinks_[key];
  if (links.previous == none) {
    firstKey_ = links.next;
  } else {
    keyLinks_.setNext(links.previous, links.next);
  }
  if (links.next != none) keyLinks_.setPrevious(links.next, links.previous);
}

PieceSearch::Links PieceSearch::erase(Range range) {
  Links beside{.previous = scalarLinks_[range.start].previous};
  size_t before = none;  // the last key left in front of the cut
  size_t after = none;   // the first key left behind it
  bool isKeyErased = false;
  size_t reached = shape_.key(range.start);  // the first key of the scalar reached, or of a later one
  for (size_t scalar = range.start; scalar != none && scalar < range.end;) {
    const Links links = scalarLinks_[scalar];
    if (links.previous == none) {
      head_ = links.next;
    } else {
      scalarLinks_.setNext(links.previous, links.next);
    }
    if (links.next == none) {
      tail_ = links.previous;
    } else {
      scalarLinks_.setPrevious(links.next, links.previous);
    }
    isLeft_[scalar] = false;
    for (reached = shape_.key(scalar, reached); reached < shape_.keys.size() && shape_.scalarIndex[reached] == scalar;
         ++reached) {
      const size_t key = reached;
      if (!isKeyErased) before = keyLinks_[key].previous;
      after = keyLinks_[key].next;
      isKeyErased = true;
      unlinkKey(key);
    }
    scalar = beside.next = links.next;
  }
  if (!isKeyErased) return beside;
  // The scalars between the keys on either side of the cut are no longer those that were.
  if (before != none) learnWordSides(before);
  if (after != none) learnWordSides(after);

  // A run that starts further in front ends before the cut, since it is no longer than its stamp and holds only pairs
  // that a stamp holds; and one that starts further behind did not see the cut.
  size_t from = after;
  for (size_t key = before, count = 0; key != none && count < longest_; ++count) {
    ++judgement_[key];
    from = key;
    const size_t previous = keyLinks_[key].previous;
    if (previous == none || !holdsPair(pair(shape_.keys[previous], shape_.keys[key]))) break;
    key = previous;
  }
  if (after != none) ++judgement_[after];
  enumerate(from, after);
  return beside;
}

// Finds the maximal runs that start from `from` to `until` (to the end when `until` is none) and judges each. Every
// way finds the same runs: by pairs, or at the windows of a stamp's edges where its runs are as long as a window, costs
// little where the stamp's pairs or windows are rare; from the edges costs the keys read times the edges however often
// the stamp repeats itself. So the cheaper search goes first, and gives way once it has cost more than the search from
// the edges would; what it found by then is found again, which changes nothing.
void PieceSearch::enumerate(size_t from, size_t until) {
  if (from == none) return;
  for (set_ = 0; set_ < sets_.size(); ++set_) {
    records_ = sets_[set_];
    if (!records_->openings().empty()) enumerateInTrees(from, until);
    for (const RunLengthGroup& group : records_->groups()) {
      if (group.runLength < 2) {
        for (const size_t index : group.records) enumerate(index, from, until);
      } else {
        enumerateGroup(group, from, until);
      }
    }
  }
}

bool PieceSearch::holdsPair(uint64_t keys) const {
  return std::ranges::any_of(sets_, [&](const RecordSet* set) { return set->holdsPair(keys); });
}

// The stamps of the trees: forward from each start for the pieces that open at an edge, and backward from each end as
// far as a stamp's length beyond the starts for those that close at one.
void PieceSearch::enumerateInTrees(size_t from, size_t until) {
  const auto contextOf = [&](size_t key) { return key == none ? StampTree::unbounded + 1 : shape_.keys[key]; };
  for (size_t start = from; start != none && (until == none || start <= until); start = keyLinks_[start].next) {
    const char32_t before = contextOf(keyLinks_[start].previous);
    for (const auto& [context, way] : records_->openings().children(StampTree::root)) {
      if (context != before) walkForward(start, way);
    }
  }
  size_t pastUntil = 0;
  for (size_t end = from; end != none; end = keyLinks_[end].next) {
    if (until != none && end > until && ++pastUntil >= records_->closings().deepest()) break;
    const char32_t after = contextOf(keyLinks_[end].next);
    for (const auto& [context, way] : records_->closings().children(StampTree::root)) {
      if (context != after) walkBackward(end, from, until, way);
    }
  }
}

// The runs from `start` of the ways below `way`, a child of the root, whose key before them the text does not have.
// Where the walk leaves a way, that way's run ends; of the ways that leave at one place, all give the same piece but
// for the stamp, so the first of those that a piece of that many keys may be taken from stands for them all.
void PieceSearch::walkForward(size_t start, uint32_t way) {
  const StampTree& tree = records_->openings();
  size_t last = none;
  size_t kept = 0;  // of the run to `last`, cut back to a whole word
  const auto offerOpening = [&](size_t length, uint32_t first) {
    if (first == StampTree::nobody) return;
    const RecordSet::Way opening = records_->opening(first);
    offer({start, last, opening.edge, length}, opening.record);
  };
  size_t key = start;
  for (size_t depth = 1;;) {
    for (const size_t end = tree.depth(way); depth < end; ++depth) {
      if (key == none || shape_.keys[key] != tree.keyOnTheWay(way, depth)) {
        offerOpening(depth - 1, tree.firstBelow(way, kept));
        return;
      }
      last = key;
      if (endsWord(key)) kept = depth;
      key = keyLinks_[key].next;
    }
    const uint32_t node = way;
    way = key == none ? StampTree::nobody : tree.child(node, shape_.keys[key]);
    offerOpening(depth - 1, tree.ending(node));
    offerOpening(depth - 1, tree.edgeBeside(node, way));
    offerOpening(depth - 1, tree.firstBeside(node, way, kept));
    if (way == StampTree::nobody) return;
  }
}

// The runs to `end` of the ways below `way` that start from `from` to `until`, likewise.
void PieceSearch::walkBackward(size_t end, size_t from, size_t until, uint32_t way) {
  const StampTree& tree = records_->closings();
  size_t first = none;
  size_t kept = 0;  // of the run from `first`, cut on to a whole word
  const auto offerClosing = [&](size_t length, uint32_t firstWay) {
    if (firstWay == StampTree::nobody || (until != none && first > until)) return;
    const RecordSet::Way closing = records_->closing(firstWay);
    offer({first, end, closing.edge - length, length}, closing.record);
  };
  size_t key = end;
  for (size_t depth = 1;;) {
    for (const size_t deepest = tree.depth(way); depth < deepest; ++depth) {
      if (key == none || shape_.keys[key] != tree.keyOnTheWay(way, depth)) {
        offerClosing(depth - 1, tree.firstBelow(way, kept));
        return;
      }
      if (key < from) return;  // it starts in front of the keys asked for
      first = key;
      if (startsWord(key)) kept = depth;
      key = keyLinks_[key].previous;
    }
    const uint32_t node = way;
    way = key == none ? StampTree::nobody : tree.child(node, shape_.keys[key]);
    offerClosing(depth - 1, tree.ending(node));
    offerClosing(depth - 1, tree.edgeBeside(node, way));
    offerClosing(depth - 1, tree.firstBeside(node, way, kept));
    if (way == StampTree::nobody) return;
  }
}

void PieceSearch::offer(const Run& run, uint32_t recordIndex) {
  if (auto found = judged(run, (*records_)[recordIndex])) keep(*found, recordIndex);
}

void PieceSearch::enumerate(size_t recordIndex, size_t from, size_t until) {
  const Record& record = (*records_)[recordIndex];
  if (!enumerateByPairs(recordIndex, from, until, edgeBudget(record, from, until))) {
    enumerateFromEdges(recordIndex, from, until);
  }
}

// What the search from the edges would cost: each matcher reads the keys where runs may start and a stamp's length
// behind them, though never more than the text holds, which a short text beside a long stamp is far from.
size_t PieceSearch::edgeBudget(const Record& record, size_t from, size_t until) const {
  if (record.openings.empty()) return none;
  const size_t lastKey = until == none ? shape_.keys.size() : until + 1;
  const size_t read = std::min(lastKey - from + record.keys.size(), shape_.keys.size() - from);
  return (record.openings.size() + record.closings.size()) * read;
}

// Every window of the group's run length from `from` on is looked up among the edge windows, as far behind `until` as
// a run that starts there can end. An opening window starts a run where the text before it differs from the stamp
// before its edge, and a closing one ends a run where the text after it differs from the stamp after its edge; the run
// is then read on from the window, away from the edge. This finds what the search from the edges finds, but reads
// only the runs that reach an edge; where a record's runs have cost more than that search would, it gives way to it.
void PieceSearch::enumerateAtEdgeWindows(const RunLengthGroup& group, size_t from, size_t until) {
  const std::u32string_view text = shape_.keys;
  const size_t runLength = group.runLength;
  const uint64_t highest = highestPower(runLength);
  std::unordered_map<size_t, size_t> costs;  // by record, of those whose runs were read
  std::vector<size_t> givenWay;
  std::vector<size_t> window(runLength);  // the keys of the window, as a ring from its first
  uint64_t hash = 0;
  size_t read = 0;
  size_t pastUntil = 0;  // how many windows start past `until`
  for (size_t key = from; key != none; key = keyLinks_[key].next) {
    const size_t slot = read % runLength;
    if (read < runLength) {
      hash = hash * windowBase + text[key];
    } else {
      hash = nextWindowHash(hash, text[window[slot]], text[key], highest);
    }
    window[slot] = key;
    if (++read < runLength) continue;
    const size_t first = window[(slot + 1) % runLength];
    // Past `until` only the runs that end at an edge are looked for, and such a run holds every window from `until`
    // to its end.
    if (until != none && first > until && (++pastUntil > group.longest || !group.mayHold(hash))) break;
    for (const size_t entry : group.edges.named(hash)) {
      const RecordSet::EdgeWindow& edgeWindow = group.edgeWindows[entry];
      const auto cost = costs.try_emplace(edgeWindow.record, 0).first;
      if (cost->second == none) continue;
      const Record& record = (*records_)[edgeWindow.record];
      const std::u32string_view stamp = record.keys;
      const size_t edge = edgeWindow.edge;
      Run run{first, key, edge, 0};
      bool isAsked = true;  // whether the run is one of those that start from `from` to `until`
      if (edgeWindow.opens) {
        const size_t previous = keyLinks_[first].previous;
        isAsked =
            (until == none || first <= until) && (edge == 0 || previous == none || text[previous] != stamp[edge - 1]);
        for (size_t at = first;
             isAsked && at != none && run.recordEnd() < stamp.size() && text[at] == stamp[run.recordEnd()];
             at = keyLinks_[at].next) {
          run.last = at;
          ++run.length;
        }
      } else {
        const size_t next = keyLinks_[key].next;
        isAsked = edge == stamp.size() || next == none || text[next] != stamp[edge];
        size_t at = key;
        for (; isAsked && at != none && at >= from && run.length < edge && text[at] == stamp[edge - run.length - 1];
             at = keyLinks_[at].previous) {
          run.first = at;
          ++run.length;
        }
        run.recordStart = edge - run.length;
        // A run that goes on in front of `from` starts in front of the keys asked for.
        const bool goesOn = at != none && at < from && run.recordStart > 0 && text[at] == stamp[run.recordStart - 1];
        isAsked = isAsked && !goesOn && (until == none || run.first <= until);
      }
      cost->second += 1 + run.length;
      if (isAsked && run.length >= runLength) offer(run, edgeWindow.record);
      if (cost->second > edgeBudget(record, from, until)) {
        cost->second = none;
        givenWay.push_back(edgeWindow.record);
      }
    }
  }
  std::sort(givenWay.begin(), givenWay.end());
  for (const size_t index : givenWay) enumerateFromEdges(index, from, until);
}

// The group's records with edge matchers are looked for at their edge windows. The probes of the others all stand on
// the same keys. A run worth judging holds a window of the group's run length through the probe's pair, so the records
// that no such window names would find nothing there, and are passed over; with no search from the edges to give way
// to, each is probed by its pairs however long that takes.
void PieceSearch::enumerateGroup(const RunLengthGroup& group, size_t from, size_t until) {
  if (!group.edgeWindows.empty()) enumerateAtEdgeWindows(group, from, until);
  if (group.windows.empty()) return;
  const size_t runLength = group.runLength;
  const size_t stride = runLength - 1;
  const uint64_t highest = highestPower(runLength);
  std::vector<std::span<const size_t>> lists;  // of the records that the windows through the probe name
  std::vector<size_t> named;
  std::vector<char32_t> around;
  size_t pastUntil = 0;  // how many keys the probe stands past `until`
  for (size_t probe = from, behindLimit = 0; probe != none; behindLimit = stride) {
    const size_t second = keyLinks_[probe].next;
    if (second == none || (until != none && pastUntil >= stride)) break;

    // The keys of every window that holds the probe's pair: up to a run length less two in front, one less behind.
    size_t first = probe;
    for (size_t step = 0; step + 2 < runLength && keyLinks_[first].previous != none; ++step) {
      first = keyLinks_[first].previous;
    }
    around.clear();
    size_t probeAt = 0;
    for (size_t key = first; key != none && around.size() < probeAt + runLength; key = keyLinks_[key].next) {
      if (key == probe) probeAt = around.size();
      around.push_back(shape_.keys[key]);
    }
    // Notices alike but for the reader give windows that all name the same records: each list is taken once, and
    // one list alone is in order already.
    lists.clear();
    const size_t firstStart = probeAt + 2 > runLength ? probeAt + 2 - runLength : 0;
    uint64_t hash = 0;
    for (size_t start = firstStart; start <= probeAt && start + runLength <= around.size(); ++start) {
      hash = start == firstStart ? windowHash(std::span(around).subspan(start, runLength))
                                 : nextWindowHash(hash, around[start - 1], around[start + runLength - 1], highest);
      const auto windows = group.windows.named(hash);
      const auto isSame = [&](std::span<const size_t> list) { return std::ranges::equal(list, windows); };
      if (!windows.empty() && std::ranges::none_of(lists, isSame)) lists.push_back(windows);
    }
    named.clear();
    for (const auto list : lists) named.insert(named.end(), list.begin(), list.end());
    if (lists.size() > 1) {
      std::sort(named.begin(), named.end());
      named.erase(std::unique(named.begin(), named.end()), named.end());
    }
    for (const size_t index : named) probeByPairs(index, probe, behindLimit, until);
    for (size_t step = 0; step < stride && probe != none; ++step) {
      if (until != none && probe >= until) ++pastUntil;
      probe = keyLinks_[probe].next;
    }
  }
}

// A run is judged only if it starts or ends on an edge of the stamp. So the keys from `from` on are matched against the
// stamp's keys from each edge and, read backwards, against those up to each edge, which gives every run that reaches
// an edge in time linear in the keys read.
void PieceSearch::enumerateFromEdges(size_t recordIndex, size_t from, size_t until) {
  const Record& record = (*records_)[recordIndex];
  const std::u32string_view stamp = record.keys;
  const std::u32string_view text = shape_.keys;
  const size_t shortest = minRunLength(record);

  // The keys where runs may start, and as many behind them as a run can be long.
  std::u32string window;
  std::vector<size_t> keys;
  size_t lastStart = none;
  for (size_t key = from; key != none && (lastStart == none || keys.size() <= lastStart + stamp.size());
       key = keyLinks_[key].next) {
    if (key == until) lastStart = keys.size();
    window += text[key];
    keys.push_back(key);
  }
  if (keys.empty()) return;
  if (lastStart == none) lastStart = keys.size() - 1;
  const size_t before = keyLinks_[keys.front()].previous;
  const size_t beyond = keyLinks_[keys.back()].next;
  const auto agreesBefore = [&](char32_t key) { return before != none && text[before] == key; };
  const auto agreesAt = [&](size_t position, char32_t key) {
    return position < window.size() ? window[position] == key : beyond != none && text[beyond] == key;
  };

  const auto offer = [&](const Run& run) {
    if (auto found = judged(run, record)) keep(*found, recordIndex);
  };

  for (const EdgeMatcher& opening : record.openings) {
    const std::vector<uint32_t> lengths = agreements(opening, window);
    for (size_t position = 0; position <= lastStart; ++position) {
      const size_t length = lengths[position];
      if (length < shortest) continue;
      if (opening.edge > 0) {
        const char32_t previous = stamp[opening.edge - 1];
        if (position == 0 ? agreesBefore(previous) : window[position - 1] == previous) continue;
      }
      offer({keys[position], keys[position + length - 1], opening.edge, length});
    }
  }

  const std::u32string backwards(window.rbegin(), window.rend());
  for (const EdgeMatcher& closing : record.closings) {
    const std::vector<uint32_t> lengths = agreements(closing, backwards);
    for (size_t last = 0; last < window.size(); ++last) {
      const size_t length = lengths[window.size() - 1 - last];
      if (length < shortest || last + 1 - length > lastStart) continue;
      const size_t position = last + 1 - length;
      const size_t recordStart = closing.edge - length;
      if (position == 0 && recordStart > 0 && agreesBefore(stamp[recordStart - 1])) continue;
      if (closing.edge < stamp.size() && agreesAt(last + 1, stamp[closing.edge])) continue;
      offer({keys[position], keys[last], recordStart, length});
    }
  }
}

// A probe meets the runs that hold its pair; the first probe only those that start there, each later one those that
// start after the probe before it. Gives up, and says so, once the keys it has compared pass `budget`.
bool PieceSearch::enumerateByPairs(size_t recordIndex, size_t from, size_t until, size_t budget) {
  const size_t stride = probeStride((*records_)[recordIndex]);
  size_t pastUntil = 0;  // how many keys the probe stands past `until`
  size_t cost = 0;
  for (size_t probe = from, behindLimit = 0; probe != none; behindLimit = stride) {
    const size_t second = keyLinks_[probe].next;
    if (second == none || (until != none && pastUntil >= stride)) break;
    if (!probeByPairs(recordIndex, probe, behindLimit, until, cost, budget)) return false;
    for (size_t step = 0; step < stride && probe != none; ++step) {
      if (until != none && probe >= until) ++pastUntil;
      probe = keyLinks_[probe].next;
    }
  }
  return true;
}

// Without a budget, as a group's probes are never given up.
void PieceSearch::probeByPairs(size_t recordIndex, size_t probe, size_t behindLimit, size_t until) {
  size_t cost = 0;
  probeByPairs(recordIndex, probe, behindLimit, until, cost, none);
}

bool PieceSearch::probeByPairs(size_t recordIndex, size_t probe, size_t behindLimit, size_t until, size_t& cost,
                               size_t budget) {
  const Record& record = (*records_)[recordIndex];
  const std::u32string_view stamp = record.keys;
  const std::u32string_view text = shape_.keys;
  const size_t stride = probeStride(record);
  const size_t second = keyLinks_[probe].next;
  const std::span<const uint32_t> starts = record.starts.of(pair(text[probe], text[second]));
  if (starts.empty()) return true;
  cost += starts.size() * stride;
  if (cost > budget) return false;
  for (const size_t start : starts) {
    size_t first = probe;
    size_t behind = 0;
    for (size_t key = keyLinks_[probe].previous; key != none && behind < std::min(behindLimit, start);
         key = keyLinks_[key].previous, ++behind) {
      if (text[key] != stamp[start - behind - 1]) break;
      first = key;
    }
    if (behind == stride) continue;  // the probe before met this run
    if (behindLimit == 0 && start > 0) {
      const size_t previous = keyLinks_[probe].previous;
      if (previous != none && text[previous] == stamp[start - 1]) continue;  // it starts in front of `from`
    }
    if (until != none && first > until) continue;

    Run run{first, probe, start - behind, behind + 1};
    for (size_t key = second; key != none && run.recordEnd() < stamp.size() && text[key] == stamp[run.recordEnd()];
         key = keyLinks_[key].next) {
      run.last = key;
      ++run.length;
    }
    cost += run.length;
    if (cost > budget) return false;
    if (run.length < minRunLength(record)) continue;
    if (auto found = judged(run, record)) keep(*found, recordIndex);
  }
  return true;
}

// Many stamps alike give many pieces from one start, of which only the best can ever be taken: all of them go stale
// together. So a piece is kept only when none kept from its start since it was last judged is as good.
void PieceSearch::keep(Found found, size_t recordIndex) {
  found.recordIndex = isOwnOrder_ ? static_cast<uint32_t>(recordIndex) : ranking_.rank(set_, recordIndex);
  if (found.recordIndex == Ranking::passedOver) return;
  uint32_t& place = keptAt_[found.runStart];
  if (place == unkept) {
    place = static_cast<uint32_t>(kept_.size());
    kept_.push_back(found);
  } else {
    Found& kept = kept_[place];
    if (kept.judgement == found.judgement && !kept.isWorseThan(found)) return;
    kept = found;
  }
  found_.push_back(found);
  std::push_heap(found_.begin(), found_.end(), [](const Found& a, const Found& b) { return a.isWorseThan(b); });
}

void PieceSearch::learnWordSides(size_t key) {
  wordSides_[key] = static_cast<uint8_t>((isFirstOfWord(key) ? wordStart : 0) | (isLastOfWord(key) ? wordEnd : 0));
}

bool PieceSearch::isFirstOfWord(size_t key) const {
  const size_t previous = keyLinks_[key].previous;
  if (previous != none && shape_.scalarIndex[previous] == shape_.scalarIndex[key]) return false;
  size_t scalar = scalarLinks_[shape_.scalarIndex[key]].previous;
  while (scalar != none && joinsWord(scalars_[scalar])) scalar = scalarLinks_[scalar].previous;
  return scalar == none || isSpace(scalars_[scalar]);
}

bool PieceSearch::isLastOfWord(size_t lastKey) const {
  const size_t next = keyLinks_[lastKey].next;
  if (next != none && shape_.scalarIndex[next] == shape_.scalarIndex[lastKey]) return false;
  size_t scalar = scalarLinks_[shape_.scalarIndex[lastKey]].next;
  while (scalar != none && joinsWord(scalars_[scalar])) scalar = scalarLinks_[scalar].next;
  return scalar == none || isSpace(scalars_[scalar]);
}

// A piece has at least one end on an edge of the stamp. Its other end may have run on into the paper's own words by
// chance, so it is cut back to a whole word.
std::optional<PieceSearch::Found> PieceSearch::judged(const Run& run, const Record& record) const {
  const bool atStart = isEdge(record, run.recordStart);
  const bool atEnd = isEdge(record, run.recordEnd());
  if (!atStart && !atEnd) return std::nullopt;

  Run piece = run;
  while (!atEnd && piece.length > 0 && !endsWord(piece.last)) {
    piece.last = keyLinks_[piece.last].previous;
    --piece.length;
  }
  while (!atStart && piece.length > 0 && !startsWord(piece.first)) {
    piece.first = keyLinks_[piece.first].next;
    ++piece.recordStart;
    --piece.length;
  }
  const bool isWhole = piece.length == record.keys.size();
  const bool holdsName = record.name && piece.recordStart < record.name->end && record.name->start < piece.recordEnd();
  if (!isWhole && piece.length < (holdsName ? minNamedPieceLength : minPieceLength)) return std::nullopt;

  Range scalars{shape_.scalarIndex[piece.first], shape_.scalarIndex[piece.last] + 1};
  if (!atStart) {
    for (size_t scalar = scalarLinks_[scalars.start].previous; scalar != none && isIgnorable(scalars_[scalar]);
         scalar = scalarLinks_[scalar].previous) {
      scalars.start = scalar;
    }
  }
  if (!atEnd) {
    for (size_t scalar = scalarLinks_[scalars.end - 1].next; scalar != none && isIgnorable(scalars_[scalar]);
         scalar = scalarLinks_[scalar].next) {
      scalars.end = scalar + 1;
    }
  }
  return Found{.length = static_cast<uint32_t>(piece.length),
               .firstKey = static_cast<uint32_t>(piece.first),
               .firstScalar = static_cast<uint32_t>(scalars.start),
               .endScalar = static_cast<uint32_t>(scalars.end),
               .runStart = static_cast<uint32_t>(run.first),
               .recordStart = static_cast<uint32_t>(run.recordStart),
               .judgement = judgement_[run.first]};
}

std::u32string PieceSearch::rest() const {
  std::u32string left;
  for (size_t scalar = head_; scalar != none; scalar = scalarLinks_[scalar].next) left += scalars_[scalar];
  return left;
}

}  // namespace quirela::MarginStampFragments
