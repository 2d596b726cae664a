// Three devices annotate one PDF and sync it through a small stand-in for Zotero, which keeps the bodies it is sent,
// refuses an update or a deletion made against an older version of an item, and lists the items back. The devices act
// as hosts that follow the guide: each reply goes to the document as it is now, with the revision that the push list
// gave.
//
// Each mark carries a label, which no step changes, so that the test can follow it from device to device: in its
// colour, or, where marks share the colours that readers mostly keep, in its box, which stands a little further along
// the line than any other's; its value is its comment, or the words of a note or a box. After a final full sync, every
// mark that no one deleted is on every device, once, with the value of the last edit made to it. Keeping the local side
// of a conflict is such an edit; taking the remote side gives up the edits that the record had not sent. Keeping either
// side of a duplicate makes the two one mark, and a mark made anew, by a restore or by keeping one deleted elsewhere,
// has a label of its own. An undo takes the document back to the one that the device kept from before its last edit,
// and is an edit too: what it brings back or takes away is the latest. What a sync brought in since, a mark made
// elsewhere or an edit made there, is not the reader's to take back, and stays as the sync left it. A mark that an undo
// brings back with what the record held when it went changes no value: it stands as the device last knew it, and the
// edits that other devices and records have not sent yet come after it. One brought back without its item, which is
// gone, beside another record of the mark in other words, is a mark of its own: nothing tells that record from another
// reader's mark in the same place. An undo of an add leaves no live record of the add, whatever syncs did to it since.
//
// The library reads the simulation's clock, which moves on by a random step before each action and a little with each
// request, as real time would, and draws the simulation's random bytes, so that a seed replays to the byte, alone or
// after others. QUIRELA_SYNC_SEEDS sets the number of seeds per mode (40 by default), and QUIRELA_SYNC_FIRST_SEED the
// first of them (1 by default), so that one failing seed can be run alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "platform/json/Document.hpp"
#include "quirela/annotations.h"
#include "quirela/interchange.h"
#include "support/AnnotationBuilder.hpp"
#include "support/Fakes.hpp"
#include "support/JsonText.hpp"
#include "support/SimulatedSystem.hpp"

namespace quirela::test {
namespace {

enum Mode : unsigned {
  noFaults = 0,
  lostConfirmations = 1,  // a reply to a push or delete never arrives
  editsInFlight = 2,      // edits, deletions, restores and undos between a request and its reply
  partialListings = 4,    // a pull that lacks up to half of the items, or the companion's
  crowdedMarks = 8,       // marks on two lines only, in two colours, the default among them
  wholeSeconds = 16,      // the remote stamps in whole seconds
  allFaults = 31,
};

constexpr int64_t labelBlue = 77;

std::string member(std::string_view key, TextView value) { return jsonString(key) + ":" + jsonString(value.bytes()); }

std::optional<int> labelOf(const TextAnnotation::RGBColor& color) {
  if (color.b != labelBlue) return std::nullopt;
  return static_cast<int>(color.r * 256 + color.g);
}

// A box of a mark in a shared colour starts further along its line by more than the reach of a rough match of edges.
constexpr double boxStart = 50;
constexpr double boxStep = 3;

// Their lines are their own too, so that no mark in a colour of its own is read as one of them.
constexpr std::array sharedLineTops{690.0, 490.0};

double boxLeft(int label) { return boxStart + boxStep * label; }

std::optional<int> labelOfBox(double left, double top) {
  if (std::find(sharedLineTops.begin(), sharedLineTops.end(), top) == sharedLineTops.end()) return std::nullopt;
  const double label = std::round((left - boxStart) / boxStep);
  if (label < 1 || std::abs(boxLeft(static_cast<int>(label)) - left) > 0.01) return std::nullopt;
  return static_cast<int>(label);
}

std::optional<int> labelOf(const TextAnnotation& annotation) {
  if (const auto label = labelOf(annotation.color)) return label;
  if (annotation.positions.empty()) return std::nullopt;
  return labelOfBox(annotation.positions.front().left(), annotation.positions.front().top());
}

std::string colorJson(const TextAnnotation::RGBColor& color) {
  return R"({"r":)" + std::to_string(color.r) + R"(,"g":)" + std::to_string(color.g) + R"(,"b":)" +
         std::to_string(color.b) + "}";
}

std::string labelColor(int label) { return colorJson({label / 256, label % 256, labelBlue}); }

std::string valueOf(const TextAnnotation& annotation) {
  const bool speaksInText =
      annotation.kind == AnnotationKind::stickyNote || annotation.kind == AnnotationKind::freeText;
  return std::string((speaksInText ? annotation.text : annotation.comment).value_or("").bytes());
}

class Library {
 public:
  explicit Library(bool wholeSeconds) : wholeSeconds_(wholeSeconds) {}

  struct Item {
    std::map<std::string, std::string> fields;
    int64_t version = 0;
  };

  std::string create(const std::string& body) {
    const std::string key = "K" + std::to_string(++createdCount_);
    items_[key].fields["dateAdded"] = tick();
    update(key, body);
    return key;
  }

  // False when the item has been deleted, or has changed since the version that the update requires.
  bool update(const std::string& key, const std::string& body, std::optional<int64_t> required = std::nullopt) {
    const auto item = items_.find(key);
    if (item == items_.end() || (required && *required != item->second.version)) return false;
    const json::Document fields(body);
    for (const auto& [name, value] : fields.root().members()) {
      item->second.fields[std::string(name.bytes())] = value.string().bytes();
    }
    item->second.fields["dateModified"] = tick();
    item->second.version = ++libraryVersion_;
    return true;
  }

  // False when the item has changed since the version that the deletion requires; one deleted already is gone.
  bool remove(const std::string& key, std::optional<int64_t> required = std::nullopt) {
    const auto item = items_.find(key);
    if (item != items_.end() && required && *required != item->second.version) return false;
    if (item != items_.end()) items_.erase(item);
    return true;
  }
  const Item* find(const std::string& key) const {
    const auto item = items_.find(key);
    return item == items_.end() ? nullptr : &item->second;
  }

  // The members of a confirmation of the item's latest write.
  std::string confirmation(const std::string& key) const {
    const Item& item = items_.at(key);
    return member("remoteId", key) + "," + member("lastModified", item.fields.at("dateModified")) + R"(,"version":)" +
           std::to_string(item.version);
  }

  std::optional<int> labelOf(const std::string& key) const {
    const Item* item = find(key);
    if (!item) return std::nullopt;
    const auto color = item->fields.find("annotationColor");
    if (color == item->fields.end()) return std::nullopt;
    const int64_t rgb = std::stoll(color->second.substr(1), nullptr, 16);
    if (const auto label = test::labelOf({rgb >> 16, (rgb >> 8) & 255, rgb & 255})) return label;
    const auto position = item->fields.find("annotationPosition");
    if (position == item->fields.end()) return std::nullopt;
    const auto rects = elementsAt(position->second, "rects");
    if (rects.empty()) return std::nullopt;
    const auto edges = elementsAt(rects.front(), "");
    return labelOfBox(std::stod(edges.at(0)), std::stod(edges.at(3)));
  }

