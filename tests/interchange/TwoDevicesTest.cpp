// Two devices annotate one PDF and sync it through a small stand-in for Zotero, over a bad connection. Each annotation
// lies on one of a few lines, so the devices often mark the same line, and mark again a line that was cleared.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "platform/json/Document.hpp"
#include "quirela/annotations.h"
#include "quirela/interchange.h"
#include "support/AnnotationBuilder.hpp"
#include "support/Fakes.hpp"
#include "support/JsonText.hpp"

namespace quirela::test {
namespace {

constexpr size_t lineCount = 10;

std::string member(std::string_view key, TextView value) { return jsonString(key) + ":" + jsonString(value.bytes()); }

// Holds each item as a flat map of strings. Keys come from a counter that only rises, so the key
// of a deleted item is never given out again.
class Library {
 public:
  std::string create(const std::string& body) {
    const std::string key = "K" + std::to_string(++createdCount_);
    // This also inserts the item, which must exist before update() looks for it.
    items_[key]["dateAdded"] = tick();
    update(key, body);
    return key;
  }

  // The item's new stamp; absent when it has been deleted.
  std::optional<std::string> update(const std::string& key, const std::string& body) {
    const auto item = items_.find(key);
    if (item == items_.end()) return std::nullopt;
    const json::Document fields(body);
    // Fields that the body does not name keep their old values.
    for (const auto& [name, value] : fields.root().members())
      item->second[std::string(name.bytes())] = value.string().bytes();
    // The stamp is set after the fields, so a dateModified in the body could not replace it.
    return item->second["dateModified"] = tick();
  }

  void remove(const std::string& key) { items_.erase(key); }
  // Throws for a deleted item, so ask only right after a write that succeeded.
  const std::string& stamp(const std::string& key) const { return items_.at(key).at("dateModified"); }

  std::set<std::string> keys() const {
    std::set<std::string> all;
    for (const auto& [key, fields] : items_) all.insert(key);
    return all;
  }

  // Every listed key must still be in the library. An empty set gives an empty array to decode.
  std::string remoteRecords(const std::set<std::string>& listed) const {
    std::string listing;
    for (const std::string& key : listed) {
      listing += (listing.empty() ? R"({"data":{)" : R"(,{"data":{)") + member("key", key);
      for (const auto& [name, value] : items_.at(key)) listing += "," + member(name, value);
      listing += "}}";
    }
    return call(quirela_zotero_annotations_decode, "[" + listing + "]");
  }

 private:
  // The devices read the system clock, so a write here counts as seconds after whatever they have done so far.
  std::string tick() {
    // Taking the later of the two clocks keeps time from running backwards. The step is longer
    // than the whole second that a stamp can show, so two writes never share a stamp.
    clock_ = after(std::max(clock_, systemClock().now()), 2'000);
    return formatDate(clock_, DateStyle::wholeSeconds);
  }

  std::map<std::string, std::map<std::string, std::string>> items_;
  size_t createdCount_ = 0;
  Timestamp clock_;
};

using Resolutions = std::set<std::pair<AnnotationConflictKind, bool>>;

// Plays both devices and the library, and keeps in lines_ what must survive. A session is a run of
// random steps, then settle(), then the check, which also sets the expectations for the next
// session. All choices are drawn from the seed.
class Household {
 public:
  Household(uint64_t seed, Resolutions& seen) : random_(seed), seen_(seen) {
    devices_.fill(call(quirela_annotations_empty, "paper"));
  }

  void takeRandomStep() {
    std::string& device = devices_[random_.below(devices_.size())];
    // Of ten choices, 0 to 2 add a mark, 3 to 5 edit one, 6 deletes one and 7 to 9 sync.
    const size_t choice = random_.below(10);
    if (choice < 3) return add(device, random_.below(lineCount));
    if (choice < 7) return change(device, /*deleting=*/choice == 6);
    sync(device, Connection::bad);
  }

  // One round to send everything, one for what its conflicts leave to send, one to hear of that.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      // The first device syncs before the second, so what the second sends in one round reaches
      // the first only in the next.
      for (std::string& device : devices_) sync(device, Connection::good);
    }
  }

