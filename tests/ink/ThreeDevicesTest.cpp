// Three devices keep the ink of one PDF and share it through a store that holds one file, as a file sync service does.
// They draw, erase and undo strokes on pages, in reading mode and on notes, change note strokes, retire notes, and link
// strokes on pages to Zotero items and unlink them, while uploads get lost and devices overwrite each other's uploads.
// After every device has synced twice without trouble, each one holds every stroke that no device erased, as it was
// last changed, and nothing else.
//
// Every change and every undo makes a new version of a stroke, and of the versions of one stroke only the one made last
// may stay: it stays unless it was erased.
//
// The library reads the simulation's clock, which moves on by a random step before each action, and draws the
// simulation's random bytes, so that a seed replays to the byte, alone or after others. QUIRELA_INK_SYNC_SEEDS sets how
// many seeds each mode runs.

#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "InkJson.hpp"
#include "ink/InkNeutralFormat.hpp"
#include "support/Fakes.hpp"
#include "support/SimulatedSystem.hpp"

namespace quirela::test {
namespace {

struct Mode {
  const char* name;
  bool losesUploads;     // an upload may never arrive, and the device does not know
  bool overwritesStore;  // a device may fetch, go on working, and upload over what others uploaded meanwhile
};

constexpr Mode modes[] = {{"NoFaults", false, false},
                          {"LostUploads", true, false},
                          {"OverwrittenUploads", false, true},
                          {"AllFaults", true, true}};

enum class Kind { page, bucket, note };
constexpr Kind kinds[] = {Kind::page, Kind::bucket, Kind::note};

using Points = std::vector<InkNeutralPoint>;

// A stroke as the user sees it, whatever ids it has had.
struct Drawn {
  Kind kind;
  std::string place;                     // the page index, bucket number or note key
  std::vector<std::string> ids;          // its versions, in the order they were made
  Points points;                         // of the last version
  std::optional<std::string> zoteroKey;  // of the last version
  std::set<std::string> erased;
};

// What a device can take back: an erase, or the change of a note stroke.
struct Undo {
  size_t stroke;
  std::string id;
  Points points;
};

struct Device {
  std::string ink = call(quirela_ink_empty, "paper");
  std::optional<std::string> fetched;
  std::vector<Undo> undos;
};

struct Held {
  std::string place;
  const InkNeutralStroke* stroke;
};

std::string pointsJson(const Points& points) {
  std::string json;
  for (const InkNeutralPoint& point : points) {
    json += (json.empty() ? R"([{"p":0,"t":0,"x":)" : R"(,{"p":0,"t":0,"x":)") + std::to_string(point.x) + R"(,"y":)" +
            std::to_string(point.y) + "}";
  }
  return json + "]";
}

// Every stroke of one kind in a document, by id.
std::map<std::string, Held> strokesOf(const InkNeutralDocument& ink, Kind kind) {
  std::map<std::string, Held> found;
  const auto add = [&](const std::string& place, const std::vector<InkNeutralStroke>& strokes) {
    for (const InkNeutralStroke& stroke : strokes) found.emplace(std::string(stroke.id.bytes()), Held{place, &stroke});
  };
  if (kind == Kind::page) {
    for (const auto& page : ink.pdf) add(std::to_string(page.pageIndex), page.strokes);
  } else if (kind == Kind::bucket) {
    for (const auto& bucket : ink.reading) add(std::to_string(bucket.bucket), bucket.strokes);
  } else if (ink.notes) {
    for (const auto& note : *ink.notes) add(std::string(note.note.bytes()), note.strokes);
  }
  return found;
}

std::string text(const std::optional<Text>& value) { return value ? std::string(value->bytes()) : "none"; }
std::string text(const std::optional<std::string>& value) { return value.value_or("none"); }

class Household {
 public:
  Household(uint64_t seed, size_t mode) : start_(seed, mode), random_(seed), mode_(modes[mode]) {}