  std::string valueOf(const std::string& key) const {
    const auto& fields = items_.at(key).fields;
    const auto comment = fields.find("annotationComment");
    return comment == fields.end() ? "" : comment->second;
  }

  std::set<std::string> keys() const {
    std::set<std::string> all;
    for (const auto& [key, item] : items_) all.insert(key);
    return all;
  }

  std::string remoteRecords(const std::set<std::string>& listed) const {
    std::string listing;
    for (const std::string& key : listed) {
      const Item& item = items_.at(key);
      listing += (listing.empty() ? R"({"data":{)" : R"(,{"data":{)") + member("key", key) + R"(,"version":)" +
                 std::to_string(item.version);
      for (const auto& [name, value] : item.fields) listing += "," + member(name, value);
      listing += "}}";
    }
    return call(quirela_zotero_annotations_decode, "[" + listing + "]");
  }

 private:
  // The remote clock never runs backwards, and is the simulation's otherwise.
  std::string tick() {
    clock_ = std::max(after(clock_, 1), systemClock().now());
    return formatDate(wholeSeconds_ ? clock_.wholeSeconds() : clock_,
                      wholeSeconds_ ? DateStyle::wholeSeconds : DateStyle::milliseconds);
  }

  bool wholeSeconds_;
  std::map<std::string, Item> items_;
  size_t createdCount_ = 0;
  int64_t libraryVersion_ = 0;
  Timestamp clock_;
};

// What the users have done to the marks. A deleted mark may or may not be anywhere in the end. Two marks that a user
// has taken for one share their fate from then on: the other is superseded, and deleting either deletes both. The
// value of a mark is that of the last edit made to it, not counting those that a device gave up, before sending them,
// for the remote version.
class Intents {
 public:
  void edited(int label, size_t device, std::string value, std::string record) {
    mark(label).edits.push_back({.device = device, .value = std::move(value), .record = std::move(record)});
  }
  // What the device has made of the mark in this record so far is on its way to the remote side. A push carries the
  // record alone: a device that holds the mark in two records, as where it brought in both items of a create sent
  // twice, sends the edits of the other only with the other. A push listed before the record was deleted carries what
  // the tombstone holds, so the edits that went with the record reach its item after all.
  void sent(int label, size_t device, const std::string& record) {
    for (Edit* edit : of(label, device, record)) {
      edit->sent = true;
      if (edit->wentWithRecord) edit->givenUp = edit->wentWithRecord = false;
    }
  }
  // What the device had not sent of this record no longer counts for the mark: given up for the remote version, or gone
  // with the record to the mark that it becomes.
  void gaveUpUnsent(int label, size_t device, const std::string& record) {
    for (Edit* edit : of(label, device, record)) edit->givenUp |= !edit->sent;
  }
  // The record now says what another record of the mark on the device said when the library retired that one, as a
  // merge hands a copy's later edit to the record that it was a push of: the edits of the other are this one's now.
  void handedOver(int label, size_t device, const std::string& from, const std::string& to) {
    for (Edit* edit : of(label, device, from)) edit->record = to;
  }
  // The device takes the value that the remote side holds now for this record, over all that was sent before, and gives
  // up what the record had not sent; what other devices and records have not sent yet still comes after. Where the
  // value taken is not the last one sent, the take wrote nothing over that edit's item, so an edit not sent yet goes to
  // its item afterwards as any other does, though it was made before the edit sent since; where it is, an edit made
  // before that one meets the item changed since, and comes after only by the conflict that it raises.
  void tookRemote(int label, size_t device, const std::string& record, std::string value) {
    gaveUpUnsent(label, device, record);
    auto& edits = mark(label).edits;
    const auto lastSent = std::find_if(edits.rbegin(), edits.rend(), [](const Edit& edit) { return edit.sent; });
    if (lastSent != edits.rend() && lastSent->value == value) {
      edits.insert(lastSent.base(), Edit{.device = device, .value = std::move(value), .sent = true});
      return;
    }
    const auto unsent =
        std::stable_partition(edits.begin(), edits.end(), [](const Edit& edit) { return edit.sent || edit.givenUp; });
    edits.insert(unsent, Edit{.device = device, .value = std::move(value), .sent = true});
  }
  // An undo brought the mark back with what this record held when it went: the device's last word on the mark, which
  // changes no value that the mark had here. It comes after every edit sent so far, and before those that devices and
  // records have not sent yet, which reach the mark after it.
  void broughtBack(int label, size_t device, std::string value, std::string record) {
    auto& edits = mark(label).edits;
    const auto unsent =
        std::stable_partition(edits.begin(), edits.end(), [](const Edit& edit) { return edit.sent || edit.givenUp; });
    edits.insert(unsent, Edit{.device = device, .value = std::move(value), .record = std::move(record)});
  }
  void deleted(int label, size_t device) { deletedGroups_[root(label)].emplace(device, label); }
  // The device deleted the mark in this record, and what the record had not sent went with it: brought back, the
  // record says it again.
  void deleted(int label, size_t device, const std::string& record) {
    deleted(label, device);
    for (Edit* edit : of(label, device, record)) {
      if (!edit->sent && !edit->givenUp) edit->givenUp = edit->wentWithRecord = true;
    }
  }
  bool isDeleted(int label) { return deletedGroups_.contains(root(label)); }
  void kept(int label) { deletedGroups_.erase(root(label)); }
  // An undo takes back the device's own deletion of the mark; another device's stands, and so does this device's
  // deletion of another mark of the group, as where two devices each made anew one deleted elsewhere. Where the
  // device never deleted the mark it brings back (a merge did), it takes back the device's deletions in the group,
  // one that the same undo made by taking away another mark of it among them: the reader never saw the mark go.
  void undeleted(int label, size_t device) {
    const auto group = deletedGroups_.find(root(label));
    if (group == deletedGroups_.end()) return;
    if (group->second.erase({device, label}) == 0) {
      std::erase_if(group->second, [&](const Deletion& deletion) { return deletion.first == device; });
    }
    if (group->second.empty()) deletedGroups_.erase(group);
  }
  void superseded(int label) { mark(label).superseded = true; }

  void joined(int survivor, int other) {
    if (survivor == other) return;
    superseded(other);
    const int survivorGroup = root(survivor);
    const int otherGroup = root(other);
    if (survivorGroup == otherGroup) return;
    mark(otherGroup).group = survivorGroup;
    if (const auto deleters = deletedGroups_.extract(otherGroup)) {
      deletedGroups_[survivorGroup].insert(deleters.mapped().begin(), deleters.mapped().end());
    }
  }

  // Each mark that must be on every device, with its value.
  std::map<int, std::string> required() {
    std::map<int, std::string> marks;
    for (auto& [label, intent] : marks_) {
      if (intent.superseded || deletedGroups_.contains(root(label))) continue;
      const auto last =
          std::find_if(intent.edits.rbegin(), intent.edits.rend(), [](const Edit& edit) { return !edit.givenUp; });
      if (last != intent.edits.rend()) marks[label] = last->value;
    }
    return marks;
  }

