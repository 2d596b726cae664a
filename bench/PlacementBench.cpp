// 2,000 strokes in 500 buckets on 2,000 blocks, half of which have changed, should be placed in about 0.3 s, and ten
// times as many in at most twenty times as long.

#include <benchmark/benchmark.h>

#include "quirela/placement.h"
#include "support/Host.hpp"
#include "support/JsonText.hpp"
#include "support/PlacementBuilder.hpp"

namespace quirela {
namespace {

using test::PaperBlock;

// What each bucket brings along to be found again by: the basis as it is, with the start of the
// block's characters added, with its page removed, or no basis at all.
enum class Evidence : uint8_t { text, textAndCharacters, textWithoutPages, identityOnly };

constexpr size_t blocksPerPage = 10;
constexpr size_t blocksPerBucket = 4;

// Of every four groups of blocks, one is split in the middle and one misread there.
void appendReestimated(PaperBlock block, size_t group, std::vector<PaperBlock>& blocks) {
  // The first line break at or after the middle of the text, which must have one there, since both
  // changes below count from it.
  const size_t cut = block.text.find('\n', block.text.size() / 2);
  // Groups 1, 5, 9 and so on are split. The first part ends before the line break and the second
  // begins after it, so the second part's start moves by `cut + 1`: from 1000 to 1301 if `cut` is
  // 300.
  if (group % 4 == 1) {
    blocks.push_back(block);
    blocks.back().text.resize(cut);
    block.text.erase(0, cut + 1);
    if (block.pdfStart) *block.pdfStart += static_cast<int64_t>(cut + 1);
  } else if (group % 4 == 3) {
    // Replaces one character and adds none, so the length and all later offsets stay as they were.
    block.text[cut - 1] = 'x';
  }
  blocks.push_back(std::move(block));
}

std::string request(size_t blockCount, Evidence evidence) {
  std::vector<PaperBlock> oldBlocks;
  std::vector<PaperBlock> newBlocks;
  for (size_t index = 0; index < blockCount; ++index) {
    PaperBlock block{.text = test::printedLines(8, index), .page = static_cast<int64_t>(1 + index / blocksPerPage)};
    // Starts begin again at 0 on each page: block 23 is the fourth on page 3 and starts at 3000.
    if (evidence == Evidence::textAndCharacters) block.pdfStart = index % blocksPerPage * 1000;
    oldBlocks.push_back(block);
    appendReestimated(block, index / blocksPerBucket, newBlocks);
  }
  const test::Estimate before(oldBlocks);
  std::vector<test::InkedBucket> buckets;
  // Inks the first block of each group of four, with four strokes, which makes as many strokes as
  // blocks.
  for (size_t index = 0; index < blockCount; index += blocksPerBucket) {
    test::InkedBucket bucket = before.ink(index).stroke("20").stroke("140").stroke("300").stroke("450");
    if (evidence == Evidence::textWithoutPages) bucket.basis->page.reset();
    buckets.push_back(evidence == Evidence::identityOnly ? bucket.withoutBasis() : bucket);
  }
  // The ink was drawn on the old blocks but is sent with the new ones, so every bucket has to be
  // placed afresh.
  return test::Estimate(newBlocks).request(buckets);
}

void Place(benchmark::State& state, Evidence evidence) {
  const std::string text = request(state.range(0), evidence);
  std::string report;
  for (auto _ : state) report = test::call(quirela_ink_place, text);
  // Read from the last report once the timing is over.
  state.counters["drawn"] = std::stod(test::jsonAt(report, "drawnCount"));
}

void sizes(benchmark::internal::Benchmark* run) { run->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond); }

BENCHMARK_CAPTURE(Place, Text, Evidence::text)->Apply(sizes);
BENCHMARK_CAPTURE(Place, TextAndCharacters, Evidence::textAndCharacters)->Apply(sizes);
BENCHMARK_CAPTURE(Place, TextWithoutPages, Evidence::textWithoutPages)->Apply(sizes);
BENCHMARK_CAPTURE(Place, IdentityOnly, Evidence::identityOnly)->Apply(sizes);

}  // namespace
}  // namespace quirela