  void actOnce() {
    SimulatedSystem::advance(static_cast<int64_t>(random_.below(1500)));
    Device& device = devices_[random_.below(devices_.size())];
    switch (random_.below(20)) {
      case 0:
      case 1:
      case 2:
      case 3: return draw(device);
      case 4:
      case 5:
      case 6: return erase(device);
      case 7:
      case 8: return undo(device);
      case 9:
      case 10:
      case 11: return change(device);
      case 12: return link(device);
      case 13: return random_.below(4) == 0 ? retire(device) : sync(device);
      default: return sync(device);
    }
  }

  // Syncs still under way end as they would have, with what they fetched back then.
  void syncEveryDeviceTwice() {
    for (Device& device : devices_) {
      if (device.fetched) finishSync(device, mode_.losesUploads);
    }
    for (int round = 0; round < 2; ++round) {
      for (Device& device : devices_) {
        SimulatedSystem::advance(static_cast<int64_t>(random_.below(1500)));
        device.fetched = store_;
        finishSync(device, false);
      }
    }
  }

  void expectEveryDeviceHoldsWhatWasLastMade() const {
    for (const Device& device : devices_) {
      EXPECT_EQ(device.ink, devices_[0].ink);
      const InkNeutralDocument ink = InkNeutralDocument::decode(device.ink);
      for (const Kind kind : kinds) {
        const auto held = strokesOf(ink, kind);
        size_t expected = 0;
        for (size_t index = 0; index < strokes_.size(); ++index) {
          const Drawn& stroke = strokes_[index];
          if (stroke.kind != kind) continue;
          SCOPED_TRACE("stroke " + std::to_string(index) + ", made as " + stroke.ids.front());
          const std::string& last = stroke.ids.back();
          const bool kept = !stroke.erased.contains(last);
          expected += kept;
          for (const std::string& id : stroke.ids) {
            const auto found = held.find(id);
            EXPECT_EQ(found != held.end(), kept && id == last) << id;
            if (found == held.end()) continue;
            EXPECT_EQ(found->second.place, stroke.place);
            EXPECT_EQ(found->second.stroke->points, stroke.points);
            EXPECT_EQ(text(found->second.stroke->zoteroKey), text(stroke.zoteroKey));
          }
        }
        EXPECT_EQ(held.size(), expected);
      }
    }
  }

  std::vector<std::string> documents() const {
    std::vector<std::string> all{store_};
    for (const Device& device : devices_) all.push_back(device.ink);
    return all;
  }

 private:
  // Each run has a clock of its own, far from that of every other run, so that no id of one falls in a millisecond of
  // another and the stroke id generator of the process starts afresh.
  struct Start {
    static constexpr int64_t firstDay = 1'893'456'000'000;   // 2030-01-01
    static constexpr int64_t runSpacing = int64_t{1} << 30;  // 12 days, far more than a run lasts

    Start(uint64_t seed, size_t mode) {
      const auto run = static_cast<int64_t>(seed * std::size(modes) + mode);
      SimulatedSystem::start(Timestamp{firstDay + run * runSpacing}, seed);
    }
  };

  void draw(Device& device) {
    const Kind kind = kinds[random_.below(std::size(kinds))];
    const Points points{{.x = next(), .y = 1}, {.x = next(), .y = 2}, {.x = next(), .y = 3}};
    const std::string place = kind == Kind::note ? std::string(1, "ab"[random_.below(2)])
                                                 : std::to_string(random_.below(2) + (kind == Kind::bucket ? 5 : 0));
    strokes_.push_back({kind, place, {}, points, {}, {}});
    add(device, strokes_.size() - 1, "");
  }