 private:
  struct Edit {
    size_t device = 0;
    std::string value;
    std::string record;  // the local id that the device made it on, if it made it on one
    bool sent = false;
    bool givenUp = false;
    bool wentWithRecord = false;  // given up only because the record was deleted before it was sent
  };

  struct Mark {
    int group = 0;
    bool superseded = false;
    std::vector<Edit> edits;
  };

  Mark& mark(int label) { return marks_.try_emplace(label, Mark{.group = label}).first->second; }

  // The edits that the device made on the record.
  std::vector<Edit*> of(int label, size_t device, const std::string& record) {
    std::vector<Edit*> edits;
    for (Edit& edit : mark(label).edits) {
      if (edit.device == device && edit.record == record) edits.push_back(&edit);
    }
    return edits;
  }

  int root(int label) {
    while (mark(label).group != label) label = mark(label).group;
    return label;
  }

  std::map<int, Mark> marks_;
  using Deletion = std::pair<size_t, int>;           // the device, and the label of the mark it deleted
  std::map<int, std::set<Deletion>> deletedGroups_;  // by group, the deletions of its marks
};

using Resolutions = std::set<std::pair<AnnotationConflictKind, bool>>;

class Household {
 public:
  Household(uint64_t seed, unsigned mode, Resolutions& seen)
      : start_(seed, mode), mode_(mode), random_(seed), library_((mode & wholeSeconds) != 0), seen_(seen) {
    devices_.fill(call(quirela_annotations_empty, "paper"));
  }

  void takeRandomStep() {
    pause();
    std::string& device = devices_[random_.below(devices_.size())];
    if (random_.below(4) == 0) return sync(device, /*finalRound=*/false);
    editRandomly(device);
  }

  // Enough rounds to send everything, then what conflicts leave to send, then to hear of that.
  void settle() {
    for (int round = 0; round < 4; ++round) {
      for (std::string& device : devices_) {
        pause();
        sync(device, /*finalRound=*/true);
      }
    }
  }

  const std::array<std::string, 3>& documents() const { return devices_; }

  // Every mark that must be there is there once on every device, with its latest value, and nothing waits to be sent.
  void expectNothingLost() {
    std::optional<std::map<int, std::multiset<std::string>>> first;
    for (size_t index = 0; index < devices_.size(); ++index) {
      std::map<int, std::multiset<std::string>> values;
      for (const TextAnnotation& annotation : live(devices_[index])) {
        EXPECT_EQ(annotation.pendingOp, AnnotationPendingOp::none) << "device " << index;
        if (const auto label = labelOf(annotation)) values[*label].insert(valueOf(annotation));
      }
      for (const auto& [label, value] : intents_.required()) {
        const auto found = values.find(label);
        const bool kept = found != values.end() && found->second == std::multiset<std::string>{value};
        std::string held;
        for (const std::string& other : found != values.end() ? found->second : std::multiset<std::string>{}) {
          held += " \"" + other + "\"";
        }
        EXPECT_TRUE(kept) << "mark " << label << " is not once with its value \"" << value << "\" on device " << index
                          << "; it holds" << (held.empty() ? " nothing" : held);
      }
      if (first) {
        EXPECT_EQ(values, *first) << "device " << index << " differs from the first";
      }
      first = std::move(values);
    }
  }

 private:
  // Each run has a clock of its own, far from that of every other run near it, so that no id or stamp of one falls in
  // a millisecond of another. The clocks go round before the last year that a date can spell, so that every seed has
  // one, and each seed below the first to go round keeps the clock that it has always had.
  struct Start {
    static constexpr int64_t firstDay = 1'893'456'000'000;   // 2030-01-01
    static constexpr int64_t lastDay = 253'370'764'800'000;  // 9999-01-01
    static constexpr int64_t runSpacing = int64_t{1} << 30;  // 12 days, far more than a run lasts
    static constexpr uint64_t runsBeforeLastDay = (lastDay - firstDay) / runSpacing;

    Start(uint64_t seed, unsigned mode) {
      const auto run = static_cast<int64_t>((seed * (allFaults + 1) + mode) % runsBeforeLastDay);
      SimulatedSystem::start(Timestamp{firstDay + run * runSpacing}, seed);
    }
  };

  // A user's pause between two actions, often within one second.
  void pause() { SimulatedSystem::advance(static_cast<int64_t>(random_.below(1500))); }
  // The time that a request takes to go out and come back.
  void roundTrip() { SimulatedSystem::advance(static_cast<int64_t>(random_.below(40))); }

  bool has(Mode fault) const { return (mode_ & fault) != 0; }
  // Only where marks share colours may a resolve take another mark for a copy of the one kept.
  bool sharesColors() const { return has(crowdedMarks); }
  bool chance(size_t oneIn) { return random_.below(oneIn) == 0; }

  static AnnotationRecords live(const std::string& device) {
    auto annotations = AnnotationWire::decode(device).annotations;
    std::erase_if(annotations, [](const TextAnnotation& annotation) { return !annotation.isLive(); });
    return annotations;
  }

  static const TextAnnotation* recordOf(const AnnotationDocumentFile& document, TextView id) {
    for (const TextAnnotation& annotation : document.annotations) {
      if (annotation.id == id) return &annotation;
    }
    return nullptr;
  }

  // The intent now follows what the record holds, as the user has just decided it. A mark that someone deleted stays
  // free to go unless this user chose to keep it.
  void follow(const std::string& device, TextView id, bool keeping = false) {
    const auto document = AnnotationWire::decode(device);
    const TextAnnotation* record = recordOf(document, id);
    if (!record || !record->isLive()) return;
    if (const auto label = labelOf(*record)) {
      intents_.edited(*label, indexOf(device), valueOf(*record), std::string(id.bytes()));
      if (keeping) intents_.kept(*label);
    }
  }

  size_t indexOf(const std::string& device) const { return static_cast<size_t>(&device - devices_.data()); }

  std::optional<int> labelOfRecord(const std::string& device, TextView id) const {
    const auto document = AnnotationWire::decode(device);
    const TextAnnotation* record = recordOf(document, id);
    return record ? labelOf(*record) : std::nullopt;
  }

  void editRandomly(std::string& device) {
    const size_t choice = random_.below(11);
    if (choice == 10) return undo(device);
    undoSnapshots_.at(indexOf(device)) = device;
    takenInSinceSnapshot_.at(indexOf(device)).clear();
    labelsMadeSinceSnapshot_.at(indexOf(device)).clear();
    addedSinceSnapshot_.at(indexOf(device)).reset();
    if (choice < 4) return add(device);
    if (choice < 8) return change(device, /*deleting=*/false);
    if (choice < 9) return change(device, /*deleting=*/true);
    restore(device);
  }

