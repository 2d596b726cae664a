// One edit of a document with 2,000 annotations and 10,000 log entries should take less than Node's round trip of its
// text, and a pass over all of its records no more than five such edits.

#include <benchmark/benchmark.h>

#include "Floor.hpp"
#include "NodeBaseline.hpp"
#include "PeakMemory.hpp"
#include "TimedCalls.hpp"
#include "annotations/ParameterFields.hpp"
#include "platform/json/Json.hpp"
#include "quirela/annotations.h"
#include "support/AnnotationBuilder.hpp"

namespace quirela {
namespace {

constexpr size_t pageCount = 40;

AnnotationDocumentFile thesis() { return test::largeDocument(2'000, 10'000, pageCount); }

template <class Export, class Params>
void measure(benchmark::State& state, Export function, const AnnotationDocumentFile& document, const Params& params) {
  const std::string text = test::jsonOf(document);
  const std::string paramsText = json::write(params);
  if (test::call(function, text, paramsText) == text) return state.SkipWithError("the call changes nothing");
  const bench::PeakMemory peak;
  bench::timeCalls(state, function, text, paramsText);
  state.counters["peak_per_document_size"] = peak.per(text.size());
  state.SetBytesProcessed(state.iterations() * std::ssize(text));
}

// By the number of annotations, each with five log entries. Also reports the time as a multiple of the floor and of
// a tenth of the annotations.
void AnnotationEdit(benchmark::State& state) {
  const auto annotationCount = static_cast<size_t>(state.range(0));
  const auto document = test::largeDocument(annotationCount, 5 * annotationCount, pageCount);
  SetColorParams params;
  params.localId = document.annotations.back().id;
  measure(state, quirela_annotations_set_color, document, params);
  const std::string text = test::jsonOf(document);
  const std::string paramsText = json::write(params);
  bench::reportRatios(state, "edit", state.range(0), {text, paramsText}, quirela_annotations_set_color, text,
                      paramsText);
}
BENCHMARK(AnnotationEdit)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void AnnotationRoundTripInNode(benchmark::State& state) { bench::nodeRoundTrip(state, test::jsonOf(thesis())); }
BENCHMARK(AnnotationRoundTripInNode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void AnnotationRenameAll(benchmark::State& state) {
  const auto document = thesis();
  RenameParams params;
  for (const TextAnnotation& record : document.annotations) params.renames.push_back({record.id, "new-" + record.id});
  measure(state, quirela_annotations_rename, document, params);
}
BENCHMARK(AnnotationRenameAll)->Unit(benchmark::kMillisecond);

void AnnotationReanchorAll(benchmark::State& state) {
  const auto document = thesis();
  ReanchorParams params;
  for (const TextAnnotation& record : document.annotations) {
    params.moves.push_back({record.id, {test::lineQuad()}, WireAnchor::from(*record.anchor)});
  }
  measure(state, quirela_annotations_reanchor, document, params);
}
BENCHMARK(AnnotationReanchorAll)->Unit(benchmark::kMillisecond);

// Every record and before-image holds a piece of the stamp, and no two of their texts are alike.
void AnnotationCleanAll(benchmark::State& state) {
  auto document = thesis();
  size_t serial = 0;
  const auto soil = [&](TextAnnotation& record) {
    *record.text += " " + std::to_string(++serial) + " Down-\nloaded by Jane Doe on 12 March";
  };
  for (TextAnnotation& record : document.annotations) soil(record);
  for (AnnotationHistoryEntry& entry : document.changeLog) {
    soil(*entry.before);
    entry.summary = AnnotationHistoryEntry::summaryOf(entry.before->text, std::nullopt);
  }
  TakeOutParams params;
  for (size_t page = 0; page < pageCount; ++page) {
    params.stamps[Text(std::to_string(page))] = {"Downloaded by Jane Doe on 12 March 2021. For personal use only.",
                                                 Text("Journal of Results 12, page " + std::to_string(page))};
  }
  measure(state, quirela_annotations_take_out_margin_stamps, document, params);
}
BENCHMARK(AnnotationCleanAll)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quirela
