// A basis nearly always names its pages, and their few blocks are simply scanned. Where it names none, scanning the
// whole document for every stroke would be quadratic. So each text is also cut into pieces of equal length, and the
// pieces are sorted by hash: wherever a window of about twice that length occurs, it covers a whole piece.

#include "ink_placement/WindowTexts.hpp"

#include <algorithm>
#include <functional>

#include "platform/Lookup.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::InkPlacementResolver {
namespace {

// Long pieces have few equals. Short ones serve the windows that would not cover a long one.
constexpr size_t longSample = 8;
constexpr size_t shortSample = 4;
constexpr size_t blocksWorthSampling = 64;

bool coversSample(std::u16string_view window, size_t length) { return window.size() >= 2 * length - 1; }

uint32_t hashOf(std::u16string_view piece) { return static_cast<uint32_t>(std::hash<std::u16string_view>{}(piece)); }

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
  const size_t length = coversSample(window, longSample) ? longSample : shortSample;
  const auto& samples = memoized(samples_[length], [&] { return takeSamples(length); });
  for (size_t lead = 0; lead < length; ++lead) {
    const uint32_t hash = hashOf(window.substr(lead, length));
    for (const Sample& sample : std::ranges::equal_range(samples, hash, {}, &Sample::hash)) {
      if (sample.position < lead || !blocks_[sample.block].pages().meets(pages)) continue;
      const size_t start = sample.position - lead;
      if (ofBlock(sample.block).units.compare(start, window.size(), window) != 0) continue;
      if (isEnough(Hit{sample.block, static_cast<int64_t>(start)})) return;
    }
  }
}

std::vector<WindowTexts::Sample> WindowTexts::takeSamples(size_t length) {
  std::vector<Sample> samples;
  for (uint32_t block = 0; block < blocks_.size(); ++block) {
    if (!blocks_[block].isTextBlock()) continue;
    const std::u16string_view units = ofBlock(block).units;
    for (uint32_t position = 0; position + length <= units.size(); position += length) {
      samples.push_back({hashOf(units.substr(position, length)), block, position});
    }
  }
  stableSortBy(samples, &Sample::hash);
  return samples;
}

WindowTexts::Search WindowTexts::find(std::u16string_view window, PageRange pages) {
  Search search;
  const auto isSecond = [&](Hit hit) {
    search = {.isFound = true, .only = search.isFound ? std::nullopt : std::optional(hit)};
    return !search.only;
  };
  if (coversSample(window, shortSample) && blocks_.textBlocks().hasAtLeast(blocksWorthSampling, pages)) {
    lookUp(window, pages, isSecond);
  } else {
    scan(window, pages, isSecond);
  }

  const auto holdsWindow = [&](size_t unshown) { return ofUnshown(unshown).countUpToTwo(window) > 0; };
  if (search.only && blocks_.unshownTexts().anyOn(pages, holdsWindow)) search.only.reset();
  return search;
}

}  // namespace quirela::InkPlacementResolver
