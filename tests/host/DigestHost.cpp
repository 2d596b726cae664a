// Prints one digest for each document that it is given, over everything that a fixed set of exports returns for it,
// so that two builds, or the same build before and after a change, can be compared with `diff`.
//
//   quirela_digests ROOT FILE...   one line per file: the digest, then the file's path from ROOT; for a PDF a second
//                                  one, over the questions about its lines, named "<path>#lines-questions"
//   quirela_digests --samples      one line per sample call of the host tests that reads neither clock nor randomness,
//                                  and one per case of margin-stamp removal below, without its clock fields and ids
//   quirela_digests --calls FILE   the calls whose digest is taken for one file, one per line, to find what differs
//
// A file in a folder named after a document family (annotations, ink, interchange, placement, reading) holds the
// inputs of that family's fuzz target; any other file is read as a PDF. A digest is SHA-256 over, for each call in
// turn, its name, then "failed" or the length and the SHA-256 of what it returned, so a failure counts as much as a
// result does.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/SampleCall.hpp"
#include "platform/Bytes.hpp"
#include "platform/Digests.hpp"
#include "quirela/quirela.h"
#include "support/Files.hpp"
#include "support/JsonText.hpp"
#include "support/LinesHost.hpp"

using namespace quirela;
using namespace quirela::test;

namespace {

class Transcript {
 public:
  void add(std::string_view call, const std::optional<std::string>& result) {
    text_ += call;
    if (result) {
      text_ += " " + std::to_string(result->size()) + " " + hexadecimal(sha256(asBytes(*result)));
    } else {
      text_ += " failed";
    }
    text_ += '\n';
  }

  void add(std::string_view call, int64_t number) { add(call, std::optional(std::to_string(number))); }

  // Every bit of a real counts but those of a NaN, whose sign a processor chooses.
  void add(std::string_view call, double real) {
    add(call, std::optional(std::isnan(real) ? "NaN" : std::string(reinterpret_cast<const char*>(&real), sizeof real)));
  }

