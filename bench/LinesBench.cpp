// The road from a PDF to marked lines over the papers of the corpus, beside a plain text extraction of the same files,
// and how questions and the piece-marking pass grow with the number of lines.

#include <benchmark/benchmark.h>

#include "MutoolBaseline.hpp"
#include "support/Files.hpp"
#include "support/LineBuilder.hpp"
#include "support/LinesHost.hpp"

namespace quirela {
namespace {

using namespace test;

constexpr double bodySize = 10;

void assembleEveryPage(int64_t pdf) {
  for (int32_t page = 0; page < quirela_pdf_page_count(pdf); ++page) call(quirela_lines_assemble, pdf, page);
}

std::vector<std::string> papers(benchmark::State& state) {
  auto paths = corpusFiles("papers");
  if (paths.empty()) state.SkipWithError("QUIRELA_CORPUS is not set");
  return paths;
}

void LinesTextExtraction(benchmark::State& state) { bench::mutoolText(state, papers(state)); }
BENCHMARK(LinesTextExtraction)->Unit(benchmark::kMillisecond)->UseManualTime();

// Target: a quarter of the text extraction's time.
void LinesAssemble(benchmark::State& state) {
  const auto paths = papers(state);
  for (auto _ : state) {
    for (const std::string& path : paths) assembleEveryPage(ScopedPdf(callPlain(quirela_pdf_open_path, path)));
  }
}
BENCHMARK(LinesAssemble)->Unit(benchmark::kMillisecond);

// Target: less than the text extraction's time. Finding the text is the host's work, and is done beforehand.
void LinesWholeRoad(benchmark::State& state) {
  std::vector<std::tuple<std::string, std::string, Numbers>> prepared;
  for (const std::string& path : papers(state)) {
    const auto rows = extractedRows(ScopedPdf(callPlain(quirela_pdf_open_path, path)));
    prepared.emplace_back(path, lineTable(rows, RowPart::bandReach), pageGroups(rows));
  }
  for (auto _ : state) {
    for (const auto& [path, table, groups] : prepared) {
      const ScopedPdf pdf(callPlain(quirela_pdf_open_path, path));
      assembleEveryPage(pdf);
      const ScopedLines lines(callPlain(quirela_lines_open, pdf, -1, table));
      call(quirela_lines_learn_bands, lines, groups);
      call(quirela_lines_mark_pieces, lines, groups, bodySize);
    }
  }
}
BENCHMARK(LinesWholeRoad)->Unit(benchmark::kMillisecond);

// Target: the same time for every size of handle.
void LinesQuestion(benchmark::State& state) {
  constexpr int32_t endsSentence = 9;
  const std::vector<TableRow> rows(state.range(), {LineBuilder("A row that ends its sentence.")});
  const ScopedLines lines(callPlain(quirela_lines_restate, 0, lineTable(rows)));
  const int32_t row = quirela_lines_count(lines) / 2;
  for (auto _ : state) benchmark::DoNotOptimize(quirela_lines_call(lines, endsSentence, &row, 1));
}
BENCHMARK(LinesQuestion)->Arg(100)->Arg(100'000);

// One tall column, stored from the bottom up, in which each row without words continues the one above it. Target: no
// worse than quadratic.
void LinesMarkOneTallPage(benchmark::State& state) {
  std::vector<TableRow> rows;
  for (int64_t row = 0; row < state.range(); ++row) {
    const char* text = row + 3 < state.range() ? "a + b = c, x + y = z and" : "three rows of words open the column and";
    rows.push_back({LineBuilder(text)
                        .at(72, 1e5 + 12.0 * static_cast<double>(row))
                        .width(400)
                        .withUnits()
                        .with(&LineBuilder::Line::pageHeight, 1e6)});
  }
  const std::string table = lineTable(rows);
  for (auto _ : state) {
    const ScopedLines lines(callPlain(quirela_lines_restate, 0, table));
    call(quirela_lines_mark_pieces, lines, pageGroups(rows), bodySize);
  }
  state.SetComplexityN(state.range());
}
BENCHMARK(LinesMarkOneTallPage)->RangeMultiplier(4)->Range(64, 4096)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quirela
