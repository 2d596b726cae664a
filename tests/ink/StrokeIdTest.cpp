#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <utility>

#include "ink/StrokeVersions.hpp"
#include "ink/ULID.hpp"
#include "quirela/ink.h"
#include "support/Fakes.hpp"
#include "support/Host.hpp"

namespace quirela::test {
namespace {

class AllOnes final : public RandomSource {
 public:
  void fill(std::span<uint8_t> bytes) override { std::ranges::fill(bytes, 0xFF); }
};

TEST(StrokeIds, CountUpWithinAMillisecondAndStartAfreshInAnother) {
  ManualClock clock("1969-12-31T00:00:00Z");
  AllOnes random;
  ULID::Generator ids(clock, random);
  EXPECT_EQ(ids.make().bytes(), "00000000000000000000000001");
  clock.advance(86'400'000 + 1'469'918'176'385);
  EXPECT_EQ(ids.make().bytes(), "01ARYZ6S41ZZZZZZZZZZZZZZZZ");
  EXPECT_EQ(ids.make().bytes(), "01ARYZ6S410000000000000000");
  clock.advance(-1);
  EXPECT_EQ(ids.make().bytes(), "01ARYZ6S40ZZZZZZZZZZZZZZZZ");
}

// All ones at first, then all zeros: a stroke whose version digits are the highest, and new ids in the next
// millisecond with the lowest.
class OnesThenZeros final : public RandomSource {
 public:
  void fill(std::span<uint8_t> bytes) override { std::ranges::fill(bytes, std::exchange(next_, 0)); }

 private:
  uint8_t next_ = 0xFF;
};

// A version made in the millisecond of the stroke it replaces, and so given the next one, sorts before every version
// that the process makes after it, though that one comes from a copy that never saw it.
TEST(StrokeIds, AVersionAheadOfTheClockSortsBeforeTheVersionsMadeAfterIt) {
  ManualClock clock;
  OnesThenZeros random;
  ULID::Generator ids(clock, random);
  const Text stroke = ids.make();
  const auto versionOnACopy = [&] {
    StrokeVersions::Latest latest{Tombstones{}};
    latest.hold(stroke);
    const Text fresh = ids.make();
    return latest.next(stroke, fresh, ids).value();
  };
  const Text ahead = versionOnACopy();
  EXPECT_EQ(ULID::millisOf(ahead.bytes()), ULID::millisOf(stroke.bytes()) + 1);
  clock.advance(1);
  EXPECT_GT(versionOnACopy().bytes(), ahead.bytes());
  EXPECT_GT(versionOnACopy().bytes(), ahead.bytes());
}

// A stroke from a file whose time lies far ahead leaves the process's ids on its clock: else every edit that this
// device makes from then on would beat the edits that other devices make after it.
TEST(StrokeIds, AStrokeFarAheadOfTheClockLeavesLaterEditsOfOtherDevicesTheLast) {
  ManualClock clock;
  SeededRandom random(1);
  SeededRandom otherRandom(2);
  ULID::Generator ids(clock, random);
  ULID::Generator otherDevice(clock, otherRandom);
  const Text fromFarAhead("7ZZZZZZZZX0000ABCDEFGHJKMN");
  StrokeVersions::Latest known{Tombstones{}};
  known.hold(fromFarAhead);
  ASSERT_TRUE(known.next(fromFarAhead, ids.make(), ids).has_value());
  EXPECT_EQ(ULID::millisOf(ids.make().bytes()), static_cast<uint64_t>(clock.now().milliseconds));

  const Text shared = otherDevice.make();
  const auto editOn = [&](ULID::Generator& device) {
    StrokeVersions::Latest latest{Tombstones{}};
    latest.hold(shared);
    return latest.next(shared, device.make(), device).value();
  };
  const Text mine = editOn(ids);
  clock.advance(1000);
  EXPECT_GT(editOn(otherDevice).bytes(), mine.bytes());
}

TEST(StrokeIds, StayUniqueAndOrderedAcrossThreads) {
  constexpr size_t idsPerThread = 5000;
  std::vector<std::vector<std::string>> issued(4);
  {
    std::vector<std::jthread> threads;
    for (auto& ids : issued) {
      threads.emplace_back(
          [&ids] { std::generate_n(back_inserter(ids), idsPerThread, [] { return call(quirela_ulid); }); });
    }
  }
  std::set<std::string> all;
  for (const auto& ids : issued) {
    EXPECT_TRUE(std::ranges::is_sorted(ids));
    all.insert(ids.begin(), ids.end());
  }
  EXPECT_EQ(all.size(), issued.size() * idsPerThread);
}

}  // namespace
}  // namespace quirela::test
