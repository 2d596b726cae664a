// PDF files made to stall the reader, each built at three sizes. Every size runs in a child process of its own, so
// that its peak memory is its own, and prints the time of the call, that peak and how fast the time grows with the
// input. Bounds: at 1 MB of input a call takes less than 1 s and 512 MiB on one core, and the time grows no faster
// than the input to the power 1.2.
//
//   bench_hostile_pdf --benchmark_filter=ObjectStreams

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "support/FixedDeflate.hpp"
#include "support/LinesHost.hpp"
#include "support/PdfBuilder.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

using namespace std::string_literals;

constexpr size_t mebibyte = size_t{1} << 20;

// Lets the peak of the resident memory start again from what is resident now.
void resetPeakMemory() {
  if (std::FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", file);
    std::fclose(file);
  }
}

double peakMemoryMiB() {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (!file) return 0;
  std::array<char, 256> line{};
  double kibibytes = 0;
  while (std::fgets(line.data(), line.size(), file)) {
    if (std::sscanf(line.data(), "VmHWM: %lf kB", &kibibytes) == 1) break;
  }
  std::fclose(file);
  return kibibytes / 1024;
}

struct Measure {
  double seconds = 0;
  double peakMiB = 0;
};

// Builds the input in the child too, so that neither the parent's memory nor the building counts.
Measure inChild(const std::function<std::string()>& build, const std::function<void(const std::string&)>& run,
                size_t& inputBytes) {
  std::array<int, 2> pipe{};
  if (::pipe(pipe.data()) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe[0]);
    const std::string input = build();
    malloc_trim(0);
    resetPeakMemory();
    const auto start = std::chrono::steady_clock::now();
    run(input);
    const std::array<double, 3> result{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                                       static_cast<double>(input.size()), peakMemoryMiB()};
    [[maybe_unused]] const auto written = write(pipe[1], result.data(), sizeof result);
    _exit(0);
  }
  close(pipe[1]);
  std::array<double, 3> result{-1, 0, 0};
  [[maybe_unused]] const auto read = ::read(pipe[0], result.data(), sizeof result);
  close(pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  inputBytes = static_cast<size_t>(result[0] < 0 ? 0 : result[1]);
  return {result[0], result[2]};
}

// `build` makes the input at a scale; the three scales grow fourfold.
void hostile(benchmark::State& state, const std::function<std::string(size_t)>& build,
             const std::function<void(const std::string&)>& run, size_t smallest) {
  for (auto _ : state) {
    std::array<Measure, 3> measures{};
    std::array<size_t, 3> sizes{};
    for (size_t index = 0; index < 3; ++index) {
      const size_t scale = smallest << (2 * index);
      measures[index] = inChild([&] { return build(scale); }, run, sizes[index]);
      const std::string name = std::to_string(index + 1);
      state.counters["kB" + name] = static_cast<double>(sizes[index]) / 1000;
      state.counters["s" + name] = measures[index].seconds;
      state.counters["MiB" + name] = measures[index].peakMiB;
    }
    state.counters["exponent"] = std::log(std::max(measures[2].seconds, 1e-6) / std::max(measures[1].seconds, 1e-6)) /
                                 std::log(static_cast<double>(sizes[2]) / static_cast<double>(sizes[1]));
  }
}

std::string deflated(std::string_view data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
  out.resize(size);
  out.shrink_to_fit();
  return out;
}

// Inflates to `prefix` and then `body`, which is deflated already and has no zlib header of its own.
std::string storedThen(std::string_view prefix, std::string_view body) {
  const auto length = static_cast<uint16_t>(prefix.size());
  std::string stored = "\x00"s + static_cast<char>(length & 0xFF) + static_cast<char>(length >> 8) +
                       static_cast<char>(~length & 0xFF) + static_cast<char>((~length >> 8) & 0xFF);
  return stored + std::string(prefix) + std::string(body);
}

// 128 MiB of path operators, deflated without a header: the content of a page that a few kilobytes can hold twice
// deflated.
const std::string& pathBomb() {
  static const std::string body = [] {
    std::string raw = repeated("0 0 m\n", 128 * mebibyte / 6);
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, raw.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(raw.data());
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    out.shrink_to_fit();
    deflateEnd(&stream);
    return out;
  }();
  return body;
}

// Pages that each hold one content stream, with the filters `entries` name, whose stored data `storedData` gives for
// each page.
std::string pagesOfOneStream(size_t pages, std::string_view entries,
                             const std::function<std::string(size_t page)>& storedData) {
  PdfBuilder pdf;
  std::string kids;
  for (size_t page = 0; page < pages; ++page) {
    const int stream = pdf.addStream(entries, storedData(page));
    kids += ref(pdf.add("<</Type/Page/Parent " + ref(PdfBuilder::pageTree) + "/MediaBox[0 0 612 792]/Contents " +
                        ref(stream) + ">>"));
  }
  pdf.set(PdfBuilder::pageTree, "<</Type/Pages/Count " + std::to_string(pages) + "/Kids[" + kids + "]>>");
  return pdf.build();
}

