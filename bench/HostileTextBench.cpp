// Inputs made to be slow, outside the PDF reader: each is built in memory at three sizes, and each size is called in a
// process of its own, so that its peak of memory is its own. Prints the time of a call, the peak, and how the
// time grows with the input: t ~ size^exponent between the smallest size and the largest, and beside it the same for
// the first call of each size.
//
// Targets: at 1 MB of input a call takes at most 1 s and 512 MiB on one core, and no exponent exceeds 1.2.
//
//   bench_hostile_text [case...]    runs the named cases, or all of them

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "annotations/ParameterFields.hpp"
#include "annotations/RemoteSync.hpp"
#include "estimator/lines/LineAssembly.hpp"
#include "estimator/scholarly_text/CaptionLabel.hpp"
#include "platform/json/Json.hpp"
#include "platform/text/Pattern.hpp"
#include "quirela/annotations.h"
#include "quirela/interchange.h"
#include "quirela/lines.h"
#include "quirela/placement.h"
#include "quirela/reading.h"
#include "support/AnnotationBuilder.hpp"
#include "support/Fakes.hpp"
#include "support/Host.hpp"
#include "support/JsonText.hpp"
#include "support/LineBuilder.hpp"
#include "support/LineTable.hpp"
#include "support/ModelBuilder.hpp"
#include "support/PlacementBuilder.hpp"

