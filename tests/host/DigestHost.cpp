// Prints one digest for each document that it is given, over everything that a fixed set of exports returns for it,
// so that two builds, or the same build before and after a change, can be compared with `diff`.
//
//   quirela_digests ROOT FILE...   one line per file: the digest, then the file's path from ROOT
//   quirela_digests --samples      one line per sample call of the host tests that reads neither clock nor randomness
//   quirela_digests --calls FILE   the calls whose digest is taken for one file, one per line, to find what differs
//
// A file in a folder named after a document family (annotations, ink, interchange, placement, reading) holds the
// inputs of that family's fuzz target; any other file is read as a PDF. A digest is SHA-256 over, for each call in
// turn, its name, then "failed" or the length and the SHA-256 of what it returned, so a failure counts as much as a
// result does.
#include <algorithm>
#include <array>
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
#include "platform/Digests.hpp"
#include "quirela/quirela.h"
#include "support/Files.hpp"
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

  std::string digest() const { return hexadecimal(sha256(asBytes(text_))); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Body text is set at about this size in most papers; the passes need one.
constexpr double assumedBodySize = 10;
constexpr int32_t paragraphRole = 4;
const std::string everywhere = "[[-1e9,-1e9,1e9,1e9]]";

void digestLines(Transcript& out, int64_t pdf) {
  const std::vector<TableRow> rows = extractedRows(pdf);
  const ScopedLines lines(callPlain(quirela_lines_open, pdf, -1, lineTable(rows, RowPart::head)));
  const int32_t count = quirela_lines_count(lines);
  out.add("lines_count", int64_t{count});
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
}

void digestPdf(Transcript& out, const std::string& bytes) {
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
  digestLines(out, pdf);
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

Transcript digestFile(const std::filesystem::path& path) {
  const std::string bytes = readFile(path.string());
  const std::string family = path.parent_path().filename().string();
  Transcript out;
  if (family == "annotations") {
    digestAnnotations(out, bytes);
  } else if (family == "ink") {
    digestInk(out, bytes);
  } else if (family == "interchange") {
    digestInterchange(out, bytes);
  } else if (family == "placement") {
    digestPlacement(out, bytes);
  } else if (family == "reading") {
    digestReading(out, bytes);
  } else {
    digestPdf(out, bytes);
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

void printSamples() {
  const SampleHandles handles;
  for (const SampleCall& sample : sampleCalls()) {
    if (readsClockOrRandomness.contains(sample.name)) continue;
    Transcript out;
    out.add(sample.name, sample.run(sample.words(handles)));
    std::printf("%s  sample/%s\n", out.digest().c_str(), sample.name.c_str());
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
      std::fputs(digestFile(std::filesystem::path(arguments[1])).text().c_str(), stdout);
      return 0;
    }
    if (arguments.empty() || arguments[0].starts_with("--")) {
      std::fprintf(stderr, "usage: quirela_digests ROOT FILE... | --samples | --calls FILE\n");
      return 2;
    }
    const std::filesystem::path root(arguments[0]);
    for (const std::string_view file : arguments.subspan(1)) {
      const std::filesystem::path path(file);
      const std::string digest = digestFile(path).digest();
      std::printf("%s  %s\n", digest.c_str(), path.lexically_relative(root).generic_string().c_str());
    }
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "quirela_digests: %s\n", failure.what());
    return 1;
  }
}
