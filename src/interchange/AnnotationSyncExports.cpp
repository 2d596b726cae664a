// The sync exports, and the JSON form of their parameters and results.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "annotations/AnnotationWire.hpp"
#include "interchange/AnnotationRemoteSync.hpp"
#include "interchange/SyncPlans.hpp"
#include "interchange/ZoteroAnnotationMapping.hpp"
#include "interchange/ZoteroWire.hpp"
#include "platform/ExportFrame.hpp"
#include "platform/json/Json.hpp"
#include "quirela/interchange.h"

namespace quirela {
namespace {

struct BodyParams {
  Text localId;
  std::optional<Text> documentId;  // the parent item of a new annotation
  std::optional<Text> remoteText;
  std::optional<Text> revision;  // the push list's, which tells apart records that share an id
};

// An envelope carries the document as text, which a host can store without parsing it. The text is that of the
// document's own writer, which writes it into the envelope already escaped.
struct Envelope {
  json::TextOf<AnnotationDocumentFile> doc;
};

struct MergeEnvelope : RemoteMergeOutcome {
  json::SpentTextOf<AnnotationDocumentFile> doc;
};

// The records of a pull that have an id, in the order of the pull. One without an id takes part in nothing, so it is
// read whole, where a field of the wrong form fails the pull, and then let go: a pull of many records that carry
// nothing costs little more than its text.
struct IdentifiedRemotes {
  RemoteRecords records;
};

struct WirePull {
  IdentifiedRemotes remotes;
  bool answeredByPairedPC = false;
};

}  // namespace

template <>
struct json::Codec<IdentifiedRemotes> {
  static void read(Node node, IdentifiedRemotes& remotes) {
    const auto elements = node.elements();
    remotes.records.reserve(std::min(elements.sizeHint(), (size_t{1} << 24) / sizeof(WireRemoteAnnotation)));
    for (const Node element : elements) keepIdentified(json::read<WireRemoteAnnotation>(element), remotes);
  }

  // A record's text runs to dozens of tokens, each of which counting the records would walk once more: the room is
  // judged from the text of the first records instead.
  static void read(const Item& item, IdentifiedRemotes& remotes) {
    constexpr size_t recordsToJudgeRoomBy = 128;
    size_t seen = 0;
    item.elements([&](const Item& element) {
      if (seen == recordsToJudgeRoomBy) {
        remotes.records.reserve(item.roomAtTheRateOf(seen, element, sizeof(WireRemoteAnnotation)));
      }
      ++seen;
      keepIdentified(json::read<WireRemoteAnnotation>(element), remotes);
    });
  }

  static void keepIdentified(WireRemoteAnnotation&& remote, IdentifiedRemotes& remotes) {
    if (remote.id) remotes.records.push_back(std::move(remote));
  }
};

template <>
inline constexpr auto json::fields<BodyParams> = json::record(  //
    json::field("localId", &BodyParams::localId),               //
    json::field("documentId", &BodyParams::documentId),         //
    json::field("remoteText", &BodyParams::remoteText),         //
    json::field("revision", &BodyParams::revision));

template <>
inline constexpr auto json::fields<Envelope> = json::record(json::field("doc", &Envelope::doc));

template <>
inline constexpr auto json::fields<MergeEnvelope> = json::record(               //
    json::field("doc", &MergeEnvelope::doc),                                    //
    json::field("merged", &MergeEnvelope::merged),                              //
    json::field("conflicts", &MergeEnvelope::conflicts),                        //
    json::field("pullDistrusted", &MergeEnvelope::pullDistrusted),              //
    json::field("pullFromPairedPCHeld", &MergeEnvelope::pullFromPairedPCHeld),  //
    json::field("clockSkew", &MergeEnvelope::sawImplausibleRemoteStamp));

template <>
inline constexpr auto json::fields<WirePull> = json::record(  //
    json::field("remotes", &WirePull::remotes),               //
    json::field("answeredByPairedPC", &WirePull::answeredByPairedPC).orDefault());

template <>
inline constexpr auto json::fields<PlannedDelete> = json::record(     //
    json::field("localId", &PlannedDelete::localId),                  //
    json::field("remoteIds", &PlannedDelete::remoteIds),              //
    json::field("confirmedAbsent", &PlannedDelete::confirmedAbsent),  //
    json::field("version", &PlannedDelete::version));

template <>
inline constexpr auto json::fields<PendingPush> = json::record(  //
    json::field("localId", &PendingPush::localId),               //
    json::field("op", &PendingPush::op),                         //
    json::field("mendeleyId", &PendingPush::mendeleyId),         //
    json::field("remoteKey", &PendingPush::remoteKey),           //
    json::field("revision", &PendingPush::revision),             //
    json::field("version", &PendingPush::version));

template <>
inline constexpr auto json::names<ApplyOp::Kind> = json::enumeration<ApplyOp::Kind>({
    {ApplyOp::Kind::markSynced, "markSynced"},
    {ApplyOp::Kind::adoptRemoteID, "adoptRemoteID"},
    {ApplyOp::Kind::markDeletePushed, "markDeletePushed"},
    {ApplyOp::Kind::suppressRemoteID, "suppressRemoteID"},
});

template <>
inline constexpr auto json::fields<ApplyOp> = json::record(  //
    json::field("op", &ApplyOp::op),                         //
    json::field("localId", &ApplyOp::localId),               //
    json::field("remoteId", &ApplyOp::remoteId),             //
    json::field("lastModified", &ApplyOp::lastModified),     //
    json::field("version", &ApplyOp::version),               //
    json::field("revision", &ApplyOp::revision));

namespace {

RemotePull decodePull(std::string_view bytes) {
  if (json::opensArray(bytes)) return {json::read<IdentifiedRemotes>(bytes).records};
  auto pull = json::read<WirePull>(bytes);
  return {std::move(pull.remotes.records), pull.answeredByPairedPC};
}

// Escaping at most doubles a JSON text.
size_t ampleBytes(const AnnotationDocumentFile& document) { return 2 * AnnotationWire::ampleBytes(document); }

json::Writer sealed(const Envelope& envelope) {
  json::Writer writer;
  writer.reserve(ampleBytes(*envelope.doc.value));
  json::write(writer, envelope);
  return writer;
}

// The merged document lets go of its records as they are written, and the text takes their pages.
json::Writer sealed(const MergeEnvelope& envelope) {
  json::Writer writer;
  {
    const PageTaker taker = writer.reserveTakingPages(ampleBytes(*envelope.doc.value));
    json::write(writer, envelope);
  }
  return writer;
}

}  // namespace
}  // namespace quirela

