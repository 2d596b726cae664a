// A device and a remote service that share a few ids, places and stamps, and a script of what happens to them: merges
// of whole and partial listings, conflicts resolved either way, pushes whose replies come, come late or are lost,
// deletions, undos, edits made while a push is out and other devices writing on the service, in whole seconds or not.
// Random JSON seldom gives a document and a pull that even share an id; this input is a list of choices, each byte
// picking from small pools, so that nearly every input reaches the weighing of one record against its remote twin.
//
// What must hold: every document that comes back loads, both plans are always made, and every body and reply that the
// push plan invites is taken.
//
// The library reads the simulated clock and random source, set anew for each input and moved on a second for each step
// of the script, so that an input makes the same calls with the same stamps and ids every time it runs.

#include <array>
#include <string>
#include <vector>

#include "Fuzzing.hpp"
#include "annotations/AnnotationWire.hpp"
#include "annotations/RemoteSync.hpp"
#include "platform/Time.hpp"
#include "platform/json/Json.hpp"
#include "quirela/interchange.h"
#include "support/AnnotationBuilder.hpp"
#include "support/JsonText.hpp"
#include "support/SimulatedSystem.hpp"

using namespace quirela;
using namespace quirela::test;

namespace {

// Each choice takes one byte of the input; once it has run out, every choice is the first one.
class Choices {
 public:
  explicit Choices(ByteView input) : rest_(input) {}

  bool empty() const { return rest_.empty(); }

  size_t below(size_t count) {
    if (rest_.empty()) return 0;
    const uint8_t byte = rest_.front();
    rest_ = rest_.subspan(1);
    return byte % count;
  }

  bool chance() { return below(2) == 1; }

  template <class T, size_t count>
  const T& among(const std::array<T, count>& pool) {
    return pool[below(count)];
  }