  // Crowded marks share the default colour and one other, and each has a box of its own.
  void add(std::string& device) {
    constexpr std::array kinds{"highlight", "underline", "sticky_note", "text", "image"};
    constexpr std::array sharedColors{AnnotationColors::highlight, AnnotationColors::underline};
    const bool sharesColor = sharesColors();
    const size_t line = random_.below(has(crowdedMarks) ? sharedLineTops.size() : 10);
    const int label = nextLabel_++;
    labelsMadeSinceSnapshot_.at(indexOf(device)).insert(label);
    const std::string positions = jsonOf({sharesColor ? lineQuad(boxLeft(label), sharedLineTops.at(line))
                                                      : lineQuad(200.0 * static_cast<double>(line))});
    const auto* kind = kinds[random_.below(kinds.size())];
    const std::string color =
        sharesColor ? colorJson(sharedColors[random_.below(sharedColors.size())]) : labelColor(label);
    device =
        call(quirela_annotations_add, device,
             "{" + member("kind", kind) + R"(,"text":"first","color":)" + color + R"(,"positions":)" + positions + "}");
    // A note takes its own colour.
    const TextAnnotation added = AnnotationWire::decode(device).annotations.back();
    if (colorJson(added.color) != color) {
      device =
          call(quirela_annotations_set_color, device, "{" + member("localId", added.id) + R"(,"color":)" + color + "}");
    }
    follow(device, added.id, /*keeping=*/true);
    addedSinceSnapshot_.at(indexOf(device)) = added.id;
  }

  void change(std::string& device, bool deleting) {
    const auto annotations = live(device);
    if (annotations.empty()) return;
    const TextAnnotation& target = annotations[random_.below(annotations.size())];
    if (deleting) {
      device = call(quirela_annotations_delete, device, "{" + member("localId", target.id) + "}");
      if (const auto label = labelOf(target)) intents_.deleted(*label, indexOf(device), std::string(target.id.bytes()));
      return;
    }
    const std::string words = chance(5) ? "" : wordsOfEdit(device, target);
    device = call(quirela_annotations_update_text, device,
                  "{" + member("localId", target.id) + "," + member("text", words) + "}");
    follow(device, target.id);
  }

  // Words drawn from few values, and new to the mark unless this record wrote them before, as an edit back does. Two
  // records of one mark given the same words would be two edits that no byte tells apart: an item of either, in the
  // mark's box, holds all that a push of the other would, and the device holding the other takes it for that push.
  std::string wordsOfEdit(const std::string& device, const TextAnnotation& target) {
    const std::string drawn = "edit " + std::to_string(random_.below(100));
    const auto label = labelOf(target);
    if (!label) return drawn;
    const std::pair writer(indexOf(device), std::string(target.id.bytes()));
    auto& writers = wordsWriters_[*label];
    std::string words = drawn;
    for (int again = 2;; ++again) {
      const auto [written, isNew] = writers.try_emplace(words, writer);
      if (isNew || written->second == writer) return words;
      words = drawn + "." + std::to_string(again);
    }
  }

  // From an entry of the log whose earlier version still carries its label: one brought back in place, the label that
  // the record has now, so that no two marks share a label. One brought back as a new record is a new mark, with a
  // label of its own.
  void restore(std::string& device) {
    const auto document = AnnotationWire::decode(device);
    std::vector<const AnnotationHistoryEntry*> restorable;
    for (const AnnotationHistoryEntry& entry : document.changeLog) {
      if (!entry.isRestorable() || !labelOf(*entry.before)) continue;
      const TextAnnotation* current = recordOf(document, entry.before->id);
      const bool inPlace = current && current->isLive() && current->pendingOp != AnnotationPendingOp::conflict;
      if (!inPlace || labelOf(*current) == labelOf(*entry.before)) restorable.push_back(&entry);
    }
    if (restorable.empty()) return;
    const AnnotationHistoryEntry& entry = *restorable[random_.below(restorable.size())];
    device = call(quirela_annotations_restore, device, "{" + member("entryId", entry.id) + "}");
    const auto restored = AnnotationWire::decode(device);
    if (restored.annotations.size() == document.annotations.size()) return follow(device, entry.before->id);
    relabel(device, restored.annotations.back().id);
  }

  // The label is the test's, not the reader's. A host keeps the document from before the last edit as the library gave
  // it, so the test cannot give that document the label too, and an undo would take the label back with the record's
  // other changes, which to the reader is no change at all: where that document holds the record, the reader undoes
  // nothing from here on, as any reader may choose.
  void relabel(std::string& device, TextView id) {
    labelsMadeSinceSnapshot_.at(indexOf(device)).insert(nextLabel_);
    const std::string params = "{" + member("localId", id) + R"(,"color":)" + labelColor(nextLabel_++) + "}";
    device = call(quirela_annotations_set_color, device, params);
    follow(device, id, /*keeping=*/true);
    auto& snapshot = undoSnapshots_.at(indexOf(device));
    const auto kept = snapshot ? AnnotationWire::decode(*snapshot) : AnnotationDocumentFile{};
    const TextAnnotation* before = recordOf(kept, id);
    takenInSinceSnapshot_.at(indexOf(device)).erase(std::string(id.bytes()));
    if (before && before->isLive()) snapshot.reset();
  }

  // The records into which the merge just made took a remote change, as its log tells, since the document kept for
  // undo: those that it brought in, and those that the reader had made before then. One that the reader made since is
  // the reader's to take away, whatever was written on it elsewhere.
  void noteTakenIn(const std::string& device, const AnnotationDocumentFile& before) {
    const auto& snapshot = undoSnapshots_.at(indexOf(device));
    if (!snapshot) return;
    const auto kept = AnnotationWire::decode(*snapshot);
    auto& takenIn = takenInSinceSnapshot_.at(indexOf(device));
    const auto after = AnnotationWire::decode(device);
    const size_t logged = after.changeLog.size() - before.changeLog.size();
    for (size_t index = 0; index < logged; ++index) {
      const AnnotationHistoryEntry& entry = after.changeLog[index];
      if (entry.action != AnnotationHistoryAction::syncedFromRemote) continue;
      std::string id(entry.annotationId.bytes());
      if (recordOf(kept, entry.annotationId) || !recordOf(before, entry.annotationId) || takenIn.contains(id)) {
        takenIn.insert(std::move(id));
      }
    }
  }

  // A push that a merge settled, as one whose item holds all that it writes, is on the remote side as though it had
  // gone out: its edits come after none made since.
  void noteSettled(const std::string& device, const AnnotationDocumentFile& before) {
    for (const TextAnnotation& now : AnnotationWire::decode(device).annotations) {
      const TextAnnotation* was = recordOf(before, now.id);
      const auto label = labelOf(now);
      if (!was || !label || !now.isLive() || now.pendingOp != AnnotationPendingOp::none) continue;
      const bool waited =
          was->pendingOp == AnnotationPendingOp::create || was->pendingOp == AnnotationPendingOp::update;
      if (waited && was->isLive() && labelOf(*was) == label && valueOf(*was) == valueOf(now)) {
        intents_.sent(*label, indexOf(device), std::string(now.id.bytes()));
      }
    }
  }

