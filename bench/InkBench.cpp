// Every pen lift rewrites the whole document, so adding a stroke to 5,000 strokes of 60 points should take at most a
// tenth of Node's round trip of the text, and each call that rewrites a document should take at most twice the floor
// of reading its inputs and writing its output (Floor.hpp). Ten times the strokes should cost at most eleven times as
// much, and no call should hold more than four times the document's size at its peak.

#include <benchmark/benchmark.h>

#include "Floor.hpp"
#include "NodeBaseline.hpp"
#include "PeakMemory.hpp"
#include "TimedCalls.hpp"
#include "ink/InkEditing.hpp"
#include "quirela/ink.h"
#include "support/Fakes.hpp"
#include "support/Host.hpp"
#include "support/JsonText.hpp"

namespace quirela {
namespace {

// Documents of different lengths begin with the same strokes.
std::string handwriting(int64_t strokeCount) {
  test::SeededRandom random;
  const test::ManualClock clock;
  ULID::Generator ids(clock, random);
  const auto upTo = [&](size_t most) { return static_cast<double>(random.below(most * 1000)) / 1000; };
  InkNeutralDocument document;
  for (int64_t stroke = 0; stroke < strokeCount; ++stroke) {
    AddStrokeParams params;
    params.pageIndex = stroke % 40;
    for (double time = 0; time < 60; ++time) params.points.push_back({upTo(600), upTo(800), time * 8, upTo(1)});
    InkEditing::addStroke(document, params, clock.now(), ids);
  }
  return document.encode();
}

template <class Export>
void measure(benchmark::State& state, const std::string& call, Export function, const std::string& document,
             const std::string& argument) {
  const bench::PeakMemory peak;
  // The first call also grows the heap. It is left out, or it would be all that is timed of the largest size.
  bench::callAndFree(function, document, argument);
  bench::timeCalls(state, function, document, argument);
  state.counters["peak_per_document_size"] = peak.per(document.size());
  state.SetBytesProcessed(state.iterations() * std::ssize(document));
  bench::reportRatios(state, call, state.range(0), {document, argument}, function, document, argument);
}

// Declared first, so that the stroke benchmarks can report their time as a share of Node's.
void InkRoundTripInNode(benchmark::State& state) {
  bench::secondsOf("node", 5'000) = bench::nodeRoundTrip(state, handwriting(5'000));
}
BENCHMARK(InkRoundTripInNode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void InkAddStroke(benchmark::State& state) {
  measure(state, "add stroke", quirela_ink_add_stroke, handwriting(state.range(0)),
          R"({"pageIndex":3,"points":[{"x":1,"y":2,"t":0,"p":1},{"x":3,"y":4,"t":8,"p":1}]})");
  if (const double node = bench::secondsOf("node", state.range(0)); node > 0) {
    state.counters["per_node_round_trip"] = bench::secondsOf("add stroke", state.range(0)) / node;
  }
}
BENCHMARK(InkAddStroke)->Arg(500)->Arg(5'000)->Arg(50'000)->MinTime(3)->Unit(benchmark::kMillisecond);

// Undoing an erase looks up every version that the document knows of the stroke brought back.
void InkRestoreStroke(benchmark::State& state) {
  const std::string document = handwriting(state.range(0));
  const std::string erased = test::stringAt(document, "pdf/3/strokes/0/id");
  measure(state, "restore stroke", quirela_ink_add_stroke,
          test::call(quirela_ink_remove_stroke, document, R"({"strokeId":")" + erased + R"("})"),
          R"({"pageIndex":3,"points":[{"x":1,"y":2,"t":0,"p":1},{"x":3,"y":4,"t":8,"p":1}],"restores":")" + erased +
              R"("})");
}
BENCHMARK(InkRestoreStroke)->Arg(500)->Arg(5'000)->Arg(50'000)->MinTime(3)->Unit(benchmark::kMillisecond);

void InkMerge(benchmark::State& state) {
  measure(state, "merge", quirela_merge_ink_documents, handwriting(state.range(0)), handwriting(state.range(0) + 50));
}
BENCHMARK(InkMerge)->Arg(500)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// Every window of the text matches at every offset of the document.
void InkBasisOfRepetitiveText(benchmark::State& state) {
  const std::string params =
      R"({"text":")" + std::string(8'000, 'a') + R"(","documentTexts":[")" + std::string(state.range(0), 'a') + "\"]}";
  for (auto _ : state) benchmark::DoNotOptimize(test::call(quirela_ink_written_basis, params));
}
BENCHMARK(InkBasisOfRepetitiveText)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quirela
