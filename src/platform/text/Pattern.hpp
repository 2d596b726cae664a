// Regular expressions in ICU syntax. A pattern is a constant at the top of its file:
//
//   constinit const Pattern pageNumber(R"(^\d{1,4}$)");
//
// It is compiled on first use and may be used from any thread. Positions count UTF-16 units. To search within a range,
// pass that range alone: its ends are then the text's ends. A search that exhausts ICU's backtracking stack counts as
// no match, and so does one that takes more matching steps than a million and ten for each unit of its text: a
// pass that lists all matches ends at the first search that does. Real text comes nowhere near either.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/text/Text.hpp"

namespace quirela {

struct Utf16Range {
  size_t start = 0;
  size_t end = 0;

  size_t length() const { return end - start; }

  bool operator==(const Utf16Range&) const = default;
};

class Match {
 public:
  struct Group {
    Utf16Range range;
    Text text;
  };

  explicit Match(std::vector<std::optional<Group>> groups) : groups_(std::move(groups)) {}

  Utf16Range range() const { return groups_.front()->range; }
  const Text& text() const { return groups_.front()->text; }

  // Counted from 1; absent when the group took no part in the match.
  const std::optional<Group>& group(size_t number) const { return groups_.at(number); }

 private:
  std::vector<std::optional<Group>> groups_;
};

class Pattern {
 public:
  enum Case : uint8_t { caseSensitive, caseInsensitive };

  constexpr explicit Pattern(std::string_view source, Case letterCase = caseSensitive)
      : source_(source), letterCase_(letterCase) {}

  bool occursIn(TextView text) const;
  bool occursIn(std::u16string_view units) const;

  bool matchesWhole(TextView text) const;

  std::optional<Match> firstMatch(TextView text) const;
  std::optional<Match> firstMatch(std::u16string_view units) const;

  std::vector<Match> allMatches(TextView text) const;
  std::vector<Match> allMatches(std::u16string_view units) const;

 private:
  class Search;
  struct Compiled;

  const Compiled& compiled() const;

  std::string_view source_;
  Case letterCase_;
  mutable std::atomic<const Compiled*> compiled_ = nullptr;
};

}  // namespace quirela
