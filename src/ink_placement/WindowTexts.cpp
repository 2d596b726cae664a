// A basis nearly always names its pages, and their few blocks are simply scanned. Where it names none, or pages of many
// blocks, scanning them for every stroke would be quadratic. So the places of every short piece of the texts are
// listed once by the piece's hash, and a window is checked where its first or last piece stands. Where that piece
// stands in many places that do not hold the window, the suffixes of all texts are sorted once, in linear time; those
// that open with a window then stand together, two bisections find them all, and of those the ones on the pages are
// picked out without passing over the others.

#include "ink_placement/WindowTexts.hpp"

#include <algorithm>
#include <array>
#include <bit>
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

// A window is most often 32 units long, and the part of it on one line rarely shorter than this.
constexpr size_t gramLength = 12;
// Places where the piece stands but the window does not, or not on the pages, that a look-up passes over before it
// leaves the window to the sorted suffixes: a word or two that the paper uses over and over.
constexpr size_t mostPassedOver = 64;

constexpr uint64_t gramBase = 0x100000001b3;
constexpr uint64_t gramMix = 0x9e3779b97f4a7c15;

template <class Unit>
uint64_t gramHash(std::span<const Unit> units) {
  uint64_t hash = 0;
  for (const Unit unit : units) hash = hash * gramBase + unit;
  return hash;
}

// Calls `isDone` with the start of each piece of `gramLength` units within one text and its mixed hash, in the order of
// the symbols, until it returns true.
template <class Test>
void forEachGram(std::span<const uint32_t> symbols, Test isDone) {
  uint64_t highestPower = 1;
  for (size_t step = 1; step < gramLength; ++step) highestPower *= gramBase;
  uint64_t hash = 0;
  size_t run = 0;  // units since the last separator
  for (size_t index = 0; index < symbols.size(); ++index) {
    if (symbols[index] >= firstSeparator) {
      hash = 0, run = 0;
      continue;
    }
    if (run == gramLength) hash -= symbols[index - gramLength] * highestPower, --run;
    hash = hash * gramBase + symbols[index];
    if (++run == gramLength && isDone(static_cast<uint32_t>(index + 1 - gramLength), hash * gramMix)) return;
  }
}

// Whether the pieces at the window's start and at its end each stand in more places than a look-up by them passes over.
// It then most likely leaves the window to the sorted suffixes, and listing every piece first would be spent for
// nothing. Counting stops once both are known to be that common, which for such a window is soon.
bool arePiecesCommon(std::span<const uint32_t> symbols, std::u16string_view window) {
  const std::span<const char16_t> units(window);
  const uint64_t atStart = gramHash(units.first(gramLength)) * gramMix;
  const uint64_t atEnd = gramHash(units.last(gramLength)) * gramMix;
  size_t startCount = 0;
  size_t endCount = 0;
  const auto areBothCommon = [&] { return startCount > mostPassedOver && endCount > mostPassedOver; };
  forEachGram(symbols, [&](uint32_t /*start*/, uint64_t hash) {
    startCount += hash == atStart ? 1 : 0;
    endCount += hash == atEnd ? 1 : 0;
    return areBothCommon();
  });
  return areBothCommon();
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
  if (!suffixes_) suffixes_.emplace(joinedTexts());
  Suffixes& suffixes = *suffixes_;
  const ItemsByPage& byPage = blocks_.textBlocks();
  const auto [lowest, highest] = byPage.startingOn(pages);
  const bool isEveryText = lowest == 0 && highest == byPage.size();
  // Once the suffixes are sorted, listing the pieces would save nothing: they find every window.
  const bool isByGrams = window.size() >= gramLength &&
                         (suffixes.grams || (!suffixes.starts && !arePiecesCommon(suffixes.symbols, window)));
  if (isByGrams) {
    memoized(suffixes.grams, [&] { return gramsOf(suffixes.symbols); });
    if (lookUpByGrams(suffixes, window, pages, isEveryText, isEnough)) return;
  }

  const std::vector<uint32_t>& starts = memoized(suffixes.starts, [&] {
    return sortedSuffixes(suffixes.symbols, firstSeparator + static_cast<uint32_t>(blocks_.size()));
  });
  const std::span<const uint32_t> symbols = suffixes.symbols;
  // How the suffix's first units, as many as the window has, compare with the window.
  const auto order = [&](uint32_t start) {
    const auto suffix = symbols.subspan(start, std::min(window.size(), symbols.size() - start));
    return std::lexicographical_compare_three_way(suffix.begin(), suffix.end(), window.begin(), window.end(),
                                                  [](uint32_t a, char16_t b) { return a <=> uint32_t{b}; });
  };
  const auto first = std::ranges::partition_point(starts, [&](uint32_t start) { return std::is_lt(order(start)); });
  const auto last = std::partition_point(first, starts.end(), [&](uint32_t start) { return std::is_eq(order(start)); });
  const size_t firstSuffix = first - starts.begin();
  const size_t lastSuffix = last - starts.begin();
  const auto isHitEnough = [&](uint32_t start) {
    const size_t text = std::ranges::upper_bound(suffixes.blockStarts, start) - suffixes.blockStarts.begin() - 1;
    return isEnough(Hit{suffixes.blocks[text], static_cast<int64_t>(start - suffixes.blockStarts[text])});
  };
  // The texts stand by the first pages of their blocks: those that begin on the pages are a span of them, and each
  // block that begins before them and reaches them is looked up on its own. Where the pages hold every text, as they
  // do for a basis that names none, every suffix found is on them.
  if (isEveryText) {
    std::ranges::any_of(first, last, isHitEnough);
    return;
  }
  const SuffixTexts& texts = memoized(suffixes.texts, [&] { return textsOf(suffixes); });
  const bool isDone = byPage.anyReachingInto(
      pages, [&](size_t text) { return texts.any(firstSuffix, lastSuffix, text, text + 1, isHitEnough); });
  if (isDone) return;
  texts.any(firstSuffix, lastSuffix, lowest, highest, isHitEnough);
}

