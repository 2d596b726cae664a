// The placement request and the placement report as JSON; docs/reference/placement.md describes both.
#pragma once

#include <string>
#include <string_view>

#include "ink_placement/InkPlacementResolver.hpp"

namespace quirela::InkPlacementWire {

// Fails on anything that does not read, the texts nested in the request included. Lines that do not fit their text and
// a stored basis that cannot be adopted are no failure: the block or bucket goes without.
InkPlacementResolver::Input resolverInput(std::string_view request);

// Lists every stroke of the input, by bucket number and index.
std::string report(const InkPlacementResolver::Output& result, const InkPlacementResolver::Input& input);

}  // namespace quirela::InkPlacementWire
