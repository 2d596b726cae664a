// The reading exports, by the number of blocks: 5,000 hold 2 MB of text and 500 floats.

#include <benchmark/benchmark.h>

#include "NodeBaseline.hpp"
#include "platform/json/Json.hpp"
#include "quirela/reading.h"
#include "support/Host.hpp"
#include "support/ModelBuilder.hpp"

namespace quirela {
namespace {

std::string modelOf(const benchmark::State& state) { return json::write(test::samplePaper(state.range(0) / 10)); }

void Prepare(benchmark::State& state) {
  const std::string model = modelOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(test::call(quirela_reading_prepare, model));
  state.SetBytesProcessed(state.iterations() * std::ssize(model));
}
BENCHMARK(Prepare)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void Audit(benchmark::State& state) {
  const std::string model = modelOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(test::call(quirela_reading_audit, model, "{}"));
}
BENCHMARK(Audit)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void ModelRoundTripInNode(benchmark::State& state) { bench::nodeRoundTrip(state, modelOf(state)); }
BENCHMARK(ModelRoundTripInNode)->Arg(5'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace quirela
