// Inflate against zlib, and the tokenizer, on the page contents of the papers.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "pdf/Filters.hpp"
#include "support/Files.hpp"
#include "support/PdfReading.hpp"

namespace quirela::test {
namespace {

// `read` takes a page and the stored bytes of its one compressed content stream.
template <class Read>
void measure(benchmark::State& state, Read read) {
  std::vector<std::pair<RozIDU::Page, ByteView>> pages;
  int64_t byteCount = 0;
  for (const std::string& path : corpusFiles("papers")) {
    const auto file = openPdf(readFile(path));
    for (size_t index = 0; index < file->pageCount(); ++index) {
      const auto* stream = file->pageDictionary(index)->stream("Contents");
      // A page counts only if its contents are one stream with FlateDecode as the single filter,
      // so that the stored bytes alone inflate to the page's contents.
      if (!stream || stream->dictionary().name("Filter") != TextView("FlateDecode")) continue;
      pages.emplace_back(*file->page(index), stream->stored());
      // Counts the inflated bytes, not the stored ones, so that the rates of all three benchmarks
      // share one measure: what the two inflaters put out is what the tokenizer takes in.
      byteCount += std::ssize(*pages.back().first.contents);
    }
  }
  if (pages.empty()) return state.SkipWithError("QUIRELA_CORPUS is not set");
  for (auto _ : state) {
    for (const auto& [page, stored] : pages) benchmark::DoNotOptimize(read(page, stored));
  }
  // `byteCount` covers one pass over the pages, and each iteration makes one pass.
  state.SetBytesProcessed(state.iterations() * byteCount);
}

void inflateOwn(benchmark::State& state) {
  measure(state, [](const auto&, ByteView stored) { return RozIDU::Filters::inflate(stored); });
}

void inflateZlib(benchmark::State& state) {
  measure(state, [](const auto& page, ByteView stored) {
    // The page already holds its inflated contents, which gives the exact size that `uncompress`
    // needs; it would fail on a smaller buffer. Making the buffer is part of the measured time.
    Bytes out(page.contents->size());
    uLongf size = out.size();
    return uncompress(out.data(), &size, stored.data(), stored.size());
  });
}

void tokenize(benchmark::State& state) {
  measure(state, [](const auto& page, ByteView) { return countOperators(page); });
}

BENCHMARK(inflateOwn);
BENCHMARK(inflateZlib);
BENCHMARK(tokenize);

}  // namespace
}  // namespace quirela::test
