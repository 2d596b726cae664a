/*
 * The functions through which a host works on an annotation document as bytes. Nothing is kept
 * here between calls: all but the one that makes an empty document take the whole document, decode
 * it, work on the copy and return bytes for the result. Most go through one of two templates:
 * exportEdit writes the document anew whatever the edit did, while exportPass does so only when
 * the pass reports a change. Those with other inputs or another result spell out the same steps
 * themselves. Each hands its work to exportBytes as a function.
 */
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "annotations/AnnotationWire.hpp"
#include "annotations/ParameterFields.hpp"
#include "platform/ExportFrame.hpp"
#include "platform/json/Json.hpp"
#include "platform/text/Operations.hpp"
#include "quirela/annotations.h"

using namespace quirela;

namespace {

// Reads the document and the parameters, applies the edit and writes the document again. Like every export here it
// takes all its inputs before it reads any, and reads them in the order they are passed.
template <class Params, class Edit>
uint8_t* exportEdit(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen, int32_t* outLen,
                    const Edit& edit) {
  // The views only point into the host's buffers, which therefore have to stay unchanged until the
  // call returns. The edit works on the decoded document, so an edit that throws midway leaves the
  // host's bytes as they were.
  return exportBytes(outLen, [&] {
    const std::string_view docIn = required(doc, docLen);
    const std::string_view paramsIn = required(params, paramsLen);
    auto document = AnnotationWire::decode(docIn);
    const auto parameters = json::read<Params>(paramsIn);
    edit(document, parameters, Occasion::present());
    return AnnotationWire::written(document);
  });
}

// The same for a pass that often finds nothing to do. The host then gets its own bytes back and need not store them.
template <class Params, class Pass>
uint8_t* exportPass(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen, int32_t* outLen,
                    const Pass& pass) {
  return exportBytes(outLen, [&] {
    const std::string_view input = required(doc, docLen);
    const std::string_view paramsIn = required(params, paramsLen);
    auto document = AnnotationWire::decode(input);
    const auto parameters = json::read<Params>(paramsIn);
    // The result of the pass alone decides which bytes go back. A pass that changed the document
    // and returned false would lose its change, because the input is then returned in its place.
    if (pass(document, parameters, Occasion::present())) return AnnotationWire::written(document);
    // Both returns of this lambda must have one type, and written() gives a Writer, so the input
    // is passed on through a Writer too.
    json::Writer unchanged;
    unchanged.raw(input);
    return unchanged;
  });
}

}  // namespace

uint8_t* quirela_annotations_empty(const uint8_t* fileId, int32_t fileIdLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const std::string_view id = required(fileId, fileIdLen);
    // The bytes come straight from the host and carry no promise about their encoding, so they are
    // checked before they become a Text.
    require(text::isValidUtf8(id), "the file id is not UTF-8");
    return AnnotationWire::encode({.fileId = Text(id), .updatedAt = systemClock().now()});
  });
}

// Applies no edit and takes no time stamp. The host gets the document as decode understood it, in
// the form that the edits write.
uint8_t* quirela_annotations_load(const uint8_t* doc, int32_t docLen, int32_t* outLen) {
  return exportBytes(outLen, [&] { return AnnotationWire::written(AnnotationWire::decode(required(doc, docLen))); });
}

// The new record comes back only as part of the whole document; there is no separate result that
// names it.
uint8_t* quirela_annotations_add(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                                 int32_t* outLen) {
  return exportEdit<AddAnnotationParams>(doc, docLen, params, paramsLen, outLen, AnnotationEdits::add);
}

// The record is marked as deleted and stays in the document. Deleting it a second time changes
// nothing, yet the document is still decoded and written again, as exportEdit does not ask whether
// anything changed.
uint8_t* quirela_annotations_delete(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                                    int32_t* outLen) {
  return exportEdit<DeleteParams>(doc, docLen, params, paramsLen, outLen, AnnotationEdits::remove);
}

uint8_t* quirela_annotations_move_sticky(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                                         int32_t* outLen) {
  return exportEdit<MoveStickyParams>(doc, docLen, params, paramsLen, outLen, AnnotationEdits::moveSticky);
}

uint8_t* quirela_annotations_set_color(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                                       int32_t* outLen) {
  return exportEdit<SetColorParams>(doc, docLen, params, paramsLen, outLen, AnnotationEdits::setColor);
}