namespace quirela {
namespace {

using test::callPlain;

constexpr size_t megabyte = 1'000'000;
constexpr double mostSeconds = 1;
constexpr double mostMiB = 512;
constexpr double steepestGrowth = 1.2;
// A case that runs longer is stopped and reported, since it would not finish in a useful time.
constexpr unsigned patienceSeconds = 30;
// A quick call is made again and again for this long, and the time of one is their mean, so that the growth of calls
// of a few milliseconds is not lost in the noise of the machine.
constexpr double leastMeasuredSeconds = 0.25;
// The first call of a process also pays for the memory that it is the first to touch, which later calls find ready.
// Were it timed, a size that takes longer than the least measured time would be timed by that first call alone and a
// smaller one mostly by later calls, which reads as growth. So the first call at each size is timed on its own and
// shown beside the mean of those after it, from which the growth is told; both must meet the targets. A call longer
// than the least measured time is timed at least this many times after the first all the same, so that the growth is
// not told from one call at the largest size, which the machine's other work can lengthen at will, against the mean
// of many at the smallest.
constexpr size_t leastMeasuredCalls = 3;
// The machine's other work comes and goes, and a size measured while it runs reads slower than one measured while it
// does not, which the exponent takes for growth. So the three sizes are measured in turn, this many times over, and
// each size is told by its fastest round, the first call by its fastest too and the peak by its largest.
constexpr int rounds = 3;

// Built outside the timing; returns the size of the input and the call to time.
struct Prepared {
  size_t inputBytes = 0;
  std::function<bool()> call;
};

struct Case {
  const char* name;
  std::function<Prepared(size_t bytes)> prepare;
};

template <class Export, class... Arguments>
bool callsAndFrees(Export function, const Arguments&... arguments) {
  int32_t length = 0;
  uint8_t* const result = callPlain(function, arguments..., &length);
  quirela_free(result);
  return result != nullptr;
}

// `call` on the input that `inputOf` makes of as many units as `bytes` holds, told by the size of a thousand of them.
Prepared ofSize(size_t bytes, const std::function<std::string(size_t)>& inputOf,
                const std::function<bool(const std::string&)>& call) {
  const size_t bytesPerUnit = inputOf(1'000).size() / 1'000;
  auto input = std::make_shared<const std::string>(inputOf(bytes / bytesPerUnit));
  return {input->size(), [input, call] { return call(*input); }};
}

bool preparing(const std::string& model) { return callsAndFrees(quirela_reading_prepare, model); }
bool placing(const std::string& request) { return callsAndFrees(quirela_ink_place, request); }

// A search that tries to run to the end of a long run of one letter from each start, and so runs out of its steps. The
// runs are short enough for the matcher's stack of backtracking to hold one: a run of a million letters would exhaust
// the stack at the first start, so that the largest size would stop at once and the others by their steps.
Prepared backtrackingPattern(size_t bytes) {
  static constinit const Pattern quadratic("a*+c|b");
  constexpr size_t runLength = 100'000;
  auto text = std::make_shared<std::string>();
  while (text->size() + runLength < bytes) *text += std::string(runLength, 'a') + "d";
  *text += std::string(bytes - text->size(), 'a') + "b";
  return {text->size(), [text] { return !quadratic.occursIn(*text); }};
}

// A caption label repeated, as a layer of text that repeats a figure's label over and over gives it.
Prepared repeatedCaptionLabel(size_t bytes) {
  auto text = std::make_shared<std::string>();
  while (text->size() < bytes) *text += "Figure 1 Figure 1. ";
  return {text->size(), [text] { return !CaptionLabel::captionKey(*text); }};
}

// Titles of odd and of even pages that all stand at one height, each on three pages.
Prepared runningRowsAtOneHeight(size_t bytes) {
  constexpr int64_t pageCount = 6;
  std::vector<DocumentStructureEstimator::Line> lines;
  for (int64_t page = 0; page < pageCount; ++page) {
    lines.push_back(test::LineBuilder(std::string(40, 'x')).at(72, 100).height(500).page(page));
  }
  const auto tableOf = [&](size_t rows) {
    for (size_t row = 0; row < rows; ++row) {
      std::string title = "Title ";
      for (size_t rest = row; rest > 0 || title.size() == 6; rest /= 26) title += static_cast<char>('a' + rest % 26);
      for (int64_t page = static_cast<int64_t>(row % 2); page < pageCount; page += 2) {
        lines.push_back(test::LineBuilder(title).at(72, 720 + static_cast<double>(row % 3)).page(page));
      }
    }
    return test::lineTable(test::rowsOf(lines));
  };
  const auto body = lines;
  const size_t bytesPerRow = tableOf(1'000).size() / 1'000;
  lines = body;
  auto table = std::make_shared<std::string>(tableOf(bytes / bytesPerRow));
  constexpr int32_t paragraph = 4;
  auto args = std::make_shared<std::vector<int32_t>>(1 + lines.size(), paragraph);
  args->front() = pageCount;
  return {table->size() + args->size() * sizeof(int32_t), [table, args] {
            const int64_t handle = callPlain(quirela_lines_restate, int64_t{0}, *table);
            constexpr int32_t runningMatter = 21;
            const bool succeeded = handle != 0 && callsAndFrees(quirela_lines_call_rows, handle, runningMatter, *args);
            quirela_lines_close(handle);
            return succeeded;
          }};
}

// Rows of a page handed to the piece-marking pass as one group: `textOf(row, rows)` gives each its words, and the rows
// stand one above the other in one tall column.
Prepared piecesOfOneColumn(size_t bytes, const std::function<std::string(size_t, size_t)>& textOf) {
  const auto rowsOf = [&](size_t count) {
    std::vector<test::TableRow> rows;
    for (size_t row = 0; row < count; ++row) {
      rows.push_back({test::LineBuilder(textOf(row, count))
                          .at(72, 1e5 + 12.0 * static_cast<double>(row))
                          .width(400)
                          .withUnits()
                          .with(&test::LineBuilder::Line::pageHeight, 1e6)});
    }
    return rows;
  };
  const size_t bytesPerRow = test::lineTable(rowsOf(1'000)).size() / 1'000;
  const auto rows = rowsOf(bytes / bytesPerRow);
  auto table = std::make_shared<std::string>(test::lineTable(rows));
  auto groups = std::make_shared<std::vector<int32_t>>(test::pageGroups(rows));
  return {table->size() + groups->size() * sizeof(int32_t), [table, groups] {
            const int64_t handle = callPlain(quirela_lines_restate, int64_t{0}, *table);
            constexpr double bodySize = 10;
            const bool succeeded = handle != 0 && callsAndFrees(quirela_lines_mark_pieces, handle, *groups, bodySize);
            quirela_lines_close(handle);
            return succeeded;
          }};
}

// A running head and a page number on every page, each a group of its own, for learning how far the bands reach.
Prepared bandsOfManyPages(size_t bytes) {
  const auto rowsOf = [](size_t pages) {
    std::vector<test::TableRow> rows;
    for (size_t page = 0; page < pages; ++page) {
      const auto number = static_cast<int64_t>(page);
      rows.push_back({test::LineBuilder("Journal of Things 12 (2024)").at(72, 760).page(number)});
      rows.push_back({test::LineBuilder(std::to_string(page + 1)).at(300, 30).page(number)});
    }
    return rows;
  };
  const size_t bytesPerPage = test::lineTable(rowsOf(1'000), test::RowPart::bandReach).size() / 1'000;
  const auto rows = rowsOf(bytes / bytesPerPage);
  auto table = std::make_shared<std::string>(test::lineTable(rows, test::RowPart::bandReach));
  auto groups = std::make_shared<std::vector<int32_t>>(test::pageGroups(rows));
  return {table->size() + groups->size() * sizeof(int32_t), [table, groups] {
            const int64_t handle = callPlain(quirela_lines_restate, int64_t{0}, *table);
            const bool succeeded = handle != 0 && callsAndFrees(quirela_lines_learn_bands, handle, *groups);
            quirela_lines_close(handle);
            return succeeded;
          }};
}

// A tall page of rows, each with a loose tail: within its row's box, or raised over the gap between its words.
Prepared tailsOfEveryRow(size_t bytes) {
  const auto tableOf = [](size_t rows) {
    std::vector<DocumentStructureEstimator::Line> lines;
    for (size_t row = 0; row < rows; ++row) {
      const double bottom = 12 * static_cast<double>(rows - row);
      const double tailBottom = bottom + (row % 2 == 0 ? 2 : 9);
      lines.push_back(test::LineBuilder("some      words").at(72, bottom).withUnits());
      lines.push_back(test::LineBuilder("i")
                          .at(100, tailBottom)
                          .with(&DocumentStructureEstimator::Line::columnIndent, 28.0)
                          .with(&DocumentStructureEstimator::Line::isInlineTail, true)
                          .withUnits());
    }
    return test::lineTable(test::rowsOf(lines));
  };
  const size_t bytesPerRow = tableOf(1'000).size() / 1'000;
  const size_t rows = bytes / bytesPerRow;
  auto table = std::make_shared<std::string>(tableOf(rows));
  auto args = std::make_shared<std::vector<int32_t>>(2 * rows);
  std::iota(args->begin(), args->end(), 0);
  return {table->size() + args->size() * sizeof(int32_t), [table, args] {
            const int64_t handle = callPlain(quirela_lines_restate, int64_t{0}, *table);
            const bool succeeded = handle != 0 && callsAndFrees(quirela_lines_call_rows, handle,
                                                                QUIRELA_PREDICATE_INLINE_TAIL_ORDER, *args);
            quirela_lines_close(handle);
            return succeeded;
          }};
}

// Drop capitals side by side along one row of a page, each before the line it opens, as line assembly is handed them
// (the input is the page's glyph inventory).
Prepared crowdedDropCapitals(size_t bytes) {
  const size_t capitals = bytes / (2 * sizeof(PageGlyph));
  auto inventory = std::make_shared<PageGlyphInventory>();
  const auto glyph = [](double x, double y, double size) {
    return PageGlyph{.origin = {x, y}, .advance = size / 2, .size = size};
  };
  const auto capitalX = [&](size_t i) { return 100 + 200 * static_cast<double>(capitals - 1 - i); };
  for (size_t i = 0; i < capitals; ++i) inventory->glyphs.push_back(glyph(capitalX(i) + 21, 100, 10));
  for (size_t i = 0; i < capitals; ++i) inventory->glyphs.push_back(glyph(capitalX(i), 76, 40));
  for (int i = 0; i < 10; ++i) inventory->glyphs.push_back(glyph(5 * i, -500, 10));
  return {inventory->glyphs.size() * sizeof(PageGlyph),
          [inventory] { return LineAssembly::lines(*inventory).size() == inventory->glyphs.size() / 2 - 4; }};
}

// Notes at the foot of a page, each overlapping the next, so that each sweep from the last note over the band
// gathers one more: the last note stands at the left end of the chain, and the first at its other end.
Prepared chainedFootnotes(size_t bytes) {
  constexpr double step = 4;  // a note of one unit is 5 wide
  const auto modelOf = [](size_t notes) {
    test::ModelBuilder paper;
    paper.paragraph(std::string(800, 'x'));
    for (size_t link = 1; link < notes; ++link) {
      paper.column(1'000 + step * static_cast<double>(link), 5).at(100).note(link == 1 ? "1 See" : "x");
    }
    paper.column(1'000, 5).at(100).note("x");
    return json::write(paper.build());
  };
  const size_t bytesPerNote = modelOf(1'001).size() / 1'000;
  auto model = std::make_shared<std::string>(modelOf(bytes / bytesPerNote));
  return {model->size(), [model] { return callsAndFrees(quirela_reading_prepare, *model); }};
}

// One-line paragraphs piled on one another at one place of one page.
Prepared overlappingLines(size_t bytes) {
  const auto modelOf = [](size_t lines) {
    test::ModelBuilder paper;
    for (size_t line = 0; line < lines; ++line) paper.at(700).paragraph(test::prose(8, line));
    return json::write(paper.build());
  };
  return ofSize(bytes, modelOf, [](const std::string& model) {
    return callsAndFrees(quirela_reading_audit, model, std::string("{}"));
  });
}

// Figures that all stand on one page among as many paragraphs, each cited by the paragraph beside it: each float is
// placed after the block at its mention, which is looked for among the blocks of the mention's page.
Prepared floatsCitedOnOnePage(size_t bytes) {
  const auto modelOf = [](size_t floats) {
    test::ModelBuilder paper;
    for (size_t index = 0; index < floats; ++index) {
      const double top = 700 - 24 * static_cast<double>(index % 25);
      const Text citing = paper.column(72, 200).at(top).paragraph(test::prose(4, index)).id;
      paper.cite(citing,
                 paper.column(320, 200).at(top).figure("Figure " + std::to_string(index + 1) + ": A plot.", 4).id);
    }
    return json::write(paper.build());
  };
  return ofSize(bytes, modelOf, preparing);
}

// Figures on one page in rows, each row farther from the next than a figure's zone is tall, with a one-line paragraph
// in every gap between rows, as narrow as any figure is wide: each edge of a paragraph lies within the reach of most
// zones, yet none holds it, which is where a search that rules zones out by one edge at a time has the most to try.
Prepared floatsStaggeredOnOnePage(size_t bytes) {
  constexpr double rowPitch = 60;
  constexpr double figureHeight = 4;  // its zone reaches 8 above and below
  constexpr double belowRow = 30;     // under the row's captions, and over the next row's zones
  const auto modelOf = [](size_t floats) {
    size_t rows = 1;
    while (rows * rows < floats) ++rows;
    const auto rowTop = [&](size_t row) { return 100 + rowPitch * static_cast<double>(rows - row); };
    test::ModelBuilder paper;
    for (size_t index = 0; index < floats; ++index) {
      const auto across = static_cast<double>(index * 389 % 1'000);
      const auto width = static_cast<double>(100 + index * 577 % 1'000);
      paper.column(across, width).at(rowTop(index % rows));
      paper.figure("Figure " + std::to_string(index + 1) + ": A plot.", figureHeight);
      paper.column(static_cast<double>(index * 211 % 1'000), 100).at(rowTop(index * 7 % rows) - belowRow);
      paper.paragraph(test::prose(2, index));
    }
    return json::write(paper.build());
  };
  return ofSize(bytes, modelOf, preparing);
}

// Captions without a region on one page, beside as many paragraphs in the other column: each paragraph is tried
// against the zone estimated around every caption of its page.
Prepared captionsBesideParagraphs(size_t bytes) {
  const auto modelOf = [](size_t captions) {
    test::ModelBuilder paper;
    for (size_t index = 0; index < captions; ++index) {
      const double top = 700 - 12 * static_cast<double>(index % 50);
      paper.column(72, 200).at(top).paragraph(test::prose(4, index));
      paper.column(420, 100).at(top).caption("Figure " + std::to_string(index + 1) + ": A plot.");
    }
    return json::write(paper.build());
  };
  return ofSize(bytes, modelOf, preparing);
}

// A block whose id is most of the input, among a page of ordinary ones.
Prepared hugeBlockId(size_t bytes) {
  test::ModelBuilder paper;
  for (uint64_t block = 0; block < 20; ++block) paper.paragraph(test::prose(40, block));
  DocumentAST ast = paper.build();
  ast.blocks[3].id = Text(std::string(bytes, 'i'));
  auto model = std::make_shared<std::string>(json::write(ast));
  return {model->size(), [model] { return callsAndFrees(quirela_reading_prepare, *model); }};
}

// A heading whose title is most of the input, over paragraphs that each carry it in their section path.
Prepared hugeSectionTitle(size_t bytes) {
  test::ModelBuilder paper;
  paper.heading("1 " + std::string(bytes / 3, 't'));  // the model holds it three times
  for (uint64_t block = 0; block < 20; ++block) paper.paragraph(test::prose(40, block));
  auto model = std::make_shared<std::string>(json::write(paper.build()));
  return {model->size(), [model] { return callsAndFrees(quirela_reading_prepare, *model); }};
}

// Ink by a word amid a run of one letter, placed on a paper of such runs: every piece of the paper's text, and most of
// every window, is the same.
Prepared windowsAmongOneLetter(size_t bytes) {
  const std::string run(400, 'a');
  const test::Estimate before({{run + " quartz " + run}});
  test::InkedBucket bucket = before.ink(0);
  for (const char* stretch : {"quartz", "uartz", "artz", "rtz", "tz", "z"}) {
    bucket.stroke(std::to_string(run.size() + 1 + std::string_view("quartz").find(stretch)));
  }
  bucket.basis->page.reset();
  const auto requestOf = [&](size_t blocks) {
    std::vector<test::PaperBlock> after;
    for (size_t block = 0; block < blocks; ++block) after.push_back({run, "p", static_cast<int64_t>(1 + block / 10)});
    return test::Estimate(after).request({bucket});
  };
  return ofSize(bytes, requestOf, placing);
}

// Ink on a paragraph that is now split between two blocks, on a paper whose last block ends in one line of a letter
// and its accents, all one grapheme, after as many short lines as a key reaches over: the key of each of them, and of
// the long line, waits for a grapheme after it.
Prepared spanKeysOfALongGrapheme(size_t bytes) {
  std::vector<std::string> rows;
  for (size_t row = 0; row < 40; ++row) rows.push_back("row " + std::to_string(row) + " of the words that were here");
  const auto joined = [&](size_t from, size_t to) {
    std::string text;
    for (size_t row = from; row < to; ++row) text += (row > from ? "\n" : "") + rows[row];
    return text;
  };
  const test::InkedBucket bucket =
      test::Estimate({{joined(0, rows.size())}}).ink(0, {"row 20 of the words"}).withoutBasis();
  std::string accented = "e";
  while (accented.size() < bytes) accented += "\u0301";
  const test::Estimate after({{"Another paragraph ends here.\n" + joined(0, 20)},
                              {joined(20, rows.size())},
                              {"one\ntwo\nthree\nfour\nfive\nsix\nseven\n" + accented}});
  auto request = std::make_shared<std::string>(after.request({bucket}));
  return {request->size(), [request] { return callsAndFrees(quirela_ink_place, *request); }};
}

// Ink on a paragraph of many short lines that is now split between two blocks, so that only a span over all its lines
// proves it, and a host that lets a span be as long as it likes.
Prepared spanOverShortLines(size_t bytes) {
  const auto requestOf = [](size_t lines) {
    std::vector<std::string> rows;
    for (size_t row = 0; row < lines; ++row) rows.push_back(std::string(test::prose(2, row).bytes()));
    rows.back() = "last words";
    const auto joined = [&](size_t from, size_t to) {
      std::string text;
      for (size_t row = from; row < to; ++row) text += (row > from ? "\n" : "") + rows[row];
      return text;
    };
    const test::InkedBucket bucket = test::Estimate({{joined(0, lines)}}).ink(0, {"last words"}).withoutBasis();
    const test::Estimate after({{"Another paragraph ends here.\n" + joined(0, lines / 2)}, {joined(lines / 2, lines)}});
    return after.request({bucket}, "", R"(,"options":{"spanMaxLines":1000000000})");
  };
  return ofSize(bytes, requestOf, placing);
}

// Ink on many paragraphs that open alike and are gone, over a paper of many lines that open alike too: each bucket
// looks for the lines that its text could start on among all the lines of one start.
Prepared spansOfOneStart(size_t bytes) {
  const auto requestOf = [](size_t count) {
    std::vector<test::PaperBlock> inked;
    std::vector<test::PaperBlock> printed;
    for (size_t index = 0; index < count; ++index) {
      inked.push_back({"Alike opening of every paragraph, then " + std::string(test::prose(6, index).bytes())});
      std::string lines;
      for (size_t line = 0; line < 8; ++line) lines += "\nAlike opening of every line " + std::to_string(line);
      printed.push_back({lines.substr(1)});
    }
    const test::Estimate before(inked);
    std::vector<test::InkedBucket> buckets;
    for (size_t block = 0; block < count; block += 8) buckets.push_back(before.ink(block).withoutBasis());
    return test::Estimate(printed).request(buckets);
  };
  return ofSize(bytes, requestOf, placing);
}

// Ink on a paragraph now split in two, so that only a span over all its lines proves it, whose lines but its first and
// last are made by `rowOf` from their numbers.
Prepared spanOverRows(size_t bytes, std::function<std::string(size_t)> rowOf) {
  const auto requestOf = [&](size_t lines) {
    std::string text = "Glaciers retreat when summer melting outpaces the snowfall";
    for (size_t row = 1; row + 1 < lines; ++row) text += "\n" + rowOf(row);
    text += "\nlast words";
    const size_t middle = text.find('\n', text.size() / 2);
    const test::InkedBucket bucket = test::Estimate({{text}}).ink(0, {"last words"}).withoutBasis();
    const test::Estimate after(
        {{"Another paragraph ends here.\n" + text.substr(0, middle)}, {text.substr(middle + 1)}});
    return after.request({bucket}, "", R"(,"options":{"spanMaxLines":1000000000})");
  };
  return ofSize(bytes, requestOf, placing);
}

// Lines of citations alone, which the normalised text leaves out: the run grows by raw text that never shows.
Prepared spanOverCitations(size_t bytes) {
  return spanOverRows(bytes, [](size_t row) { return "[" + std::to_string(1 + row % 9'999) + "]"; });
}

// Lines that hold no letter: long numbers, short ones and signs, as in a table read as running text.
Prepared spanOverNumbersAndSigns(size_t bytes) {
  return spanOverRows(bytes, [](size_t row) {
    const std::array<std::string, 4> rows = {"3141592 65358", "* * * *", "27", "== // ==  $ 1,024.50"};
    return rows[row % rows.size()];
  });
}

// Ink on a page of many blocks, whose paragraph was changed and whose words other pages quote again and again: each
// window the text proof looks up occurs on every page but the one that it is searched on.
Prepared windowsQuotedOnOtherPages(size_t bytes) {
  const auto requestOf = [](size_t copies) {
    const std::string text = test::printedLines(2, 7);
    std::vector<test::PaperBlock> blocks;
    for (size_t block = 0; block < 64; ++block) blocks.push_back({.text = test::printedLines(1, 100 + block)});
    blocks.push_back({.text = text + " and more"});
    for (size_t copy = 0; copy < copies; ++copy) {
      blocks.push_back({.text = "Quoted: " + text, .page = static_cast<int64_t>(2 + copy)});
    }
    test::InkedBucket bucket = test::Estimate({{text}}).ink(0);
    for (size_t stroke = 0; stroke < copies; ++stroke) bucket.stroke(std::to_string(20 + stroke % 80));
    const std::vector<test::InkedBucket> buckets{bucket};
    return test::Estimate(blocks).request(buckets);
  };
  return ofSize(bytes, requestOf, placing);
}

// Ink on a changed paragraph of a page of a few long blocks: each window that the text proof looks up lies in the
// paragraph alone, yet all the page's text stands to be searched for it.
Prepared windowsOnAPageOfLongBlocks(size_t bytes) {
  const auto requestOf = [](size_t strokes) {
    const std::string text = test::printedLines(2, 7);
    std::vector<test::PaperBlock> blocks;
    for (size_t block = 0; block < 8; ++block) {
      blocks.push_back({.text = test::printedLines(1 + strokes / 16, 100 + block)});
    }
    blocks.push_back({.text = text + " and more"});
    test::InkedBucket bucket = test::Estimate({{text}}).ink(0);
    for (size_t stroke = 0; stroke < strokes; ++stroke) bucket.stroke(std::to_string(20 + stroke % 80));
    return test::Estimate(blocks).request({bucket});
  };
  return ofSize(bytes, requestOf, placing);
}

// Ink on a changed paragraph of the last of many pages, each with a block that quotes it, beside a block that runs over
// all the pages: the blocks of the pages before stand between the long block and the page searched.
Prepared windowsBesideABlockOverAllPages(size_t bytes) {
  const auto requestOf = [](size_t pages) {
    const std::string text = test::printedLines(2, 7);
    std::vector<test::PaperBlock> blocks{{.text = "Contents", .extra = R"(,"lastPage":1000000000)"}};
    for (size_t page = 0; page < pages; ++page) {
      blocks.push_back({.text = "Quoted: " + text, .page = static_cast<int64_t>(2 + page)});
    }
    const auto lastPage = static_cast<int64_t>(2 + pages);
    blocks.push_back({.text = text + " and more", .page = lastPage});
    test::InkedBucket bucket = test::Estimate({{text}}).ink(0);
    bucket.basis->page = lastPage;
    bucket.basis->lastPage = lastPage;
    for (size_t stroke = 0; stroke < 4 * pages; ++stroke) bucket.stroke(std::to_string(20 + stroke % 80));
    return test::Estimate(blocks).request({bucket});
  };
  return ofSize(bytes, requestOf, placing);
}

// Ink on a changed block that opens with a long run of blanks, so that only its head can place the ink and the head's
// end lies past them. The words before the change are more than a head, so that the new block opens with the old
// one's head; the call counts as failed unless the head places the ink.
Prepared headAfterBlanks(size_t bytes) {
  const std::string words =
      "Glaciers retreat when summer melting outpaces the winter snowfall that feeds them, and their tongues thin "
      "before they visibly shorten.";
  const std::string blanks(bytes, ' ');
  const test::InkedBucket bucket =
      test::Estimate({{blanks + words + " Moraines record every pause."}}).ink(0, {"snowfall"}).withoutBasis();
  auto request = std::make_shared<std::string>(
      test::Estimate({{"Another paragraph."}, {blanks + words + " Now."}}).request({bucket}));
  return {request->size(), [request] {
            const std::optional<std::string> report = test::tryCall(quirela_ink_place, *request);
            return report && report->find(R"("placedByRung":{"P4":1})") != std::string::npos;
          }};
}

// Taking the stamps of the pages in `params` out of the records.
Prepared takingOut(const std::vector<TextAnnotation>& records, const TakeOutParams& params) {
  auto document = std::make_shared<std::string>(test::jsonOf(test::documentOf(records)));
  auto paramsText = std::make_shared<std::string>(json::write(params));
  return {document->size() + paramsText->size(), [document, paramsText] {
            return callsAndFrees(quirela_annotations_take_out_margin_stamps, *document, *paramsText);
          }};
}

// Taking the stamps of one page out of highlights on it, whose texts are `swept`.
Prepared takingOut(const std::vector<std::string>& stamps, const std::vector<std::string>& swept) {
  std::vector<TextAnnotation> records;
  for (const std::string& text : swept) {
    records.push_back(test::mark(Text(std::to_string(records.size()))));
    records.back().text = Text(text);
  }
  TakeOutParams params;
  for (const std::string& stamp : stamps) params.stamps["0"].push_back(Text(stamp));
  return takingOut(records, params);
}

// A highlight that swept up a margin stamp over and over, where stamp and highlight both repeat one syllable.
Prepared repetitiveMarginStamp(size_t bytes) {
  std::string stamp = "Downloaded by";
  while (stamp.size() < 300) stamp += " la";
  std::string swept;
  while (swept.size() < bytes) swept += stamp + " la la. ";
  return takingOut({stamp}, {swept});
}

// A stamp that repeats one syllable for a tenth of the input, in a highlight of copies of it each broken over two
// lines: every syllable of every copy starts runs against every syllable of the stamp.
Prepared longPeriodicMarginStamp(size_t bytes) {
  std::string stamp = "Downloaded by";
  while (stamp.size() < bytes / 10) stamp += " la";
  std::string broken = stamp;
  broken[broken.find(' ', broken.size() / 2)] = '\n';
  std::string swept;
  while (swept.size() < bytes) swept += broken + " ";
  return takingOut({stamp}, {swept});
}

// A highlight that swept up the opening of a margin stamp over and over, between words of the paper: each opening is a
// piece of the stamp, and none is a whole copy.
Prepared stampOpeningsAmongWords(size_t bytes) {
  const std::string stamp = "Downloaded by the University Library of Somewhere on 1 January 2020";
  const std::string opening = stamp.substr(0, 36);
  std::string swept;
  for (uint64_t word = 0; swept.size() < bytes; ++word)
    swept += opening + " " + std::string(test::prose(6, word).bytes()) + " ";
  return takingOut({stamp}, {swept});
}

// Openings of a long stamp among words of the paper, after half a highlight of the stamp's own middle, which is no
// piece of it: a cut looks back no further than a piece that reaches it could start.
Prepared stampOpeningsAfterItsMiddle(size_t bytes) {
  const std::string stamp =
      "Downloaded from the archive of papers " + std::string(test::prose(600, 16).bytes()) + " for personal use only";
  const std::string middle = stamp.substr(40, 3'000);
  std::string swept;
  while (swept.size() < bytes / 2) swept += middle.substr(0, middle.rfind(' ')) + "\n";
  for (uint64_t word = 0; swept.size() < bytes; ++word) {
    swept += stamp.substr(0, 36) + " " + std::string(test::prose(6, word).bytes()) + " ";
  }
  return takingOut({stamp}, {swept});
}

// A page of thousands of download notices, one for each reader, beside a highlight of the paper's own words: half the
// input is stamps, half the highlight, and no stamp is in it.
Prepared manyStampsOnOnePage(size_t bytes) {
  std::vector<std::string> stamps;
  size_t stampBytes = 0;
  for (uint64_t reader = 0; stampBytes < bytes / 2; ++reader) {
    stamps.push_back("Downloaded by reader number " + std::to_string(reader) + " on 1 May 2020");
    stampBytes += stamps.back().size();
  }
  std::string swept;
  for (uint64_t word = 0; swept.size() < bytes / 2; ++word) swept += std::string(test::prose(8, word).bytes()) + " ";
  return takingOut(stamps, {swept});
}

// The openings and closings of a long stamp among words of the paper: thousands of short cuts, each of which has the
// text searched again only near itself.
Prepared stampEndsAmongWords(size_t bytes) {
  const std::string stamp =
      "Downloaded from the archive of papers " + std::string(test::prose(2'000, 16).bytes()) + " for personal use only";
  const std::string opening = stamp.substr(0, 36);
  const std::string closing = stamp.substr(stamp.size() - 30);
  std::string swept;
  for (uint64_t word = 0; swept.size() < bytes; ++word) {
    swept += opening + " " + std::string(test::prose(3, word).bytes()) + " " + closing + " ";
  }
  return takingOut({stamp}, {swept});
}

// One long notice beside thousands of short highlights, each holding a piece of it: what is worked out about the stamp
// serves every highlight.
Prepared longStampManyHighlights(size_t bytes) {
  const std::string stamp =
      "Downloaded from the archive of papers " + std::string(test::prose(bytes / 16, 16).bytes()) + " for personal use";
  const size_t bytesPerRecord = test::jsonOf(test::documentOf({test::mark("0")})).size();
  std::vector<std::string> swept;
  for (size_t sweptBytes = stamp.size(); sweptBytes < bytes; sweptBytes += bytesPerRecord + swept.back().size()) {
    swept.push_back(stamp.substr(0, 36) + " " + std::string(test::prose(8, swept.size()).bytes()));
  }
  return takingOut({stamp}, swept);
}

// A highlight that swept up hundreds of a page's notices, each once and whole, between words of the paper.
Prepared manyStampsWholeInOneHighlight(size_t bytes) {
  std::vector<std::string> stamps;
  std::string swept;
  for (uint64_t reader = 0; swept.size() < bytes / 2; ++reader) {
    stamps.push_back("Downloaded by reader number " + std::to_string(reader) + " on 1 May 2020. " +
                     std::string(test::prose(160, reader).bytes()));
    swept += std::string(test::prose(6, reader).bytes()) + "\n" + stamps.back() + "\n";
  }
  return takingOut(stamps, {swept});
}

// A page of thousands of download notices alike but for the reader, and a highlight that swept up each of them broken
// over two lines: every window of a notice but the reader's number names every notice.
Prepared manyStampsBrokenInOneHighlight(size_t bytes) {
  std::vector<std::string> stamps;
  std::string swept;
  for (uint64_t reader = 0; swept.size() < bytes / 2; ++reader) {
    stamps.push_back("Downloaded by reader number " + std::to_string(reader) + " on 1 May 2020");
    swept += std::string(test::prose(6, reader).bytes()) + " Downloaded by reader\nnumber " + std::to_string(reader) +
             " on 1 May 2020 ";
  }
  return takingOut(stamps, {swept});
}

// The same, where each notice runs on over a second line, so that pieces of it are cut off at the line too.
Prepared manyStampsOfTwoLinesInOneHighlight(size_t bytes) {
  std::vector<std::string> stamps;
  std::string swept;
  for (uint64_t reader = 0; swept.size() < bytes / 2; ++reader) {
    const std::string number = std::to_string(reader);
    stamps.push_back("Downloaded by reader number " + number + " on 1 May 2020.\nFor personal use only.");
    swept += std::string(test::prose(6, reader).bytes()) + " Downloaded by reader\nnumber " + number +
             " on 1 May 2020.\nFor personal use only. ";
  }
  return takingOut(stamps, {swept});
}

// A page of notices alike but for the reader, each closing with a sentence of one syllable over and over, and a
// highlight of that syllable alone: from every key of it, the walk through the notices' trees follows that sentence.
Prepared treeStampKeysRepeated(size_t bytes, const std::string& syllable) {
  std::vector<std::string> stamps;
  for (uint64_t reader = 0; reader < 32; ++reader) {
    std::string stamp = "Downloaded by reader " + std::to_string(reader) + " on 1 May 2020. La";
    while (stamp.size() < 120) stamp += syllable;
    stamps.push_back(stamp);
  }
  std::string swept;
  while (swept.size() < bytes) swept += syllable;
  return takingOut(stamps, {swept});
}

// A page of long download notices alike but for the reader, three quarters of the input, and hundreds of highlights,
// each on that page and on a page of its own that holds a short notice of its own: each highlight holds one notice of
// the shared page whole. Every highlight stands on other pages, yet the shared page's notices are prepared once.
Prepared stampsOfASharedPageInHighlightsOfTwoPages(size_t bytes) {
  TakeOutParams params;
  std::vector<std::string> shared;
  for (size_t stampBytes = 0; stampBytes < bytes * 3 / 4; stampBytes += shared.back().size()) {
    shared.push_back("Downloaded by the reader of this paper " + std::string(test::prose(70, 7).bytes()) + " number " +
                     std::to_string(shared.size()) + " on 1 May 2020");
    params.stamps["0"].push_back(Text(shared.back()));
  }
  std::vector<TextAnnotation> records;
  for (size_t sweptBytes = 0; sweptBytes < bytes / 4;) {
    const auto page = static_cast<int64_t>(records.size() + 2);
    const std::string own = "Downloaded by reader " + std::to_string(page) + " of page " + std::to_string(page);
    params.stamps[Text(std::to_string(page - 1))].push_back(Text(own));
    records.push_back(test::placed(test::mark(Text(std::to_string(records.size()))), test::lineQuad(50, 700, page)));
    records.back().positions.insert(records.back().positions.begin(), test::lineQuad());
    records.back().text = Text(std::string(test::prose(6, records.size()).bytes()) + " " +
                               shared[records.size() % shared.size()] + " " + own + " and more words");
    sweptBytes += records.back().text->bytes().size() + own.size() + 300;
  }
  return takingOut(records, params);
}

// Sixty pages, each with a long notice of its own, half the input, and highlights that each stand on all of them, each
// with words of its own as long as a notice and one page's notice: the pages' notices are joined for searching once,
// not once for each highlight.
Prepared stampsOfPagesSharedByManyHighlights(size_t bytes) {
  constexpr int64_t pageCount = 60;
  const size_t noticeBytes = bytes / 2 / pageCount;
  TakeOutParams params;
  std::vector<std::string> notices;
  for (int64_t page = 0; page < pageCount; ++page) {
    std::string notice = "Journal page " + std::to_string(page);
    for (uint64_t seed = 0; notice.size() < noticeBytes; ++seed) {
      notice += " " + std::string(test::prose(40, static_cast<uint64_t>(page) * 1'000 + seed).bytes());
    }
    notices.push_back(notice);
    params.stamps[Text(std::to_string(page))].push_back(Text(notice));
  }
  std::vector<TextAnnotation> records;
  for (size_t sweptBytes = 0; sweptBytes < bytes / 2;) {
    TextAnnotation record = test::mark(Text(std::to_string(records.size())));
    record.positions.clear();
    for (int64_t page = 1; page <= pageCount; ++page) record.positions.push_back(test::lineQuad(50, 700, page));
    std::string words = "Words of highlight " + std::to_string(records.size());
    for (uint64_t seed = 0; words.size() < noticeBytes; ++seed) {
      words += " " + std::string(test::prose(40, 1'000'000 + records.size() * 1'000 + seed).bytes());
    }
    record.text = Text(words + " " + notices[records.size() % notices.size()]);
    sweptBytes += record.text->bytes().size() + 100 * pageCount;
    records.push_back(std::move(record));
  }
  return takingOut(records, params);
}

// A page of one long notice, half the input, and two short ones that highlights of one letter over and over hold one
// within another, so that each highlight is searched for form by form: the long notice, longer than every highlight,
// costs none of them its length.
Prepared longStampBesideHighlightsOfOverlappingForms(size_t bytes) {
  const std::vector<std::string> stamps = {std::string(bytes / 2, 'b'), std::string(16, 'a'), std::string(17, 'a')};
  std::vector<std::string> swept;
  for (size_t sweptBytes = 0; sweptBytes < bytes / 2; sweptBytes += swept.back().size() + 200) {
    swept.push_back(std::string(40 + swept.size(), 'a'));
  }
  return takingOut(stamps, swept);
}

// Marks that a reader's devices made all over one line, each brought in by an earlier merge, merged again with the
// pull that holds them: every record is a copy that may have been pushed of another in its place.
Prepared marksInOnePlace(size_t bytes) {
  const auto pullOf = [](size_t count) {
    std::vector<WireRemoteAnnotation> remotes;
    for (size_t index = 0; index < count; ++index)
      remotes.push_back(test::remoteMark(Text("K" + std::to_string(index))));
    return test::jsonOf(remotes);
  };
  const auto documentHolding = [](const std::string& pull) {
    return test::stringAt(test::call(quirela_sync_merge_remote, test::jsonOf(test::documentOf({})), pull), "doc");
  };
  const std::string sample = pullOf(16);
  const size_t count = bytes * 16 / (sample.size() + documentHolding(sample).size());
  auto pull = std::make_shared<std::string>(pullOf(count));
  auto document = std::make_shared<std::string>(documentHolding(*pull));
  return {document->size() + pull->size(),
          [document, pull] { return callsAndFrees(quirela_sync_merge_remote, *document, *pull); }};
}

// The document and the pull that `build` makes of as many marks as fill about `bytes`, as a sample of 16 marks tells,
// and a call that takes them.
template <class Build, class Call>
Prepared ofMarks(size_t bytes, const Build& build, const Call& call) {
  const auto sample = build(16);
  const size_t count = bytes * 16 / (sample.first.size() + sample.second.size());
  auto [documentText, pullText] = build(count);
  auto document = std::make_shared<std::string>(std::move(documentText));
  auto pull = std::make_shared<std::string>(std::move(pullText));
  return {document->size() + pull->size(), [document, pull, call] { return call(*document, *pull); }};
}

// Marks that this device made all over one line and pushed, and a pull that holds their items and as many marks of
// another reader on that line: each newcomer is asked about beside every record in its place.
Prepared newMarksInOnePlace(size_t bytes) {
  const auto build = [](size_t count) {
    test::SeededRandom random;
    const Occasion occasion{test::longAgo, random};
    auto document = test::documentOf({});
    std::vector<WireRemoteAnnotation> remotes;
    for (size_t index = 0; index < count; ++index) {
      const TextAnnotation& record = document.annotations.emplace_back(
          test::pending(test::synced(test::mark(Text("a" + std::to_string(index))), Text("M" + std::to_string(index))),
                        AnnotationPendingOp::none));
      document.changeLog.push_back(AnnotationHistoryEntry::make(AnnotationHistoryAction::created, record, Text("me"),
                                                                "Ada", std::nullopt, occasion));
      WireRemoteAnnotation& item = remotes.emplace_back(RemoteSync::makeDTO(record));
      item.profileId = "me";
    }
    for (size_t index = 0; index < count; ++index) {
      WireRemoteAnnotation& theirs = remotes.emplace_back(test::remoteMark(Text("N" + std::to_string(index))));
      theirs.text = "their words";
      theirs.profileId = "them";
      theirs.created = theirs.lastModified;
    }
    return std::pair(test::jsonOf(document), test::jsonOf(remotes));
  };
  return ofMarks(bytes, build, [](const std::string& document, const std::string& pull) {
    return callsAndFrees(quirela_sync_merge_remote, document, pull);
  });
}

// Marks that an earlier merge brought in all over one line from items made at `itemsMade`, merged again with a pull
// that holds those items and as many marks of the same reader there, in other words, made at `othersMade`.
Prepared marksBesideThoseBroughtIn(size_t bytes, Timestamp itemsMade, Timestamp othersMade) {
  const auto pullsOf = [=](size_t count) {
    std::vector<WireRemoteAnnotation> remotes;
    for (size_t index = 0; index < count; ++index) {
      WireRemoteAnnotation& item = remotes.emplace_back(test::remoteMark(Text("M" + std::to_string(index)), itemsMade));
      item.created = item.lastModified;
    }
    const std::string mine = test::jsonOf(remotes);
    for (size_t index = 0; index < count; ++index) {
      WireRemoteAnnotation& other =
          remotes.emplace_back(test::remoteMark(Text("E" + std::to_string(index)), othersMade));
      other.text = "other words";
      other.created = other.lastModified;
    }
    return std::pair(mine, test::jsonOf(remotes));
  };
  const auto documentHolding = [](const std::string& pull) {
    return test::stringAt(test::call(quirela_sync_merge_remote, test::jsonOf(test::documentOf({})), pull), "doc");
  };
  const auto sample = pullsOf(16);
  const size_t count = bytes * 16 / (sample.second.size() + documentHolding(sample.first).size());
  auto [mine, all] = pullsOf(count);
  auto document = std::make_shared<std::string>(documentHolding(mine));
  auto pull = std::make_shared<std::string>(std::move(all));
  return {document->size() + pull->size(),
          [document, pull] { return callsAndFrees(quirela_sync_merge_remote, *document, *pull); }};
}

// The others made before any of the marks: the dates alone tell that none is a push of a record here.
Prepared marksMadeBeforeMineInOnePlace(size_t bytes) {
  return marksBesideThoseBroughtIn(bytes, test::longAgo, Timestamp{test::longAgo.milliseconds - 60'000});
}

// From a service whose clock runs a year ahead of the device's, the others dated half a year ahead: by the dates, each
// may have been made while every mark here lived and before its item, and only their words tell them apart.
Prepared marksDatedAheadInOnePlace(size_t bytes) {
  constexpr int64_t day = 86'400'000;
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return marksBesideThoseBroughtIn(bytes, Timestamp{now.count() + 365 * day}, Timestamp{now.count() + 182 * day});
}

// Marks that this device made all over one line and whose creates wait for their replies, and a pull that holds as
// many marks of another reader on that line, in another colour and with other words, made before any of them: the dates
// alone tell that none is a push of a waiting mark, so each newcomer is asked about beside every one.
Prepared newcomersBesideWaitingMarks(size_t bytes) {
  const auto build = [](size_t count) {
    test::SeededRandom random;
    const Occasion occasion{test::longAgo, random};
    auto document = test::documentOf({});
    for (size_t index = 0; index < count; ++index) {
      const TextAnnotation& record = document.annotations.emplace_back(
          test::pending(test::mark(Text("a" + std::to_string(index))), AnnotationPendingOp::create));
      document.changeLog.push_back(AnnotationHistoryEntry::make(AnnotationHistoryAction::created, record, Text("me"),
                                                                "Ada", std::nullopt, occasion));
    }
    std::vector<WireRemoteAnnotation> remotes;
    for (size_t index = 0; index < count; ++index) {
      WireRemoteAnnotation& theirs = remotes.emplace_back(
          test::remoteMark(Text("N" + std::to_string(index)), test::after(test::longAgo, -60'000)));
      theirs.color = AnnotationColors::underline;
      theirs.text = "their words";
      theirs.profileId = "them";
      theirs.created = theirs.lastModified;
    }
    return std::pair(test::jsonOf(document), test::jsonOf(remotes));
  };
  return ofMarks(bytes, build, [](const std::string& document, const std::string& pull) {
    return callsAndFrees(quirela_sync_merge_remote, document, pull);
  });
}

// A pull of records that carry nothing, not even an id: each takes part in no step of the merge.
Prepared pullOfEmptyRecords(size_t bytes) {
  auto pull = std::make_shared<std::string>("[");
  while (pull->size() + 4 < bytes) *pull += "{},";
  *pull += "{}]";
  auto document = std::make_shared<std::string>(test::jsonOf(test::documentOf({})));
  return {document->size() + pull->size(),
          [document, pull] { return callsAndFrees(quirela_sync_merge_remote, *document, *pull); }};
}

// A mark in conflict as the duplicate of a mark brought in, and the many marks that earlier merges brought in all over
// its line: keeping the mark asks of each whether it is a copy to retire, by its item and by the first entry of its
// log.
Prepared resolveAmongCopiesInOnePlace(size_t bytes) {
  const auto build = [](size_t count) {
    test::SeededRandom random;
    const Occasion occasion{test::longAgo, random};
    auto document = test::documentOf({});
    TextAnnotation& own = document.annotations.emplace_back(
        test::pending(test::synced(test::mark("a"), "M"), AnnotationPendingOp::conflict));
    own.conflictKind = AnnotationConflictKind::duplicate;
    document.changeLog.push_back(
        AnnotationHistoryEntry::make(AnnotationHistoryAction::created, own, Text("me"), "Ada", std::nullopt, occasion));
    std::vector<WireRemoteAnnotation> remotes{RemoteSync::makeDTO(own)};
    for (size_t index = 0; index < count; ++index) {
      const TextAnnotation& copy = document.annotations.emplace_back(
          test::pending(test::synced(test::mark(Text("c" + std::to_string(index))), Text("K" + std::to_string(index))),
                        AnnotationPendingOp::none));
      document.changeLog.push_back(AnnotationHistoryEntry::make(AnnotationHistoryAction::syncedFromRemote, copy,
                                                                Text("me"), "Ada", std::nullopt, occasion));
      remotes.push_back(RemoteSync::makeDTO(copy));
    }
    return std::pair(test::jsonOf(document), test::jsonOf(remotes));
  };
  return ofMarks(bytes, build, [](const std::string& document, const std::string& pull) {
    return callsAndFrees(quirela_annotations_resolve, document, R"({"localId":"a","choice":"keepLocal"})", pull);
  });
}

// A mark in conflict as a duplicate, waiting for its first item, beside many marks of another colour that wait for
// theirs, and an item of each made since in its box: no item is the mark's push, so keeping it asks of each item
// whether one of the other marks may have been pushed as it, by what the log tells of that mark.
Prepared resolveBesideManyWaitingMarks(size_t bytes) {
  const auto build = [](size_t count) {
    test::SeededRandom random;
    const Occasion occasion{test::longAgo, random};
    auto document = test::documentOf({});
    TextAnnotation& own =
        document.annotations.emplace_back(test::inConflict(test::mark("a"), AnnotationConflictKind::duplicate));
    own.color = AnnotationColors::underline;
    document.changeLog.push_back(
        AnnotationHistoryEntry::make(AnnotationHistoryAction::created, own, Text("me"), "Ada", std::nullopt, occasion));
    std::vector<WireRemoteAnnotation> remotes;
    for (size_t index = 0; index < count; ++index) {
      const TextAnnotation& other = document.annotations.emplace_back(
          test::pending(test::mark(Text("w" + std::to_string(index))), AnnotationPendingOp::create));
      document.changeLog.push_back(AnnotationHistoryEntry::make(AnnotationHistoryAction::created, other, Text("me"),
                                                                "Ada", std::nullopt, occasion));
      WireRemoteAnnotation& push = remotes.emplace_back(RemoteSync::makeDTO(other));
      push.id = Text("K" + std::to_string(index));
      push.created = push.lastModified = Text(formatDate(test::after(test::longAgo, 1'000), DateStyle::milliseconds));
    }
    return std::pair(test::jsonOf(document), test::jsonOf(remotes));
  };
  return ofMarks(bytes, build, [](const std::string& document, const std::string& pull) {
    return callsAndFrees(quirela_annotations_resolve, document, R"({"localId":"a","choice":"keepLocal"})", pull);
  });
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"pattern_backtracking", backtrackingPattern},
      {"caption_label_repeated", repeatedCaptionLabel},
      {"running_rows_at_one_height", runningRowsAtOneHeight},
      {"footnotes_chained", chainedFootnotes},
      {"drop_capitals_crowded", crowdedDropCapitals},
      {"pieces_of_formulas_in_one_column",
       [](size_t bytes) {
         return piecesOfOneColumn(bytes, [](size_t row, size_t rows) {
           return row + 3 < rows ? "a + b = c, x + y = z and" : "three rows of words open the column and";
         });
       }},
      {"pieces_of_code_in_one_column",
       [](size_t bytes) {
         return piecesOfOneColumn(bytes, [](size_t row, size_t) {
           return std::string(2 * (row % 7), ' ') + (row % 2 ? "for i in 1..n do" : "x := x + i;");
         });
       }},
      {"bands_of_many_pages", bandsOfManyPages},
      {"pieces_of_one_word_rows_in_one_column",
       [](size_t bytes) { return piecesOfOneColumn(bytes, [](size_t, size_t) { return "x"; }); }},
      {"inline_tails_of_every_row", tailsOfEveryRow},
      {"ink_windows_among_one_letter", windowsAmongOneLetter},
      {"ink_span_over_short_lines", spanOverShortLines},
      {"ink_span_keys_of_a_long_grapheme", spanKeysOfALongGrapheme},
      {"ink_span_over_citations", spanOverCitations},
      {"ink_spans_of_one_start", spansOfOneStart},
      {"ink_span_over_numbers_and_signs", spanOverNumbersAndSigns},
      {"ink_windows_quoted_elsewhere", windowsQuotedOnOtherPages},
      {"ink_windows_on_long_blocks", windowsOnAPageOfLongBlocks},
      {"ink_windows_beside_long_block", windowsBesideABlockOverAllPages},
      {"ink_head_after_blanks", headAfterBlanks},
      {"margin_stamp_repetitive", repetitiveMarginStamp},
      {"margin_stamp_long_periodic", longPeriodicMarginStamp},
      {"margin_stamp_openings", stampOpeningsAmongWords},
      {"margin_stamp_after_its_middle", stampOpeningsAfterItsMiddle},
      {"margin_stamp_many_on_one_page", manyStampsOnOnePage},
      {"margin_stamp_ends_among_words", stampEndsAmongWords},
      {"margin_stamp_long_by_many_highlights", longStampManyHighlights},
      {"margin_stamp_many_whole_in_one", manyStampsWholeInOneHighlight},
      {"margin_stamp_many_alike_broken", manyStampsBrokenInOneHighlight},
      {"margin_stamp_many_alike_two_lines", manyStampsOfTwoLinesInOneHighlight},
      {"margin_stamp_tree_keys_in_one_word", [](size_t bytes) { return treeStampKeysRepeated(bytes, "la"); }},
      {"margin_stamp_tree_keys_in_words", [](size_t bytes) { return treeStampKeysRepeated(bytes, " la"); }},
      {"margin_stamp_shared_page_in_many_highlights", stampsOfASharedPageInHighlightsOfTwoPages},
      {"margin_stamp_pages_shared_by_many_highlights", stampsOfPagesSharedByManyHighlights},
      {"margin_stamp_long_beside_overlapping_forms", longStampBesideHighlightsOfOverlappingForms},
      {"audit_overlapping_lines", overlappingLines},
      {"floats_cited_on_one_page", floatsCitedOnOnePage},
      {"floats_staggered_on_one_page", floatsStaggeredOnOnePage},
      {"captions_beside_paragraphs", captionsBesideParagraphs},
      {"block_id_huge", hugeBlockId},
      {"section_title_huge", hugeSectionTitle},
      {"sync_marks_in_one_place", marksInOnePlace},
      {"sync_new_marks_in_one_place", newMarksInOnePlace},
      {"sync_marks_made_before_mine_in_one_place", marksMadeBeforeMineInOnePlace},
      {"sync_marks_dated_ahead_in_one_place", marksDatedAheadInOnePlace},
      {"sync_newcomers_beside_waiting_marks", newcomersBesideWaitingMarks},
      {"sync_pull_of_empty_records", pullOfEmptyRecords},
      {"sync_resolve_among_copies_in_one_place", resolveAmongCopiesInOnePlace},
      {"sync_resolve_beside_many_waiting_marks", resolveBesideManyWaitingMarks},
  };
  return all;
}

struct Measured {
  size_t inputBytes = 0;
  double seconds = 0;
  double firstSeconds = 0;
  double peakMiB = 0;
  bool succeeded = false;
};

// In a child process, so that the peak is of this call alone, and so that a stall can be stopped.
std::optional<Measured> measure(const Case& each, size_t bytes) {
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    alarm(patienceSeconds);
    const Prepared prepared = each.prepare(bytes);
    Measured measured{.inputBytes = prepared.inputBytes};
    const auto first = std::chrono::steady_clock::now();
    measured.succeeded = prepared.call();
    const auto start = std::chrono::steady_clock::now();
    measured.firstSeconds = std::chrono::duration<double>(start - first).count();
    size_t calls = 0;
    do {
      measured.succeeded = prepared.call() && measured.succeeded;
      ++calls;
      measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (measured.seconds < leastMeasuredSeconds || calls < leastMeasuredCalls);
    measured.seconds /= static_cast<double>(calls);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    measured.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
    const ssize_t written = write(channel[1], &measured, sizeof measured);
    _exit(written == sizeof measured ? 0 : 1);
  }
  close(channel[1]);
  Measured measured;
  const ssize_t got = child > 0 ? read(channel[0], &measured, sizeof measured) : -1;
  close(channel[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return got == sizeof measured ? std::optional(measured) : std::nullopt;
}

bool run(const Case& each) {
  constexpr std::array sizesInBytes{megabyte / 4, megabyte / 2, megabyte};
  std::vector<Measured> sizes(sizesInBytes.size());
  for (int round = 0; round < rounds; ++round) {
    for (size_t size = 0; size < sizesInBytes.size(); ++size) {
      const auto measured = measure(each, sizesInBytes[size]);
      if (!measured) {
        std::printf("%-28s %10zu  stopped after %u s\n", each.name, sizesInBytes[size], patienceSeconds);
        return false;
      }
      Measured& fastest = sizes[size];
      if (round == 0) {
        fastest = *measured;
        continue;
      }
      const bool allSucceeded = fastest.succeeded && measured->succeeded;
      const double firstSeconds = std::min(fastest.firstSeconds, measured->firstSeconds);
      const double peakMiB = std::max(fastest.peakMiB, measured->peakMiB);
      if (measured->seconds < fastest.seconds) fastest = *measured;
      fastest.succeeded = allSucceeded;
      fastest.firstSeconds = firstSeconds;
      fastest.peakMiB = peakMiB;
    }
  }
  bool isWithinTargets = true;
  for (const Measured& measured : sizes) {
    std::printf("%-28s %10zu %10.1f ms (first %.1f ms) %8.1f MiB%s\n", each.name, measured.inputBytes,
                measured.seconds * 1000, measured.firstSeconds * 1000, measured.peakMiB,
                measured.succeeded ? "" : "  (the call failed)");
    isWithinTargets = isWithinTargets && std::max(measured.seconds, measured.firstSeconds) <= mostSeconds &&
                      measured.peakMiB <= mostMiB;
  }
  const Measured& smallest = sizes.front();
  const Measured& largest = sizes.back();
  const double sizeRatio = static_cast<double>(largest.inputBytes) / static_cast<double>(smallest.inputBytes);
  const double exponent = std::log(largest.seconds / smallest.seconds) / std::log(sizeRatio);
  // What a host that calls once meets, which finds no memory ready: beside the growth, not judged, since a single call
  // of a few milliseconds is at the mercy of the machine's other work.
  const double firstExponent = std::log(largest.firstSeconds / smallest.firstSeconds) / std::log(sizeRatio);
  const bool isTooSteep = exponent > steepestGrowth;
  std::printf("%-28s growth exponent %.2f (first calls %.2f)%s\n", each.name, exponent, firstExponent,
              isTooSteep ? "  (over target)" : "");
  return isWithinTargets && !isTooSteep;
}

}  // namespace
}  // namespace quirela

int main(int argc, char** argv) {
  bool allWithinTargets = true;
  for (const quirela::Case& each : quirela::cases()) {
    bool isAsked = argc == 1;
    for (int arg = 1; arg < argc; ++arg) isAsked = isAsked || std::strcmp(argv[arg], each.name) == 0;
    if (isAsked) allWithinTargets = quirela::run(each) && allWithinTargets;
  }
  return allWithinTargets ? 0 : 1;
}