  std::string digest() const { return hexadecimal(sha256(asBytes(text_))); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Body text is set at about this size in most papers; the passes need one.
constexpr double assumedBodySize = 10;
constexpr int32_t paragraphRole = 4;
const std::string everywhere = "[[-1e9,-1e9,1e9,1e9]]";

// The yes-or-no and number questions that take a row and the rows before it, in the shapes that they take.
struct RowQuestion {
  int32_t code;
  int32_t rowsBefore;
};
constexpr std::array<RowQuestion, 24> rowQuestions{
    {{1, 0},  {2, 0},  {3, 2},  {4, 1},  {5, 2},  {6, 2},  {7, 2},  {8, 0},  {9, 0},  {10, 0}, {11, 2}, {12, 0},
     {13, 0}, {14, 1}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 1}, {24, 0}, {27, 0}, {28, 0}, {29, 0}, {30, 0}}};
// Takes a text offset behind the row, and is asked about each line's start.
constexpr int32_t labelFaceQuestion = 15;
constexpr int32_t takenByMarginBandQuestion = 18;

Reals spacingPairs(const std::optional<std::string>& spacing) {
  Reals pairs;
  if (!spacing) return pairs;
  for (ByteReader in(asBytes(*spacing).subspan(8)); !in.atEnd();) pairs.push_back(in.float64());
  return pairs;
}

// The questions of quirela_lines_call, _call_f64 and _call_rows about every row, and the restating of the table.
void digestLineQuestions(Transcript& out, int64_t lines, const std::vector<TableRow>& rows, const std::string& table) {
  const auto count = static_cast<int32_t>(rows.size());
  const Numbers roles(rows.size(), paragraphRole);
  const Reals spacing = spacingPairs(tryCall(quirela_lines_spacing, lines, roles));
  const Reals bodySize{assumedBodySize};
  for (int32_t row = 0; row < count; ++row) {
    for (const auto [code, rowsBefore] : rowQuestions) {
      Numbers args{row};
      for (int32_t before = 1; before <= rowsBefore; ++before) args.push_back(std::max(row - before, 0));
      if (code == labelFaceQuestion) args.push_back(0);
      out.add("lines_call", int64_t{callPlain(quirela_lines_call, lines, code, args)});
      out.add("lines_call_f64", callPlain(quirela_lines_call_f64, lines, code, args,
                                          code == takenByMarginBandQuestion ? bodySize : spacing));
    }
  }
  Reals rightEdges;
  for (const TableRow& row : rows) rightEdges.push_back(row.line.right());
  out.add("lines_call_f64", callPlain(quirela_lines_call_f64, lines, 20, Numbers(), rightEdges));

  const Numbers groups = pageGroups(rows);
  Numbers pageCountAndRoles{groups.front()};
  pageCountAndRoles.insert(pageCountAndRoles.end(), roles.begin(), roles.end());
  out.add("lines_call_rows", tryCall(quirela_lines_call_rows, lines, 21, pageCountAndRoles));
  out.add("lines_call_rows", tryCall(quirela_lines_call_rows, lines, 22, roles));
  out.add("lines_call_rows", tryCall(quirela_lines_call_rows, lines, 23, pageCountAndRoles));
  for (size_t at = 1; at < groups.size(); at += 1 + static_cast<size_t>(groups[at])) {
    const Numbers page(groups.begin() + static_cast<ptrdiff_t>(at) + 1,
                       groups.begin() + static_cast<ptrdiff_t>(at) + 1 + groups[at]);
    out.add("lines_call_rows", tryCall(quirela_lines_call_rows, lines, 25, page));
    out.add("lines_call_rows", tryCall(quirela_lines_call_rows, lines, 26, page));
  }

  for (const int64_t source : {int64_t{0}, lines}) {
    const ScopedLines restated(callPlain(quirela_lines_restate, source, table));
    const int32_t restatedCount = quirela_lines_count(restated);
    out.add("lines_restate", int64_t{restatedCount});
    if (restatedCount >= 0)
      out.add("lines_units_range", tryCall(quirela_lines_units_range, restated, 0, restatedCount));
  }
}

void digestLines(Transcript& out, Transcript& questions, int64_t pdf) {
  const std::vector<TableRow> rows = extractedRows(pdf);
  const std::string table = lineTable(rows, RowPart::head);
  const ScopedLines lines(callPlain(quirela_lines_open, pdf, -1, table));
  const int32_t count = quirela_lines_count(lines);
  out.add("lines_count", int64_t{count});
  questions.add("lines_count", int64_t{count});
  if (count < 0) return;
  const Numbers groups = pageGroups(rows);
  out.add("lines_units_range", tryCall(quirela_lines_units_range, lines, 0, count));
  out.add("lines_spacing", tryCall(quirela_lines_spacing, lines, Numbers(rows.size(), paragraphRole)));
  out.add("lines_learn_bands", tryCall(quirela_lines_learn_bands, lines, groups));
  out.add("lines_mark_pieces", tryCall(quirela_lines_mark_pieces, lines, groups, assumedBodySize));
  for (int32_t row = 0; row < count; ++row) {
    out.add("lines_box", tryCall(quirela_lines_box, lines, row));
    out.add("lines_dropped", tryCall(quirela_lines_dropped, lines, row));
  }
  digestLineQuestions(questions, lines, rows, table);
}

void digestPdf(Transcript& out, Transcript& questions, const std::string& bytes) {
  const ScopedPdf pdf(callPlain(quirela_pdf_open, bytes));
  const int32_t pages = quirela_pdf_page_count(pdf);
  out.add("pdf_page_count", int64_t{pages});
  if (pages < 0) return;
  out.add("pdf_embedded_structure", tryCall(quirela_pdf_embedded_structure, pdf, -1));
  out.add("pdf_font_names", tryCall(quirela_pdf_font_names, pdf, pages, INT32_MAX));
  for (int32_t page = 0; page < pages; ++page) {
    out.add("pdf_page_glyphs", tryCall(quirela_pdf_page_glyphs, pdf, page));
    out.add("pdf_page_artifacts", tryCall(quirela_pdf_page_artifacts, pdf, page));
    out.add("pdf_glyph_runs", tryCall(quirela_pdf_glyph_runs, pdf, page, everywhere));
    out.add("lines_assemble", tryCall(quirela_lines_assemble, pdf, page));
  }
  digestLines(out, questions, pdf);
}

template <size_t count>
std::array<std::string_view, count> pieces(std::string_view input, char separator = '\n') {
  std::array<std::string_view, count> result;
  for (std::string_view& piece : result) {
    piece = input.substr(0, input.find(separator));
    input.remove_prefix(std::min(piece.size() + 1, input.size()));
  }
  return result;
}

#define RECORD(function, ...) out.add(#function, tryCall(function, __VA_ARGS__))

// Only calls that read neither the clock nor the random source, so that the digest is the same in every run.
void digestAnnotations(Transcript& out, std::string_view input) {
  const auto [document, params, other] = pieces<3>(input);
  RECORD(quirela_annotations_load, document);
  RECORD(quirela_annotations_anchors, document);
  RECORD(quirela_annotations_rename, document, params);
}

void digestInk(Transcript& out, std::string_view input) {
  const auto [document, params, other] = pieces<3>(input);
  RECORD(quirela_ink_identity_policy, params);
  RECORD(quirela_ink_written_basis, params);
  RECORD(quirela_ink_fold_generations, params);
  RECORD(quirela_ink_load, document);
  RECORD(quirela_ink_fold_reading_state, document, params);
  RECORD(quirela_ink_without_notes, document, params);
  RECORD(quirela_ink_set_paper_card, document, params);
  RECORD(quirela_merge_ink_documents, document, other);
  RECORD(quirela_merge_ink_round, document, other);
  RECORD(quirela_merge_ink_round, other, document);
  RECORD(quirela_ink_same_content, document, other);
}

void digestInterchange(Transcript& out, std::string_view input) {
  const auto [document, params, outside] = pieces<3>(input);
  RECORD(quirela_sync_plan_deletes, document, outside);
  RECORD(quirela_sync_pending_pushes, document);
  RECORD(quirela_sync_create_body, document, params);
  RECORD(quirela_sync_update_body, document, params);
  RECORD(quirela_zotero_annotations_decode, outside);
  RECORD(quirela_zotero_ink_decode, outside);
  RECORD(quirela_zotero_ink_write, params);
  RECORD(quirela_zotero_ink_patch, params);
  RECORD(quirela_translation_key, params);
  RECORD(quirela_translation_key, outside);
  RECORD(quirela_translation_share_merge, params, outside);
}

void digestPlacement(Transcript& out, std::string_view input) { RECORD(quirela_ink_place, input); }

void digestReading(Transcript& out, std::string_view input) {
  const auto [model, heights] = pieces<2>(input, '\0');
  RECORD(quirela_reading_prepare, model);
  RECORD(quirela_reading_endnote_ids, model);
  RECORD(quirela_reading_audit, model, heights.empty() ? std::string_view(R"({"1":792})") : heights);
}

#undef RECORD

// The transcripts of one file, each printed on a line of its own: the exports, then for a PDF the questions about its
// lines, under the file's name with "#lines-questions" behind it.
struct FileTranscripts {
  Transcript exports;
  std::optional<Transcript> lineQuestions;
};

FileTranscripts digestFile(const std::filesystem::path& path) {
  const std::string bytes = readFile(path.string());
  const std::string family = path.parent_path().filename().string();
  FileTranscripts out;
  if (family == "annotations") {
    digestAnnotations(out.exports, bytes);
  } else if (family == "ink") {
    digestInk(out.exports, bytes);
  } else if (family == "interchange") {
    digestInterchange(out.exports, bytes);
  } else if (family == "placement") {
    digestPlacement(out.exports, bytes);
  } else if (family == "reading") {
    digestReading(out.exports, bytes);
  } else {
    digestPdf(out.exports, out.lineQuestions.emplace(), bytes);
  }
  return out;
}

// The sample calls whose results hold the time or fresh ids.
const std::set<std::string, std::less<>> readsClockOrRandomness = {
    "quirela_ulid",
    "quirela_annotations_empty",
    "quirela_annotations_add",
    "quirela_annotations_delete",
    "quirela_annotations_move_sticky",
    "quirela_annotations_set_color",
    "quirela_annotations_update_text",
    "quirela_annotations_update_geometry",
    "quirela_annotations_restore",
    "quirela_annotations_resolve",
    "quirela_annotations_revert",
    "quirela_annotations_set_anchors",
    "quirela_annotations_set_glyphs",
    "quirela_annotations_reanchor",
    "quirela_annotations_take_out_margin_stamps",
    "quirela_ink_empty",
    "quirela_ink_add_stroke",
    "quirela_ink_add_reading_stroke",
    "quirela_ink_remove_stroke",
    "quirela_ink_set_zotero_keys",
    "quirela_ink_rewrite_reading_bucket",
    "quirela_ink_set_note_strokes",
    "quirela_ink_retire_notes",
    "quirela_ink_set_reading_state",
    "quirela_sync_merge_remote",
    "quirela_sync_apply",
    "quirela_archive_make",
    "quirela_archive_apply",
};

// Margin-stamp removal over highlights on one to three pages, each page with stamps of its own and stamps that other
// pages hold too, and over the change log's summaries and before-images.
namespace stamps {

const std::string notice = "Downloaded by Jane Q. Doe on 12 March 2021. For personal use only, all rights reserved.";
const std::string banner = "Journal of Results 12";
// As long as each other, and overlapping in "Journal of Results 12 Vol 3 2021": the one searched first is cut.
const std::string journal = "Journal of Results 12";
const std::string volume = "Results 12 Vol 3 2021";
const std::string printed = "Printed in the Europe";
const std::string stamped = "2024-01-02T03:04:05.678Z";

// Words of the paper. Enough of them make a highlight longer than its pages' stamps, which are then searched together.
std::string prose(int words) {
  std::string text;
  for (int word = 0; word < words; ++word) {
    text += (word % 9 == 8 ? "\n" : " ") + std::string("w") + std::to_string(word);
  }
  return text;
}

std::string quotation(std::string_view id, std::initializer_list<int> pages, std::string_view words,
                      std::string_view kind = "highlight") {
  std::string positions;
  for (const int page : pages) {
    positions += (positions.empty() ? "" : ",") + std::string(R"({"top_left":{"x":50,"y":700},"bottom_right":)") +
                 R"({"x":150,"y":690},"page":)" + std::to_string(page) + "}";
  }
  return R"({"id":")" + std::string(id) + R"(","kind":")" + std::string(kind) + R"(","positions":[)" + positions +
         R"(],"color":{"r":255,"g":212,"b":0},"lastModified":")" + stamped + R"(","pendingOp":"none","text":)" +
         jsonString(words) + "}";
}

std::string entry(std::string_view id, std::string_view annotationId, std::string_view summary,
                  const std::string& before) {
  return R"({"id":")" + std::string(id) + R"(","at":")" + stamped + R"(","action":"updated","annotationId":")" +
         std::string(annotationId) + R"(","actorDisplayName":"Ada","summary":)" + jsonString(summary) +
         R"(,"before":)" + before + "}";
}

std::string document(const std::vector<std::string>& annotations, const std::vector<std::string>& log = {}) {
  const auto joined = [](const std::vector<std::string>& items) {
    std::string list;
    for (const std::string& item : items) list += (list.empty() ? "" : ",") + item;
    return list;
  };
  return R"({"fileId":"f","updatedAt":")" + stamped + R"(","annotations":[)" + joined(annotations) +
         R"(],"changeLog":[)" + joined(log) + "]}";
}

// The stamps of each page by its index, from the first.
std::string onPages(const std::vector<std::vector<std::string>>& byPage) {
  std::string pages;
  for (size_t page = 0; page < byPage.size(); ++page) {
    std::string list;
    for (const std::string& stamp : byPage[page]) list += (list.empty() ? "" : ",") + jsonString(stamp);
    pages += (pages.empty() ? "\"" : ",\"") + std::to_string(page) + "\":[" + list + "]";
  }
  return R"({"stamps":{)" + pages + "}}";
}

struct Case {
  std::string name;
  std::string document;
  std::string params;
};

std::vector<Case> cases() {
  const std::string overlap = "p " + journal + " Vol 3 2021 q";
  const std::string longOverlap = overlap + prose(120);
  const std::string closingUp = "x Journal of " + printed + " Results 12 y";
  const std::string pieces =
      "a DOWN-\nLOADED by Ｊáne Q. Doe on 12 March 2021. For personal use only, all rights "
      "re\u00ADserved. b Downloaded by Jane c use only, all rights reserved. d";
  const std::vector<std::string> overlapping = {
      quotation("short", {1, 2}, overlap),
      quotation("long", {1, 2}, longOverlap),
      quotation("closing", {1, 2}, closingUp),
      quotation("three", {1, 2, 3}, overlap + " " + banner),
      quotation("first", {1}, overlap),
      quotation("second", {2}, longOverlap),
      quotation("under", {1, 2}, overlap, "underline"),
  };
  std::vector<std::string> crowded;
  for (int stamp = 0; stamp < 40; ++stamp) crowded.push_back("Downloaded by reader number " + std::to_string(stamp));
  std::vector<std::string> many;
  for (int mark = 0; mark < 12; ++mark) {
    const std::string words = prose(mark * 7) + " " + (mark % 2 == 0 ? banner : notice) + prose(mark) + " " +
                              crowded[static_cast<size_t>(mark)];
    many.push_back(quotation("m" + std::to_string(mark), {1 + mark % 3, 2 + mark % 3, 4}, words));
  }
  const std::string quoted = quotation("b", {1, 2}, banner + " earlier " + notice);
  const std::vector<std::string> log = {
      entry("e1", "a", notice + " and " + banner, quoted),
      entry("e2", "gone", "x " + volume, quotation("gone", {2, 3}, overlap)),
      entry("e3", "a", banner, quotation("a", {3}, "y " + banner)),
  };
  const std::string withLog = document({quotation("a", {1, 3}, "a " + notice + " b " + banner)}, log);
  return {
      {"overlap-in-page-order", document(overlapping), onPages({{journal, notice}, {volume, notice}, {banner}})},
      {"overlap-reversed", document(overlapping), onPages({{volume, notice}, {journal, notice}, {banner}})},
      {"shared-stamp", document(overlapping), onPages({{volume}, {journal, volume}, {banner, printed}})},
      {"shared-stamps-and-closing-up", document(overlapping), onPages({{banner}, {printed, banner, volume}, {}})},
      {"closing-up-past-a-stamp-held-before", document({quotation("a", {1, 2}, closingUp)}),
       onPages({{banner, notice}, {printed, banner, notice}})},
      {"stamp-on-every-page", document(many), onPages({{banner}, {banner}, {banner, notice}, {banner}, {notice}})},
      {"notices-in-pieces", document({quotation("a", {1, 2}, pieces), quotation("b", {2, 3}, pieces)}),
       onPages({{banner}, {notice}, {notice, banner}})},
      {"crowded-page", document(many), onPages({crowded, {notice}, {banner}, {}})},
      {"before-images", withLog, onPages({{banner}, {}, {notice, banner}})},
  };
}

// Without what reads the clock or the random source: the times, and the ids of change-log entries.
std::optional<std::string> withoutClock(const std::optional<std::string>& result) {
  if (!result) return result;
  return jsonWithout(*result, [](json::Node object, std::string_view key) {
    return key == "lastModified" || key == "updatedAt" || key == "at" || (key == "id" && object.find("annotationId"));
  });
}

}  // namespace stamps

