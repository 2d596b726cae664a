// The estimator judges a typeface by a coarse class, read from the font's name and corrected page by page.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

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

// The classes of a page's fonts, given how many of its characters each one sets: the most used font that is not a
// mathematics font is the page's text face, whatever its name says.
std::vector<FaceClass> faceClasses(std::span<const Text> fontNames, std::span<const int64_t> characterCounts);

}  // namespace quirela::DocumentStructureEstimator
