// The archive exports, and the archive's JSON form: indented, with every date in whole seconds.
#include <string_view>
#include <tuple>
#include <utility>

#include "annotations/AnnotationWire.hpp"
#include "interchange/Archive.hpp"
#include "platform/ExportFrame.hpp"
#include "platform/json/Json.hpp"
#include "quirela/interchange.h"

using namespace quirela;

// Serves twice: to read the host's parameters, and as the first part of the archive's own fields
// below. A field added here therefore shows up in both forms, and this specialization has to stay
// ahead of the one that uses it.
template <>
inline constexpr auto json::fields<ArchiveMakeParams> = json::record(   //
    json::field("title", &ArchiveMakeParams::title),                    //
    json::field("zoteroItemKey", &ArchiveMakeParams::zoteroItemKey),    //
    json::field("zoteroFilehash", &ArchiveMakeParams::zoteroFilehash),  //
    json::field("contentSha1", &ArchiveMakeParams::contentSha1));

template <>
inline constexpr auto json::fields<ArchiveApplyParams> =
    json::record(json::field("bindToZotero", &ArchiveApplyParams::bindToZotero));

template <>
inline constexpr auto json::fields<ArchivePayload::InkPageArchive> = json::record(  //
    json::field("pageIndex", &ArchivePayload::InkPageArchive::pageIndex),           //
    json::field("drawingBase64", &ArchivePayload::InkPageArchive::drawingBase64));

// The host's parameters lie flat beside the archive's own fields, not in an object of their own.
// An empty change log or list of suppressed ids leaves no key behind, while inkPages is not marked
// that way.
template <>
inline constexpr auto json::fields<ArchivePayload> = std::tuple_cat(            //
    json::fields<ArchiveMakeParams>,                                            //
    json::record(json::field("schemaVersion", &ArchivePayload::schemaVersion),  //
                 json::field("exportedAt", &ArchivePayload::exportedAt),        //
                 json::field("fileId", &ArchivePayload::fileId),                //
                 json::field("annotations", &ArchivePayload::annotations),      //
                 json::field("inkPages", &ArchivePayload::inkPages),            //
                 json::field("suppressedRemoteAnnotationIDs", &ArchivePayload::suppressedRemoteAnnotationIDs)
                     .omittedIfEmpty(),                                                  //
                 json::field("changeLog", &ArchivePayload::changeLog).omittedIfEmpty(),  //
                 json::field("neutralInk", &ArchivePayload::neutralInk)));

namespace {

constexpr json::Options archiveWriting{.dates = DateStyle::wholeSeconds, .indented = true};
// An archive that does have fractions of a second keeps them.
constexpr json::Options archiveReading = AnnotationWire::options;

// Ink that does not read must not cost the user the backup of the annotations.
std::optional<InkNeutralDocument> inkIfSound(std::optional<std::string_view> ink) {
  // Ink that was not passed and ink that does not read both end as nullopt, so the archive is made
  // without ink and the result does not say which it was.
  return ink ? json::tryRead<InkNeutralDocument>(*ink) : std::nullopt;
}

}  // namespace

// Decodes the document, lets Archive::make take it apart, and writes the archive as indented JSON.
// Document and parameters are required; the ink goes through dataIn instead, since an archive can
// do without it.
uint8_t* quirela_archive_make(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                              const uint8_t* ink, int32_t inkLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const std::string_view docIn = required(doc, docLen);
    const std::string_view paramsIn = required(params, paramsLen);
    auto document = AnnotationWire::decode(docIn);
    const auto makeParams = json::read<ArchiveMakeParams>(paramsIn);
    auto carried = inkIfSound(dataIn(ink, inkLen));
    const auto archive = Archive::make(std::move(document), makeParams, std::move(carried), systemClock().now());
    return json::write(archive, archiveWriting);
  });
}

// Answers with a whole new document built from the archive. The annotations of the document passed
// in are not merged into it, so a host that stores the result in place of the old document gives
// those up.
uint8_t* quirela_archive_apply(const uint8_t* doc, int32_t docLen, const uint8_t* archive, int32_t archiveLen,
                               const uint8_t* params, int32_t paramsLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const std::string_view docIn = required(doc, docLen);
    const std::string_view archiveIn = required(archive, archiveLen);
    const std::string_view paramsIn = required(params, paramsLen);
    // The only thing taken from the current document, which must still decode as a whole. The
    // result thus belongs to the file the host has open, and not to the file id that the archive
    // carries.
    Text fileId = AnnotationWire::decode(docIn).fileId;
    auto payload = json::read<ArchivePayload>(archiveIn, archiveReading);
    const auto applyParams = json::read<ArchiveApplyParams>(paramsIn);
    const auto document = Archive::apply(std::move(payload), std::move(fileId), applyParams, systemClock().now());
    // Written in the document's own form, not in the indented one with whole seconds that archives
    // use.
    return AnnotationWire::encode(document);
  });
}
