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
