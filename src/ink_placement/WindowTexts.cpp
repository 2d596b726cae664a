// A basis nearly always names its pages, and their few blocks are simply scanned. Where it names none, or pages of many
// blocks, scanning them for every stroke would be quadratic. So the suffixes of all texts are sorted once, in n log n;
// those that open with a window then stand together, two bisections find them all, and of those the ones on the pages
// are picked out without passing over the others.

#include "ink_placement/WindowTexts.hpp"

#include <algorithm>
#include <compare>
#include <numeric>
#include <span>

#include "platform/Lookup.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::InkPlacementResolver {
namespace {

constexpr size_t blocksWorthSorting = 64;
constexpr size_t unitsWorthSorting = size_t{1} << 14;  // a dense page of a paper holds half as many
constexpr uint32_t firstSeparator = 0x10000;

// Sorts the suffixes by their first 1, 2, 4, ... symbols, each round by the ranks of the round before: a stable
// counting sort by the rank of the second half, then by that of the first.
std::vector<uint32_t> sortedSuffixes(std::span<const uint32_t> symbols) {
  const size_t count = symbols.size();
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), uint32_t{0});
  std::ranges::stable_sort(order, {}, [&](uint32_t start) { return symbols[start]; });
  std::vector<uint32_t> rank(count);
  for (size_t i = 0; i < count; ++i) {
    rank[order[i]] =
        i > 0 && symbols[order[i]] == symbols[order[i - 1]] ? rank[order[i - 1]] : static_cast<uint32_t>(i);
  }
  std::vector<uint32_t> byFirst(count);
  std::vector<uint32_t> nextRank(count);
  std::vector<uint32_t> bucketStart(count + 1);
  for (size_t half = 1; half < count; half *= 2) {
    // Ranks are positions of the first suffix of their group, so a suffix's group begins at its rank.
    const auto secondRank = [&](uint32_t start) { return start + half < count ? rank[start + half] + 1 : 0; };
    std::vector<uint32_t> bySecond;
    bySecond.reserve(count);
    for (uint32_t start = static_cast<uint32_t>(count - std::min(count, half)); start < count; ++start) {
      bySecond.push_back(start);  // no second half, so first; their first halves already tell them apart
    }
    for (const uint32_t start : order) {
      if (start >= half) bySecond.push_back(start - half);
    }
    std::ranges::fill(bucketStart, 0);
    for (const uint32_t start : bySecond) ++bucketStart[rank[start] + 1];
    for (size_t group = 1; group <= count; ++group) bucketStart[group] += bucketStart[group - 1];
    for (const uint32_t start : bySecond) byFirst[bucketStart[rank[start]]++] = start;
    order.swap(byFirst);

    bool isDone = true;
    for (size_t i = 0; i < count; ++i) {
      const bool isTied =
          i > 0 && rank[order[i]] == rank[order[i - 1]] && secondRank(order[i]) == secondRank(order[i - 1]);
      nextRank[order[i]] = isTied ? nextRank[order[i - 1]] : static_cast<uint32_t>(i);
      isDone = isDone && !isTied;
    }
    rank.swap(nextRank);
    if (isDone) break;
  }
  return order;
}

}  // namespace

WindowTexts::WindowTexts(const BlockIndex& blocks)
    : blocks_(blocks), ofBlocks_(blocks.size()), ofUnshown_(blocks.document().unshownTexts.size()) {}

const NormalizedText& WindowTexts::ofBlock(size_t block) {
  return memoized(ofBlocks_[block], [&] { return NormalizedText(blocks_[block].basis->lineJoin); });
}

const NormalizedText& WindowTexts::ofUnshown(size_t unshown) {
  return memoized(ofUnshown_[unshown],
                  [&] { return NormalizedText(text::utf16(blocks_.document().unshownTexts[unshown].text)); });
}

template <class Test>
void WindowTexts::scan(std::u16string_view window, PageRange pages, Test isEnough) {
  blocks_.textBlocks().anyOn(pages, [&](size_t block) {
    return ofBlock(block).anyOccurrence(window, [&](int64_t position) { return isEnough(Hit{block, position}); });
  });
}

