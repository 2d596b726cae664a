// The way a glyph's text runs on the page, and page coordinates turned to match.
#pragma once

#include <cstdint>

#include "pdf_content/PageGlyphInventory.hpp"

namespace quirela {

// The values are those of the assembled-lines buffer.
enum class Direction : uint8_t { right, up, left, down, other };

inline Direction directionOf(const PageGlyph& glyph) {
  constexpr double onAxis = 0.999;
  if (glyph.baseline.dx > onAxis) return Direction::right;
  if (glyph.baseline.dy > onAxis) return Direction::up;
  if (glyph.baseline.dx < -onAxis) return Direction::left;
  if (glyph.baseline.dy < -onAxis) return Direction::down;
  return Direction::other;
}

inline bool isUpright(const PageGlyph& glyph) { return directionOf(glyph) == Direction::right; }

// A point as a reader who has turned the page sees it: `along` grows with the text, `across` towards its ascenders.
struct TurnedPoint {
  double along = 0;
  double across = 0;
};

inline TurnedPoint turned(CGPoint point, Direction direction) {
  switch (direction) {
    case Direction::up: return {point.y, -point.x};
    case Direction::left: return {-point.x, -point.y};
    case Direction::down: return {-point.y, point.x};
    default: return {point.x, point.y};
  }
}

}  // namespace quirela