  // The reader takes back the device's last edit, as a host does with the document that it kept from before it. Each
  // change that the undo makes is the reader's edit: a value brought back is the mark's latest, a mark taken away is
  // deleted, and one brought back is no longer deleted by this device. A mark that a sync brought in since, or whose
  // edit elsewhere it took in, and that the reader has not touched since, is shown as it was.
  void undo(std::string& device) {
    auto& snapshot = undoSnapshots_.at(indexOf(device));
    if (!snapshot) return;
    const auto before = AnnotationWire::decode(device);
    const auto kept = AnnotationWire::decode(*snapshot);
    device = call(quirela_annotations_revert, device, *snapshot, R"({"action":"undid"})");
    snapshot.reset();
    const auto after = AnnotationWire::decode(device);
    const size_t index = indexOf(device);
    // An undo of an add takes the record away, whatever syncs did to it since: the reader made it, and its item, if
    // it has one, is the reader's to delete. The mark then counts as deleted here, below.
    if (const auto added = std::exchange(addedSinceSnapshot_.at(index), std::nullopt)) {
      const TextAnnotation* record = recordOf(after, *added);
      EXPECT_TRUE(!record || !record->isLive()) << "the undo of an add left its record " << added->bytes();
    }
    const auto shows = [](const AnnotationDocumentFile& document, int label, const std::string& value) {
      return std::any_of(document.annotations.begin(), document.annotations.end(), [&](const TextAnnotation& record) {
        return record.isLive() && labelOf(record) == label && valueOf(record) == value;
      });
    };
    // The log of a document that the host kept whole ends with the snapshot's, and tells the undo what came since.
    EXPECT_TRUE(kept.changeLog.size() <= before.changeLog.size() &&
                std::equal(kept.changeLog.rbegin(), kept.changeLog.rend(), before.changeLog.rbegin()))
        << "the document's log does not end with the snapshot's";
    for (const std::string& id : std::exchange(takenInSinceSnapshot_.at(index), {})) {
      const TextAnnotation* was = recordOf(before, Text(id));
      const auto label = was && was->isLive() ? labelOf(*was) : std::nullopt;
      // Given back to the record that the reader had given up for it, an item goes with that record's words: the undo
      // takes back the reader's choice of the item's side.
      const bool givenBack =
          label && std::any_of(after.annotations.begin(), after.annotations.end(), [&](const TextAnnotation& record) {
            return record.isLive() && record.id != was->id && record.mendeleyId == was->mendeleyId;
          });
      // The reader's own mark, made since and given up for the item of its lost create, which came back as a record of
      // its own, is the reader's to take away.
      const bool madeHere = label && labelsMadeSinceSnapshot_.at(index).contains(*label);
      if (givenBack || madeHere) continue;
      EXPECT_TRUE(!label || shows(after, *label, valueOf(*was)))
          << "the undo took back mark " << *label << " with \"" << valueOf(*was) << "\", which a sync brought in";
    }
    // A record that gives way to another record of the mark that shows the same, as a record given up for the item of
    // its create takes that item back from the record that brought it in, changes nothing of the mark: the edits of the
    // one are the other's. Of the records live in `in` that show the mark so, one that is not in `other`.
    const auto livesIn = [](const AnnotationDocumentFile& document, TextView id, int label) {
      const TextAnnotation* record = recordOf(document, id);
      return record && record->isLive() && labelOf(*record) == label;
    };
    const auto otherRecordShowing = [&](const AnnotationDocumentFile& in, const AnnotationDocumentFile& other,
                                        int label, const std::string& value) -> const TextAnnotation* {
      for (const TextAnnotation& record : in.annotations) {
        if (livesIn(in, record.id, label) && valueOf(record) == value && !livesIn(other, record.id, label)) {
          return &record;
        }
      }
      return nullptr;
    };
    for (const TextAnnotation& was : before.annotations) {
      const auto label = labelOf(was);
      if (!label || !livesIn(before, was.id, *label) || livesIn(after, was.id, *label)) continue;
      const std::string id(was.id.bytes());
      if (const TextAnnotation* heir = otherRecordShowing(after, before, *label, valueOf(was))) {
        intents_.handedOver(*label, index, id, std::string(heir->id.bytes()));
      } else {
        intents_.deleted(*label, index, id);
      }
    }
    for (const TextAnnotation& now : after.annotations) {
      const TextAnnotation* was = recordOf(before, now.id);
      const auto label = labelOf(now);
      if (!now.isLive() || !label) continue;
      const bool broughtBack = !livesIn(before, now.id, *label);
      if (broughtBack && otherRecordShowing(before, after, *label, valueOf(now))) continue;
      if (broughtBack) intents_.undeleted(*label, index);
      if (broughtBack && cameBackAsAMarkOfItsOwn(device, kept, after, now, *label)) continue;
      if (broughtBack && was && labelOf(*was) == label && valueOf(*was) == valueOf(now)) {
        intents_.broughtBack(*label, index, valueOf(now), std::string(now.id.bytes()));
      } else if (broughtBack || valueOf(*was) != valueOf(now)) {
        intents_.edited(*label, index, valueOf(now), std::string(now.id.bytes()));
      }
    }
  }

  // Where the undo sends the record anew, its item being gone, while the device shows its mark in another record with
  // other words, the record is a mark of its own, with what it held: no byte tells that other record from another
  // mark drawn in the same place, which may be deleted later, so the library sends the record anew. The mark that the
  // other record shows is no longer deleted here all the same. A record that the undo ties to its item again is still
  // the one mark, and what the library does with it next is checked as for any other. Gives whether the record is.
  bool cameBackAsAMarkOfItsOwn(std::string& device, const AnnotationDocumentFile& kept,
                               const AnnotationDocumentFile& after, const TextAnnotation& record, int label) {
    const TextAnnotation* was = recordOf(kept, record.id);
    if (!was || !was->mendeleyId || library_.find(std::string(was->mendeleyId->bytes()))) return false;
    if (record.mendeleyId) return false;
    const bool besideItsMark =
        std::any_of(after.annotations.begin(), after.annotations.end(), [&](const TextAnnotation& other) {
          return other.id != record.id && other.isLive() && labelOf(other) == label &&
                 valueOf(other) != valueOf(record);
        });
    if (!besideItsMark) return false;
    intents_.gaveUpUnsent(label, indexOf(device), std::string(record.id.bytes()));
    relabel(device, record.id);
    return true;
  }