// The places of the window among those of a piece of it, at its start or at its end, whichever stands in fewer; the
// hits are handed on only once all are known, so that a look-up that gives up has handed on none.
template <class Test>
bool WindowTexts::lookUpByGrams(const Suffixes& suffixes, std::u16string_view window, PageRange pages, bool isEveryText,
                                Test isEnough) const {
  const Grams& grams = *suffixes.grams;
  const std::span<const char16_t> units(window);
  const auto listOf = [&](size_t offset) -> std::span<const uint32_t> {
    if (grams.starts.empty()) return {};
    const auto list = static_cast<size_t>(gramHash(units.subspan(offset, gramLength)) * gramMix >> grams.shift);
    const uint32_t begin = list == 0 ? 0 : grams.listEnds[list - 1];
    return std::span(grams.starts).subspan(begin, grams.listEnds[list] - begin);
  };
  size_t offset = 0;
  std::span<const uint32_t> places = listOf(0);
  if (const size_t lastOffset = window.size() - gramLength; lastOffset > 0) {
    if (const auto atEnd = listOf(lastOffset); atEnd.size() < places.size()) places = atEnd, offset = lastOffset;
  }

  const std::span<const uint32_t> symbols = suffixes.symbols;
  const auto isWindowAt = [&](uint32_t start) {
    return symbols.size() - start >= window.size() && std::ranges::equal(symbols.subspan(start, window.size()), units,
                                                                         [](uint32_t a, char16_t b) { return a == b; });
  };
  std::array<Hit, 2> hits;
  size_t found = 0;
  size_t passedOver = 0;
  for (const uint32_t place : places) {
    const uint32_t start = place - static_cast<uint32_t>(offset);
    if (place >= offset && isWindowAt(start)) {
      const size_t text = std::ranges::upper_bound(suffixes.blockStarts, start) - suffixes.blockStarts.begin() - 1;
      if (isEveryText || blocks_.textBlocks().pagesAt(text).meets(pages)) {
        hits[found++] = Hit{suffixes.blocks[text], static_cast<int64_t>(start - suffixes.blockStarts[text])};
        if (found == hits.size()) break;
        continue;
      }
    }
    if (++passedOver > mostPassedOver) return false;
  }
  for (size_t hit = 0; hit < found; ++hit) {
    if (isEnough(hits[hit])) break;
  }
  return true;
}