// A bomb of its own for each page: it inflates to a comment that names the page, and then to the path bomb.
std::string pageBomb(size_t page) { return storedThen("% page " + std::to_string(page) + "\n", pathBomb()); }

// Each page's content is a distinct bomb, deflated twice; the call asks for the last page.
std::string bombPerPage(size_t pages) {
  return pagesOfOneStream(pages, "/Filter[/FlateDecode/FlateDecode]",
                          [](size_t page) { return deflated(pageBomb(page)); });
}

// Each page's content is a distinct bomb deflated once, whose stored length lets the whole of it be decoded.
std::string longBombPerPage(size_t pages) {
  return pagesOfOneStream(pages, "/Filter/FlateDecode", [](size_t page) { return "\x78\x9c" + pageBomb(page); });
}

void lastPage(const std::string& bytes) {
  const ScopedPdf pdf(callPlain(quirela_pdf_open, bytes));
  tryCall(quirela_pdf_page_glyphs, pdf, quirela_pdf_page_count(pdf) - 1);
}

void firstPage(const std::string& bytes) {
  const ScopedPdf pdf(callPlain(quirela_pdf_open, bytes));
  tryCall(quirela_pdf_page_glyphs, pdf, 0);
}

// Pages whose content is an array of two distinct bombs, each deflated once, whose stored length lets the whole of it
// be decoded.
std::string longBombsInArraysPerPage(size_t pages) {
  PdfBuilder pdf;
  std::string kids;
  for (size_t page = 0; page < pages; ++page) {
    std::string streams;
    for (size_t half = 0; half < 2; ++half)
      streams += ref(pdf.addStream("/Filter/FlateDecode", "\x78\x9c" + pageBomb(2 * page + half)));
    kids += ref(pdf.add("<</Type/Page/Parent " + ref(PdfBuilder::pageTree) + "/MediaBox[0 0 612 792]/Contents[" +
                        streams + "]>>"));
  }
  pdf.set(PdfBuilder::pageTree, "<</Type/Pages/Count " + std::to_string(pages) + "/Kids[" + kids + "]>>");
  return pdf.build();
}

void LongBombsInArraysOfEveryPage(benchmark::State& state) { hostile(state, longBombsInArraysPerPage, lastPage, 1); }
BENCHMARK(LongBombsInArraysOfEveryPage)->Iterations(1)->Unit(benchmark::kSecond);

void BombInEveryPage(benchmark::State& state) { hostile(state, bombPerPage, lastPage, 24); }
BENCHMARK(BombInEveryPage)->Iterations(1)->Unit(benchmark::kSecond);

void LongBombInEveryPage(benchmark::State& state) { hostile(state, longBombPerPage, lastPage, 1); }
BENCHMARK(LongBombInEveryPage)->Iterations(1)->Unit(benchmark::kSecond);

// One page that shows `count` composite fonts, each with a CMap of its own that is a distinct bomb deflated twice.
std::string bombPerCMap(size_t count) {
  PdfBuilder pdf;
  std::string fonts;
  std::string content = "BT ";
  for (size_t font = 0; font < count; ++font) {
    const int cmap = pdf.addStream("/Filter[/FlateDecode/FlateDecode]", deflated(pageBomb(font)));
    const std::string name = "F" + std::to_string(font);
    fonts += "/" + name + "<</Subtype/Type0/Encoding " + ref(cmap) + "/DescendantFonts[<<>>]>>";
    content += "/" + name + " 1 Tf<0000>Tj ";
  }
  pdf.addPage(content + "ET", "/Resources<</Font<<" + fonts + ">>>>");
  return pdf.build();
}

void BombInEveryCMap(benchmark::State& state) { hostile(state, bombPerCMap, firstPage, 24); }
BENCHMARK(BombInEveryCMap)->Iterations(1)->Unit(benchmark::kSecond);

// The content of a page, stored deflated once, in `count` empty blocks that each bring their own codes, and then a
// path: each block's codes are set up anew.
std::string blocksOfTheirOwnCodes(size_t count) {
  const std::string fourEmptyBlocks = [] {
    constexpr std::string_view hex =
        "04C081000000000090FF6B100007020000000040FEAF41001C080000000000F9BF060170200000000000E4FF1A";
    std::string bytes;
    for (size_t at = 0; at < hex.size(); at += 2)
      bytes += static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
    return bytes;
  }();
  FixedDeflate last;
  last.literals("0 0 m 9 0 l S");
  PdfBuilder pdf;
  const int content = pdf.addStream("/Filter/FlateDecode", repeated(fourEmptyBlocks, count / 4) + last.finish());
  pdf.addPage("", "/Contents " + ref(content));
  return pdf.build();
}

void BlocksOfTheirOwnCodes(benchmark::State& state) { hostile(state, blocksOfTheirOwnCodes, firstPage, 1 << 14); }
BENCHMARK(BlocksOfTheirOwnCodes)->Iterations(1)->Unit(benchmark::kSecond);

