// The host keeps a PDF's ink in a sidecar file, of which several devices may each have left a generation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/text/Text.hpp"

namespace quirela {

struct InkSidecarRemote {
  // The JSON of the folded document; absent when no generation could be read.
  std::optional<Text> data;
  // Those that are JSON objects or arrays but no ink document, as a later build's may be. Anything else, such as a
  // file cut short, is skipped without being counted.
  int64_t unreadableGenerations = 0;
};

namespace InkSidecarGenerations {

// Merges the readable generations from the left. A lone generation comes back byte for byte.
InkSidecarRemote fold(std::span<const Text> generations);

}  // namespace InkSidecarGenerations

}  // namespace quirela
