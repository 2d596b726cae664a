// "QLT1", the table in which a host describes its text lines: font names, then one frame for each row. A frame holds a
// head and up to four tails, which restore what the host read out of an earlier handle. The layout is in
// docs/reference/lines.md.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "estimator/Line.hpp"
#include "platform/Bytes.hpp"

namespace quirela::ReadingLineTable {

constexpr int32_t noGlyph = -1;
constexpr int32_t noSource = -1;

// The three lists hold glyph indices or `noGlyph`. Whether the page has those glyphs is not yet known.
struct Row {
  DocumentStructureEstimator::Line line;  // as the row alone describes it
  std::vector<int32_t> glyphs;            // one for each UTF-16 unit of the text, or none at all
  std::vector<int32_t> characters;        // stands in for `glyphs` when the row is joined to its page
  std::vector<int32_t> otherCharacters;   // glyphs that the host's text accounts for elsewhere
  int32_t source = noSource;              // the line of an older handle that this row restates

  std::span<const int32_t> namedGlyphs() const { return characters.empty() ? glyphs : characters; }

  bool operator==(const Row&) const = default;
};

// Any broken rule fails the whole table; only malformed UTF-8 is repaired instead.
std::vector<Row> decode(ByteView table);

}  // namespace quirela::ReadingLineTable