  // Brings the stroke into the device's ink as it now is: as a new stroke, or as a new version of `id`, which it
  // changes or brings back.
  void add(Device& device, size_t index, const std::string& id) {
    Drawn& stroke = strokes_[index];
    const std::string points = R"("points":)" + pointsJson(stroke.points);
    const std::string restores = id.empty() ? "" : R"(,"restores":")" + id + "\"";
    const auto before = heldIds(device, stroke.kind);
    switch (stroke.kind) {
      case Kind::page:
        device.ink =
            call(quirela_ink_add_stroke, device.ink, R"({"pageIndex":)" + stroke.place + "," + points + restores + "}");
        break;
      case Kind::bucket:
        device.ink = call(quirela_ink_add_reading_stroke, device.ink,
                          R"({"bucket":)" + stroke.place + "," + points + restores + "}");
        break;
      case Kind::note:
        const std::string named = id.empty() ? "" : R"("id":")" + id + "\",";
        device.ink = call(quirela_ink_set_note_strokes, device.ink,
                          R"({"note":")" + stroke.place + R"(","strokes":[{)" + named + points + "}]}");
        break;
    }
    stroke.zoteroKey.reset();
    noteNewVersion(device, index, before);
  }

  std::set<std::string> heldIds(const Device& device, Kind kind) const {
    std::set<std::string> ids;
    for (const auto& [id, held] : strokesOf(InkNeutralDocument::decode(device.ink), kind)) ids.insert(id);
    return ids;
  }

  // The call just made gave the stroke exactly one new id.
  void noteNewVersion(const Device& device, size_t index, const std::set<std::string>& before) {
    std::vector<std::string> made;
    for (const std::string& id : heldIds(device, strokes_[index].kind)) {
      if (!before.contains(id)) made.push_back(id);
    }
    ASSERT_EQ(made.size(), 1u);
    strokes_[index].ids.push_back(made.front());
    strokeOf_[made.front()] = index;
  }

  // A stroke that the device holds, and which stroke it is.
  std::optional<std::pair<std::string, size_t>> anyHeld(const Device& device, std::optional<Kind> only = {}) {
    const InkNeutralDocument ink = InkNeutralDocument::decode(device.ink);
    std::vector<std::pair<std::string, size_t>> held;
    for (const Kind kind : kinds) {
      if (only && kind != *only) continue;
      for (const auto& [id, where] : strokesOf(ink, kind)) held.emplace_back(id, strokeOf_.at(id));
    }
    if (held.empty()) return std::nullopt;
    return held[random_.below(held.size())];
  }

  const InkNeutralStroke& heldCopy(const Device& device, const std::string& id, Kind kind, InkNeutralDocument& ink) {
    ink = InkNeutralDocument::decode(device.ink);
    return *strokesOf(ink, kind).at(id).stroke;
  }

  void erase(Device& device) {
    const auto held = anyHeld(device);
    if (!held) return;
    const auto& [id, index] = *held;
    Drawn& stroke = strokes_[index];
    InkNeutralDocument ink;
    device.undos.push_back({index, id, heldCopy(device, id, stroke.kind, ink).points});
    if (stroke.kind == Kind::note) {
      device.ink = call(quirela_ink_set_note_strokes, device.ink,
                        R"({"note":")" + stroke.place + R"(","erased":[")" + id + R"("]})");
    } else {
      device.ink = call(quirela_ink_remove_stroke, device.ink, R"({"strokeId":")" + id + R"("})");
    }
    stroke.erased.insert(id);
  }

  // Takes back the device's last erase or change exactly, whatever other devices did to the stroke since.
  void undo(Device& device) {
    if (device.undos.empty()) return;
    const Undo last = device.undos.back();
    device.undos.pop_back();
    strokes_[last.stroke].points = last.points;
    add(device, last.stroke, last.id);
  }

  // Changes a note stroke as the eraser of the host does, cutting it short, or as its lasso does, moving it.
  void change(Device& device) {
    const auto held = anyHeld(device, Kind::note);
    if (!held) return;
    const auto& [id, index] = *held;
    Drawn& stroke = strokes_[index];
    InkNeutralDocument ink;
    Points points = heldCopy(device, id, Kind::note, ink).points;
    device.undos.push_back({index, id, points});
    if (points.size() > 2 && random_.below(2) == 0) points.pop_back();
    points.front().y = next();
    stroke.points = points;
    add(device, index, id);
  }

