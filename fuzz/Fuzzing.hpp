// What the fuzz targets share. A target states what must hold with `require`, and calls an export that must succeed
// with `call`: nothing catches what those throw, so the program stops.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.hpp"
#include "platform/Failure.hpp"
#include "quirela/annotations.h"
#include "support/Host.hpp"

namespace quirela::fuzz {

// Cuts an input into arguments. Those that are missing are empty.
template <size_t count>
std::array<std::string_view, count> arguments(ByteView input, char separator = '\n') {
  std::string_view rest = asChars(input);
  std::array<std::string_view, count> pieces;
  for (std::string_view& piece : pieces) {
    piece = rest.substr(0, rest.find(separator));
    rest.remove_prefix(std::min(piece.size() + 1, rest.size()));
  }
  return pieces;
}

// A host stores whatever document it is given, so one that does not load again would lose all of its annotations.
inline void expectLoadable(const std::optional<std::string>& document) {
  if (document) test::call(quirela_annotations_load, *document);
}

}  // namespace quirela::fuzz
