// The estimator judges a typeface by a coarse class, read from the font's name. `DocumentFonts` corrects it page by
// page.
#pragma once

#include <cstdint>

#include "platform/text/Text.hpp"

namespace quirela::DocumentStructureEstimator {

enum class FaceClass : uint8_t {
  unknown,
  text,       // the page's running text face
  italic,     // any varied face: italic, slanted or bold
  mathRoman,  // the upright roman of a mathematics family
  math,
};

constexpr bool isMathematicsFace(FaceClass face) { return face == FaceClass::mathRoman || face == FaceClass::math; }

// From the name alone; never `unknown`.
FaceClass faceClass(TextView fontName);

}  // namespace quirela::DocumentStructureEstimator