  // Links a stroke on a page to a new Zotero item, or unlinks it, as a host does once it has sent the item or found it
  // deleted.
  void link(Device& device) {
    const auto held = anyHeld(device, Kind::page);
    if (!held) return;
    const auto& [id, index] = *held;
    Drawn& stroke = strokes_[index];
    InkNeutralDocument ink;
    const bool isLinked = heldCopy(device, id, Kind::page, ink).zoteroKey.has_value();
    const auto before = heldIds(device, Kind::page);
    if (isLinked && random_.below(2) == 0) {
      device.ink = call(quirela_ink_set_zotero_keys, device.ink, R"({"keys":{")" + id + R"(":null}})");
      stroke.zoteroKey.reset();
    } else {
      stroke.zoteroKey = "K" + std::to_string(++counter_);
      device.ink =
          call(quirela_ink_set_zotero_keys, device.ink, R"({"keys":{")" + id + R"(":")" + *stroke.zoteroKey + R"("}})");
    }
    noteNewVersion(device, index, before);
  }

  // Deletes a note's ink for every device.
  void retire(Device& device) {
    const std::string note(1, "ab"[random_.below(2)]);
    for (const auto& [id, held] : strokesOf(InkNeutralDocument::decode(device.ink), Kind::note)) {
      if (held.place == note) strokes_[strokeOf_.at(id)].erased.insert(id);
    }
    device.ink = call(quirela_ink_retire_notes, device.ink, R"({"notes":[")" + note + R"("]})");
  }

  void sync(Device& device) {
    if (!device.fetched) device.fetched = store_;
    // Without overwrites a sync is one step; with them the device may go on working before it uploads.
    if (!mode_.overwritesStore || random_.below(2) == 0) finishSync(device, mode_.losesUploads);
  }

  void finishSync(Device& device, bool mayLoseUpload) {
    device.ink = call(quirela_merge_ink_round, device.ink, *device.fetched);
    const bool same = jsonAt(call(quirela_ink_same_content, device.ink, *device.fetched), "sameContent") == "true";
    if (!same && !(mayLoseUpload && random_.below(3) == 0)) store_ = device.ink;
    device.fetched.reset();
  }

  double next() { return static_cast<double>(++counter_); }

  Start start_;  // before the documents, which are made on the run's clock
  SeededRandom random_;
  const Mode& mode_;
  std::array<Device, 3> devices_;
  std::string store_ = call(quirela_ink_empty, "paper");
  std::vector<Drawn> strokes_;
  std::map<std::string, size_t> strokeOf_;  // by id
  int64_t counter_ = 0;
};

constexpr int stepsPerRun = 150;

uint64_t seedCount() {
  const char* count = std::getenv("QUIRELA_INK_SYNC_SEEDS");  // NOLINT(concurrency-mt-unsafe): no thread sets it
  return count ? std::strtoull(count, nullptr, 10) : 40;
}

std::vector<std::string> run(uint64_t seed, size_t mode) {
  Household household(seed, mode);
  for (int step = 0; step < stepsPerRun && !testing::Test::HasFailure(); ++step) household.actOnce();
  household.syncEveryDeviceTwice();
  household.expectEveryDeviceHoldsWhatWasLastMade();
  return household.documents();
}

class InkThreeDevices : public testing::TestWithParam<size_t> {};

TEST_P(InkThreeDevices, KeepEveryStrokeAsItWasLastMade) {
  for (uint64_t seed = 0; seed < seedCount() && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    run(seed, GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(EachFaultAloneAndAll, InkThreeDevices, testing::Range(size_t{0}, std::size(modes)),
                         [](const testing::TestParamInfo<size_t>& mode) { return modes[mode.param].name; });

TEST(InkThreeDevicesReplay, EachSeedToTheByte) {
  const size_t allFaults = std::size(modes) - 1;
  const std::vector<std::string> first = run(7, allFaults);
  run(8, allFaults);
  EXPECT_EQ(run(7, allFaults), first);
}

}  // namespace
}  // namespace quirela::test
