// Three devices keep the ink of one PDF and share it through a store that holds one file, as a file sync service does.
// They draw, erase and undo strokes on pages, in reading mode and on notes, change note strokes, copy or move them to
// another note or to a page, retire notes, and link strokes on pages to Zotero items and unlink them, while uploads get
// lost and devices overwrite each other's uploads.
// After every device has synced twice without trouble, each one holds every stroke that no device erased, as it was
// last changed, and nothing else.
//
// Every change and every undo makes a new version of a stroke, and of the versions of one stroke only the latest may
// stay: it stays unless it was erased. A version is later than every version that its device knew of when it was made.
// Of versions made on devices that had not seen each other's, the one made last is the latest where the devices' clocks
// agree. Where they do not, as when one runs a day ahead or behind, the clocks decide which is the latest: every id is
// dated by the clock of the device that made it, or up to a minute later once that device has followed a version dated
// that far ahead of it, unless it follows a version of its stroke dated further ahead still.
//
// The library reads the simulation's clock, which moves on by a random step before each action, draws the simulation's
// random bytes, and makes each device's stroke ids with a generator of that device's own, as on a device of its own,
// so that a seed replays to the byte, alone or after others. QUIRELA_INK_SYNC_SEEDS sets how many seeds each mode runs
// (40 by default), and QUIRELA_INK_SYNC_FIRST_SEED the first of them (0 by default).

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "InkJson.hpp"
#include "ink/InkNeutralFormat.hpp"
#include "ink/ULID.hpp"
#include "support/Fakes.hpp"
#include "support/SimulatedSystem.hpp"

namespace quirela::test {
namespace {

// Makes the stroke ids of the library's calls while a device acts.
ULID::Generator* actingDevicesIds = nullptr;

struct Mode {
  const char* name;
  bool losesUploads;     // an upload may never arrive, and the device does not know
  bool overwritesStore;  // a device may fetch, go on working, and upload over what others uploaded meanwhile
  bool skewsClocks;      // the devices' clocks are up to half a minute apart, and one may run a day ahead or behind
};

constexpr Mode modes[] = {{"NoFaults", false, false, false},          {"LostUploads", true, false, false},
                          {"OverwrittenUploads", false, true, false}, {"SkewedClocks", false, false, true},
                          {"AllFaults", true, true, false},           {"AllFaultsOnSkewedClocks", true, true, true}};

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

// Each device makes its stroke ids as on a device of its own: a version that it makes after one dated ahead of its
// clock moves on only its own ids.
struct Device {
  ULID::Generator ids{systemClock(), systemRandom()};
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
  Household(uint64_t seed, size_t mode) : start_(seed, mode), random_(seed), mode_(modes[mode]) {
    if (!mode_.skewsClocks) return;
    constexpr int64_t halfAMinute = 30'000;
    constexpr int64_t aDay = 86'400'000;
    for (size_t device = 1; device < devices_.size(); ++device) {
      clockAhead_[device] = static_cast<int64_t>(random_.below(2 * halfAMinute + 1)) - halfAMinute;
    }
    if (random_.below(2) == 0) {
      clockAhead_.back() = aDay;
    } else if (random_.below(2) == 0) {
      clockAhead_.back() = -aDay;
    }
  }

  Household(const Household&) = delete;
  Household& operator=(const Household&) = delete;
  ~Household() { actingDevicesIds = nullptr; }

