// The reading exports, by the number of blocks: 5,000 hold 2 MB of text and 500 floats.
//
// Left to itself, the allocator reuses its heap for repeated calls on the small model, but gets fresh pages from the
// system for each call on the large one. `PrepareOnWarmHeap` treats both alike, and so shows how the library's own work
// grows. For first calls, run each size of `Prepare` in a process of its own with --benchmark_min_time=0.001.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "Floor.hpp"
#include "NodeBaseline.hpp"
#include "PeakMemory.hpp"
#include "TimedCalls.hpp"
#include "platform/json/Json.hpp"
#include "quirela/reading.h"
#include "support/ModelBuilder.hpp"

namespace quirela {
namespace {

std::string modelOf(const benchmark::State& state) { return json::write(test::samplePaper(state.range(0) / 10)); }

void Prepare(benchmark::State& state) { bench::timeCalls(state, quirela_reading_prepare, modelOf(state)); }
BENCHMARK(Prepare)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// The time as a multiple of the floor and of a tenth of the blocks, and the peak of memory as a multiple of the model.
void PrepareAgainstFloor(benchmark::State& state) {
  const std::string model = modelOf(state);
  const bench::PeakMemory peak;
  bench::timeCalls(state, quirela_reading_prepare, model);
  state.counters["peak_per_document_size"] = peak.per(model.size());
  bench::reportRatios(state, "prepare", state.range(0), {model}, quirela_reading_prepare, model);
}
BENCHMARK(PrepareAgainstFloor)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void Audit(benchmark::State& state) { bench::timeCalls(state, quirela_reading_audit, modelOf(state), "{}"); }
BENCHMARK(Audit)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void ModelRoundTripInNode(benchmark::State& state) { bench::nodeRoundTrip(state, modelOf(state)); }
BENCHMARK(ModelRoundTripInNode)->Arg(5'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

#ifdef __GLIBC__
// Comes last, since the allocator's settings last for the rest of the process.
void PrepareOnWarmHeap(benchmark::State& state) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  Prepare(state);
}
BENCHMARK(PrepareOnWarmHeap)->Arg(5'000)->Arg(50'000)->MinWarmUpTime(3)->MinTime(3)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
}  // namespace quirela
