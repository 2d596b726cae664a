// Reads a 10 MB document of small numeric records into typed values and writes it back.

#include <benchmark/benchmark.h>

#include "NodeBaseline.hpp"
#include "platform/AnnotationPosition.hpp"
#include "platform/json/Json.hpp"
#include "support/Fakes.hpp"

namespace quirela {
namespace {

std::string quadsDocument() {
  test::SeededRandom random;
  // Dividing by 100 leaves at most two decimals, so a draw of 12,345 becomes 123.45.
  const auto coordinate = [&] { return static_cast<double>(random.below(80'000)) / 100; };
  std::vector<AnnotationPosition> quads(120'000);
  // Braces evaluate left to right, so the order of draws, and with it the text, doesn't depend on
  // the compiler.
  for (auto& quad : quads) quad = {{coordinate(), coordinate()}, {coordinate(), coordinate()}, 7};
  return json::write(quads);
}

void JsonRoundTrip(benchmark::State& state) {
  const std::string text = quadsDocument();
  for (auto _ : state) benchmark::DoNotOptimize(json::write(json::read<std::vector<AnnotationPosition>>(text)));
  // Counts the text once per iteration, though each one both reads and writes it.
  state.SetBytesProcessed(state.iterations() * std::ssize(text));
}
BENCHMARK(JsonRoundTrip)->Unit(benchmark::kMillisecond);

// Builds the document afresh from the same generator, outside the C++ timing.
void JsonRoundTripInNode(benchmark::State& state) { bench::nodeRoundTrip(state, quadsDocument()); }
BENCHMARK(JsonRoundTripInNode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace quirela