// Each piece of `gramLength` units within one text, in a list by its hash. Placed straight into their lists, the pieces
// of a long document would each be written to memory at random; so they are first dealt out by the highest bits of
// their lists' numbers into a few runs, each written in order, and then each run, which is small, into its lists.
WindowTexts::Grams WindowTexts::gramsOf(std::span<const uint32_t> symbols) {
  Grams grams;
  constexpr unsigned runBits = 8;
  const auto runOf = [&](uint64_t hash) { return static_cast<size_t>(hash >> (64 - runBits)); };
  std::vector<size_t> runEnds(size_t{1} << runBits);
  forEachGram(symbols, [&](uint32_t /*start*/, uint64_t hash) {
    ++runEnds[runOf(hash)];
    return false;
  });
  std::vector<size_t> runNext(runEnds.size());
  size_t count = 0;
  for (size_t run = 0; run < runEnds.size(); ++run) runNext[run] = count, count += runEnds[run], runEnds[run] = count;
  if (count == 0) return grams;

  // About two pieces to a list, and at least one list to each run.
  const size_t lists = std::bit_ceil(std::max<size_t>(count / 2, runEnds.size()));
  grams.shift = 64 - static_cast<unsigned>(std::countr_zero(lists));
  struct Dealt {
    uint32_t list;
    uint32_t start;
  };
  std::vector<Dealt, BufferAllocator<Dealt>> dealt(count);
  forEachGram(symbols, [&](uint32_t start, uint64_t hash) {
    dealt[runNext[runOf(hash)]++] = {static_cast<uint32_t>(hash >> grams.shift), start};
    return false;
  });

  grams.listEnds.assign(lists, 0);
  grams.starts.resize(count);
  const size_t listsPerRun = lists >> runBits;
  std::vector<uint32_t> next(listsPerRun);
  for (size_t run = 0, begin = 0; run < runEnds.size(); begin = runEnds[run++]) {
    const size_t firstList = run * listsPerRun;
    for (size_t item = begin; item < runEnds[run]; ++item) ++grams.listEnds[dealt[item].list];
    auto end = static_cast<uint32_t>(begin);
    for (size_t list = 0; list < listsPerRun; ++list) {
      next[list] = end;
      end += grams.listEnds[firstList + list];
      grams.listEnds[firstList + list] = end;
    }
    for (size_t item = begin; item < runEnds[run]; ++item) {
      grams.starts[next[dealt[item].list - firstList]++] = dealt[item].start;
    }
  }
  return grams;
}

WindowTexts::Suffixes WindowTexts::joinedTexts() {
  Suffixes suffixes;
  const ItemsByPage& byPage = blocks_.textBlocks();
  size_t count = 0;
  for (size_t position = 0; position < byPage.size(); ++position)
    count += ofBlock(byPage.item(position)).units.size() + 1;
  suffixes.symbols.reserve(count);
  for (size_t position = 0; position < byPage.size(); ++position) {
    const auto block = static_cast<uint32_t>(byPage.item(position));
    suffixes.blockStarts.push_back(static_cast<uint32_t>(suffixes.symbols.size()));
    suffixes.blocks.push_back(block);
    for (const char16_t unit : ofBlock(block).units) suffixes.symbols.push_back(unit);
    suffixes.symbols.push_back(firstSeparator + block);
  }
  return suffixes;
}

SuffixTexts WindowTexts::textsOf(const Suffixes& suffixes) {
  std::vector<uint32_t> textOfSymbol(suffixes.symbols.size());
  for (size_t text = 0; text < suffixes.blockStarts.size(); ++text) {
    const auto end = text + 1 < suffixes.blockStarts.size() ? textOfSymbol.begin() + suffixes.blockStarts[text + 1]
                                                            : textOfSymbol.end();
    std::fill(textOfSymbol.begin() + suffixes.blockStarts[text], end, static_cast<uint32_t>(text));
  }
  const std::vector<uint32_t>& starts = *suffixes.starts;
  std::vector<uint32_t> textOfSuffix(starts.size());
  std::ranges::transform(starts, textOfSuffix.begin(), [&](uint32_t start) { return textOfSymbol[start]; });
  return SuffixTexts(textOfSuffix, starts, suffixes.blockStarts.size());
}

// A scan reads all the text on the pages for each window; a look-up reads a window's length at a few places, or for
// each bisection once the texts of the whole document have been sorted. So the pages are scanned only while their
// blocks are few and short.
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