// A page whose content is streams of `count` operands in all that no operator takes, each stream followed by a 64th as
// many inline images, each with hundreds of blanks before its end. At the largest size the page's content comes near
// its bound.
std::string operandsAndInlineImages(size_t count) {
  constexpr size_t operandsPerStream = size_t{1} << 22;
  const std::string image = "BI /W 1 /H 1 /BPC 1 /CS /G ID x" + std::string(300, ' ') + "EI ";
  const size_t perStream = std::min(count, operandsPerStream);
  const std::string stream = deflated(repeated("1 ", perStream) + repeated(image, perStream / 64));
  PdfBuilder pdf;
  std::string streams;
  for (size_t written = 0; written < count; written += perStream)
    streams += ref(pdf.addStream("/Filter/FlateDecode", stream));
  pdf.addPage("", "/Contents[" + streams + "]");
  return pdf.build();
}

void OperandsAndInlineImages(benchmark::State& state) { hostile(state, operandsAndInlineImages, firstPage, 1 << 21); }
BENCHMARK(OperandsAndInlineImages)->Iterations(1)->Unit(benchmark::kSecond);

// Page dictionaries that lie in turn in three object streams, each of which decodes to 128 MiB, so that no two of
// them fit in memory together. Opening the file reads them all.
std::string objectStreamsInTurn(size_t pages) {
  constexpr int streams = 3;
  constexpr int firstPage = 3 + streams;
  const int xref = firstPage + static_cast<int>(pages);
  std::array<std::string, streams> headers;
  std::array<std::string, streams> bodies;
  std::array<int, streams> counts{};
  std::string kids;
  std::string pageRows;
  const auto row = [](int type, uint32_t second, uint16_t third) {
    return std::string{static_cast<char>(type),        static_cast<char>(second >> 24), static_cast<char>(second >> 16),
                       static_cast<char>(second >> 8), static_cast<char>(second),       static_cast<char>(third >> 8),
                       static_cast<char>(third)};
  };
  for (size_t page = 0; page < pages; ++page) {
    const int number = firstPage + static_cast<int>(page);
    const size_t stream = page % streams;
    headers[stream] += std::to_string(number) + " " + std::to_string(bodies[stream].size()) + " ";
    bodies[stream] += "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>\n";
    pageRows += row(2, 3 + static_cast<uint32_t>(stream), static_cast<uint16_t>(counts[stream]++));
    kids += ref(number);
  }
  const std::string padding(128 * mebibyte, ' ');
  std::string file = "%PDF-1.7\n";
  std::string rows = row(0, 0, 0);
  const auto addObject = [&](int number, const std::string& text) {
    rows += row(1, static_cast<uint32_t>(file.size()), 0);
    file += std::to_string(number) + " 0 obj" + text + "endobj\n";
  };
  addObject(1, "<</Type/Catalog/Pages 2 0 R>>");
  addObject(2, "<</Type/Pages/Count " + std::to_string(pages) + "/Kids[" + kids + "]>>");
  for (int stream = 0; stream < streams; ++stream) {
    const std::string decoded = headers[stream] + bodies[stream] + padding;
    addObject(3 + stream, streamObject("/Type/ObjStm/N " + std::to_string(counts[stream]) + "/First " +
                                           std::to_string(headers[stream].size()) + "/Filter[/FlateDecode/FlateDecode]",
                                       deflated(deflated(decoded))));
  }
  rows += pageRows;
  const size_t xrefOffset = file.size();
  rows += row(1, static_cast<uint32_t>(xrefOffset), 0);
  file += std::to_string(xref) + " 0 obj" +
          streamObject("/Type/XRef/Root 1 0 R/Size " + std::to_string(xref + 1) + "/W[1 4 2]", rows) + "endobj\n";
  return file + "startxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
}

void pageCount(const std::string& bytes) {
  const ScopedPdf pdf(callPlain(quirela_pdf_open, bytes));
  benchmark::DoNotOptimize(quirela_pdf_page_count(pdf));
}

void ObjectStreamsInTurn(benchmark::State& state) { hostile(state, objectStreamsInTurn, pageCount, 16); }
BENCHMARK(ObjectStreamsInTurn)->Iterations(1)->Unit(benchmark::kSecond);

// A cross-reference stream that enters `count` objects, each in a few bytes that deflate to almost nothing, after the
// objects of a small file. The index keeps every entry.
std::string indexOfManyEntries(size_t count) {
  constexpr size_t mostPerSubsection = 10'000'000;
  PdfBuilder pdf;
  pdf.addPage("0 0 m 1 1 l S");
  std::string file = pdf.build();
  const size_t previous = std::stoul(file.substr(file.rfind("startxref") + 9));
  const size_t section = file.size();
  const size_t first = std::min(count, mostPerSubsection - 100);
  const std::string index =
      "100 " + std::to_string(first) + " " + std::to_string(mostPerSubsection) + " " + std::to_string(count - first);
  file += "98 0 obj" +
          streamObject(
              "/Type/XRef/Root 1 0 R/Filter/FlateDecode/W[0 4 0]/Index[" + index + "]/Prev " + std::to_string(previous),
              deflated(std::string(4 * count, '\x09'))) +
          "\nstartxref " + std::to_string(section) + "\n";
  return file;
}