  void sync(std::string& device, bool finalRound) {
    const bool faulty = !finalRound;
    auto listed = library_.keys();
    const bool isPartial = faulty && has(partialListings) && chance(3);
    const bool fromCompanion = isPartial && chance(2);
    if (isPartial) {
      // At most half is missing, so that the library trusts the pull to tell what was deleted.
      const size_t missing = random_.below(listed.size() / 2 + 1);
      for (size_t dropped = 0; dropped < missing && !listed.empty(); ++dropped) {
        listed.erase(std::next(listed.begin(), static_cast<ptrdiff_t>(random_.below(listed.size()))));
      }
    }
    roundTrip();
    const std::string remotes = library_.remoteRecords(listed);
    const std::string pull = fromCompanion ? R"({"answeredByPairedPC":true,"remotes":)" + remotes + "}" : remotes;

    const auto before = AnnotationWire::decode(device);
    const std::string envelope = call(quirela_sync_merge_remote, device, pull);
    device = stringAt(envelope, "doc");
    noteTakenIn(device, before);
    noteSettled(device, before);
    followHandedContent(device, before);
    if (!isPartial && jsonAt(envelope, "pullDistrusted") == "true") acceptDeletions(device, listed);
    if (finalRound || chance(2)) resolveConflicts(device);
    sendDeletes(device, remotes, faulty);
    sendPushes(device, faulty);
  }

  // When most annotations really were deleted, the merge cannot tell that from a partial pull. The host can, and
  // keeps those that hold an unsent edit, each sent anew as a new item. Where a reader deleted the mark, that keeps
  // it against the deletion: a mark made anew, as keeping one against a remote deletion makes it, with a label of its
  // own and what the record had not sent. Where nobody did, its item went as another push of the mark, which lives on
  // in an item of its own, and it stays that mark: to the library a new colour is the reader's, and a reader who
  // recolours a copy before it is sent anew has made no second mark. Unless that item holds words that the record never
  // held here, as where the device that made the mark wrote in it before sending it again: then no byte tells the
  // record sent anew from another reader's mark drawn on the same words, and it is a mark of its own too. So is one
  // whose mark the device shows in another record as well, as where it brought in both items of a create sent twice, or
  // the item that another device's undo sent the mark anew as after its deletion went: the item sent anew stands beside
  // that record, which nothing tells from another reader's mark in the same place.
  void acceptDeletions(std::string& device, const std::set<std::string>& listed) {
    for (const TextAnnotation& annotation : live(device)) {
      if (!annotation.mendeleyId || listed.contains(std::string(annotation.mendeleyId->bytes()))) continue;
      const std::string id(annotation.id.bytes());
      const std::string localId = member("localId", id);
      if (annotation.pendingOp == AnnotationPendingOp::none) {
        confirm(device, false, member("op", "markDeletePushed") + "," + localId);
      } else {
        if (const auto label = labelOf(annotation);
            label && (intents_.isDeleted(*label) || holdsAnotherRecordOf(device, *label, annotation.id) ||
                      livesOnInWordsNeverHeld(device, listed, *label, annotation))) {
          intents_.gaveUpUnsent(*label, indexOf(device), id);
          relabel(device, id);
        }
        const std::string revision = "," + member("revision", revisionOf(device, annotation.id));
        if (const auto label = labelOfRecord(device, id)) intents_.sent(*label, indexOf(device), id);
        const std::string key = createAnew(device, localId);
        confirm(device, false,
                member("op", "markSynced") + "," + localId + "," + library_.confirmation(key) + revision);
      }
    }
  }

  // Where the library retired a record of a mark here, other than the one whose conflict the user settled, and another
  // record of the mark now says what that one said, the edits made on the retired record live on in the other: a
  // merge or a resolve hands a copy's later edit to the record that it was a push of. Of several such records, the
  // one that the call changed.
  void followHandedContent(const std::string& device, const AnnotationDocumentFile& before,
                           std::string_view settled = {}) {
    const auto after = AnnotationWire::decode(device);
    for (const TextAnnotation& was : before.annotations) {
      const TextAnnotation* now = recordOf(after, was.id);
      const auto label = labelOf(was);
      if (!was.isLive() || (now && now->isLive()) || was.id.bytes() == settled || !label) continue;
      const TextAnnotation* heir = nullptr;
      for (const TextAnnotation& record : after.annotations) {
        if (!record.isLive() || labelOf(record) != label || valueOf(record) != valueOf(was)) continue;
        const TextAnnotation* earlier = recordOf(before, record.id);
        if (!heir || !earlier || valueOf(*earlier) != valueOf(record)) heir = &record;
      }
      if (!heir) continue;
      intents_.handedOver(*label, indexOf(device), std::string(was.id.bytes()), std::string(heir->id.bytes()));
    }
  }

  // Whether the device shows the mark in a record other than this one, as where it brought in both items of a create
  // sent twice.
  static bool holdsAnotherRecordOf(const std::string& device, int label, TextView id) {
    const auto records = live(device);
    return std::any_of(records.begin(), records.end(),
                       [&](const TextAnnotation& record) { return record.id != id && labelOf(record) == label; });
  }

  // Whether the listing holds an item of the mark that no record here holds, with a value that the record never had.
  bool livesOnInWordsNeverHeld(const std::string& device, const std::set<std::string>& listed, int label,
                               const TextAnnotation& record) const {
    const auto document = AnnotationWire::decode(device);
    std::set<std::string> held{valueOf(record)};
    for (const AnnotationHistoryEntry& entry : document.changeLog) {
      if (entry.annotationId == record.id && entry.before) held.insert(valueOf(*entry.before));
    }
    std::set<std::string> taken;
    for (const TextAnnotation& other : document.annotations) {
      if (other.mendeleyId) taken.insert(std::string(other.mendeleyId->bytes()));
    }
    return std::any_of(listed.begin(), listed.end(), [&](const std::string& key) {
      return !taken.contains(key) && library_.labelOf(key) == label && !held.contains(library_.valueOf(key));
    });
  }

