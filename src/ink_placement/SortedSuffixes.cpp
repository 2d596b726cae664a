// Sorting by induction. A suffix is of kind S when it is smaller than the suffix after it, of kind L when larger, and
// leftmost S (LMS) when it is of kind S and the one before it of kind L. Placed in sorted order, the LMS suffixes put
// every other suffix in its place: each L suffix goes to the front of its symbol's bucket as a pass forwards meets
// the suffix after it, each S suffix to the back as a pass backwards does. The LMS suffixes in turn are sorted by
// naming the pieces of text from each to the next and sorting the suffixes of that text of names, which is at most
// half as long, the same way.
#include "ink_placement/SortedSuffixes.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

namespace quirela::InkPlacementResolver {
namespace {

constexpr uint32_t none = UINT32_MAX;
constexpr size_t longestSortedPlainly = 16;
// How many steps ahead a scan asks for what it will read at random: as many as a few reads from memory take.
constexpr size_t fetchAhead = 32;

void prefetch(const uint32_t* word) { __builtin_prefetch(word); }

std::vector<uint32_t> sortedPlainly(std::span<const uint32_t> symbols) {
  std::vector<uint32_t> order(symbols.size());
  std::iota(order.begin(), order.end(), uint32_t{0});
  std::ranges::sort(order, [&](uint32_t a, uint32_t b) {
    return std::ranges::lexicographical_compare(symbols.subspan(a), symbols.subspan(b));
  });
  return order;
}

// Whether each suffix is of kind S is the lowest bit of its symbol's word in `typed`.
bool isLeftmost(std::span<const uint32_t> typed, size_t index) {
  return index > 0 && (typed[index] & 1) != 0 && (typed[index - 1] & 1) == 0;
}

// The piece of each LMS suffix runs to the next one, which it includes; the last runs to the end. Given the LMS
// suffixes in the order of their pieces, names each piece by its rank among the distinct pieces, and gives the names in
// the order of the text and how many there are. No two LMS suffixes are neighbours, so half a suffix's start tells it
// from every other, and `room`, of half the text's length at least, holds each name there until all are known.
std::pair<std::vector<uint32_t>, uint32_t> namedPieces(std::span<const uint32_t> symbols,
                                                       std::span<const uint32_t> typed,
                                                       std::span<const uint32_t> leftmost,
                                                       std::span<const uint32_t> sorted, std::span<uint32_t> room) {
  const size_t count = symbols.size();
  const auto pieceEnd = [&](uint32_t start) {
    size_t end = start + 1;
    while (end < count && !isLeftmost(typed, end)) ++end;
    return static_cast<uint32_t>(end);
  };
  uint32_t name = 0;
  room[sorted[0] / 2] = name;
  uint32_t endA = pieceEnd(sorted[0]);
  for (size_t rank = 1; rank < sorted.size(); ++rank) {
    if (rank + fetchAhead < sorted.size()) {
      prefetch(&symbols[sorted[rank + fetchAhead]]);
      prefetch(&typed[sorted[rank + fetchAhead]]);
    }
    uint32_t a = sorted[rank - 1];
    uint32_t b = sorted[rank];
    const uint32_t endB = pieceEnd(b);
    bool isSame = endA - a == endB - b;
    while (isSame && a < endA) isSame = symbols[a++] == symbols[b++];
    // The last piece ends with the end of the text, which no other piece shares.
    isSame = isSame && a < count && b < count && symbols[a] == symbols[b];
    if (!isSame) ++name;
    room[sorted[rank] / 2] = name;
    endA = endB;
  }
  std::vector<uint32_t> names(leftmost.size());
  std::ranges::transform(leftmost, names.begin(), [&](uint32_t start) { return room[start / 2]; });
  return {std::move(names), name + 1};
}

// The leftmost suffixes in the order in which they stand among all.
std::vector<uint32_t> leftmostAsPlaced(std::span<const uint32_t> order, std::span<const uint32_t> typed,
                                       size_t leftmostCount) {
  std::vector<uint32_t> placed;
  placed.reserve(leftmostCount);
  for (size_t position = 0; position < order.size(); ++position) {
    if (position + fetchAhead < order.size() && order[position + fetchAhead] != none) {
      prefetch(&typed[order[position + fetchAhead]]);
    }
    const uint32_t start = order[position];
    if (start != none && isLeftmost(typed, start)) placed.push_back(start);
  }
  return placed;
}

std::vector<uint32_t> induced(std::span<const uint32_t> symbols, uint32_t alphabet) {
  const size_t count = symbols.size();
  if (count < longestSortedPlainly) return sortedPlainly(symbols);

  // Each symbol with its suffix's kind in the lowest bit, so that placing a suffix reads one word of the text. The last
  // suffix is of kind L, since the empty one after it is smaller; an S suffix is smaller than a later symbol, so its
  // own is below the largest.
  std::vector<uint32_t> typed(count);
  typed[count - 1] = symbols[count - 1] << 1;
  for (size_t index = count - 1; index-- > 0;) {
    const bool isS = symbols[index] == symbols[index + 1] ? typed[index + 1] & 1 : symbols[index] < symbols[index + 1];
    typed[index] = symbols[index] << 1 | uint32_t{isS};
  }
  const auto isS = [&](size_t index) { return (typed[index] & 1) != 0; };
  // Each symbol's bucket holds its L suffixes, then its S suffixes.
  std::vector<uint32_t> bucketStart(alphabet + 1);
  std::vector<uint32_t> sStart(alphabet);  // first the number of L suffixes
  for (size_t index = 0; index < count; ++index) {
    ++bucketStart[symbols[index] + 1];
    if (!isS(index)) ++sStart[symbols[index]];
  }
  for (uint32_t symbol = 0; symbol < alphabet; ++symbol) {
    bucketStart[symbol + 1] += bucketStart[symbol];
    sStart[symbol] += bucketStart[symbol];
  }

  std::vector<uint32_t> order(count);
  std::vector<uint32_t> next(alphabet + 1);
  // A scan reads the symbol before each suffix it meets, anywhere in the text: asked for well ahead, it has come from
  // memory by the time the scan needs it. What lies ahead may still change; the request then only costs a read. Each
  // scan asks for itself: a function that did nothing but ask would have no effect that the compiler must keep.
  const auto startAt = [&](size_t position) { return position < count ? order[position] : none; };
  const auto induce = [&](std::span<const uint32_t> leftmost) {
    std::ranges::fill(order, none);
    std::copy(sStart.begin(), sStart.end(), next.begin());
    for (size_t rank = 0; rank < leftmost.size(); ++rank) {
      if (rank + fetchAhead < leftmost.size()) prefetch(&symbols[leftmost[rank + fetchAhead]]);
      order[next[symbols[leftmost[rank]]]++] = leftmost[rank];
    }
    std::copy(bucketStart.begin(), bucketStart.end(), next.begin());
    order[next[symbols[count - 1]]++] = static_cast<uint32_t>(count - 1);
    for (size_t position = 0; position < count; ++position) {
      if (const uint32_t ahead = startAt(position + fetchAhead); ahead != none && ahead != 0)
        prefetch(&typed[ahead - 1]);
      const uint32_t start = order[position];
      if (start == none || start == 0) continue;
      if (const uint32_t before = typed[start - 1]; (before & 1) == 0) order[next[before >> 1]++] = start - 1;
    }
    std::copy(bucketStart.begin(), bucketStart.end(), next.begin());
    for (size_t position = count; position-- > 0;) {
      const uint32_t ahead = position >= fetchAhead ? order[position - fetchAhead] : none;
      if (ahead != none && ahead != 0) prefetch(&typed[ahead - 1]);
      const uint32_t start = order[position];
      if (start == none || start == 0) continue;
      if (const uint32_t before = typed[start - 1]; (before & 1) != 0) order[--next[(before >> 1) + 1]] = start - 1;
    }
  };

  std::vector<uint32_t> leftmost;
  for (size_t index = 1; index < count; ++index) {
    if (isLeftmost(typed, index)) leftmost.push_back(static_cast<uint32_t>(index));
  }
  induce(leftmost);
  if (leftmost.empty()) return order;

  std::vector<uint32_t> sorted = leftmostAsPlaced(order, typed, leftmost.size());
  // The order is induced again from the sorted LMS suffixes alone, so until then it serves to name them.
  const auto [names, alphabetOfNames] = namedPieces(symbols, typed, leftmost, sorted, order);
  // Where every piece differs from every other, they are in order already.
  if (alphabetOfNames < leftmost.size()) {
    const std::vector<uint32_t> byName = induced(names, alphabetOfNames);
    for (size_t rank = 0; rank < byName.size(); ++rank) sorted[rank] = leftmost[byName[rank]];
  }
  induce(sorted);
  return order;
}

}  // namespace

std::vector<uint32_t> sortedSuffixes(std::span<const uint32_t> symbols, uint32_t alphabet) {
  return induced(symbols, alphabet);
}

}  // namespace quirela::InkPlacementResolver