void IndexOfManyEntries(benchmark::State& state) { hostile(state, indexOfManyEntries, pageCount, 1'000'000); }
BENCHMARK(IndexOfManyEntries)->Iterations(1)->Unit(benchmark::kSecond);

// A page whose resources name `count` streams that only an `endstream` at the end of the file ends, and as many whose
// /Length points into one long stretch of blanks before it. Listing the page's fonts loads each of them.
std::string streamsWithoutEnd(size_t count) {
  PdfBuilder pdf;
  std::string streams;
  for (size_t index = 0; index < count; ++index) {
    streams += "/A" + std::to_string(index) + ref(pdf.add("<<>>stream\n0 0 m S\n"));
    streams += "/B" + std::to_string(index) + ref(pdf.add("<</Length " + std::to_string(120 * count) + ">>stream\nS"));
  }
  pdf.addPage("", "/Resources<</XObject<<" + streams + ">>>>");
  pdf.add("<<>>" + std::string(120 * count, ' ') + "endstream");
  return pdf.build();
}

void fontNames(const std::string& bytes) {
  const ScopedPdf pdf(callPlain(quirela_pdf_open, bytes));
  tryCall(quirela_pdf_font_names, pdf, 1, 1);
}

void StreamsWithoutEnd(benchmark::State& state) { hostile(state, streamsWithoutEnd, fontNames, 1024); }
BENCHMARK(StreamsWithoutEnd)->Iterations(1)->Unit(benchmark::kSecond);

// A form of `count` stroked paths, drawn `count` / 8 times, each time a little higher.
std::string formDrawnOften(size_t count) {
  PdfBuilder pdf;
  const int form = pdf.addStream("/Subtype/Form/BBox[0 0 9999 9999]", repeated("0 0 m 5 0 l S ", count));
  pdf.addPage(repeated("1 0 0 1 0 .01 cm /X Do ", count / 8), "/Resources<</XObject<</X " + ref(form) + ">>>>");
  return pdf.build();
}

void FormOfPathsDrawnOften(benchmark::State& state) { hostile(state, formDrawnOften, firstPage, 4096); }
BENCHMARK(FormOfPathsDrawnOften)->Iterations(1)->Unit(benchmark::kSecond);