uint8_t* quirela_annotations_update_text(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                                         int32_t* outLen) {
  return exportEdit<UpdateTextParams>(doc, docLen, params, paramsLen, outLen, AnnotationEdits::updateText);
}

// A geometry that the record already has leaves it alone, but the host still gets a newly written
// document and cannot tell from the call that nothing happened.
uint8_t* quirela_annotations_update_geometry(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                             int32_t paramsLen, int32_t* outLen) {
  return exportEdit<UpdateGeometryParams>(doc, docLen, params, paramsLen, outLen, AnnotationEdits::updateGeometry);
}

uint8_t* quirela_annotations_restore(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                                     int32_t* outLen) {
  return exportEdit<RestoreParams>(doc, docLen, params, paramsLen, outLen, AnnotationEdits::restore);
}

// Spelled out because exportEdit has room for one block of parameters, and this takes the remote
// records as well. They come last, after the choice.
uint8_t* quirela_annotations_resolve(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                                     const uint8_t* remote, int32_t remoteLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const std::string_view docIn = required(doc, docLen);
    const std::string_view paramsIn = required(params, paramsLen);
    const std::string_view remoteIn = required(remote, remoteLen);
    auto document = AnnotationWire::decode(docIn);
    const auto choice = json::read<ResolveParams>(paramsIn);
    const auto remoteRecords = json::read<std::vector<WireRemoteAnnotation>>(remoteIn);
    AnnotationEdits::resolve(document, choice, remoteRecords, Occasion::present());
    return AnnotationWire::written(document);
  });
}

// The snapshot is a whole document and is decoded like one. It stands before the parameters,
// whereas resolve takes its parameters second; the pointers have the same type, so the compiler
// does not notice a swap.
uint8_t* quirela_annotations_revert(const uint8_t* doc, int32_t docLen, const uint8_t* snapshot, int32_t snapshotLen,
                                    const uint8_t* params, int32_t paramsLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const std::string_view docIn = required(doc, docLen);
    const std::string_view snapshotIn = required(snapshot, snapshotLen);
    const std::string_view paramsIn = required(params, paramsLen);
    auto document = AnnotationWire::decode(docIn);
    auto before = AnnotationWire::decode(snapshotIn);
    const auto action = json::read<RevertParams>(paramsIn);
    // The snapshot is not needed after this call, so it is handed over by move and must not be
    // read below.
    AnnotationEdits::revert(document, std::move(before), action, Occasion::present());
    return AnnotationWire::written(document);
  });
}

// Only reads the document. What comes back is the list of subjects, not a document, so the host
// must not store it in the document's place.
uint8_t* quirela_annotations_anchors(const uint8_t* doc, int32_t docLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const auto document = AnnotationWire::decode(required(doc, docLen));
    return json::write(AnnotationAnchors::subjects(document), AnnotationWire::options);
  });
}

// Goes through exportPass, so setAnchors has to return whether it changed the document.
uint8_t* quirela_annotations_set_anchors(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                                         int32_t* outLen) {
  return exportPass<SetAnchorsParams>(doc, docLen, params, paramsLen, outLen, AnnotationAnchors::setAnchors);
}

uint8_t* quirela_annotations_set_glyphs(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                                        int32_t* outLen) {
  return exportPass<SetGlyphsParams>(doc, docLen, params, paramsLen, outLen, AnnotationAnchors::setGlyphs);
}

uint8_t* quirela_annotations_reanchor(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                                      int32_t* outLen) {
  return exportPass<ReanchorParams>(doc, docLen, params, paramsLen, outLen, AnnotationAnchors::reanchor);
}

uint8_t* quirela_annotations_take_out_margin_stamps(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                                    int32_t paramsLen, int32_t* outLen) {
  return exportPass<TakeOutParams>(doc, docLen, params, paramsLen, outLen, MarginStampText::takingOut);
}

// renameAnnotations takes no occasion, so the lambda drops it to fit the call that exportPass
// makes. Its result is passed on, and when it is false the host gets its own bytes back.
uint8_t* quirela_annotations_rename(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                                    int32_t* outLen) {
  const auto rename = [](AnnotationDocumentFile& document, const RenameParams& renames, const Occasion&) {
    return renameAnnotations(document, renames);
  };
  return exportPass<RenameParams>(doc, docLen, params, paramsLen, outLen, rename);
}
