// The text that ink was drawn over, as it is compared: in UTF-16 units, without the spaces and dashes that change
// whenever lines are broken or joined differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ink/InkNeutralBasis.hpp"
#include "platform/text/Text.hpp"

namespace quirela::ReadingInkTextWindow {

// The surroundings of a position are this many units, and begin this far before it where there is room.
inline constexpr int64_t fullWindowLength = 32;
inline constexpr int64_t windowLead = 12;

// A table of its own rather than Unicode properties: stored offsets must not move with the version of Unicode.
constexpr bool isRemoved(char16_t unit) {
  constexpr std::u16string_view spaces = u"\u0085\u00A0\u1680\u2028\u2029\u202F\u205F\u3000";
  constexpr std::u16string_view dashes = u"\u00AD\u058A\u1400\u1806\u2E17\u2E1A\u2E3A\u2E3B\u30A0\uFE58\uFE63\uFF0D";
  if (unit < 0x80) return unit == ' ' || unit == '-' || (unit >= '\t' && unit <= '\r');
  return (unit >= 0x2000 && unit <= 0x200A) || spaces.find(unit) != spaces.npos ||  //
         (unit >= 0x2010 && unit <= 0x2015) || dashes.find(unit) != dashes.npos;
}

struct Normalized {
  std::u16string units;
  // For each offset of the original text, its end included: how many of `units` lie before it.
  std::vector<size_t> keptBefore;
};

Normalized normalize(std::u16string_view units);
Normalized normalize(TextView text);

// The stretches of `text` whose surroundings occur at least twice in `documentTexts`, in ascending order. The block's
// own text counts as one occurrence if it is listed.
TextRangeList ambiguousRanges(TextView text, std::span<const Text> documentTexts);

}  // namespace quirela::ReadingInkTextWindow