 private:
  ByteView rest_;
};

const std::array<Text, 4> localIds = {"a", "b", "c", "d"};
const std::array<Text, 4> remoteIds = {"K1", "K2", "K3", "K4"};
const std::array<std::vector<AnnotationPosition>, 4> places = {
    std::vector{lineQuad(50, 700, 1)}, std::vector{lineQuad(52, 701, 1)}, std::vector{lineQuad(50, 600, 2)},
    std::vector{lineQuad(50, 30, 3), lineQuad(50, 780, 4)}};  // across a page break
const std::array<TextAnnotation::RGBColor, 2> colors = {AnnotationColors::highlight, TextAnnotation::RGBColor{255}};
const std::array<std::optional<Text>, 4> texts = {std::nullopt, Text(""), Text("marked words"), Text("other words")};
const std::array<AnnotationKind, 4> kinds = {AnnotationKind::highlight, AnnotationKind::highlight,
                                             AnnotationKind::stickyNote, AnnotationKind::freeText};
const std::array<AnnotationPendingOp, 5> pendingOps = {AnnotationPendingOp::none, AnnotationPendingOp::create,
                                                       AnnotationPendingOp::update, AnnotationPendingOp::delete_,
                                                       AnnotationPendingOp::conflict};
const std::array<AnnotationConflictKind, 3> conflictKinds = {
    AnnotationConflictKind::edited, AnnotationConflictKind::remoteDeleted, AnnotationConflictKind::duplicate};
// Steps between stamps, about the merge's margins: the 0.75 s that makes a change, a second, and 300 s of skew.
const std::array<int64_t, 6> delays = {0, 400, 751, 1000, 2000, 400'000};

std::optional<Timestamp> maybeStamp(Choices& choices, Timestamp base) {
  if (!choices.chance()) return std::nullopt;
  return after(base, choices.among(delays));
}

TextAnnotation localRecord(Choices& choices) {
  TextAnnotation record = mark(choices.among(localIds), choices.among(kinds));
  record.positions = choices.among(places);
  if (record.kind == AnnotationKind::stickyNote) record.positions.resize(1);
  record.color = choices.among(colors);
  record.text = choices.among(texts);
  record.comment = choices.among(texts);
  record.lastModified = after(longAgo, choices.among(delays));
  if (choices.chance()) record.mendeleyId = choices.among(remoteIds);
  record.ackedRemoteModified = maybeStamp(choices, longAgo);
  if (choices.chance()) record.ackedRemoteVersion = static_cast<int64_t>(choices.below(4));
  record.pendingOp = choices.among(pendingOps);
  if (record.pendingOp == AnnotationPendingOp::conflict) record.conflictKind = choices.among(conflictKinds);
  if (choices.below(4) == 0) record.tombstonedAt = record.lastModified;
  return record;
}

// The service: its items, its clock, and whether it writes its stamps in whole seconds.
struct Service {
  std::vector<WireRemoteAnnotation> items;
  Timestamp clock = longAgo;
  bool wholeSeconds = false;
  int64_t version = 1;
  int64_t made = 0;

  Text stamp(Choices& choices) {
    clock = after(clock, choices.among(delays));
    return Text(formatDate(clock, wholeSeconds ? DateStyle::wholeSeconds : DateStyle::milliseconds));
  }

  WireRemoteAnnotation* find(TextView id) {
    for (auto& item : items) {
      if (item.id && *item.id == id) return &item;
    }
    return nullptr;
  }

  // Writes a record as an item, anew or over the one that it names.
  WireRemoteAnnotation& write(const TextAnnotation& record, Choices& choices) {
    WireRemoteAnnotation item = RemoteSync::makeDTO(record);
    WireRemoteAnnotation* existing = record.mendeleyId ? find(*record.mendeleyId) : nullptr;
    if (!existing) {
      item.id = Text("N" + std::to_string(++made));
      item.created = stamp(choices);
      existing = &items.emplace_back();
    } else {
      item.created = existing->created;
    }
    item.lastModified = stamp(choices);
    item.version = ++version;
    *existing = std::move(item);
    return *existing;
  }
};

WireRemoteAnnotation remoteRecord(Choices& choices, Service& service) {
  WireRemoteAnnotation item = remoteMark(choices.among(remoteIds));
  item.positions = choices.among(places);
  item.color = choices.among(colors);
  item.text = choices.among(texts);
  item.comment = choices.among(texts);
  if (choices.below(4) == 0) item.type = Text("note");
  item.lastModified = service.stamp(choices);
  if (choices.chance()) item.created = Text(formatDate(longAgo, DateStyle::milliseconds));
  if (choices.chance()) item.version = static_cast<int64_t>(choices.below(4));
  return item;
}

std::string pullOf(const std::vector<WireRemoteAnnotation>& items, bool fromPairedPC) {
  const std::string array = jsonOf(items);
  return fromPairedPC ? R"({"answeredByPairedPC":true,"remotes":)" + array + "}" : array;
}

class Device {
 public:
  Device(std::string document, Service& service, Choices& choices)
      : document_(std::move(document)), snapshot_(document_), service_(service), choices_(choices) {}

  void step() {
    switch (choices_.below(10)) {
      case 0: merge(service_.items); break;
      case 1: merge(partialListing()); break;
      case 2: resolveConflicts(); break;
      case 3: push(); break;
      case 4: sendDeletions(); break;
      case 5: edit(); break;
      case 6: undo(); break;
      case 7: redo(); break;
      case 8: tieByHand(); break;
      default: otherDeviceWrites(); break;
    }
  }

 private:
  AnnotationDocumentFile records() const { return AnnotationWire::decode(document_); }

  void take(const std::optional<std::string>& result) {
    fuzz::expectLoadable(result);
    if (result) document_ = *result;
  }

  void takeEnvelope(const std::optional<std::string>& envelope) {
    if (envelope) take(stringAt(*envelope, "doc"));
  }

  void merge(const std::vector<WireRemoteAnnotation>& listing) {
    lastPull_ = jsonOf(listing);
    takeEnvelope(tryCall(quirela_sync_merge_remote, document_, pullOf(listing, choices_.below(8) == 0)));
  }

  std::vector<WireRemoteAnnotation> partialListing() {
    std::vector<WireRemoteAnnotation> listing;
    for (const auto& item : service_.items) {
      if (choices_.chance()) listing.push_back(item);
    }
    return listing;
  }

  void resolveConflicts() {
    for (const TextAnnotation& record : records().annotations) {
      if (record.pendingOp != AnnotationPendingOp::conflict) continue;
      const char* choice = choices_.chance() ? "keepLocal" : "keepRemote";
      const std::string params =
          R"({"localId":")" + std::string(record.id.bytes()) + R"(","choice":")" + choice + "\"}";
      take(tryCall(quirela_annotations_resolve, document_, params, lastPull_));
    }
  }

  // Each push is sent, then its reply comes, comes without its revision or stamp, or is lost after the service wrote
  // it; the reader may edit in the meantime, and the reply goes to the document as it is then.
  void push() {
    const json::Document entries(call(quirela_sync_pending_pushes, document_));
    const auto pushed = records();
    std::vector<std::string> replies;
    for (const json::Node entry : entries.root().elements()) {
      const std::string localId(entry.find("localId")->string().bytes());
      const std::string revision(entry.find("revision")->string().bytes());
      const std::string params = R"({"localId":")" + localId + R"(","documentId":"P","revision":")" + revision + "\"}";
      const bool create = entry.find("op")->string().bytes() == "create";
      call(create ? quirela_sync_create_body : quirela_sync_update_body, document_, params);
      const TextAnnotation* record = nullptr;
      for (const auto& candidate : pushed.annotations) {
        if (candidate.id.bytes() == localId && (!record || candidate.pendingOp != AnnotationPendingOp::none)) {
          record = &candidate;
        }
      }
      if (!record || choices_.below(4) == 0) continue;  // refused
      const WireRemoteAnnotation& item = service_.write(*record, choices_);
      if (choices_.below(4) == 0) continue;  // written, but the reply was lost
      std::string reply = R"({"op":"markSynced","localId":")" + localId + R"(","remoteId":")" +
                          std::string(item.id->bytes()) + R"(","version":)" + std::to_string(*item.version);
      if (choices_.chance()) reply += R"(,"lastModified":")" + std::string(item.lastModified->bytes()) + "\"";
      if (choices_.chance()) reply += R"(,"revision":")" + revision + "\"";
      replies.push_back(reply + "}");
    }
    if (choices_.chance()) edit();
    for (const auto& reply : replies) takeEnvelope(call(quirela_sync_apply, document_, reply));
  }

  void sendDeletions() {
    const json::Document plan(call(quirela_sync_plan_deletes, document_, lastPull_));
    std::vector<std::string> replies;
    for (const json::Node entry : plan.root().elements()) {
      for (const json::Node id : entry.find("remoteIds")->elements()) {
        std::erase_if(service_.items,
                      [&](const auto& item) { return item.id && item.id->bytes() == id.string().bytes(); });
      }
      if (choices_.below(4) == 0) continue;  // the reply was lost
      replies.push_back(R"({"op":"markDeletePushed","localId":")" +
                        std::string(entry.find("localId")->string().bytes()) + "\"}");
    }
    if (choices_.chance()) undo();
    for (const auto& reply : replies) takeEnvelope(tryCall(quirela_sync_apply, document_, reply));
  }

  void edit() {
    const std::string before = document_;
    const std::string target = R"({"localId":")" + std::string(choices_.among(localIds).bytes()) + "\"";
    switch (choices_.below(5)) {
      case 0: take(tryCall(quirela_annotations_update_text, document_, target + R"(,"text":"new words"})")); break;
      case 1: take(tryCall(quirela_annotations_update_text, document_, target + R"(,"text":""})")); break;
      case 2:
        take(tryCall(quirela_annotations_set_color, document_, target + R"(,"color":{"r":1,"g":2,"b":3}})"));
        break;
      case 3: take(tryCall(quirela_annotations_delete, document_, target + "}")); break;
      default: {
        const std::string positions = jsonOf(choices_.among(places));
        take(tryCall(quirela_annotations_add, document_,
                     R"({"kind":"highlight","text":"marked words","positions":)" + positions + "}"));
      }
    }
    if (document_ != before) snapshot_ = before;
  }

  // As a host undoes: back to the document that it kept from before the last edit, and forward again.
  void undo() {
    const std::string before = document_;
    take(tryCall(quirela_annotations_revert, document_, snapshot_, R"({"action":"undid"})"));
    if (document_ != before) undone_ = before;
  }

  void redo() {
    if (undone_) take(tryCall(quirela_annotations_revert, document_, *undone_, R"({"action":"redid"})"));
  }

  // What a host that is sure of its listing may do: tie a record to an item, or forget an item.
  void tieByHand() {
    const std::string op = choices_.chance() ? "adoptRemoteID" : "suppressRemoteID";
    const std::string localId(choices_.among(localIds).bytes());
    const std::string remoteId(service_.items.empty() || choices_.chance()
                                   ? choices_.among(remoteIds).bytes()
                                   : service_.items[choices_.below(service_.items.size())].id->bytes());
    takeEnvelope(tryCall(quirela_sync_apply, document_,
                         R"({"op":")" + op + R"(","localId":")" + localId + R"(","remoteId":")" + remoteId + "\"}"));
  }

  void otherDeviceWrites() {
    if (service_.items.empty() || choices_.below(4) == 0) {
      service_.items.push_back(remoteRecord(choices_, service_));
      service_.items.back().id = Text("M" + std::to_string(++service_.made));
      return;
    }
    auto& item = service_.items[choices_.below(service_.items.size())];
    if (choices_.below(4) == 0) {
      std::erase_if(service_.items, [&](const auto& other) { return &other == &item; });
      return;
    }
    item.text = choices_.among(texts);
    item.color = choices_.among(colors);
    item.lastModified = service_.stamp(choices_);
    item.version = ++service_.version;
  }

  std::string document_;
  std::string snapshot_;
  std::optional<std::string> undone_;
  std::string lastPull_ = "[]";
  Service& service_;
  Choices& choices_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A year after the service's first stamp, as a reader comes back to a paper, and further on than any of its later
  // ones.
  constexpr Timestamp deviceClockStart = after(longAgo, int64_t{365} * 24 * 3600 * 1000);
  constexpr uint64_t randomSeed = 1;
  constexpr int64_t stepMilliseconds = 1000;
  SimulatedSystem::start(deviceClockStart, randomSeed);
  Choices choices({data, size});
  Service service;
  service.wholeSeconds = choices.chance();
  std::vector<TextAnnotation> local(choices.below(6));
  for (auto& record : local) record = localRecord(choices);
  for (size_t count = choices.below(6); count > 0; --count) {
    auto item = remoteRecord(choices, service);
    if (!service.find(*item.id)) service.items.push_back(std::move(item));
  }
  const auto document = tryCall(quirela_annotations_load, jsonOf(documentOf(std::move(local))));
  if (!document) return 0;
  Device device(*document, service, choices);
  constexpr int steps = 24;
  for (int step = 0; step < steps && !choices.empty(); ++step) {
    device.step();
    SimulatedSystem::advance(stepMilliseconds);
  }
  return 0;
}
