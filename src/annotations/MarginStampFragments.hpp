// Publishers print "Downloaded by ... on ..." in the margin, and a highlight made beside it sweeps the notice up:
// broken over lines, hyphenated, in another case, cut off at either end. This finds such a stamp, or a convincing piece
// of it, by comparing skeletons: texts without their spaces, dashes, case, accents and compatibility forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quirela::MarginStampFragments {

// Half open; of scalars or of keys.
struct Range {
  size_t start = 0;
  size_t end = 0;

  size_t length() const { return end - start; }

  bool operator==(const Range&) const = default;
};

// White space, and the zero-width space.
bool isSpace(char32_t scalar);
// Hyphens, dashes and what is invisible.
bool isIgnorable(char32_t scalar);

struct Skeleton {
  std::u32string keys;
  std::vector<size_t> scalarIndex;  // where each key came from; a ligature gives several keys, a space none

  // The position of the first key that comes from this scalar or a later one.
  size_t key(size_t scalar) const;
};

Skeleton skeleton(std::u32string_view scalars);

constexpr uint64_t pair(char32_t a, char32_t b) { return uint64_t{a} << 32 | b; }

// A download stamp, prepared for searching. Positions count its keys.
struct Record {
  std::u32string keys;
  std::vector<size_t> edges;  // ascending: where its lines and sentences begin, and so where a piece may be cut off
  std::optional<Range> name;  // of whoever downloaded the file
  std::unordered_map<uint64_t, std::vector<size_t>> starts;  // where each pair of adjacent keys occurs
};

// Absent unless the stamp, which comes trimmed, speaks of a download.
std::optional<Record> downloadRecord(std::u32string_view stamp);

// The scalars that the longest piece of any of the records covers; of equally long pieces, the first.
std::optional<Range> piece(std::span<const Record* const> records, std::u32string_view scalars);

}  // namespace quirela::MarginStampFragments