  void expectAgreementAndNoLoss() {
    std::array<bool, lineCount> marked{};
    for (const std::string& device : devices_) {
      // A multiset, so that two annotations on one device with the same library key do not pass as
      // one.
      std::multiset<std::string> keys;
      // Only the last device's lines remain after the loop. That is enough, as each device is
      // compared with the same library keys.
      marked = {};
      for (const TextAnnotation& annotation : live(device)) {
        EXPECT_EQ(annotation.pendingOp, AnnotationPendingOp::none);
        keys.emplace(annotation.mendeleyId.value_or("never sent").bytes());
        marked[lineOf(annotation)] = true;
      }
      const auto stored = library_.keys();
      EXPECT_EQ(keys, std::multiset(stored.begin(), stored.end()));
    }
    for (size_t line = 0; line < lineCount; ++line) {
      // Only a wanted line has to be marked. A line that was deleted from passes either way, and
      // the outcome then becomes what the next session expects.
      EXPECT_TRUE(marked[line] || lines_[line] != Line::wanted) << "the mark on line " << line << " is lost";
      lines_[line] = marked[line] ? Line::wanted : Line::clear;
    }
  }

 private:
  enum class Connection { good, bad };
  // Until the devices have settled, a mark on a line that someone has deleted from may go either way.
  enum class Line { clear, wanted, deletedFrom };

  bool chance(size_t oneIn) { return random_.below(oneIn) == 0; }

  static size_t lineOf(const TextAnnotation& annotation) {
    return static_cast<size_t>(annotation.positions.at(0).left() / 200);
  }

  // Gives a list apart from the document, so callers can replace the device's text while they
  // loop. The list then still shows the state before the loop.
  static std::vector<TextAnnotation> live(const std::string& device) {
    auto annotations = AnnotationWire::decode(device).annotations;
    std::erase_if(annotations, [](const TextAnnotation& annotation) { return !annotation.isLive(); });
    return annotations;
  }

  void add(std::string& device, size_t line) {
    constexpr std::array kinds{"highlight", "underline", "sticky_note", "text", "image"};
    const std::string positions = jsonOf({lineQuad(200.0 * static_cast<double>(line))});
    device = call(quirela_annotations_add, device,
                  "{" + member("kind", kinds[line % kinds.size()]) + R"(,"text":"0","positions":)" + positions + "}");
    // A line in state deletedFrom stays so when it is marked again, because the earlier deletion
    // may still be under way.
    if (lines_[line] == Line::clear) lines_[line] = Line::wanted;
  }

  void change(std::string& device, bool deleting) {
    const auto annotations = live(device);
    if (annotations.empty()) return;
    const TextAnnotation& target = annotations[random_.below(annotations.size())];
    const std::string params =
        "{" + member("localId", target.id) + "," + member("text", std::to_string(random_.below(10))) + "}";
    device = call(deleting ? quirela_annotations_delete : quirela_annotations_update_text, device, params);
    if (deleting) lines_[lineOf(target)] = Line::deletedFrom;
  }

  // Pulls, merges, settles conflicts and then sends. Conflicts come before the sends so that a
  // choice made here can go out in the same sync.
  void sync(std::string& device, Connection connection) {
    // A partial pull is one that the library can know for such: the companion's, or an empty one.
    auto listed = library_.keys();
    const bool isPartial = connection == Connection::bad && chance(3);
    // A third of the partial pulls are empty. The others come from the companion and miss each key
    // with a chance of one in two.
    const bool fromCompanion = isPartial && !chance(3);
    if (isPartial) std::erase_if(listed, [&](const std::string&) { return !fromCompanion || chance(2); });
    const std::string remotes = library_.remoteRecords(listed);
    const std::string pull = fromCompanion ? R"({"answeredByPairedPC":true,"remotes":)" + remotes + "}" : remotes;

    const std::string envelope = call(quirela_sync_merge_remote, device, pull);
    device = stringAt(envelope, "doc");
    if (!isPartial && jsonAt(envelope, "pullDistrusted") == "true") acceptDeletions(device, listed);
    // Over a bad connection conflicts are left open half of the time, so later steps and merges
    // also meet unresolved ones.
    if (connection == Connection::good || chance(2)) resolveConflicts(device);
    sendDeletes(device, remotes, connection);
    sendPushes(device, connection);
  }

  // When most annotations really were deleted, the merge cannot tell that from a partial pull. The host can, and
  // keeps those that hold an unsent edit.
  void acceptDeletions(std::string& device, const std::set<std::string>& listed) {
    for (const TextAnnotation& annotation : live(device)) {
      // An annotation without a library key was never sent, so its absence from the list says
      // nothing about a deletion.
      if (!annotation.mendeleyId || listed.contains(std::string(annotation.mendeleyId->bytes()))) continue;
      const std::string localId = member("localId", annotation.id);
      if (annotation.pendingOp == AnnotationPendingOp::none) {
        confirm(device, Connection::good, member("op", "markDeletePushed") + "," + localId);
      } else {
        // The old item is gone, so the edit goes into a new one, whose key then replaces the old
        // key on the device.
        confirmPush(device, Connection::good, localId, createAnew(device, localId));
      }
    }
  }

