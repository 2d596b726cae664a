/*
 * Converts a unit's face and flags to and from the host's packed number, and answers where a
 * line's glyphs start and where its own text ends.
 */
#include "estimator/Line.hpp"

#include <algorithm>

#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"
#include "quirela/lines.h"

namespace quirela::DocumentStructureEstimator {

namespace {

constexpr int faceBits = 0b111;
constexpr int hangsBit = QUIRELA_FACE_HANGS_BELOW;
constexpr int monoBit = QUIRELA_FACE_FIXED_PITCH;

// The face classes are the host's codes.
static_assert(static_cast<int>(FaceClass::unknown) == QUIRELA_FACE_UNKNOWN);
static_assert(static_cast<int>(FaceClass::text) == QUIRELA_FACE_TEXT);
static_assert(static_cast<int>(FaceClass::italic) == QUIRELA_FACE_VARIED);
static_assert(static_cast<int>(FaceClass::mathRoman) == QUIRELA_FACE_MATH_ROMAN);
static_assert(static_cast<int>(FaceClass::math) == QUIRELA_FACE_MATH);

}  // namespace

int UnitGeometry::faceCode() const { return static_cast<int>(face) | (hangs ? hangsBit : 0) | (mono ? monoBit : 0); }

void UnitGeometry::setFaceCode(int64_t code) {
  const auto named = static_cast<FaceClass>(code & faceBits);
  // Three bits can also hold 5 to 7, which name no class and become `unknown`.
  face = named <= FaceClass::math ? named : FaceClass::unknown;
  hangs = (code & hangsBit) != 0;
  mono = (code & monoBit) != 0;
}

double Line::glyphStart() const {
  // A NaN size is not above 0, so such a unit is passed over like one without a glyph.
  const auto first = std::ranges::find_if(units, &UnitGeometry::isKnown);
  return first == units.end() ? left() : first->x0;
}

// A scalar beyond U+FFFF, such as 𝒜, counts as two units and needs two entries.
bool Line::hasUnitForEveryPosition() const { return units.size() == text::utf16Count(text); }

TextView Line::textBeforeMarginNumbers() const {
  if (!marginNumbers) return text;
  const Text ending = " " + *marginNumbers;
  // The space is part of the ending: with the numbers `12`, `a + b 12` becomes `a + b`, while
  // `x12` stays whole.
  if (!text::endsWith(text, ending)) return text;
  return text::droppingLastGraphemes(text, text::graphemeCount(ending));
}

}  // namespace quirela::DocumentStructureEstimator
