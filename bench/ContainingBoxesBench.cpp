// The search for the first box that holds another, by the number of boxes, with as many questions as boxes: the cost of
// one page crowded with floats, building included, against trying each box in turn.
//
// `Strips` is the layout that a tree of boxes finds hardest: the boxes stand in rows, each row farther from the next
// than a box is tall, at any place and width across, and every question is a thin strip between two rows, as narrow as
// every box is wide. Each edge of a question passes many boxes, but no box holds it.
// `Scattered` is a crowded page as papers make it: figures side by side with text between them, half the lines asked
// about standing in a figure. Its small counts, and `PreparePageOfFloats` through the whole preparation, tell where the
// tree starts to pay.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TimedCalls.hpp"
#include "platform/ContainingBoxes.hpp"
#include "platform/json/Json.hpp"
#include "quirela/reading.h"
#include "support/BoxesByTrying.hpp"
#include "support/ModelBuilder.hpp"

namespace quirela {
namespace {

struct Page {
  std::vector<Extents> boxes;
  std::vector<Extents> questions;
};

// A fixed sequence, so that every run asks the same.
class Draws {
 public:
  uint64_t next(uint64_t bound) {
    state_ = state_ * 6364136223846793005U + 1442695040888963407U;
    return (state_ >> 33) % bound;
  }

 private:
  uint64_t state_ = 1;
};

Page strips(size_t count) {
  constexpr double span = 1'000;
  constexpr double leastWidth = 100;
  constexpr double rowPitch = 20;
  constexpr double height = 10;
  size_t rows = 1;
  while (rows * rows < count) ++rows;
  Page page;
  Draws draws;
  for (size_t index = 0; index < count; ++index) {
    const auto left = static_cast<double>(draws.next(static_cast<uint64_t>(span)));
    const double width = leastWidth + static_cast<double>(draws.next(static_cast<uint64_t>(span)));
    const double bottom = rowPitch * static_cast<double>(draws.next(rows));
    page.boxes.push_back({left, bottom, left + width, bottom + height});
  }
  for (size_t index = 0; index < count; ++index) {
    const auto left = static_cast<double>(draws.next(static_cast<uint64_t>(span)));
    const double bottom = rowPitch * static_cast<double>(draws.next(rows)) + height + 2;
    page.questions.push_back({left, bottom, left + leastWidth / 2, bottom + 1});
  }
  return page;
}

Page scattered(size_t count) {
  constexpr double cellWidth = 100;
  constexpr double cellHeight = 80;
  constexpr double inset = 10;
  constexpr size_t columns = 6;
  Page page;
  Draws draws;
  const auto cellOf = [&](size_t index) {
    const size_t column = index % columns;
    const size_t row = index / columns;
    const double left = cellWidth * static_cast<double>(column);
    const double bottom = cellHeight * static_cast<double>(row);
    return Extents{left, bottom, left + cellWidth, bottom + cellHeight};
  };
  for (size_t index = 0; index < count; ++index) {
    const Extents cell = cellOf(index);
    page.boxes.push_back({cell.left + inset, cell.bottom + inset, cell.right - inset, cell.top - inset});
  }
  for (size_t index = 0; index < count; ++index) {
    const Extents cell = cellOf(draws.next(count));
    const auto across = static_cast<double>(draws.next(40));
    // Half the lines stand in a float, and half in the text between.
    const double bottom = draws.next(2) == 0 ? cell.bottom + inset + static_cast<double>(draws.next(50)) : cell.bottom;
    page.questions.push_back({cell.left + inset + across, bottom, cell.left + inset + across + 40, bottom + 8});
  }
  return page;
}

template <Page (*layout)(size_t)>
void ThroughTree(benchmark::State& state) {
  const Page page = layout(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const ContainingBoxes tree(page.boxes);
    for (const Extents& question : page.questions) benchmark::DoNotOptimize(tree.first(question));
  }
}

template <Page (*layout)(size_t)>
void AllTogether(benchmark::State& state) {
  const Page page = layout(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ContainingBoxes::firstOfEach(page.boxes, page.questions));
}

template <Page (*layout)(size_t)>
void ByTryingEach(benchmark::State& state) {
  const Page page = layout(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    for (const Extents& question : page.questions) benchmark::DoNotOptimize(test::firstByTrying(page.boxes, question));
  }
}

// One page of figures side by side, each with a line of text inside it and a paragraph under its caption.
std::string pageOfFloats(size_t floats) {
  constexpr size_t columns = 6;
  test::ModelBuilder paper;
  for (size_t index = 0; index < floats; ++index) {
    const size_t row = index / columns;
    const double left = 100 * static_cast<double>(index % columns);
    const double top = 800 - 90 * static_cast<double>(row);
    paper.column(left + 10, 80).at(top).figure("Figure " + std::to_string(index + 1) + ": A plot.", 40);
    paper.column(left + 15, 60).at(top - 5).paragraph(test::prose(1, index));
    paper.column(left + 10, 80).at(top - 66).paragraph(test::prose(2, index));
  }
  return json::write(paper.build());
}

void PreparePageOfFloats(benchmark::State& state) {
  bench::timeCalls(state, quirela_reading_prepare, pageOfFloats(static_cast<size_t>(state.range(0))));
}

// Few enough boxes for trying each to compete.
void crowdedCounts(benchmark::internal::Benchmark* benchmark) {
  for (const int count : {16, 32, 48, 64, 96, 128, 192, 256}) benchmark->Arg(count);
  benchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK(ThroughTree<strips>)->Arg(1'000)->Arg(4'000)->Arg(16'000)->Arg(64'000)->Unit(benchmark::kMillisecond);
BENCHMARK(AllTogether<strips>)->Arg(1'000)->Arg(4'000)->Arg(16'000)->Arg(64'000)->Unit(benchmark::kMillisecond);
BENCHMARK(ByTryingEach<strips>)->Arg(1'000)->Arg(4'000)->Arg(16'000)->Unit(benchmark::kMillisecond);
BENCHMARK(ThroughTree<strips>)->Apply(crowdedCounts);
BENCHMARK(ByTryingEach<strips>)->Apply(crowdedCounts);
BENCHMARK(ThroughTree<scattered>)->Apply(crowdedCounts);
BENCHMARK(ByTryingEach<scattered>)->Apply(crowdedCounts);
BENCHMARK(PreparePageOfFloats)->Apply(crowdedCounts);

}  // namespace
}  // namespace quirela
