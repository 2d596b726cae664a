#include "ink/StrokeVersions.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "ink/ULID.hpp"

namespace quirela::StrokeVersions {
namespace {

constexpr std::string_view digits = ULID::alphabet;
using ULID::idLength;
constexpr size_t timeLength = 10;
constexpr size_t versionLength = 4;
constexpr size_t nameStart = timeLength + versionLength;
// Where a new id counts up within one millisecond.
constexpr size_t countStart = idLength - versionLength;
constexpr uint64_t lastMillis = (uint64_t{1} << 48) - 1;

// A version that must sort after one dated more than a minute ahead of the clock goes on at the clock, moved on by as
// few of these steps as that takes. Devices whose clocks agree take as many steps as each other, so that of the
// versions they make without seeing each other's, the one made last sorts last. Were each of them dated the millisecond
// after the one ahead instead, they would tie, and each version would beat those made without it later.
constexpr uint64_t stepPastTheClock = uint64_t{1} << 40;  // about 35 years

// The first digit holds only the top three bits of the time.
bool hasVersions(std::string_view id) {
  return id.size() == idLength && id.front() <= '7' &&
         std::ranges::all_of(id, [](char digit) { return digits.find(digit) != std::string_view::npos; });
}

std::string_view nameOf(std::string_view id) { return id.substr(nameStart); }

std::string timeDigits(uint64_t millis) { return std::string(ULID::encode(millis, {}).bytes().substr(0, timeLength)); }

// The time of the clock moved on past `latest` by whole steps, or absent when `latest` is not far ahead of the clock or
// no step fits in an id.
std::optional<std::string> steppedPast(std::string_view latest, uint64_t clock) {
  const uint64_t ahead = ULID::millisOf(latest);
  if (ahead <= clock || ahead - clock <= ULID::mostMillisAheadOfTheClock) return std::nullopt;
  const uint64_t steps = (ahead - clock + stepPastTheClock - 1) / stepPastTheClock;
  if (steps > (lastMillis - clock) / stepPastTheClock) return std::nullopt;
  return timeDigits(clock + steps * stepPastTheClock);
}

// The time one millisecond later, or absent past the last one.
std::optional<std::string> millisecondLater(std::string_view id) {
  std::string time(id.substr(0, timeLength));
  for (size_t index = timeLength; index-- > 0;) {
    const size_t value = digits.find(time[index]);
    if (value + 1 < digits.size() && (index > 0 || digits[value + 1] <= '7')) {
      time[index] = digits[value + 1];
      return time;
    }
    time[index] = digits.front();
  }
  return std::nullopt;
}

// A version takes the digits in which new ids count up within one millisecond, so that the versions that one process
// makes sort in the order it made them.
std::string versionOf(std::string_view name, std::string_view time, std::string_view fresh) {
  return std::string(time) + std::string(fresh.substr(countStart)) + std::string(name);
}

void noteLatest(std::map<std::string, std::string, std::less<>>& latest, std::string_view id) {
  if (!hasVersions(id)) return;
  const auto [entry, isNew] = latest.try_emplace(std::string(nameOf(id)), id);
  if (!isNew && entry->second < id) entry->second = id;
}

}  // namespace

Latest::Latest(const Tombstones& tombstones) {
  for (const auto& [id, removedAt] : tombstones) noteLatest(latest_, id.bytes());
}

Latest::Latest(const Tombstones& tombstones, const StrokeSet& strokes) : Latest(tombstones) {
  for (const auto& [id, stroke] : strokes) hold(id);
}

void Latest::hold(TextView stroke) { noteLatest(latest_, stroke.bytes()); }

std::optional<Text> Latest::next(TextView stroke, TextView fresh, ULID::Generator& ids) {
  const std::string_view id = stroke.bytes();
  const std::string_view made = fresh.bytes();
  if (!hasVersions(id) || !hasVersions(made)) return std::nullopt;
  const std::string_view name = nameOf(id);
  std::string& latest = latest_.try_emplace(std::string(name), id).first->second;
  const auto stepped = steppedPast(latest, ULID::millisOf(made));
  std::string version = versionOf(name, stepped ? *stepped : made.substr(0, timeLength), made);
  // Made within the millisecond of a version that it cannot count past, or by a clock that is behind.
  if (version <= latest) {
    if (const auto later = millisecondLater(latest)) {
      version = versionOf(name, *later, made);
      ids.continueFrom(ULID::millisOf(*later));
    }
  }
  // Past the last time an id can hold, the stroke goes on under a name of its own, rather than as a version that its
  // own tombstone would erase.
  if (version <= latest) return std::nullopt;
  latest = version;
  return Text(version);
}

bool isLaterVersion(TextView version, TextView stroke) {
  const std::string_view later = version.bytes();
  const std::string_view id = stroke.bytes();
  return hasVersions(later) && hasVersions(id) && nameOf(later) == nameOf(id) && later > id;
}

Text first(TextView fresh) {
  const std::string_view made = fresh.bytes();
  if (!hasVersions(made)) return Text(fresh);
  return Text(versionOf(made.substr(nameStart), made.substr(0, timeLength), made));
}

void keepLatest(std::span<StrokeSet* const> places, Tombstones& tombstones, Timestamp removedAt) {
  // Looked up by name only; whatever is removed is found by walking the places in order.
  std::unordered_map<std::string_view, std::string_view> latestHeld;
  size_t held = 0;
  for (const StrokeSet* strokes : places) held += strokes->size();
  latestHeld.reserve(held);
  for (const StrokeSet* strokes : places) {
    for (const auto& [id, stroke] : *strokes) {
      if (!hasVersions(id.bytes())) continue;
      const auto [latest, isNew] = latestHeld.try_emplace(nameOf(id.bytes()), id.bytes());
      if (!isNew) latest->second = std::max(latest->second, id.bytes());
    }
  }
  if (latestHeld.empty()) return;

  // Only the strokes held here are looked up, so a long history of tombstones costs one pass.
  std::unordered_map<std::string_view, std::string_view> latestRemoved;
  for (const auto& [id, removedOn] : tombstones) {
    const std::string_view removed = id.bytes();
    if (!hasVersions(removed) || !latestHeld.contains(nameOf(removed))) continue;
    std::string_view& latest = latestRemoved[nameOf(removed)];
    latest = std::max(latest, removed);
  }

  std::vector<std::pair<StrokeSet*, Text>> superseded;
  for (StrokeSet* strokes : places) {
    for (const auto& [id, stroke] : *strokes) {
      if (!hasVersions(id.bytes())) continue;
      const std::string_view name = nameOf(id.bytes());
      const auto removed = latestRemoved.find(name);
      const bool erased = removed != latestRemoved.end() && removed->second > id.bytes();
      if (erased || latestHeld.at(name) != id.bytes()) superseded.emplace_back(strokes, id);
    }
  }
  for (const auto& [strokes, id] : superseded) {
    strokes->erase(id);
    addTombstone(tombstones, id, removedAt);
  }
}

}  // namespace quirela::StrokeVersions