  void resolveConflicts(std::string& device) {
    const auto stored = library_.keys();
    const std::string remotes = library_.remoteRecords(stored);
    for (const TextAnnotation& annotation : live(device)) {
      if (annotation.pendingOp != AnnotationPendingOp::conflict) continue;
      const std::string id(annotation.id.bytes());
      const auto kind = annotation.conflictKind.value();
      const std::optional<std::string> key =
          annotation.mendeleyId ? std::optional(std::string(annotation.mendeleyId->bytes())) : std::nullopt;
      // What the library still lists was left out of a partial pull: the mark is there still, whichever side is kept.
      const bool wasListedAfterAll = kind == AnnotationConflictKind::remoteDeleted && stored.contains(key.value());
      const bool keepLocal = chance(2);
      const auto remoteLabel = key ? library_.labelOf(*key) : std::nullopt;
      const auto retiredBefore = retiredItems(device);
      const auto before = AnnotationWire::decode(device);
      device = call(quirela_annotations_resolve, device,
                    "{" + member("localId", id) + "," + member("choice", keepLocal ? "keepLocal" : "keepRemote") + "}",
                    remotes);
      takenInSinceSnapshot_.at(indexOf(device)).erase(id);
      followHandedContent(device, before, id);
      seen_.emplace(kind, keepLocal);
      const TextAnnotation resolved = *recordOf(AnnotationWire::decode(device), annotation.id);  // copied at once
      const auto ownLabel = labelOf(annotation);
      const auto survivor = labelOf(resolved);
      const auto join = [&](std::optional<int> other) {
        if (survivor && other) intents_.joined(*survivor, *other);
      };
      if (kind == AnnotationConflictKind::duplicate) {
        // Keeping either side says that the two are one mark, and that each other mark in its colour and place that
        // the resolve deletes, made while the record waited for its item, was a copy of it.
        if (keepLocal && resolved.mendeleyId) join(library_.labelOf(std::string(resolved.mendeleyId->bytes())));
        for (const std::string& copy : sharesColors() ? retiredItems(device) : std::set<std::string>{}) {
          const auto label = retiredBefore.contains(copy) ? std::nullopt : library_.labelOf(copy);
          if (keepLocal) join(label);
          if (!keepLocal && label && label != ownLabel) intents_.superseded(*label);
        }
        if (keepLocal) follow(device, annotation.id);
        // Taking the remote side takes the value of the push of this mark that stays, if one does.
        const auto stays = ownLabel ? survivingItemOf(device, *ownLabel) : std::nullopt;
        if (!keepLocal && stays) intents_.tookRemote(*ownLabel, indexOf(device), id, library_.valueOf(*stays));
        if (!keepLocal && ownLabel && !stays) intents_.superseded(*ownLabel);
      } else if (kind == AnnotationConflictKind::remoteDeleted && keepLocal && !wasListedAfterAll) {
        // Made anew, as another device may make it anew too: a new mark, which takes this device's unsent edits of
        // the record. Those that the device made on another record of the mark, where it brought in both items of a
        // create sent twice, stay the mark's.
        if (ownLabel) intents_.gaveUpUnsent(*ownLabel, indexOf(device), id);
        relabel(device, annotation.id);
        // Where the only deletion was this device's own, taken back by an undo while it was on its way, the mark made
        // anew is the mark that nobody deleted.
        if (ownLabel && !intents_.isDeleted(*ownLabel)) intents_.joined(nextLabel_ - 1, *ownLabel);
      } else if (wasListedAfterAll && !keepLocal) {
        // The next pull brings the remote one back.
        if (ownLabel) intents_.gaveUpUnsent(*ownLabel, indexOf(device), id);
      } else if (resolved.isLive() && keepLocal) {
        join(remoteLabel);
        follow(device, annotation.id);
      } else if (resolved.isLive()) {
        join(ownLabel);
        if (ownLabel) intents_.gaveUpUnsent(*ownLabel, indexOf(device), id);
      } else if (ownLabel) {
        // The user let the remote deletion stand, giving up what the record had not sent, as taking the remote side
        // does: a mark that an undo brings back later comes back without those edits, unless the undo brings them.
        intents_.gaveUpUnsent(*ownLabel, indexOf(device), id);
        intents_.deleted(*ownLabel, indexOf(device));
      }
    }
  }

  // The items that the document holds for deletion.
  static std::set<std::string> retiredItems(const std::string& device) {
    std::set<std::string> retired;
    for (const TextAnnotation& annotation : AnnotationWire::decode(device).annotations) {
      if (annotation.mendeleyId && !annotation.isLive()) retired.insert(std::string(annotation.mendeleyId->bytes()));
    }
    return retired;
  }

  // An item of the mark that the document does not hold for deletion.
  std::optional<std::string> survivingItemOf(const std::string& device, int label) const {
    const auto retired = retiredItems(device);
    for (const std::string& key : library_.keys()) {
      if (library_.labelOf(key) == label && !retired.contains(key)) return key;
    }
    return std::nullopt;
  }

  void sendDeletes(std::string& device, const std::string& remotes, bool faulty) {
    for (const std::string& planned : elementsAt(call(quirela_sync_plan_deletes, device, remotes), "")) {
      const std::string localId = member("localId", stringAt(planned, "localId"));
      const std::string version = jsonAt(planned, "version");
      const auto required = version.empty() ? std::nullopt : std::optional(std::stoll(version));
      roundTrip();
      bool refused = false;
      for (const std::string& key : elementsAt(planned, "remoteIds")) {
        if (!library_.remove(stringAt(key, ""), required)) refused = true;
      }
      if (faulty && has(editsInFlight) && chance(4)) editRandomly(device);
      // Refused, the deletion waits for a merge of a fresh pull, which shows what was written on the item.
      if (!refused) confirm(device, faulty, member("op", "markDeletePushed") + "," + localId);
    }
  }

  void sendPushes(std::string& device, bool faulty) {
    for (const std::string& push : elementsAt(call(quirela_sync_pending_pushes, device), "")) {
      const std::string id = stringAt(push, "localId");
      const std::string localId = member("localId", id);
      const std::string revision = "," + member("revision", stringAt(push, "revision"));
      const bool isCreate = stringAt(push, "op") == "create";
      const auto label = labelOfRecord(device, id);
      roundTrip();
      const std::string key = isCreate ? createAnew(device, localId) : stringAt(push, "remoteKey");
      const std::string version = jsonAt(push, "version");
      const auto required = version.empty() ? std::nullopt : std::optional(std::stoll(version));
      const std::string body = isCreate ? "" : call(quirela_sync_update_body, device, "{" + localId + "}");
      if (!isCreate && !library_.update(key, body, required)) continue;
      if (label) intents_.sent(*label, indexOf(device), id);
      if (faulty && has(editsInFlight) && chance(4)) editRandomly(device);
      confirm(device, faulty, member("op", "markSynced") + "," + localId + "," + library_.confirmation(key) + revision);
    }
  }

  static std::string revisionOf(const std::string& device, TextView id) {
    for (const std::string& push : elementsAt(call(quirela_sync_pending_pushes, device), "")) {
      if (stringAt(push, "localId") == id.bytes()) return stringAt(push, "revision");
    }
    return "";
  }

  // Gives the new item's key.
  std::string createAnew(const std::string& device, const std::string& localId) {
    return library_.create(call(quirela_sync_create_body, device, "{" + localId + R"(,"documentId":"PARENT"})"));
  }

  // The reply is applied to the device's document as it is now, with whatever was done while the request was out.
  void confirm(std::string& device, bool faulty, const std::string& members) {
    if (faulty && has(lostConfirmations) && chance(3)) return;
    device = stringAt(call(quirela_sync_apply, device, "{" + members + "}"), "doc");
  }

  Start start_;  // before the documents, which are made on the run's clock
  unsigned mode_;
  SeededRandom random_;
  Library library_;
  Resolutions& seen_;
  std::array<std::string, 3> devices_;
  std::array<std::optional<std::string>, 3> undoSnapshots_;    // each device's document from before its last edit
  std::array<std::set<std::string>, 3> takenInSinceSnapshot_;  // by device, records that a merge changed since then
  std::array<std::set<int>, 3> labelsMadeSinceSnapshot_;       // by device, the labels of the marks it made since then
  std::array<std::optional<Text>, 3> addedSinceSnapshot_;  // by device, the record of the add that an undo takes back
  Intents intents_;
  std::map<int, std::map<std::string, std::pair<size_t, std::string>>> wordsWriters_;  // by label, the record of each
  int nextLabel_ = 1;
};

uint64_t fromEnvironment(const char* name, uint64_t otherwise) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): before any thread
  return value ? std::strtoull(value, nullptr, 10) : otherwise;
}