void printSamples() {
  const SampleHandles handles;
  for (const SampleCall& sample : sampleCalls()) {
    if (readsClockOrRandomness.contains(sample.name)) continue;
    Transcript out;
    out.add(sample.name, sample.run(sample.words(handles)));
    std::printf("%s  sample/%s\n", out.digest().c_str(), sample.name.c_str());
  }
  for (const auto& [name, document, params] : stamps::cases()) {
    Transcript out;
    out.add("quirela_annotations_take_out_margin_stamps",
            stamps::withoutClock(tryCall(quirela_annotations_take_out_margin_stamps, document, params)));
    std::printf("%s  sample/quirela_annotations_take_out_margin_stamps/%s\n", out.digest().c_str(), name.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string_view> all(argv + 1, argv + argc);
    const std::span<const std::string_view> arguments(all);
    if (arguments.size() == 1 && arguments[0] == "--samples") {
      printSamples();
      return 0;
    }
    if (arguments.size() == 2 && arguments[0] == "--calls") {
      const FileTranscripts transcripts = digestFile(std::filesystem::path(arguments[1]));
      std::fputs(transcripts.exports.text().c_str(), stdout);
      if (transcripts.lineQuestions) std::fputs(transcripts.lineQuestions->text().c_str(), stdout);
      return 0;
    }
    if (arguments.empty() || arguments[0].starts_with("--")) {
      std::fprintf(stderr, "usage: quirela_digests ROOT FILE... | --samples | --calls FILE\n");
      return 2;
    }
    const std::filesystem::path root(arguments[0]);
    for (const std::string_view file : arguments.subspan(1)) {
      const std::filesystem::path path(file);
      const FileTranscripts transcripts = digestFile(path);
      const std::string name = path.lexically_relative(root).generic_string();
      std::printf("%s  %s\n", transcripts.exports.digest().c_str(), name.c_str());
      if (transcripts.lineQuestions) {
        std::printf("%s  %s#lines-questions\n", transcripts.lineQuestions->digest().c_str(), name.c_str());
      }
    }
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "quirela_digests: %s\n", failure.what());
    return 1;
  }
}
