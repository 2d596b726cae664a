// The archive exports, and the archive's JSON form: indented, with every date in whole seconds.
#include <tuple>

#include "annotations/AnnotationWire.hpp"
#include "interchange/Archive.hpp"
#include "platform/ExportFrame.hpp"
#include "platform/json/Json.hpp"
#include "quirela/interchange.h"

using namespace quirela;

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
  return ink ? json::tryRead<InkNeutralDocument>(*ink) : std::nullopt;
}

}  // namespace

uint8_t* quirela_archive_make(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                              const uint8_t* ink, int32_t inkLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const auto archive = Archive::make(AnnotationWire::decode(required(doc, docLen)),
                                       json::read<ArchiveMakeParams>(required(params, paramsLen)),
                                       inkIfSound(dataIn(ink, inkLen)), systemClock().now());
    return json::write(archive, archiveWriting);
  });
}

uint8_t* quirela_archive_apply(const uint8_t* doc, int32_t docLen, const uint8_t* archive, int32_t archiveLen,
                               const uint8_t* params, int32_t paramsLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const auto document =
        Archive::apply(json::read<ArchivePayload>(required(archive, archiveLen), archiveReading),
                       AnnotationWire::decode(required(doc, docLen)).fileId,
                       json::read<ArchiveApplyParams>(required(params, paramsLen)), systemClock().now());
    return AnnotationWire::encode(document);
  });
}
