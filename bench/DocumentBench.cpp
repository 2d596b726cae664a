// Block identities and the audit, by the number of blocks (5,000 hold 2 MB of text), and the normaliser on its own.

#include <benchmark/benchmark.h>

#include "document/BlockIdentity.hpp"
#include "document/BlockTextNormalizer.hpp"
#include "document/audit/DocumentStructureAudit.hpp"
#include "support/ModelBuilder.hpp"

namespace quirela {
namespace {

void IdentifyAndAudit(benchmark::State& state) {
  DocumentAST ast = test::samplePaper(state.range(0) / 10);
  for (auto _ : state) {
    ast = BlockIdentity::assign(std::move(ast));
    benchmark::DoNotOptimize(DocumentStructureAudit::report(ast));
  }
}
BENCHMARK(IdentifyAndAudit)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void Normalize(benchmark::State& state, const Text& text) {
  for (auto _ : state) benchmark::DoNotOptimize(BlockTextNormalizer::normalize(text));
  state.SetBytesProcessed(state.iterations() * std::ssize(text.bytes()));
}
BENCHMARK_CAPTURE(Normalize, Ascii, "Infor- mation [3, 7] (Smith et al., 2019). " + test::prose(80));
BENCHMARK_CAPTURE(Normalize, Typographic, "The “ﬁrst” law² [3–7] (Müller, 2019). " + test::prose(80));
BENCHMARK_CAPTURE(Normalize, Blanks, Text("a" + std::string(1'000'000, ' ') + "[b (c"));

}  // namespace
}  // namespace quirela
