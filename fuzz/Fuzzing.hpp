// What the fuzz targets of annotation documents share.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "quirela/annotations.h"
#include "support/Host.hpp"

namespace quirela::fuzz {

// An input holds one argument on each line. Lines that are missing are empty.
template <size_t count>
std::array<std::string_view, count> argumentLines(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::array<std::string_view, count> lines;
  for (std::string_view& line : lines) {
    line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(line.size() + 1, rest.size()));
  }
  return lines;
}

// A host stores whatever document it is given, so one that does not load again would lose all of its annotations.
inline void expectLoadable(const std::optional<std::string>& document) {
  if (document && !test::tryCall(quirela_annotations_load, *document)) std::abort();
}

}  // namespace quirela::fuzz