class ThreeDevices : public testing::TestWithParam<unsigned> {};

std::array<std::string, 3> run(uint64_t seed, unsigned mode, Resolutions& seen) {
  Household household(seed, mode, seen);
  for (int session = 0; session < 3 && !testing::Test::HasFailure(); ++session) {
    for (int step = 0; step < 30; ++step) household.takeRandomStep();
    household.settle();
    household.expectNothingLost();
  }
  return household.documents();
}

TEST_P(ThreeDevices, LoseNothingThatNobodyDeletedAndEndWithTheLastEdit) {
  const uint64_t first = fromEnvironment("QUIRELA_SYNC_FIRST_SEED", 1);
  const uint64_t seeds = fromEnvironment("QUIRELA_SYNC_SEEDS", 40);
  Resolutions seen;
  for (uint64_t seed = first; seed < first + seeds && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    run(seed, GetParam(), seen);
  }
  if (GetParam() == allFaults && seeds >= 40) {
    EXPECT_EQ(seen.size(), 6u) << "each kind of conflict should have been resolved both ways";
  }
}

constexpr std::array modeNames{"noFaults",     "lostConfirmations", "editsInFlight", "partialListings",
                               "crowdedMarks", "wholeSeconds",      "allFaults"};

std::string modeName(const testing::TestParamInfo<unsigned>& mode) { return modeNames.at(mode.index); }

INSTANTIATE_TEST_SUITE_P(Modes, ThreeDevices,
                         testing::Values(noFaults, lostConfirmations, editsInFlight, partialListings, crowdedMarks,
                                         wholeSeconds, allFaults),
                         modeName);

// Taking the remote side writes nothing to the remote side, so an edit that another device or record has not sent yet
// reaches its item afterwards, as any other does, even one made before an edit sent since; only the taking record's
// unsent edits are given up. Where the value taken is the edit sent since, an older edit not sent yet meets its item
// changed and must not win without a conflict.
TEST(ThreeDevicesIntents, AnEditNotSentYetOutlastsTakingTheRemoteSide) {
  struct Case {
    const char* name;
    size_t device;
    std::string record;
    std::string taken;
    std::string expected;
  };
  const std::array cases{
      Case{.name = "on another device", .device = 2, .record = "theirs", .taken = "remote", .expected = "not sent"},
      Case{.name = "in another record here",
           .device = 1,
           .record = "another",
           .taken = "remote",
           .expected = "not sent"},
      Case{.name = "in the taking record", .device = 1, .record = "mine", .taken = "remote", .expected = "remote"},
      Case{.name = "the edit sent since taken",
           .device = 2,
           .record = "theirs",
           .taken = "sent since",
           .expected = "sent since"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Intents intents;
    intents.edited(1, test.device, "not sent", test.record);
    intents.edited(1, 0, "sent since", "other");
    intents.sent(1, 0, "other");
    intents.tookRemote(1, 1, "mine", test.taken);
    EXPECT_EQ(intents.required().at(1), test.expected);
  }
}

// An undo that brings back a mark deleted here with what the record held when it went brings back the device's last
// word on it, which another device's edit not sent yet still follows, as that edit reaches the mark after it; one sent
// already was made before the mark came back.
TEST(ThreeDevicesIntents, AMarkBroughtBackByAnUndoComesBeforeAnEditNotSentYet) {
  for (const bool theirsWasSent : {false, true}) {
    SCOPED_TRACE(theirsWasSent ? "sent" : "not sent");
    Intents intents;
    intents.edited(1, 0, "mine", "a");
    intents.sent(1, 0, "a");
    intents.deleted(1, 0);
    intents.edited(1, 2, "theirs", "b");
    if (theirsWasSent) intents.sent(1, 2, "b");
    intents.undeleted(1, 0);
    intents.broughtBack(1, 0, "mine", "a");
    EXPECT_EQ(intents.required().at(1), theirsWasSent ? "mine" : "theirs");
  }
}

// A push listed before the reader deleted the mark goes out with what the tombstone holds, so the edit that went with
// the record reaches its item, and is what taking the remote side after an undo of the deletion comes back to.
TEST(ThreeDevicesIntents, AnEditThatWentWithItsDeletedRecordCountsOnceItsPushCarriesIt) {
  for (const bool pushedAfterDeletion : {false, true}) {
    SCOPED_TRACE(pushedAfterDeletion ? "pushed" : "not pushed");
    Intents intents;
    intents.edited(1, 0, "first", "a");
    intents.sent(1, 0, "a");
    intents.edited(1, 0, "mine", "a");
    intents.deleted(1, 0, "a");
    if (pushedAfterDeletion) intents.sent(1, 0, "a");
    intents.undeleted(1, 0);
    intents.broughtBack(1, 0, "mine", "a");
    intents.gaveUpUnsent(1, 0, "a");  // taking the remote side of the conflict that the push leaves
    EXPECT_EQ(intents.required().at(1), pushedAfterDeletion ? "mine" : "first");
  }
}

// Two devices each make anew a mark deleted elsewhere: two marks of one group. An undo of one device's deletion of
// the one brings back neither the other nor the group while that device's deletion of the other stands; where it made
// no other deletion, both marks are wanted again. An undo that brings back the first mark, which this device never
// deleted (a merge did), takes back the device's deletion of another mark of the group too.
TEST(ThreeDevicesIntents, AnUndoTakesBackOnlyItsOwnDeletionOfOneMarkOfAGroup) {
  struct Case {
    const char* name;
    bool deletedTheOther;
    int broughtBack;
    size_t wanted;
  };
  const std::array cases{
      Case{.name = "only this one deleted", .deletedTheOther = false, .broughtBack = 3, .wanted = 2},
      Case{.name = "the other deleted too", .deletedTheOther = true, .broughtBack = 3, .wanted = 0},
      Case{.name = "the first brought back", .deletedTheOther = false, .broughtBack = 1, .wanted = 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Intents intents;
    intents.edited(1, 0, "first", "a");
    intents.joined(2, 1);
    intents.joined(3, 1);
    intents.edited(2, 0, "first", "b");
    intents.edited(3, 1, "first", "c");
    if (test.deletedTheOther) intents.deleted(2, 1);
    intents.deleted(3, 1);
    intents.undeleted(test.broughtBack, 1);
    EXPECT_EQ(intents.required().size(), test.wanted);
  }
}

TEST(ThreeDevicesReplay, EachSeedToTheByte) {
  Resolutions seen;
  const auto first = run(7, allFaults, seen);
  run(8, allFaults, seen);
  EXPECT_EQ(run(7, allFaults, seen), first);
}

}  // namespace
}  // namespace quirela::test
