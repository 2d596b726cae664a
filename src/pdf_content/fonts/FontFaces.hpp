// What the name of a font says about it.
#pragma once

#include "platform/text/Text.hpp"

namespace quirela::FontFaces {

// "ABCDEF+Times-Bold" gives "Times-Bold".
TextView withoutSubsetTag(TextView name);

bool isCourier(TextView name);
bool isTypewriterFace(TextView name);
// One of TeX's mathematics fonts, which have a symbol where other fonts have the space.
bool isTeXMathFace(TextView name);

}  // namespace quirela::FontFaces