  // No two actions fall in one millisecond, in which devices that do not share a generator cannot tell which came last.
  void actOnce() {
    SimulatedSystem::advance(1 + static_cast<int64_t>(random_.below(1500)));
    Device& device = onItsClock(random_.below(devices_.size()));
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
      case 14: return copy(device);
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
    for (const Drawn& stroke : strokes_) {
      SCOPED_TRACE("stroke made as " + stroke.ids.front());
      for (const std::string& id : stroke.ids) {
        const Version& version = made_.at(id);
        for (const std::string& known : version.knew) {
          EXPECT_GT(id, known) << "made knowing " << known;
        }
        // An id is dated by the clock of its device, or up to a minute later after the device followed a version dated
        // that far ahead of it, unless it follows a version of its stroke dated further ahead still.
        if (!version.followsOneFarAhead()) {
          const auto datedAt = static_cast<int64_t>(ULID::millisOf(id));
          EXPECT_GE(datedAt, version.madeAt) << id;
          EXPECT_LE(datedAt, version.madeAt + mostAheadOfTheClock + 1) << id;
        }
      }
      if (!mode_.skewsClocks) {
        EXPECT_EQ(latest(stroke), stroke.ids.back());
      }
    }
    for (const Device& device : devices_) {
      // An edit stamps the document with its device's clock, so on clocks that disagree the time of the last change
      // may differ where the ink does not.
      if (mode_.skewsClocks) {
        EXPECT_EQ(jsonAt(call(quirela_ink_same_content, device.ink, devices_[0].ink), "sameContent"), "true");
      } else {
        EXPECT_EQ(device.ink, devices_[0].ink);
      }
      const InkNeutralDocument ink = InkNeutralDocument::decode(device.ink);
      for (const Kind kind : kinds) {
        const auto held = strokesOf(ink, kind);
        size_t expected = 0;
        for (size_t index = 0; index < strokes_.size(); ++index) {
          const Drawn& stroke = strokes_[index];
          if (stroke.kind != kind) continue;
          SCOPED_TRACE("stroke " + std::to_string(index) + ", made as " + stroke.ids.front());
          const std::string& last = latest(stroke);
          const bool kept = !stroke.erased.contains(last);
          expected += kept;
          for (const std::string& id : stroke.ids) {
            const auto found = held.find(id);
            EXPECT_EQ(found != held.end(), kept && id == last) << id;
            if (found == held.end()) continue;
            EXPECT_EQ(found->second.place, stroke.place);
            EXPECT_EQ(found->second.stroke->points, made_.at(id).points);
            EXPECT_EQ(text(found->second.stroke->zoteroKey), text(made_.at(id).zoteroKey));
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
  // Each run has a clock of its own, far from that of every other run near it. The clocks go round before the last
  // year that a date can spell, so that every seed has one, and each seed below the first to go round keeps the clock
  // that it has always had.
  struct Start {
    static constexpr int64_t firstDay = 1'893'456'000'000;   // 2030-01-01
    static constexpr int64_t lastDay = 253'370'764'800'000;  // 9999-01-01
    static constexpr int64_t runSpacing = int64_t{1} << 30;  // 12 days, far more than a run lasts
    static constexpr uint64_t runsBeforeLastDay = (lastDay - firstDay) / runSpacing;

    Start(uint64_t seed, size_t mode) {
      const auto run = static_cast<int64_t>((seed * std::size(modes) + mode) % runsBeforeLastDay);
      SimulatedSystem::start(Timestamp{firstDay + run * runSpacing}, seed);
    }
  };

  // What one version was made as, and the versions of its stroke that its device knew of then, held or erased.
  static constexpr auto mostAheadOfTheClock = static_cast<int64_t>(ULID::mostMillisAheadOfTheClock);

  struct Version {
    Points points;
    std::optional<std::string> zoteroKey;
    std::set<std::string> knew;
    int64_t madeAt = 0;  // by the clock of its device

    bool followsOneFarAhead() const {
      return std::ranges::any_of(knew, [&](const std::string& known) {
        return static_cast<int64_t>(ULID::millisOf(known)) - madeAt > mostAheadOfTheClock;
      });
    }
  };

  // The clock reads the device's own time until the next device acts.
  Device& onItsClock(size_t device) {
    SimulatedSystem::advance(clockAhead_[device] - clockShown_);
    clockShown_ = clockAhead_[device];
    actingDevicesIds = &devices_[device].ids;
    return devices_[device];
  }

  static const std::string& latest(const Drawn& stroke) { return *std::ranges::max_element(stroke.ids); }

  std::set<std::string> knownVersions(const Device& device, size_t index) const {
    const InkNeutralDocument ink = InkNeutralDocument::decode(device.ink);
    std::set<std::string> known;
    for (const std::string& id : strokes_[index].ids) {
      const bool held = std::ranges::any_of(kinds, [&](Kind kind) { return strokesOf(ink, kind).contains(id); });
      if (held || ink.tombstones.contains(Text(id))) known.insert(id);
    }
    return known;
  }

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
    const auto before = heldIds(device, stroke.kind);
    auto known = knownVersions(device, index);
    device.ink = sent(device, stroke, id);
    stroke.zoteroKey.reset();
    noteNewVersion(device, index, before, {stroke.points, {}, std::move(known)});
  }

  std::string sent(const Device& device, const Drawn& stroke, const std::string& id) const {
    const std::string points = R"("points":)" + pointsJson(stroke.points);
    const std::string restores = id.empty() ? "" : R"(,"restores":")" + id + "\"";
    switch (stroke.kind) {
      case Kind::page:
        return call(quirela_ink_add_stroke, device.ink,
                    R"({"pageIndex":)" + stroke.place + "," + points + restores + "}");
      case Kind::bucket:
        return call(quirela_ink_add_reading_stroke, device.ink,
                    R"({"bucket":)" + stroke.place + "," + points + restores + "}");
      case Kind::note:
        const std::string named = id.empty() ? "" : R"("id":")" + id + "\",";
        return call(quirela_ink_set_note_strokes, device.ink,
                    R"({"note":")" + stroke.place + R"(","strokes":[{)" + named + points + "}]}");
    }
    return device.ink;
  }

  std::set<std::string> heldIds(const Device& device, Kind kind) const {
    std::set<std::string> ids;
    for (const auto& [id, held] : strokesOf(InkNeutralDocument::decode(device.ink), kind)) ids.insert(id);
    return ids;
  }

  bool holdsAVersion(const Device& device, const Drawn& stroke) const {
    const auto held = heldIds(device, stroke.kind);
    return std::ranges::any_of(stroke.ids, [&](const std::string& id) { return held.contains(id); });
  }

  // The call just made gave the stroke exactly one new id.
  void noteNewVersion(const Device& device, size_t index, const std::set<std::string>& before, Version version) {
    std::vector<std::string> made;
    for (const std::string& id : heldIds(device, strokes_[index].kind)) {
      if (!before.contains(id)) made.push_back(id);
    }
    ASSERT_EQ(made.size(), 1u);
    version.madeAt = systemClock().now().milliseconds;
    strokes_[index].ids.push_back(made.front());
    strokeOf_[made.front()] = index;
    made_[made.front()] = std::move(version);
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
    device.undos.push_back({index, id, heldCopy(device, id, stroke.kind, ink).points.list()});
    if (stroke.kind == Kind::note) {
      device.ink = call(quirela_ink_set_note_strokes, device.ink,
                        R"({"note":")" + stroke.place + R"(","erased":[")" + id + R"("]})");
    } else {
      device.ink = call(quirela_ink_remove_stroke, device.ink, R"({"strokeId":")" + id + R"("})");
    }
    stroke.erased.insert(id);
  }

  // Takes back the device's last erase or change exactly, whatever other devices did to the stroke since. Where another
  // device brought a stroke on a page or in a bucket back already, the device holds it again, and it stays as it is.
  void undo(Device& device) {
    if (device.undos.empty()) return;
    const Undo last = device.undos.back();
    device.undos.pop_back();
    Drawn& stroke = strokes_[last.stroke];
    if (stroke.kind != Kind::note && holdsAVersion(device, stroke)) {
      Drawn sentAgain = stroke;
      sentAgain.points = last.points;
      EXPECT_EQ(sent(device, sentAgain, last.id), device.ink);
      return;
    }
    stroke.points = last.points;
    add(device, last.stroke, last.id);
  }

  // Changes a note stroke as the eraser of the host does, cutting it short, or as its lasso does, moving it.
  void change(Device& device) {
    const auto held = anyHeld(device, Kind::note);
    if (!held) return;
    const auto& [id, index] = *held;
    Drawn& stroke = strokes_[index];
    InkNeutralDocument ink;
    Points points = heldCopy(device, id, Kind::note, ink).points.list();
    device.undos.push_back({index, id, points});
    if (points.size() > 2 && random_.below(2) == 0) points.pop_back();
    points.front().y = next();
    stroke.points = points;
    add(device, index, id);
  }

  // Copies a note stroke to the other note or to a page, or moves it there, as a host does: it sends the copy to a note
  // with the id of the stroke that it came from, and draws it on a page as a new stroke. Either way the copy is a
  // stroke of its own, and a move then erases the one that it came from.
  void copy(Device& device) {
    const auto held = anyHeld(device, Kind::note);
    if (!held) return;
    const auto [id, index] = *held;
    InkNeutralDocument ink;
    // Dropped where the reader puts it, never just over another copy, which a merge would fold into that one.
    Points points = heldCopy(device, id, Kind::note, ink).points.list();
    points.front().y = next();
    const bool toPage = random_.below(2) == 0;
    const std::string& from = strokes_[index].place;
    const std::string place = toPage ? std::to_string(random_.below(2)) : (from == "a" ? "b" : "a");
    const Drawn copied{toPage ? Kind::page : Kind::note, place, {}, points, {}, {}};
    const auto before = heldIds(device, copied.kind);
    device.ink = sent(device, copied, toPage ? "" : id);
    strokes_.push_back(copied);
    noteNewVersion(device, strokes_.size() - 1, before, {points, {}, {}});
    if (random_.below(2) == 0) return;
    device.ink = call(quirela_ink_set_note_strokes, device.ink,
                      R"({"note":")" + strokes_[index].place + R"(","erased":[")" + id + R"("]})");
    strokes_[index].erased.insert(id);
  }

  // Links a stroke on a page to a new Zotero item, or unlinks it, as a host does once it has sent the item or found it
  // deleted.
  void link(Device& device) {
    const auto held = anyHeld(device, Kind::page);
    if (!held) return;
    const auto& [id, index] = *held;
    Drawn& stroke = strokes_[index];
    InkNeutralDocument ink;
    const InkNeutralStroke& copy = heldCopy(device, id, Kind::page, ink);
    const bool isLinked = copy.zoteroKey.has_value();
    Version version{copy.points.list(), {}, knownVersions(device, index)};
    const auto before = heldIds(device, Kind::page);
    if (isLinked && random_.below(2) == 0) {
      device.ink = call(quirela_ink_set_zotero_keys, device.ink, R"({"keys":{")" + id + R"(":null}})");
      stroke.zoteroKey.reset();
    } else {
      stroke.zoteroKey = "K" + std::to_string(++counter_);
      device.ink =
          call(quirela_ink_set_zotero_keys, device.ink, R"({"keys":{")" + id + R"(":")" + *stroke.zoteroKey + R"("}})");
    }
    version.zoteroKey = stroke.zoteroKey;
    noteNewVersion(device, index, before, std::move(version));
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
  std::map<std::string, Version> made_;     // by id
  std::array<int64_t, 3> clockAhead_{};     // of each device's clock
  int64_t clockShown_ = 0;                  // by the clock now
  int64_t counter_ = 0;
};

constexpr int stepsPerRun = 150;

uint64_t fromEnvironment(const char* name, uint64_t otherwise) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): no thread sets it
  return value ? std::strtoull(value, nullptr, 10) : otherwise;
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
  const uint64_t first = fromEnvironment("QUIRELA_INK_SYNC_FIRST_SEED", 0);
  const uint64_t seeds = fromEnvironment("QUIRELA_INK_SYNC_SEEDS", 40);
  for (uint64_t seed = first; seed < first + seeds && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    run(seed, GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(EachFaultAloneAndAll, InkThreeDevices, testing::Range(size_t{0}, std::size(modes)),
                         [](const testing::TestParamInfo<size_t>& mode) { return modes[mode.param].name; });

TEST(InkThreeDevicesReplay, EachSeedToTheByte) {
  for (const std::string_view name : {"AllFaults", "AllFaultsOnSkewedClocks"}) {
    SCOPED_TRACE(name);
    const auto isNamed = [&](const Mode& mode) { return mode.name == name; };
    const auto mode = static_cast<size_t>(std::ranges::find_if(modes, isNamed) - std::begin(modes));
    const std::vector<std::string> first = run(7, mode);
    run(8, mode);
    EXPECT_EQ(run(7, mode), first);
  }
}

}  // namespace
}  // namespace quirela::test

namespace quirela::ULID {

// In place of the one generator of the process, which the linker then leaves out.
Generator& systemGenerator() {
  static Generator betweenRuns(systemClock(), systemRandom());
  return test::actingDevicesIds ? *test::actingDevicesIds : betweenRuns;
}

}  // namespace quirela::ULID
