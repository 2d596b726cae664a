// The PDF exports over every paper of the corpus, and over pages made to be slow.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "MutoolBaseline.hpp"
#include "TimedCalls.hpp"
#include "support/Files.hpp"
#include "support/LinesHost.hpp"
#include "support/PdfBuilder.hpp"

namespace quirela::test {
namespace {

template <class Ask>
void askEveryPaper(benchmark::State& state, Ask ask) {
  const auto paths = corpusFiles("papers");
  if (paths.empty()) state.SkipWithError("QUIRELA_CORPUS is not set");
  for (auto _ : state) {
    for (const std::string& path : paths) ask(ScopedPdf(callPlain(quirela_pdf_open_path, path)));
  }
}

// Target: a sixth of the text extraction's time, in under 40 MiB. It comes first, since the peak is the process's.
void GlyphBuffersOfAllPapers(benchmark::State& state) {
  askEveryPaper(state, [](int64_t pdf) {
    for (int32_t page = 0; page < quirela_pdf_page_count(pdf); ++page) {
      bench::callAndFree(quirela_pdf_page_glyphs, pdf, page);
    }
  });
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peakMiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(GlyphBuffersOfAllPapers)->Unit(benchmark::kMillisecond);

void TextExtractionOfAllPapers(benchmark::State& state) { bench::mutoolText(state, corpusFiles("papers")); }
BENCHMARK(TextExtractionOfAllPapers)->Unit(benchmark::kMillisecond)->UseManualTime();

void FontNamesOfAllPapers(benchmark::State& state) {
  askEveryPaper(state, [](int64_t pdf) { call(quirela_pdf_font_names, pdf, INT32_MAX, INT32_MAX); });
}
BENCHMARK(FontNamesOfAllPapers)->Unit(benchmark::kMillisecond);

// 10,000 large rows in the box and 30,000 glyphs beside it, all so large that each is near the baseline of every row. A
// tiny glyph keeps each row apart from the next.
void GlyphRunsOfCrowdedRows(benchmark::State& state) {
  std::string content;
  for (int row = 0; row < 10'000; ++row) {
    content += "0 .05 Td /F .01 Tf (A) Tj 0 .01 Td /F 5000 Tf (A) Tj ";
    content += "9000 0 Td /F 5000 Tf (AAA) Tj -9000 0 Td ";
  }
  content += "0 .05 Td /F .01 Tf (A) Tj 0 .01 Td /F 9000 Tf (A) Tj";  // the one row that reaches them
  PdfBuilder builder;
  builder.addPage(content, "/MediaBox[0 0 9999 9999]/Resources<</Font<</F<</Widths[]>>>>>>");
  const ScopedPdf pdf(callPlain(quirela_pdf_open, builder.build()));
  for (auto _ : state) call(quirela_pdf_glyph_runs, pdf, 0, "[[0,0,100,700]]");
}
BENCHMARK(GlyphRunsOfCrowdedRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quirela::test
