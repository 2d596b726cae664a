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

// Those of a predefined CMap other than the identities.
std::span<const uint32_t> ofPredefined(TextView encoding);
// Under an identity encoding, those of the descendant's character collection, from the text strings of its
// /CIDSystemInfo.
std::span<const uint32_t> ofCollection(std::optional<ByteView> registry, std::optional<ByteView> ordering);

// Whether the /Differences of a simple font's encoding name code 32 a space. Absent when they leave it alone.
std::optional<bool> code32IsSpace(const RozIDU::Array& differences);

}  // namespace quirela::BlankCodes
