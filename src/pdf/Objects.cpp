/*
 * Builds dictionaries from names and values in turn, and finds a value by the NFC bytes of its
 * name. The constructor fixes the order of the entries, on which `find` relies. Only `operator[]`
 * follows a reference, so `unresolved` loads nothing.
 */
#include "pdf/Objects.hpp"

#include <algorithm>
#include <ranges>

#include "pdf/Arena.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::RozIDU {

Dictionary::Dictionary(int64_t key, std::span<const Value> namesAndValues, ObjectSource* source, Arena& arena)
    : key_(key), source_(source) {
  // An odd value at the end is dropped: five values make two entries.
  const size_t count = namesAndValues.size() / 2;
  const std::span entries(arena.allocate<Entry>(count), count);
  for (size_t index = 0; index < count; ++index) {
    const TextView name = *namesAndValues[2 * index].name();
    // ASCII is already in NFC; other names normalize into a temporary, so the arena keeps a copy.
    const auto normalized = text::isAscii(name) ? name.bytes() : asChars(arena.copy(asBytes(text::nfc(name).bytes())));
    new (&entries[index]) Entry{normalized, name, namesAndValues[2 * index + 1]};
  }
  // Stable, so that of equal names the later one stays last.
  if (count > fewEntries) stableSortBy(entries, &Entry::normalized);
  entries_ = entries;
}

std::optional<Value> Dictionary::find(std::string_view normalized) const {
  if (entries_.size() <= fewEntries) {
    for (const Entry& entry : std::views::reverse(entries_)) {
      if (entry.normalized == normalized) return entry.value;
    }
    return std::nullopt;
  }
  // Among A, B, B, C, a search for B stops at C, just past the later B.
  const auto past = std::ranges::upper_bound(entries_, normalized, {}, &Entry::normalized);
  if (past == entries_.begin() || past[-1].normalized != normalized) return std::nullopt;
  return past[-1].value;
}

std::optional<Value> Dictionary::unresolved(TextView name) const {
  return text::isAscii(name) ? find(name.bytes()) : find(text::nfc(name).bytes());
}

std::optional<Value> Dictionary::operator[](TextView name) const {
  const auto value = unresolved(name);
  return value ? std::optional(follow(*value, source_)) : std::nullopt;
}

std::vector<TextView> Dictionary::keys() const {
  std::vector<TextView> names;
  names.reserve(entries_.size());
  for (const Entry& entry : entries_) names.push_back(entry.name);
  // Brings equal names together, since `unique` drops only neighbours.
  stableSortBy(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace quirela::RozIDU
