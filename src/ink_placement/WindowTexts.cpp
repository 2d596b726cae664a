// A basis nearly always names its pages, and their few blocks are simply scanned. Where it names none, or pages of many
// blocks, scanning them for every stroke would be quadratic. So the suffixes of all texts are sorted once, in linear
// time; those that open with a window then stand together, two bisections find them all, and of those the ones on the
// pages are picked out without passing over the others.

#include "ink_placement/WindowTexts.hpp"

#include <algorithm>
#include <compare>
#include <span>

#include "ink_placement/SortedSuffixes.hpp"
#include "platform/Lookup.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::InkPlacementResolver {
namespace {

constexpr size_t blocksWorthSorting = 64;
constexpr size_t unitsWorthSorting = size_t{1} << 14;  // a dense page of a paper holds half as many
constexpr uint32_t firstSeparator = 0x10000;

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
  if (!suffixes_) suffixes_.emplace(sortSuffixes());
  Suffixes& suffixes = *suffixes_;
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
  // block that begins before them and reaches them is looked up on its own. Where the pages hold every text, as they
  // do for a basis that names none, every suffix found is on them.
  const ItemsByPage& byPage = blocks_.textBlocks();
  const auto [lowest, highest] = byPage.startingOn(pages);
  if (lowest == 0 && highest == byPage.size()) {
    std::ranges::any_of(first, last, isHitEnough);
    return;
  }
  const SuffixTexts& texts = memoized(suffixes.texts, [&] { return textsOf(suffixes); });
  const bool isDone = byPage.anyReachingInto(
      pages, [&](size_t text) { return texts.any(firstSuffix, lastSuffix, text, text + 1, isHitEnough); });
  if (isDone) return;
  texts.any(firstSuffix, lastSuffix, lowest, highest, isHitEnough);
}

WindowTexts::Suffixes WindowTexts::sortSuffixes() {
  Suffixes suffixes;
  const ItemsByPage& byPage = blocks_.textBlocks();
  for (size_t position = 0; position < byPage.size(); ++position) {
    const auto block = static_cast<uint32_t>(byPage.item(position));
    suffixes.blockStarts.push_back(static_cast<uint32_t>(suffixes.symbols.size()));
    suffixes.blocks.push_back(block);
    for (const char16_t unit : ofBlock(block).units) suffixes.symbols.push_back(unit);
    suffixes.symbols.push_back(firstSeparator + block);
  }
  suffixes.starts = sortedSuffixes(suffixes.symbols, firstSeparator + static_cast<uint32_t>(blocks_.size()));
  return suffixes;
}

SuffixTexts WindowTexts::textsOf(const Suffixes& suffixes) {
  std::vector<uint32_t> textOfSymbol(suffixes.symbols.size());
  for (size_t text = 0; text < suffixes.blockStarts.size(); ++text) {
    const auto end = text + 1 < suffixes.blockStarts.size() ? textOfSymbol.begin() + suffixes.blockStarts[text + 1]
                                                            : textOfSymbol.end();
    std::fill(textOfSymbol.begin() + suffixes.blockStarts[text], end, static_cast<uint32_t>(text));
  }
  std::vector<uint32_t> textOfSuffix(suffixes.starts.size());
  std::ranges::transform(suffixes.starts, textOfSuffix.begin(), [&](uint32_t start) { return textOfSymbol[start]; });
  return SuffixTexts(textOfSuffix, suffixes.starts, suffixes.blockStarts.size());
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
