// The two texts of a block and the map between them. The display text is what reading mode shows. The line-join text
// is the same lines joined the way they were when the first ink was stored, and it is what strokes are anchored in:
// without the spaces inserted since, with edited characters as they were, and with each line's old tail after it.
//
// Offsets, lengths and indexes count UTF-16 units.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Text.hpp"

namespace quirela {

// Half-open.
struct UnitRange {
  int64_t start = 0;
  int64_t end = 0;

  int64_t length() const { return end - start; }
  bool contains(int64_t index) const { return start <= index && index < end; }
  std::u16string_view of(std::u16string_view units) const { return units.substr(start, length()); }

  bool operator==(const UnitRange&) const = default;
};

struct LineJoinBasis {
  struct Edit {
    int64_t at = 0;      // from the start of the line
    int64_t length = 0;  // in the display text
    Text was;
  };

  // One line of the display text.
  struct Line {
    int64_t offset = 0;
    int64_t length = 0;
    std::vector<int64_t> insertedSpaces;  // from the start of the line
    std::optional<Text> legacyTail;       // stands for whatever lies between this line and the next
    std::vector<Edit> edits;
  };

  // A run of one text and the run that stands for it in the other. Unless it is a copy, either may be empty.
  struct Segment {
    UnitRange display;
    UnitRange lineJoin;
    bool isCopy = false;

    bool operator==(const Segment&) const = default;
  };

  Text lineJoinText;
  std::u16string display;
  std::u16string lineJoin;
  std::vector<Segment> segments;  // they cover both texts, in order
  std::vector<UnitRange> lineJoinLineRanges;

  // Absent when the lines do not fit the text. Without lines the two texts are the same.
  static std::optional<LineJoinBasis> make(TextView displayText, std::span<const Line> lines);

  // Absent for an index outside its text. The result never lies inside a surrogate pair.
  std::optional<int64_t> lineJoinFromDisplay(int64_t index) const;
  std::optional<int64_t> displayFromLineJoin(int64_t index) const;

  // CJK and full-width punctuation, beside which lines are joined without a space.
  static bool isJoinPunctuation(char32_t scalar);
};

}  // namespace quirela