// A form that shows `count` glyphs, drawn `count` / 8 times, each time a little higher.
std::string formOfTextDrawnOften(size_t count) {
  PdfBuilder pdf;
  const int font = pdf.add("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
  const int form = pdf.addStream("/Subtype/Form/BBox[0 0 9999 9999]", "BT (" + std::string(count, 'A') + ") Tj ET");
  pdf.addPage("/F 10 Tf " + repeated("1 0 0 1 0 .01 cm /X Do ", count / 8),
              "/Resources<</Font<</F " + ref(font) + ">>/XObject<</X " + ref(form) + ">>>>");
  return pdf.build();
}

void FormOfTextDrawnOften(benchmark::State& state) { hostile(state, formOfTextDrawnOften, firstPage, 4096); }
BENCHMARK(FormOfTextDrawnOften)->Iterations(1)->Unit(benchmark::kSecond);

// A form of `count` strokes of one segment that are no rules, drawn `count` / 8 times, each time a little higher: no
// run adds anything, but each starts elsewhere.
std::string formOfStrokesDrawnFromChangingStarts(size_t count) {
  PdfBuilder pdf;
  const int form = pdf.addStream("/Subtype/Form/BBox[0 0 9999 9999]", repeated("0 0 m 5 5 l S ", count));
  pdf.addPage(repeated("1 0 0 1 0 .01 cm /X Do ", count / 8), "/Resources<</XObject<</X " + ref(form) + ">>>>");
  return pdf.build();
}

void FormOfStrokesDrawnFromChangingStarts(benchmark::State& state) {
  hostile(state, formOfStrokesDrawnFromChangingStarts, firstPage, 4096);
}
BENCHMARK(FormOfStrokesDrawnFromChangingStarts)->Iterations(1)->Unit(benchmark::kSecond);

// The same with strokes that would be rules but lie off the page: whether they do depends on where each run starts, so
// every run is read, until the page's budget for forms ends them.
std::string formOfRulesOffThePage(size_t count) {
  PdfBuilder pdf;
  const int form = pdf.addStream("/Subtype/Form/BBox[0 0 9999 9999]", repeated("0 0 m 5 0 l S ", count));
  pdf.addPage("1 0 0 1 0 -100 cm " + repeated("1 0 0 1 0 .01 cm /X Do ", count / 8),
              "/Resources<</XObject<</X " + ref(form) + ">>>>");
  return pdf.build();
}

void FormOfRulesOffThePage(benchmark::State& state) { hostile(state, formOfRulesOffThePage, firstPage, 4096); }
BENCHMARK(FormOfRulesOffThePage)->Iterations(1)->Unit(benchmark::kSecond);

// Pages that each draw a form of `count` strokes and a glyph `count` / 8 times, each time a little higher, before a
// page that draws it once; the call asks for that last page, and so reads the others for their fonts.
std::string formOnThePagesBefore(size_t count) {
  PdfBuilder pdf;
  const int form =
      pdf.addStream("/Subtype/Form/BBox[0 0 9999 9999]", repeated("0 0 m 5 5 l S ", count) + "/F 1 Tf (A) Tj");
  const std::string resources = "/Resources<</Font<</F<</BaseFont/F>>>>/XObject<</X " + ref(form) + ">>>>";
  for (int page = 0; page < 7; ++page) {
    pdf.addPage(std::to_string(page) + " w " + repeated("1 0 0 1 0 .01 cm /X Do ", count / 8), resources);
  }
  pdf.addPage("/X Do", resources);
  return pdf.build();
}

void FormOnThePagesBefore(benchmark::State& state) { hostile(state, formOnThePagesBefore, lastPage, 1024); }
BENCHMARK(FormOnThePagesBefore)->Iterations(1)->Unit(benchmark::kSecond);

// Glyphs that are never placed, as their size is not finite: a form shows `count` of them, and is drawn `count` / 8
// times; and then 64 times `count` at a pen that lies at infinity, in one string.
std::string unplacedGlyphs(size_t count) {
  PdfBuilder pdf;
  const int font = pdf.add("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
  const int form = pdf.addStream("/Subtype/Form/BBox[0 0 9 9]", "(" + std::string(count, 'A') + ") Tj");
  const std::string tooLarge = "q " + repeated("1 0 0 1000000000 0 0 cm ", 20) + "BT /F 10 Tf ";
  const std::string farAway = "1 0 0 1 " + repeated("9", 400) + " 0 Tm (" + std::string(64 * count, 'A') + ") Tj";
  pdf.addPage(tooLarge + repeated("/X Do ", count / 8) + farAway + " ET Q",
              "/Resources<</Font<</F " + ref(font) + ">>/XObject<</X " + ref(form) + ">>>>");
  return pdf.build();
}

void UnplacedGlyphs(benchmark::State& state) { hostile(state, unplacedGlyphs, firstPage, 1024); }
BENCHMARK(UnplacedGlyphs)->Iterations(1)->Unit(benchmark::kSecond);

// A form of `count` glyphs and paths, drawn `count` / 8 times under a map that is not finite, each time moved a little.
std::string formUnderAnEndlessMap(size_t count) {
  PdfBuilder pdf;
  const int font = pdf.add("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
  const int form = pdf.addStream("/Subtype/Form/BBox[0 0 9 9]",
                                 "(" + std::string(count, 'A') + ") Tj " + repeated("0 0 m 5 0 l S ", count / 8));
  const std::string endless = "q " + repeated("1 0 0 1000000000 0 0 cm ", 40) + "BT /F 10 Tf ";
  pdf.addPage(endless + repeated("1 0 0 1 0 .01 cm /X Do ", count / 8) + " ET Q",
              "/Resources<</Font<</F " + ref(font) + ">>/XObject<</X " + ref(form) + ">>>>");
  return pdf.build();
}

void FormUnderAnEndlessMap(benchmark::State& state) { hostile(state, formUnderAnEndlessMap, firstPage, 16384); }
BENCHMARK(FormUnderAnEndlessMap)->Iterations(1)->Unit(benchmark::kSecond);

// Pages that each draw a form of their own, of 2 KB: text, marked content and 18 inline images, and then the form again
// twice, each time a little moved, until the budget for forms ends it. The call asks for the last page, and so reads
// the others for their fonts.
std::string formsThatDrawThemselvesTwice(size_t pages) {
  PdfBuilder pdf;
  const int font = pdf.add("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
  const std::string text =
      "BT /F 9 Tf 50 60 Td [(A) -120 (B)] TJ T* (next) ' /Artifact BMC (x) Tj EMC /P <</MCID 2>> BDC (y) Tj EMC ET\n";
  const std::string pictures = repeated("BI /W 2 /H 1 /BPC 8 /CS /G ID ab EI\n", 18);
  const std::string again = "q 1 0 0 1 5 5 cm /X Do Q q 1 0 0 1 5 5 cm /X Do Q";
  for (size_t page = 0; page < pages; ++page) {
    const int form = pdf.addStream("/Subtype/Form/BBox[0 0 500 500]",
                                   "% form " + std::to_string(page) + "\n" + repeated(text, 12) + pictures + again);
    pdf.addPage("q 1 0 0 1 5 5 cm /X Do Q",
                "/Resources<</Font<</F " + ref(font) + ">>/XObject<</X " + ref(form) + ">>>>");
  }
  return pdf.build();
}

void FormsThatDrawThemselvesTwice(benchmark::State& state) {
  hostile(state, formsThatDrawThemselvesTwice, lastPage, 16);
}
BENCHMARK(FormsThatDrawThemselvesTwice)->Iterations(1)->Unit(benchmark::kSecond);

// Pages that each draw a form that draws itself twice, and a form that may paint a rule and, where nothing can show,
// draws a form of one artifact span; then each fills with glyphs. The spans' form is read once for each start, and
// its span added again at every other run.
std::string artifactsOfFormsThatDrawThemselvesTwice(size_t pages) {
  PdfBuilder pdf;
  const int font = pdf.add("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
  const int image = pdf.addStream("/Subtype/Image/Width 1/Height 1/ColorSpace/DeviceGray/BitsPerComponent 8", "a");
  const int span = pdf.addStream("/Subtype/Form/BBox[0 0 100 100]", "Q /Artifact BMC");
  const int rule = pdf.addStream("/Subtype/Form/BBox[0 0 100 100]",
                                 "/I Do 10 10 40 1 re f q 0 0 m 50 0 l 50 1 l 0 1 l f 0 0 0 0 0 0 cm /S Do");
  const std::string glyphs = "BT /F 1 Tf (" + std::string(60'001, 'A') + ") Tj ET";
  for (size_t page = 0; page < pages; ++page) {
    const int form = pdf.addStream("/Subtype/Form/BBox[0 0 100 100]",
                                   "% form " + std::to_string(page) + "\n/R Do /X Do /I Do /I Do q /X Do");
    pdf.addPage("/X Do " + glyphs, "/Resources<</Font<</F " + ref(font) + ">>/XObject<</X " + ref(form) + "/R " +
                                       ref(rule) + "/S " + ref(span) + "/I " + ref(image) + ">>>>");
  }
  return pdf.build();
}

void ArtifactsOfFormsThatDrawThemselvesTwice(benchmark::State& state) {
  hostile(state, artifactsOfFormsThatDrawThemselvesTwice, lastPage, 1);
}
BENCHMARK(ArtifactsOfFormsThatDrawThemselvesTwice)->Iterations(1)->Unit(benchmark::kSecond);

// The font /F of a page, whose CMap has `ranges`.
std::string resourcesOfAFontOfRanges(PdfBuilder& pdf, const std::string& ranges) {
  const int cmap = pdf.addStream("", "begincodespacerange " + ranges + " endcodespacerange");
  const int font = pdf.add("<</Type/Font/Subtype/Type0/Encoding " + ref(cmap) + "/DescendantFonts[<<>>]>>");
  return "/Resources<</Font<</F " + ref(font) + ">>>>";
}

// A composite font whose CMap has `count` distinct four-byte codespace ranges, and a string of `count` distinct codes
// that none of them holds, or that each lies in one of them, or that lie within the bounds of half the ranges at each
// position but in none.
enum class Codes { outside, within, crossing };

std::string manyCodespaceRanges(size_t count, Codes kind) {
  const auto hex = [](size_t value) {
    std::array<char, 5> digits{};
    std::snprintf(digits.data(), digits.size(), "%04zX", value % 65536);
    return std::string(digits.data(), 4);
  };
  const auto byte = [&](size_t value) { return hex(value).substr(2); };
  std::string ranges;
  std::string codes;
  for (size_t index = 0; index < count; ++index) {
    if (kind == Codes::crossing) {
      // Open at the first and third bytes and shut at the others, or the other way round.
      const std::string a = byte(index / 2 % 128);
      const std::string b = byte(index / 256 % 128);
      ranges += index % 2 == 0 ? "<00" + a + "00" + b + "><FF" + a + "FF" + b + ">"
                               : "<" + a + "00" + b + "00><" + a + "FF" + b + "FF>";
      codes += byte(128 + index % 128) + byte(128 + index / 128 % 128) + byte(128 + index / 16384 % 128) + "80";
      continue;
    }
    ranges += "<0000" + hex(index) + "><0000" + hex(index) + ">";
    codes += (kind == Codes::within ? "0000" : "0100") + hex(index);
  }
  PdfBuilder pdf;
  const std::string resources = resourcesOfAFontOfRanges(pdf, ranges);
  pdf.addPage("BT /F 10 Tf <" + codes + "> Tj ET", resources);
  return pdf.build();
}

void ManyCodespaceRanges(benchmark::State& state) {
  hostile(
      state, [](size_t count) { return manyCodespaceRanges(count, Codes::outside); }, firstPage, 4096);
}
BENCHMARK(ManyCodespaceRanges)->Iterations(1)->Unit(benchmark::kSecond);

void CodesWithinManyCodespaceRanges(benchmark::State& state) {
  hostile(
      state, [](size_t count) { return manyCodespaceRanges(count, Codes::within); }, firstPage, 4096);
}
BENCHMARK(CodesWithinManyCodespaceRanges)->Iterations(1)->Unit(benchmark::kSecond);

void CodesAcrossCrossedCodespaceRanges(benchmark::State& state) {
  hostile(
      state, [](size_t count) { return manyCodespaceRanges(count, Codes::crossing); }, firstPage, 4096);
}
BENCHMARK(CodesAcrossCrossedCodespaceRanges)->Iterations(1)->Unit(benchmark::kSecond);

// The last byte of `value` in two hexadecimal digits.
std::string hexByte(size_t value) {
  std::array<char, 3> digits{};
  std::snprintf(digits.data(), digits.size(), "%02zX", value % 256);
  return std::string(digits.data(), 2);
}

// A CMap of `count` four-byte codespace ranges of two kinds that cross and alternate in sort order, so that every word
// of ranges holds some of each, and a page that shows a cycle of `count` / 4 distinct codes that none of them holds,
// eight million codes in all, at a size that is not finite: no glyph is kept, so the page's limit on glyphs never ends
// the strings.
std::string codesCycledAcrossCrossedRanges(size_t count) {
  std::string ranges;
  for (size_t index = 0; index < count; ++index) {
    // Both open from `from` at the first byte; one shut at the second byte and the last, the other at the third.
    const std::string from = hexByte(index / 2 % 128);
    const std::string second = hexByte(index / 256 % 128);
    const std::string third = hexByte((index / 2 + index / 256) % 128);
    ranges += index % 2 == 0 ? "<" + from + second + "00" + third + "><FF" + second + "FF" + third + ">"
                             : "<" + from + second + third + "00><FFFF" + third + "FF>";
  }
  std::string cycle;
  for (size_t index = 0; index < count / 4; ++index) {
    for (const size_t byte : {128 + index % 128, 128 + index / 128 % 128, 128 + index / 16384 % 128, size_t{128}})
      cycle += static_cast<char>(byte);
  }
  const std::string tooLarge = "q " + repeated("1 0 0 1000000000 0 0 cm ", 20) + "BT /F 10 Tf ";
  const std::string shown = tooLarge + repeated("(" + cycle + ") Tj ", 8'000'000 / (count / 4)) + "ET Q";
  PdfBuilder pdf;
  const std::string resources = resourcesOfAFontOfRanges(pdf, ranges);
  const int content = pdf.addStream("/Filter/FlateDecode", deflated(shown));
  pdf.addPage("", "/Contents " + ref(content) + resources);
  return pdf.build();
}

void CodesCycledAcrossCrossedCodespaceRanges(benchmark::State& state) {
  hostile(state, codesCycledAcrossCrossedRanges, firstPage, 2000);
}
BENCHMARK(CodesCycledAcrossCrossedCodespaceRanges)->Iterations(1)->Unit(benchmark::kSecond);

// A CMap of 768 four-byte codespace ranges, each shut at one byte and open at the others, so that every prefix of three
// bytes is held by ranges of its own, and a page that shows `count` codes of distinct prefixes at a size that is not
// finite: what is learnt of each prefix must not be kept without bound.
std::string codesOfDistinctPrefixes(size_t count) {
  std::string ranges;
  for (size_t byte = 0; byte < 256; ++byte) {
    const std::string at = hexByte(byte);
    ranges +=
        "<" + at + "000000><" + at + "FFFFFF><00" + at + "0000><FF" + at + "FFFF><0000" + at + "00><FFFF" + at + "FF>";
  }
  std::string shown = "q " + repeated("1 0 0 1000000000 0 0 cm ", 20) + "BT /F 10 Tf ";
  for (size_t index = 0; index < count; ++index) {
    if (index % 1024 == 0) shown += index == 0 ? "<" : "> Tj <";
    shown += hexByte(index) + hexByte(index / 256) + hexByte(index / 65536) + "00";
  }
  shown += "> Tj ET Q";
  PdfBuilder pdf;
  const std::string resources = resourcesOfAFontOfRanges(pdf, ranges);
  const int content = pdf.addStream("/Filter/FlateDecode", deflated(shown));
  pdf.addPage("", "/Contents " + ref(content) + resources);
  return pdf.build();
}

void CodesOfDistinctPrefixes(benchmark::State& state) { hostile(state, codesOfDistinctPrefixes, firstPage, 1 << 18); }
BENCHMARK(CodesOfDistinctPrefixes)->Iterations(1)->Unit(benchmark::kSecond);

// A CMap of `count` distinct four-byte codespace ranges, each of which spans most bytes at every position.
std::string wideCodespaceRanges(size_t count) {
  std::string ranges;
  for (size_t index = 0; index < count; ++index) {
    ranges += "<" + hexByte(index) + hexByte(index / 256) + hexByte(index / 65536) + "00><FFFFFFFF>\n";
  }
  PdfBuilder pdf;
  const int cmap =
      pdf.addStream("/Filter/FlateDecode", deflated("begincodespacerange " + ranges + " endcodespacerange"));
  const int font = pdf.add("<</Type/Font/Subtype/Type0/Encoding " + ref(cmap) + "/DescendantFonts[<<>>]>>");
  pdf.addPage("BT /F 10 Tf <00000000> Tj ET", "/Resources<</Font<</F " + ref(font) + ">>>>");
  return pdf.build();
}

void WideCodespaceRanges(benchmark::State& state) { hostile(state, wideCodespaceRanges, firstPage, 1 << 15); }
BENCHMARK(WideCodespaceRanges)->Iterations(1)->Unit(benchmark::kSecond);

// One page with `count` composite fonts, each with a CMap of its own of a hundred two-byte codespace ranges, and one
// code of each: what each CMap learns of its codes must take memory for what it learnt, not for all it could learn.
std::string fontsOfCMapsOfTheirOwn(size_t count) {
  PdfBuilder pdf;
  std::string fonts;
  std::string content = "BT ";
  for (size_t font = 0; font < count; ++font) {
    std::string ranges;
    for (size_t range = 0; range < 100; ++range) ranges += "<" + hexByte(range) + hexByte(font) + "><FFFF>";
    const int cmap =
        pdf.addStream("/Filter/FlateDecode", deflated("begincodespacerange " + ranges + " endcodespacerange"));
    const std::string name = "F" + std::to_string(font);
    fonts += "/" + name + "<</Subtype/Type0/Encoding " + ref(cmap) + "/DescendantFonts[<<>>]>>";
    content += "/" + name + " 1 Tf<" + hexByte(font) + "00>Tj ";
  }
  pdf.addPage(content + "ET", "/Resources<</Font<<" + fonts + ">>>>");
  return pdf.build();
}

void FontsOfCMapsOfTheirOwn(benchmark::State& state) { hostile(state, fontsOfCMapsOfTheirOwn, firstPage, 256); }
BENCHMARK(FontsOfCMapsOfTheirOwn)->Iterations(1)->Unit(benchmark::kSecond);

// One page with `count` composite fonts, each of which lays one shared list of a thousand gaps over itself twice.
std::string fontsOfOneGappyList(size_t count) {
  PdfBuilder pdf;
  const int gappy = pdf.add("[" + repeated("125/x ", 1000) + "]");
  std::string fonts;
  std::string content;
  for (size_t font = 0; font < count; ++font) {
    const std::string name = "F" + std::to_string(font);
    fonts += "/" + name + "<</Subtype/Type0/Encoding/Identity-H/DescendantFonts[<</W[0 " + ref(gappy) + " 0 " +
             ref(gappy) + "]>>]>>";
    content += "/" + name + " 1 Tf<0001>Tj ";
  }
  pdf.addPage(content, "/Resources<</Font<<" + fonts + ">>>>");
  return pdf.build();
}

void FontsOfOneGappyList(benchmark::State& state) { hostile(state, fontsOfOneGappyList, firstPage, 1024); }
BENCHMARK(FontsOfOneGappyList)->Iterations(1)->Unit(benchmark::kSecond);

// One name of 64 KiB that `count` elements of the tag tree take for their type, and `count` artifact spans of the page
// for their subtype.
std::string oneLongNameEverywhere(size_t count) {
  PdfBuilder pdf;
  const int name = pdf.add("/" + std::string(64 << 10, 'n'));
  pdf.addPage(repeated("/Artifact/P BDC EMC ", count), "/Resources<</Properties<</P<</Subtype " + ref(name) + ">>>>>>");
  std::string elements;
  for (size_t element = 0; element < count; ++element) elements += "<</S " + ref(name) + ">>";
  return pdf.build("/StructTreeRoot<</K[" + elements + "]>>");
}

void pageAndStructure(const std::string& bytes) {
  const ScopedPdf pdf(callPlain(quirela_pdf_open, bytes));
  tryCall(quirela_pdf_page_glyphs, pdf, 0);
  tryCall(quirela_pdf_embedded_structure, pdf, 1);
}

void OneLongNameEverywhere(benchmark::State& state) { hostile(state, oneLongNameEverywhere, pageAndStructure, 4096); }
BENCHMARK(OneLongNameEverywhere)->Iterations(1)->Unit(benchmark::kSecond);

// Rows of glyphs, each 5 wide, and a box on every four of them.
std::pair<std::string, std::string> rowsAndBoxes(size_t glyphs) {
  constexpr size_t perRow = 100;
  std::string content = "BT /F 10 Tf ";
  std::string boxes = "[";
  for (size_t row = 0; row * perRow < glyphs; ++row) {
    const size_t y = 10 + 12 * row;
    content += "1 0 0 1 10 " + std::to_string(y) + " Tm (" + std::string(perRow, 'A') + ") Tj ";
    for (size_t group = 0; group < perRow / 4; ++group) {
      const size_t x = 10 + 20 * group;
      boxes += (boxes.size() > 1 ? "," : "") + "["s + std::to_string(x) + "," + std::to_string(y) + "," +
               std::to_string(x + 20) + "," + std::to_string(y + 9) + "]";
    }
  }
  PdfBuilder pdf;
  pdf.addPage(content + "ET",
              "/MediaBox[0 0 9999 9999]/Resources<</Font<</F<</FirstChar 65/LastChar 65/Widths[500]>>>>>>");
  return {pdf.build(), boxes + "]"};
}

// The file and the boxes travel as one input, split at the first NUL.
std::string glyphsAndBoxes(size_t glyphs) {
  const auto [file, boxes] = rowsAndBoxes(glyphs);
  return file + '\0' + boxes;
}

void glyphRunsOfEveryBox(const std::string& input) {
  const size_t split = input.find('\0');
  const ScopedPdf pdf(callPlain(quirela_pdf_open, std::string_view(input).substr(0, split)));
  tryCall(quirela_pdf_glyph_runs, pdf, 0, std::string_view(input).substr(split + 1));
}

// A page holds at most 60,000 glyphs.
void GlyphRunsOfManyBoxes(benchmark::State& state) { hostile(state, glyphsAndBoxes, glyphRunsOfEveryBox, 3750); }
BENCHMARK(GlyphRunsOfManyBoxes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quirela::test
