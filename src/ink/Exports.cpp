// The exports that make and edit ink documents. Those that compare and merge them are in PolicyExports.cpp.

#include "ink/InkEditing.hpp"
#include "ink/InkWire.hpp"
#include "ink/NoteInk.hpp"
#include "ink/ULID.hpp"
#include "platform/ExportFrame.hpp"
#include "platform/text/Operations.hpp"
#include "quirela/ink.h"

using namespace quirela;

namespace {

// Where the calling device's unsaved state takes its turn among the device ids.
constexpr const char* localStateKey = "__local__";

// Room for an edited document: what it was and a little more than what the edit brings.
size_t rewrittenLength(int32_t docLen, int32_t paramsLen) {
  constexpr size_t slack = 4096;
  return static_cast<size_t>(docLen) + 2 * static_cast<size_t>(paramsLen) + slack;
}

template <class Params>
uint8_t* exportEdit(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes, int32_t paramsLen,
                    int32_t* outLen, void (*edit)(InkNeutralDocument&, const Params&)) {
  return exportBytes(outLen, [&] {
    const std::string_view docIn = required(docBytes, docLen);
    const std::string_view paramsIn = required(paramsBytes, paramsLen);
    json::KeptText kept;
    auto document = InkNeutralDocument::decodeKeepingSpelling(docIn, kept);
    const auto params = json::read<Params>(paramsIn);
    edit(document, params);
    return json::written(document, rewrittenLength(docLen, paramsLen));
  });
}

}  // namespace

uint8_t* quirela_ulid(int32_t* outLen) {
  // The generator advances even when there is nowhere to put the length.
  std::optional<std::string> id;
  exportVoid([&] { id = ULID::systemGenerator().make().bytes(); });
  return exportBytes(outLen, [&] { return id; });
}

uint8_t* quirela_ink_schema(int32_t* outLen) {
  return exportBytes(outLen, [] { return json::write(InkSchemaNumbers{}); });
}

uint8_t* quirela_ink_empty(const uint8_t* fileIdBytes, int32_t fileIdLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const std::string_view fileId = required(fileIdBytes, fileIdLen);
    require(text::isValidUtf8(fileId), "the file id is not UTF-8");
    return InkNeutralDocument{.fileId = Text(fileId), .updatedAt = systemClock().now()}.encode();
  });
}

uint8_t* quirela_ink_load(const uint8_t* bytes, int32_t len, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    json::KeptText kept;
    return json::written(InkNeutralDocument::decodeKeepingSpelling(required(bytes, len), kept),
                         rewrittenLength(len, 0));
  });
}

uint8_t* quirela_ink_add_stroke(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes, int32_t paramsLen,
                                int32_t* outLen) {
  return exportEdit<AddStrokeParams>(
      docBytes, docLen, paramsBytes, paramsLen, outLen, [](auto& document, auto& params) {
        InkEditing::addStroke(document, params, systemClock().now(), ULID::systemGenerator());
      });
}

uint8_t* quirela_ink_add_reading_stroke(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                        int32_t paramsLen, int32_t* outLen) {
  return exportEdit<AddReadingStrokeParams>(
      docBytes, docLen, paramsBytes, paramsLen, outLen, [](auto& document, auto& params) {
        InkEditing::addReadingStroke(document, params, systemClock().now(), ULID::systemGenerator());
      });
}

uint8_t* quirela_ink_remove_stroke(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                   int32_t paramsLen, int32_t* outLen) {
  return exportEdit<RemoveStrokeParams>(
      docBytes, docLen, paramsBytes, paramsLen, outLen,
      [](auto& document, auto& params) { InkEditing::removeStroke(document, params, systemClock().now()); });
}

uint8_t* quirela_ink_set_zotero_keys(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                     int32_t paramsLen, int32_t* outLen) {
  return exportEdit<SetZoteroKeysParams>(
      docBytes, docLen, paramsBytes, paramsLen, outLen, [](auto& document, auto& params) {
        InkEditing::setZoteroKeys(document, params, systemClock().now(), ULID::systemGenerator());
      });
}

uint8_t* quirela_ink_rewrite_reading_bucket(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                            int32_t paramsLen, int32_t* outLen) {
  return exportEdit<RewriteReadingBucketParams>(
      docBytes, docLen, paramsBytes, paramsLen, outLen,
      [](auto& document, auto& params) { InkEditing::rewriteReadingBucket(document, params, systemClock().now()); });
}

uint8_t* quirela_ink_set_note_strokes(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                      int32_t paramsLen, int32_t* outLen) {
  return exportEdit<SetNoteStrokesParams>(
      docBytes, docLen, paramsBytes, paramsLen, outLen, [](auto& document, auto& params) {
        NoteInk::setStrokes(document, params, systemClock().now(), ULID::systemGenerator());
      });
}

uint8_t* quirela_ink_retire_notes(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                  int32_t paramsLen, int32_t* outLen) {
  return exportEdit<NoteKeysParams>(docBytes, docLen, paramsBytes, paramsLen, outLen, [](auto& document, auto& params) {
    NoteInk::retire(document, params, systemClock().now());
  });
}

uint8_t* quirela_ink_without_notes(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                   int32_t paramsLen, int32_t* outLen) {
  return exportEdit<NoteKeysParams>(docBytes, docLen, paramsBytes, paramsLen, outLen, NoteInk::leaveOut);
}

uint8_t* quirela_ink_set_paper_card(const uint8_t* docBytes, int32_t docLen, const uint8_t* cardBytes, int32_t cardLen,
                                    int32_t* outLen) {
  return exportEdit<InkNeutralPaperCard>(docBytes, docLen, cardBytes, cardLen, outLen, [](auto& document, auto& card) {
    document.setPaperCard(InkNeutralPaperCard::newer(document.paperCard, card));
  });
}

uint8_t* quirela_ink_set_reading_state(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                       int32_t paramsLen, int32_t* outLen) {
  return exportEdit<SetReadingStateParams>(
      docBytes, docLen, paramsBytes, paramsLen, outLen, [](auto& document, auto& params) {
        document.setReadingState(params.state, params.deviceId, systemClock().now());
      });
}

uint8_t* quirela_ink_fold_reading_state(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                        int32_t paramsLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const std::string_view docIn = required(docBytes, docLen);
    const std::string_view paramsIn = required(paramsBytes, paramsLen);
    auto states = InkNeutralDocument::decode(docIn).readingState.value_or(ReadingStates());
    const auto params = json::read<FoldReadingStateParams>(paramsIn);
    if (params.local) states.insert_or_assign(Text(localStateKey), *params.local);
    return json::write(FoldedReadingState{InkNeutralReadingState::fold(states)});
  });
}
