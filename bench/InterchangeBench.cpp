// Merging a pull of 5,000 records into a document of 5,000 should cost no more than five loads of that document.

#include <benchmark/benchmark.h>

#include "Floor.hpp"
#include "PeakMemory.hpp"
#include "TimedCalls.hpp"
#include "annotations/RemoteSync.hpp"
#include "quirela/annotations.h"
#include "quirela/interchange.h"
#include "support/AnnotationBuilder.hpp"

namespace quirela {
namespace {

constexpr size_t recordCount = 5'000;

// How the remote records stand to the local ones.
enum class Pull { unchanged, allChanged, allDuplicates, allNew };

// Without a change log, which would only flatter the merge.
void LoadBeforeMerge(benchmark::State& state) {
  bench::timeCalls(state, quirela_annotations_load, test::jsonOf(test::largeDocument(recordCount, 0, 100)));
}
BENCHMARK(LoadBeforeMerge)->Unit(benchmark::kMillisecond);

std::pair<std::string, std::string> documentAndPull(Pull pull, size_t count, size_t pageCount) {
  auto document = test::largeDocument(count, 0, pageCount);
  std::vector<WireRemoteAnnotation> remotes;
  for (TextAnnotation& annotation : document.annotations) {
    WireRemoteAnnotation& remote = remotes.emplace_back(RemoteSync::makeDTO(annotation));
    remote.id = Text("K" + std::to_string(remotes.size()));
    if (pull == Pull::unchanged || pull == Pull::allChanged) {
      annotation = test::pending(test::synced(annotation, *remote.id), AnnotationPendingOp::none);
    }
    if (pull == Pull::allChanged) remote.lastModified = "2025-01-01T00:00:00Z";
    if (pull == Pull::allNew) remote.positions->front().topLeft.x += 60;
  }
  return {test::jsonOf(document), test::jsonOf(remotes)};
}

void Merge(benchmark::State& state, Pull pull, size_t pageCount) {
  const auto [document, remotes] = documentAndPull(pull, recordCount, pageCount);
  bench::timeCalls(state, quirela_sync_merge_remote, document, remotes);
}
BENCHMARK_CAPTURE(Merge, Unchanged, Pull::unchanged, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Merge, AllChanged, Pull::allChanged, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Merge, AllDuplicates, Pull::allDuplicates, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Merge, AllNew, Pull::allNew, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Merge, AllNewOnOnePage, Pull::allNew, 1)->Unit(benchmark::kMillisecond);

// A pull of as many changed records as the document holds, by their number. The time is also reported as a multiple of
// the floor, which it should stay within twice of, and of a tenth of the records, at most eleven; and the peak of
// memory as a multiple of the document.
void MergeAgainstFloor(benchmark::State& state) {
  const auto [document, remotes] = documentAndPull(Pull::allChanged, static_cast<size_t>(state.range(0)), 100);
  const bench::PeakMemory peak;
  bench::timeCalls(state, quirela_sync_merge_remote, document, remotes);
  state.counters["peak_per_document_size"] = peak.per(document.size());
  bench::reportRatios(state, "merge", state.range(0), {document, remotes}, quirela_sync_merge_remote, document,
                      remotes);
}
BENCHMARK(MergeAgainstFloor)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quirela
