// Three devices keep the ink of one PDF and share it through a store that holds one file, as a file sync service does.
// They draw, erase and undo strokes on pages, in reading mode and on notes, and change note strokes, while uploads
// get lost and devices overwrite each other's uploads. After every device has synced twice without trouble, each one
// must hold every stroke that no device erased, and each note stroke as it was last changed.
//
// QUIRELA_INK_SYNC_SEEDS sets how many histories each mode runs. A seed fixes what the devices do and when they sync;
// the ids, which the library draws from the clock and the random source, differ from run to run.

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

namespace quirela::test {
namespace {

struct Mode {
  const char* name;
  bool losesUploads;     // an upload may never arrive, and the device does not know
  bool overwritesStore;  // a device may fetch, go on working, and upload over what others uploaded meanwhile
};

constexpr Mode modes[] = {{"no faults", false, false},
                          {"lost uploads", true, false},
                          {"overwritten uploads", false, true},
                          {"all faults", true, true}};

enum class Kind { page, bucket, note };

using Points = std::vector<InkNeutralPoint>;

// A stroke as the user sees it, whatever ids it has had.
struct Drawn {
  Kind kind;
  std::string place;  // the page index, bucket number or note key
  // Strokes on pages and in buckets are brought back under a new id each time, and each of those that nobody erased
  // must stay. Note strokes get a new id each time they change, and only the last of them must stay.
  std::vector<std::string> ids;
  Points points;  // of the last version
  std::set<std::string> erased;
  std::map<std::string, Points> drawnAs;  // by id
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

std::string pointsJson(const Points& points) {
  std::string json;
  for (const InkNeutralPoint& point : points) {
    json += (json.empty() ? R"([{"p":0,"t":0,"x":)" : R"(,{"p":0,"t":0,"x":)") + std::to_string(point.x) + R"(,"y":)" +
            std::to_string(point.y) + "}";
  }
  return json + "]";
}

// Every stroke of a document with the place it lies in, by id.
std::map<std::string, std::pair<std::string, const InkNeutralStroke*>> strokesOf(const InkNeutralDocument& ink,
                                                                                 Kind kind) {
  std::map<std::string, std::pair<std::string, const InkNeutralStroke*>> found;
  const auto add = [&](const std::string& place, const std::vector<InkNeutralStroke>& strokes) {
    for (const InkNeutralStroke& stroke : strokes)
      found.emplace(std::string(stroke.id.bytes()), std::pair(place, &stroke));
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

class Household {
 public:
  Household(uint64_t seed, const Mode& mode) : random_(seed), mode_(mode) {}

  void actOnce() {
    Device& device = devices_[random_.below(devices_.size())];
    switch (random_.below(10)) {
      case 0:
      case 1: return draw(device);
      case 2:
      case 3: return erase(device);
      case 4: return undo(device);
      case 5:
      case 6: return change(device);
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
        device.fetched = store_;
        finishSync(device, false);
      }
    }
  }

  void expectEveryDeviceHoldsWhatWasLastMade() {
    for (const Device& device : devices_) {
      EXPECT_EQ(device.ink, devices_[0].ink);
      const InkNeutralDocument ink = InkNeutralDocument::decode(device.ink);
      std::map<Kind, std::map<std::string, std::pair<std::string, const InkNeutralStroke*>>> held;
      for (const Kind kind : {Kind::page, Kind::bucket, Kind::note}) held[kind] = strokesOf(ink, kind);
      std::map<Kind, size_t> expected;
      for (const Drawn& stroke : strokes_) {
        SCOPED_TRACE(stroke.ids.front());
        const auto& places = held[stroke.kind];
        if (stroke.kind == Kind::note) {
          const std::string& last = stroke.ids.back();
          const bool kept = !stroke.erased.contains(last);
          expected[stroke.kind] += kept;
          for (const std::string& id : stroke.ids) {
            const auto found = places.find(id);
            EXPECT_EQ(found != places.end(), kept && id == last) << id;
            if (found == places.end()) continue;
            EXPECT_EQ(found->second.first, stroke.place);
            EXPECT_EQ(found->second.second->points, stroke.points);
          }
          continue;
        }
        for (const std::string& id : stroke.ids) {
          const bool kept = !stroke.erased.contains(id);
          expected[stroke.kind] += kept;
          const auto found = places.find(id);
          EXPECT_EQ(found != places.end(), kept) << id;
          if (found == places.end()) continue;
          EXPECT_EQ(found->second.first, stroke.place);
          EXPECT_EQ(found->second.second->points, stroke.drawnAs.at(id));
        }
      }
      for (const Kind kind : {Kind::page, Kind::bucket, Kind::note}) EXPECT_EQ(held[kind].size(), expected[kind]);
    }
  }

 private:
  void draw(Device& device) {
    const auto kind = static_cast<Kind>(random_.below(3));
    const Points points{{.x = next(), .y = 1}, {.x = next(), .y = 2}, {.x = next(), .y = 3}};
    const std::string place = kind == Kind::note ? std::string(1, "ab"[random_.below(2)])
                                                 : std::to_string(random_.below(2) + (kind == Kind::bucket ? 5 : 0));
    strokes_.push_back({kind, place, {}, points, {}, {}});
    add(device, strokes_.size() - 1, "");
  }

  // Brings the stroke into the device's ink, as a new stroke, a stroke brought back or a new version.
  void add(Device& device, size_t index, const std::string& id) {
    Drawn& stroke = strokes_[index];
    const InkNeutralDocument earlier = InkNeutralDocument::decode(device.ink);
    const auto before = strokesOf(earlier, stroke.kind);
    const std::string points = R"("points":)" + pointsJson(stroke.points);
    switch (stroke.kind) {
      case Kind::page:
        device.ink = call(quirela_ink_add_stroke, device.ink, R"({"pageIndex":)" + stroke.place + "," + points + "}");
        break;
      case Kind::bucket:
        device.ink =
            call(quirela_ink_add_reading_stroke, device.ink, R"({"bucket":)" + stroke.place + "," + points + "}");
        break;
      case Kind::note:
        const std::string named = id.empty() ? "" : R"("id":")" + id + "\",";
        device.ink = call(quirela_ink_set_note_strokes, device.ink,
                          R"({"note":")" + stroke.place + R"(","strokes":[{)" + named + points + "}]}");
        break;
    }
    std::vector<std::string> made;
    const InkNeutralDocument later = InkNeutralDocument::decode(device.ink);
    for (const auto& [madeId, where] : strokesOf(later, stroke.kind)) {
      if (!before.contains(madeId)) made.push_back(madeId);
    }
    ASSERT_EQ(made.size(), 1u);
    stroke.ids.push_back(made.front());
    stroke.drawnAs[made.front()] = stroke.points;
    strokeOf_[made.front()] = index;
  }

  // A stroke that the device holds, and which stroke it is.
  std::optional<std::pair<std::string, size_t>> anyHeld(const Device& device, std::optional<Kind> only = {}) {
    const InkNeutralDocument ink = InkNeutralDocument::decode(device.ink);
    std::vector<std::pair<std::string, size_t>> held;
    for (const Kind kind : {Kind::page, Kind::bucket, Kind::note}) {
      if (only && kind != *only) continue;
      for (const auto& [id, where] : strokesOf(ink, kind)) held.emplace_back(id, strokeOf_.at(id));
    }
    if (held.empty()) return std::nullopt;
    return held[random_.below(held.size())];
  }

  void erase(Device& device) {
    const auto held = anyHeld(device);
    if (!held) return;
    const auto& [id, index] = *held;
    Drawn& stroke = strokes_[index];
    const InkNeutralDocument ink = InkNeutralDocument::decode(device.ink);
    device.undos.push_back({index, id, strokesOf(ink, stroke.kind).at(id).second->points});
    if (stroke.kind == Kind::note) {
      device.ink = call(quirela_ink_set_note_strokes, device.ink,
                        R"({"note":")" + stroke.place + R"(","erased":[")" + id + R"("]})");
    } else {
      device.ink = call(quirela_ink_remove_stroke, device.ink, R"({"strokeId":")" + id + R"("})");
    }
    stroke.erased.insert(id);
  }

  // Takes back the device's last erase or change, whatever other devices did to the stroke since.
  void undo(Device& device) {
    if (device.undos.empty()) return;
    const Undo last = device.undos.back();
    device.undos.pop_back();
    Drawn& stroke = strokes_[last.stroke];
    stroke.points = last.points;
    // A stroke drawn again the same way would be the twin of a copy that another device brought back, and only one of
    // the two would stay, which is no loss but hard to foresee.
    if (stroke.kind != Kind::note) stroke.points.front().y = next();
    add(device, last.stroke, last.id);
  }

  // Changes a note stroke as the eraser of the host does, cutting it short, or as its lasso does, moving it.
  void change(Device& device) {
    const auto held = anyHeld(device, Kind::note);
    if (!held) return;
    const auto& [id, index] = *held;
    Drawn& stroke = strokes_[index];
    const InkNeutralDocument ink = InkNeutralDocument::decode(device.ink);
    Points points = strokesOf(ink, Kind::note).at(id).second->points;
    device.undos.push_back({index, id, points});
    if (points.size() > 2 && random_.below(2) == 0) points.pop_back();
    points.front().y = next();
    stroke.points = points;
    add(device, index, id);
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

  SeededRandom random_;
  const Mode& mode_;
  std::array<Device, 3> devices_;
  std::string store_ = call(quirela_ink_empty, "paper");
  std::vector<Drawn> strokes_;
  std::map<std::string, size_t> strokeOf_;  // by id
  int64_t counter_ = 0;
};

uint64_t seedCount() {
  const char* count = std::getenv("QUIRELA_INK_SYNC_SEEDS");  // NOLINT(concurrency-mt-unsafe): no thread sets it
  return count ? std::strtoull(count, nullptr, 10) : 40;
}

TEST(InkThreeDevices, KeepEveryStrokeAndTheLastChangeOfEachThroughEveryFault) {
  for (const Mode& mode : modes) {
    for (uint64_t seed = 0; seed < seedCount() && !HasFailure(); ++seed) {
      SCOPED_TRACE(std::string(mode.name) + ", seed " + std::to_string(seed));
      Household household(seed, mode);
      for (int step = 0; step < 150 && !HasFailure(); ++step) household.actOnce();
      household.syncEveryDeviceTwice();
      household.expectEveryDeviceHoldsWhatWasLastMade();
    }
  }
}

}  // namespace
}  // namespace quirela::test
