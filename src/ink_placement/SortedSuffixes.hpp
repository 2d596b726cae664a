// The suffixes of a text in sorted order, in time in step with its length.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quirela::InkPlacementResolver {

// The starts of the suffixes of `symbols`, all below `alphabet` (at most 2^31), in ascending order of the suffixes; a
// suffix comes before those that it is the beginning of.
std::vector<uint32_t> sortedSuffixes(std::span<const uint32_t> symbols, uint32_t alphabet);

}  // namespace quirela::InkPlacementResolver
