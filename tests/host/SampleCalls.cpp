/*
 * Builds the list of valid calls that sampleCalls returns. Small JSON texts come first: documents
 * with marks or strokes, remote listings, and fragments without their braces. The family functions
 * pair these with exports, and sampleCalls joins the families once. The texts are tied together by
 * id: commands name ids such as mark, torn, entry and the stroke A, so an id changed in a document
 * must change in the commands too. Some arguments are themselves made by calling exports while the
 * list is built.
 */
#include "host/SampleCall.hpp"
#include "quirela/quirela.h"
#include "support/Files.hpp"
#include "support/JsonText.hpp"

// The name and the function come from one token and so cannot differ; settle relies on the name to
// close a handle. Commas inside Numbers{8, 6, 7} split the macro's arguments, but __VA_ARGS__ puts
// them back together. A literal's type must suit the parameter: 10.0 fills the real of its Word,
// while 10 would fill the integer and leave a double parameter with 0.
#define SAMPLE(function, ...) SampleCall(#function, function, {__VA_ARGS__})

namespace quirela::test {
namespace {

using enum Resource;
using enum Input::Takes;

// The top has the larger y, 700 against 688, so y grows upwards and the box is 12 high.
const std::string quads = R"([{"top_left":{"x":72,"y":700},"bottom_right":{"x":300,"y":688},"page":1}])";
const std::string points = R"([{"x":1,"y":2,"t":0,"p":1},{"x":3,"y":4,"t":1,"p":1}])";
const std::string date = R"("2025-01-01T00:00:00Z")";
const std::string anchor = R"({"blockID":"b1:00","sectionPath":[],"sourceContentSha1":"sha"})";
// R1 is the mendeleyId of torn in annotationDocument; R2, that of note, is absent, so a call given
// both texts meets one annotation that is listed and one that is not. quads must stay above this
// line, as the globals of a file are initialised in order.
const std::string remotes = R"([{"id":"R1","type":"highlight","text":"theirs","positions":)" + quads + "}]";

// members goes in without braces. It may not be empty or end in a comma, since the closing brace
// follows it directly.
std::string record(const std::string& members) {
  return R"({"color":{"r":1,"g":2,"b":3},"lastModified":)" + date + R"(,"positions":)" + quads + "," + members + "}";
}

std::string annotationDocument() {
  // The text ends in the very stamp that the quirela_annotations_take_out_margin_stamps sample
  // names, and its é takes two bytes in UTF-8, so bytes and characters count differently.
  const std::string mark = record(R"("id":"mark","kind":"highlight","pendingOp":"create",)"
                                  R"("text":"Café words. Downloaded from a library on Monday")");
  const std::string note = record(R"("id":"note","kind":"sticky_note","pendingOp":"delete","mendeleyId":"R2")");
  // In conflict over R1, which remotes lists with another text; the quirela_annotations_resolve
  // sample names this record and passes remotes along.
  const std::string torn =
      record(R"("id":"torn","kind":"highlight","pendingOp":"conflict","conflictKind":"edited","mendeleyId":"R1")");
  // The log entry carries the whole mark as its before, and the quirela_annotations_restore sample
  // refers to it by the id entry.
  return R"({"fileId":"f","updatedAt":)" + date + R"(,"annotations":[)" + mark + "," + note + "," + torn +
         R"(],"changeLog":[{"id":"entry","action":"updated","annotationId":"mark","actorDisplayName":"A","at":)" +
         date + R"(,"before":)" + mark + "}]}";
}

std::string inkDocument(const std::string& strokeId) {
  // One strokes member goes in three places, a page, a reading bucket and a note, so the same
  // stroke id occurs three times in a document.
  const std::string strokes =
      R"("strokes":[{"id":")" + strokeId + R"(","tool":"pen","color":"#000000","width":2,"points":)" + points + "}]";
  return R"({"schema":4,"fileId":"f","updatedAt":)" + date + R"(,"tombstones":{},"pdf":[{"pageIndex":0,)" + strokes +
         R"(}],"reading":[{"bucket":7,)" + strokes + R"(}],"notes":[{"note":"n",)" + strokes + "}]}";
}

// The first three open the same paper from its bytes, its path and a descriptor, and settle
// describes each by its page count. In the others pdf is only a placeholder, which words replaces
// with the handle of the SampleHandles it is given.
std::vector<SampleCall> pdfCalls() {
  return {
      SAMPLE(quirela_pdf_open, readFile(samplePaperPath())),
      SAMPLE(quirela_pdf_open_path, samplePaperPath()),
      SAMPLE(quirela_pdf_open_fd, descriptor),
      SAMPLE(quirela_pdf_page_count, pdf),
      SAMPLE(quirela_pdf_page_glyphs, pdf, 1),
      SAMPLE(quirela_pdf_glyph_runs, pdf, 0, "[[0,0,300,700]]"),
      SAMPLE(quirela_pdf_font_names, pdf, 3, 10),
      SAMPLE(quirela_pdf_embedded_structure, pdf, -1),
      SAMPLE(quirela_pdf_page_artifacts, pdf, 0),
  };
}

std::vector<SampleCall> linesCalls() {
  // These go in as the second argument of the three quirela_lines_call exports, and the arguments
  // after it differ to match: numbers alone, numbers and reals, or one role for each row.
  constexpr int32_t breaksParagraph = 3;
  constexpr int32_t isTakenByMarginBand = 18;
  constexpr int32_t textInMarginBand = 22;
  constexpr int32_t paragraphRole = 4;
  // Made just as the table from which SampleHandles opens its lines, so quirela_lines_restate gets
  // the same rows in the same order.
  const std::string table = lineTable(samplePaperRows(), RowPart::head);
  const Numbers groups = pageGroups(samplePaperRows());
  // Round brackets matter here: they give one role for each row, all of them 4, where braces would
  // mean a list of two numbers.
  const Numbers roles(samplePaperRows().size(), paragraphRole);
  return {
      SAMPLE(quirela_lines_assemble, pdf, 1),
      SAMPLE(quirela_lines_open, pdf, -1, table),
      SAMPLE(quirela_lines_restate, lines, table),
      SAMPLE(quirela_lines_count, lines),
      SAMPLE(quirela_lines_units, lines, 5),
      SAMPLE(quirela_lines_units_range, lines, 2, 5),
      SAMPLE(quirela_lines_box, lines, 5),
      SAMPLE(quirela_lines_dropped, lines, 5),
      SAMPLE(quirela_lines_call, lines, breaksParagraph, Numbers{8, 6, 7}),
      SAMPLE(quirela_lines_call_f64, lines, isTakenByMarginBand, Numbers{0}, Reals{10}),
      SAMPLE(quirela_lines_call_rows, lines, textInMarginBand, roles),
      SAMPLE(quirela_lines_spacing, lines, roles),
      SAMPLE(quirela_lines_learn_bands, lines, groups),
      SAMPLE(quirela_lines_mark_pieces, lines, groups, 10.0),
  };
}

std::vector<SampleCall> readingCalls() {
  // One model serves three exports. The audit's last argument is marked anythingOrNothing, while
  // the other inputs here keep the default, onlyValid.
  const std::string model = readFile(sourcePath("fuzz/corpus/reading/paper.json"));
  return {
      SAMPLE(quirela_reading_prepare, model),
      SAMPLE(quirela_reading_endnote_ids, model),
      SAMPLE(quirela_reading_audit, model, Input(R"({"1":792})", anythingOrNothing)),
      SAMPLE(quirela_ink_place, readFile(sourcePath("fuzz/corpus/placement/split"))),
  };
}

std::vector<SampleCall> annotationCalls() {
  // Its file id is f, the same that the quirela_annotations_revert sample gives to the empty
  // document it makes as its second argument.
  const std::string doc = annotationDocument();
  // Has no braces, so that it can be a whole command, an item of glyphs, or the start of a move
  // that goes on with an anchor.
  const std::string placed = R"("localId":"mark","positions":)" + quads;
  return {
      SAMPLE(quirela_annotations_empty, Input("f", anyText)),
      SAMPLE(quirela_annotations_load, doc),
      SAMPLE(quirela_annotations_add, doc, R"({"positions":)" + quads + "}"),
      SAMPLE(quirela_annotations_delete, doc, R"({"localId":"mark"})"),
      SAMPLE(quirela_annotations_move_sticky, doc, R"({"localId":"note","page":2,"x":1,"y":2})"),
      SAMPLE(quirela_annotations_set_color, doc, R"({"localId":"mark","color":{"r":0,"g":0,"b":0}})"),
      SAMPLE(quirela_annotations_update_text, doc, R"({"localId":"mark","text":"Why?"})"),
      SAMPLE(quirela_annotations_update_geometry, doc, "{" + placed + "}"),
      SAMPLE(quirela_annotations_restore, doc, R"({"entryId":"entry"})"),
      SAMPLE(quirela_annotations_resolve, doc, R"({"localId":"torn","choice":"keepRemote"})", remotes),
      SAMPLE(quirela_annotations_revert, doc, call(quirela_annotations_empty, "f"), R"({"action":"undid"})"),
      SAMPLE(quirela_annotations_anchors, doc),
      SAMPLE(quirela_annotations_set_anchors, doc, R"({"anchors":[{"localId":"mark","anchor":)" + anchor + "}]}"),
      SAMPLE(quirela_annotations_set_glyphs, doc, R"({"sourceContentSha1":"sha","glyphs":[{)" + placed + "}]}"),
      SAMPLE(quirela_annotations_reanchor, doc, R"({"moves":[{)" + placed + R"(,"anchor":)" + anchor + "}]}"),
      SAMPLE(quirela_annotations_take_out_margin_stamps, doc,
             R"({"stamps":{"0":["Downloaded from a library on Monday"]}})"),
      SAMPLE(quirela_annotations_rename, doc, R"({"renames":[{"from":"mark","to":"other"}]})"),
  };
}

std::vector<SampleCall> inkCalls() {
  const std::string doc = inkDocument("A");
  // Differs from doc only in its stroke id, B for A, so the merges meet equal strokes under two
  // ids.
  const std::string other = inkDocument("B");
  const std::string drawing = R"("points":)" + points;
  // Goes through jsonString, unlike anchor, which is pasted into its commands as an object.
  const std::string identity = jsonString(R"({"blockID":"b1:00","kind":"p","sourcePage":1,"prefix120":"words"})");
  // The adding samples name page index 1 and bucket 8, which the document lacks, as it holds 0 and
  // 7; the rewriting sample names bucket 7, which it has.
  return {
      SAMPLE(quirela_ulid),
      SAMPLE(quirela_ink_schema),
      SAMPLE(quirela_ink_empty, Input("f", anyText)),
      SAMPLE(quirela_ink_load, doc),
      SAMPLE(quirela_ink_add_stroke, doc, R"({"pageIndex":1,)" + drawing + "}"),
      SAMPLE(quirela_ink_add_reading_stroke, doc, R"({"bucket":8,"identity":)" + identity + "," + drawing + "}"),
      SAMPLE(quirela_ink_remove_stroke, doc, R"({"strokeId":"A"})"),
      SAMPLE(quirela_ink_set_zotero_keys, doc, R"({"keys":{"A":"KEY"}})"),
      SAMPLE(quirela_ink_rewrite_reading_bucket, doc,
             R"({"bucket":7,"space":"text","strokes":[{"id":"A","width":1,)" + drawing + "}]}"),
      SAMPLE(quirela_ink_set_note_strokes, doc, R"({"note":"m","from":["n"],"strokes":[{)" + drawing + "}]}"),
      SAMPLE(quirela_ink_retire_notes, doc, R"({"notes":["n"]})"),
      SAMPLE(quirela_ink_without_notes, doc, R"({"notes":["n"]})"),
      SAMPLE(quirela_ink_set_paper_card, doc,
             R"({"fields":{},"passages":[],"dropped":0,"modelID":"m","madeAt":)" + date + "}"),
      SAMPLE(quirela_ink_set_reading_state, doc,
             R"({"deviceId":"d","state":{"pageCount":3,"visitedPages":[0],"updatedAt":)" + date + "}}"),
      SAMPLE(quirela_ink_fold_reading_state, doc, "{}"),
      SAMPLE(quirela_merge_ink_documents, doc, other),
      SAMPLE(quirela_merge_ink_round, doc, other),
      SAMPLE(quirela_ink_same_content, doc, other),
      SAMPLE(quirela_ink_fold_generations, R"({"generations":[)" + jsonString(doc) + "," + jsonString(other) + "]}"),
      SAMPLE(quirela_ink_identity_policy, R"({"function":"wireForm","identity":)" + identity + "}"),
      SAMPLE(quirela_ink_written_basis,
             R"({"text":"some words to write on","documentTexts":["some words to write on"]})"),
  };
}

std::vector<SampleCall> interchangeCalls() {
  const std::string doc = annotationDocument();
  // annotationPosition is JSON inside a JSON string, and the raw literal leaves its backslashes
  // for the JSON parser. One item is a highlight and the other is ink; both decode samples get the
  // pair, so each also meets an item of the other type.
  const std::string listing = R"([{"key":"K","version":1,"data":{"itemType":"annotation","annotationType":"highlight",)"
                              R"("annotationPosition":"{\"pageIndex\":0,\"rects\":[[1,2,3,4]]}"}},)"
                              R"({"key":"L","version":1,"data":{"itemType":"annotation","annotationType":"ink",)"
                              R"("annotationPosition":"{\"pageIndex\":0,\"width\":2,\"paths\":[[1,2,3,4]]}"}}])";
  // A fragment for two commands: the write sample puts its own members before it, the patch sample
  // only braces round it.
  const std::string paths = R"("pageIndex":0,"paths":[[1,2,3,4]],"width":2)";
  const std::string translations = R"({"kind":"quirela-translation","documentId":"d","contentSha1":"sha",)"
                                   R"("targetLanguage":"de","entries":[{"key":"k","text":"Wörter"}]})";
  // Made by the library from the same document that it is later applied to, so
  // quirela_archive_make has to work before the list can be built.
  const std::string archive = call(quirela_archive_make, doc, R"({"title":"T"})", inkDocument("A"));
  return {
      SAMPLE(quirela_sync_merge_remote, doc, remotes),
      SAMPLE(quirela_sync_plan_deletes, doc, remotes),
      SAMPLE(quirela_sync_pending_pushes, doc),
      SAMPLE(quirela_sync_create_body, doc, R"({"localId":"mark","documentId":"PARENT"})"),
      SAMPLE(quirela_sync_update_body, doc, R"({"localId":"mark"})"),
      SAMPLE(quirela_sync_apply, doc, R"({"op":"markSynced","localId":"mark","remoteId":"R3"})"),
      SAMPLE(quirela_zotero_annotations_decode, listing),
      SAMPLE(quirela_zotero_ink_decode, listing),
      SAMPLE(quirela_zotero_ink_write, R"({"parentItem":"PARENT","colorHex":"#000000",)" + paths + "}"),
      SAMPLE(quirela_zotero_ink_patch, "{" + paths + "}"),
      SAMPLE(quirela_archive_make, doc, R"({"title":"T"})", Input(inkDocument("A"), anythingOrNothing)),
      SAMPLE(quirela_archive_apply, doc, archive, R"({"bindToZotero":true})"),
      SAMPLE(quirela_translation_key, Input("Café words", anyBytes)),
      SAMPLE(quirela_translation_share_merge, translations, translations),
  };
}

}  // namespace

const std::vector<SampleCall>& sampleCalls() {
  // Built on the first call, which opens the paper, reads files and runs exports. Make that call
  // while memory is not rationed and after this file's globals are initialised. The list then
  // stays in place, as the pointers handed out by words need.
  static const std::vector<SampleCall> all = [] {
    std::vector<SampleCall> calls;
    for (const auto& family :
         {pdfCalls(), linesCalls(), readingCalls(), annotationCalls(), inkCalls(), interchangeCalls()}) {
      calls.insert(calls.end(), family.begin(), family.end());
    }
    return calls;
  }();
  return all;
}

}  // namespace quirela::test
