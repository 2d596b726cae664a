// Which codes of a font show blank space. Every list is in ascending order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf/Objects.hpp"

namespace quirela::BlankCodes {

// Those that the map takes to nothing but spaces. Absent when the stream cannot be decoded.
std::optional<std::vector<uint32_t>> inToUnicode(const RozIDU::Stream& map);

// Those of a predefined CMap, or, under an identity encoding, those of the descendant's character collection.
std::span<const uint32_t> ofCompositeEncoded(TextView encoding, const RozIDU::Dictionary* descendant);

// Whether the /Differences of a simple font's encoding name code 32 a space. Absent when they leave it alone.
std::optional<bool> code32IsSpace(const RozIDU::Array& differences);

}  // namespace quirela::BlankCodes