template <class Test>
void WindowTexts::lookUp(std::u16string_view window, PageRange pages, Test isEnough) {
  const Suffixes& suffixes = memoized(suffixes_, [&] { return sortSuffixes(); });
  const std::span<const uint32_t> symbols = suffixes.symbols;
  // How the suffix's first units, as many as the window has, compare with the window.
  const auto order = [&](uint32_t start) {
    const auto suffix = symbols.subspan(start, std::min(window.size(), symbols.size() - start));
    return std::lexicographical_compare_three_way(suffix.begin(), suffix.end(), window.begin(), window.end(),
                                                  [](uint32_t a, char16_t b) { return a <=> uint32_t{b}; });
  };
  const auto first =
      std::ranges::partition_point(suffixes.starts, [&](uint32_t start) { return std::is_lt(order(start)); });
  const auto last =
      std::partition_point(first, suffixes.starts.end(), [&](uint32_t start) { return std::is_eq(order(start)); });
  const size_t firstSuffix = first - suffixes.starts.begin();
  const size_t lastSuffix = last - suffixes.starts.begin();
  const auto isHitEnough = [&](uint32_t start) {
    const size_t text = std::ranges::upper_bound(suffixes.blockStarts, start) - suffixes.blockStarts.begin() - 1;
    return isEnough(Hit{suffixes.blocks[text], static_cast<int64_t>(start - suffixes.blockStarts[text])});
  };
  // The texts stand by the first pages of their blocks: those that begin on the pages are a span of them, and each
  // block that begins before them and reaches them is looked up on its own.
  const ItemsByPage& byPage = blocks_.textBlocks();
  const bool isDone = byPage.anyReachingInto(
      pages, [&](size_t text) { return suffixes.texts.any(firstSuffix, lastSuffix, text, text + 1, isHitEnough); });
  if (isDone) return;
  const auto [lowest, highest] = byPage.startingOn(pages);
  suffixes.texts.any(firstSuffix, lastSuffix, lowest, highest, isHitEnough);
}

WindowTexts::Suffixes WindowTexts::sortSuffixes() {
  Suffixes suffixes;
  const ItemsByPage& byPage = blocks_.textBlocks();
  std::vector<uint32_t> textOfSymbol;
  for (size_t position = 0; position < byPage.size(); ++position) {
    const auto block = static_cast<uint32_t>(byPage.item(position));
    suffixes.blockStarts.push_back(static_cast<uint32_t>(suffixes.symbols.size()));
    suffixes.blocks.push_back(block);
    for (const char16_t unit : ofBlock(block).units) suffixes.symbols.push_back(unit);
    suffixes.symbols.push_back(firstSeparator + block);
    textOfSymbol.resize(suffixes.symbols.size(), static_cast<uint32_t>(position));
  }
  suffixes.starts = sortedSuffixes(suffixes.symbols);
  std::vector<uint32_t> textOfSuffix(suffixes.starts.size());
  std::ranges::transform(suffixes.starts, textOfSuffix.begin(), [&](uint32_t start) { return textOfSymbol[start]; });
  suffixes.texts = SuffixTexts(textOfSuffix, suffixes.starts, byPage.size());
  return suffixes;
}

// A scan reads all the text on the pages for each window; a look-up reads a window's length for each bisection, once
// the texts of the whole document have been sorted. So the pages are scanned only while their blocks are few and
// short.
bool WindowTexts::isWorthSorting(PageRange pages) {
  size_t blocks = 0;
  size_t units = 0;
  return blocks_.textBlocks().anyOn(pages, [&](size_t block) {
    units += ofBlock(block).units.size();
    return ++blocks == blocksWorthSorting || units >= unitsWorthSorting;
  });
}

WindowTexts::Search WindowTexts::find(std::u16string_view window, PageRange pages) {
  Search search;
  const auto isSecond = [&](Hit hit) {
    search = {.isFound = true, .only = search.isFound ? std::nullopt : std::optional(hit)};
    return !search.only;
  };
  if (!window.empty() && isWorthSorting(pages)) {
    lookUp(window, pages, isSecond);
  } else {
    scan(window, pages, isSecond);
  }

  const auto holdsWindow = [&](size_t unshown) { return ofUnshown(unshown).countUpToTwo(window) > 0; };
  if (search.only && blocks_.unshownTexts().anyOn(pages, holdsWindow)) search.only.reset();
  return search;
}

}  // namespace quirela::InkPlacementResolver
