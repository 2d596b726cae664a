#include "estimator/Line.hpp"

#include <algorithm>

#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

constexpr int faceBits = 0b111;
constexpr int hangsBit = 1 << 3;
constexpr int monoBit = 1 << 4;

}  // namespace

int UnitGeometry::faceCode() const { return static_cast<int>(face) | (hangs ? hangsBit : 0) | (mono ? monoBit : 0); }

void UnitGeometry::setFaceCode(int64_t code) {
  const auto named = static_cast<FaceClass>(code & faceBits);
  face = named <= FaceClass::math ? named : FaceClass::unknown;
  hangs = (code & hangsBit) != 0;
  mono = (code & monoBit) != 0;
}

double Line::glyphStart() const {
  const auto first = std::ranges::find_if(units, &UnitGeometry::isKnown);
  return first == units.end() ? left() : first->x0;
}

bool Line::hasUnitForEveryPosition() const { return units.size() == text::utf16Count(text); }

TextView Line::textBeforeMarginNumbers() const {
  if (!marginNumbers) return text;
  const Text ending = " " + *marginNumbers;
  if (!text::endsWith(text, ending)) return text;
  return text::droppingLastGraphemes(text, text::graphemeCount(ending));
}

}  // namespace quirela::DocumentStructureEstimator
