// Opens every paper of the corpus and fetches the glyph buffer of every page. Compare the time with that of
// `mutool draw -q -F text -o /dev/null` over the same files.

#include <benchmark/benchmark.h>

#include "quirela/pdf.h"
#include "support/Files.hpp"
#include "support/Host.hpp"

namespace quirela {
namespace {

void GlyphBuffersOfAllPapers(benchmark::State& state) {
  const auto paths = test::corpusFiles("papers");
  if (paths.empty()) state.SkipWithError("QUIRELA_CORPUS is not set");
  for (auto _ : state) {
    for (const std::string& path : paths) {
      const int64_t pdf = test::callPlain(quirela_pdf_open_path, path);
      int32_t length = 0;
      for (int32_t page = 0; page < quirela_pdf_page_count(pdf); ++page) {
        quirela_free(quirela_pdf_page_glyphs(pdf, page, &length));
      }
      quirela_pdf_close(pdf);
    }
  }
}
BENCHMARK(GlyphBuffersOfAllPapers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quirela
