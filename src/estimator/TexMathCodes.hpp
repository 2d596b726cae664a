// The TeX math fonts carry 7-bit font positions and often no Unicode. These tables say what a position shows.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/text/Text.hpp"

namespace quirela::TexMathCodes {

enum class Encoding : uint8_t { mathExtension, mathSymbols, mathItalic };

// The glyphs of the symbol font that change a neighbour instead of standing alone. The values are their positions.
enum class Mark : uint8_t { negationSlash = 54, mapstoBar = 55 };

std::optional<Mark> markAt(int64_t code);

// The name may carry a subset tag.
std::optional<Encoding> encoding(TextView fontName);

// One scalar, or empty for a position that has no character; absent for a code outside 0 to 127.
std::optional<Text> text(Encoding encoding, int64_t code);

}  // namespace quirela::TexMathCodes