  void resolveConflicts(std::string& device) {
    // Read afresh, not taken from the pull, which may have been partial.
    const auto stored = library_.keys();
    for (const TextAnnotation& annotation : live(device)) {
      if (annotation.pendingOp != AnnotationPendingOp::conflict) continue;
      // To accept the deletion of what the library still lists would be to delete it on this device alone.
      const bool isFalseAlarm = annotation.conflictKind == AnnotationConflictKind::remoteDeleted &&
                                stored.contains(std::string(annotation.mendeleyId.value().bytes()));
      const bool keepLocal = isFalseAlarm || chance(2);
      const std::string params =
          "{" + member("localId", annotation.id) + "," + member("choice", keepLocal ? "keepLocal" : "keepRemote") + "}";
      device = call(quirela_annotations_resolve, device, params, library_.remoteRecords(stored));
      seen_.emplace(annotation.conflictKind.value(), keepLocal);
    }
  }

  void sendDeletes(std::string& device, const std::string& remotes, Connection connection) {
    for (const std::string& planned : elementsAt(call(quirela_sync_plan_deletes, device, remotes), "")) {
      // The items go before the confirmation, which may be lost. The deletion can then be planned
      // again, and removing a missing key changes nothing.
      for (const std::string& key : elementsAt(planned, "remoteIds")) library_.remove(stringAt(key, ""));
      confirm(device, connection,
              member("op", "markDeletePushed") + "," + member("localId", stringAt(planned, "localId")));
    }
  }

  void sendPushes(std::string& device, Connection connection) {
    for (const std::string& push : elementsAt(call(quirela_sync_pending_pushes, device), "")) {
      const std::string localId = member("localId", stringAt(push, "localId"));
      const bool isCreate = stringAt(push, "op") == "create";
      const std::string key = isCreate ? createAnew(device, localId) : stringAt(push, "remoteKey");
      // The item was deleted in the meantime. The device is left as it was, so its edit is still
      // pending when a later pull shows the deletion.
      if (!isCreate && !library_.update(key, call(quirela_sync_update_body, device, "{" + localId + "}"))) continue;
      confirmPush(device, connection, localId, key);
    }
  }

  // Gives the new item's key.
  std::string createAnew(const std::string& device, const std::string& localId) {
    // localId is a whole JSON member, name included, so it only needs braces around it.
    return library_.create(call(quirela_sync_create_body, device, "{" + localId + R"(,"documentId":"PARENT"})"));
  }

  // Call this after the write, since it reads the stamp that the write has just set.
  void confirmPush(std::string& device, Connection connection, const std::string& localId, const std::string& key) {
    confirm(device, connection,
            member("op", "markSynced") + "," + localId + "," + member("remoteId", key) + "," +
                member("lastModified", library_.stamp(key)));
  }

  void confirm(std::string& device, Connection connection, const std::string& members) {
    // One reply in three is lost: the library has changed, but the device does not know it and may
    // send the same thing again.
    if (connection == Connection::bad && chance(3)) return;
    device = stringAt(call(quirela_sync_apply, device, "{" + members + "}"), "doc");
  }

  SeededRandom random_;
  // Belongs to the test and outlives each household, so it collects the resolutions of all seeds.
  Resolutions& seen_;
  Library library_;
  // Each device is its whole annotation document as JSON text, replaced after every call that
  // changes it.
  std::array<std::string, 2> devices_;
  std::array<Line, lineCount> lines_{};
};

TEST(TwoDevices, AgreeInTheEndAndLoseNothingThatNobodyDeleted) {
  Resolutions seen;
  for (uint64_t seed = 1; seed <= 40 && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Household household(seed, seen);
    // The later sessions start from annotations that both devices already share, so edits and
    // deletions can collide from the first step.
    for (int session = 0; session < 3; ++session) {
      for (int step = 0; step < 25; ++step) household.takeRandomStep();
      household.settle();
      household.expectAgreementAndNoLoss();
    }
  }
  // Three kinds of conflict times two choices make 6. Fewer would mean that the random steps never
  // reached some case.
  EXPECT_EQ(seen.size(), 6u) << "each kind of conflict should have been resolved both ways";
}

}  // namespace
}  // namespace quirela::test