using namespace quirela;

uint8_t* quirela_sync_merge_remote(const uint8_t* doc, int32_t docLen, const uint8_t* pull, int32_t pullLen,
                                   int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const std::string_view docIn = required(doc, docLen);
    const std::string_view pullIn = required(pull, pullLen);
    auto document = AnnotationWire::decode(docIn);
    BatchedRandom random(systemRandom());
    const Occasion occasion{systemClock().now(), random};
    const auto outcome = AnnotationRemoteMerge::mergeRemote(document, decodePull(pullIn), occasion);
    return sealed(MergeEnvelope{outcome, {&document, AnnotationWire::options}});
  });
}

uint8_t* quirela_sync_plan_deletes(const uint8_t* doc, int32_t docLen, const uint8_t* remote, int32_t remoteLen,
                                   int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const std::string_view docIn = required(doc, docLen);
    const std::string_view remoteIn = required(remote, remoteLen);
    const auto document = AnnotationWire::decode(docIn);
    const auto remotes = json::read<IdentifiedRemotes>(remoteIn);
    return json::write(SyncPlans::deletes(document, remotes.records));
  });
}

uint8_t* quirela_sync_pending_pushes(const uint8_t* doc, int32_t docLen, int32_t* outLen) {
  return exportBytes(outLen,
                     [&] { return json::write(SyncPlans::pushes(AnnotationWire::decode(required(doc, docLen)))); });
}

uint8_t* quirela_sync_create_body(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                                  int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const std::string_view docIn = required(doc, docLen);
    const std::string_view paramsIn = required(params, paramsLen);
    auto document = AnnotationWire::decode(docIn);
    const auto body = json::read<BodyParams>(paramsIn);
    const Text parentItem = orFail(body.documentId, "no parent item");
    return ZoteroJSON::encode(
        ZoteroAnnotationMapping::createBody(SyncPlans::pushOf(document, body.localId, body.revision), parentItem));
  });
}

uint8_t* quirela_sync_update_body(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                                  int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const std::string_view docIn = required(doc, docLen);
    const std::string_view paramsIn = required(params, paramsLen);
    auto document = AnnotationWire::decode(docIn);
    const auto body = json::read<BodyParams>(paramsIn);
    return ZoteroJSON::encode(
        ZoteroAnnotationMapping::updateBody(SyncPlans::pushOf(document, body.localId, body.revision), body.remoteText));
  });
}

uint8_t* quirela_sync_apply(const uint8_t* doc, int32_t docLen, const uint8_t* op, int32_t opLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const std::string_view docIn = required(doc, docLen);
    const std::string_view opIn = required(op, opLen);
    auto document = AnnotationWire::decode(docIn);
    SyncPlans::apply(document, json::read<ApplyOp>(opIn), systemClock().now());
    return sealed(Envelope{{&document, AnnotationWire::options}});
  });
}
