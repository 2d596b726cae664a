// The samples of an inline image lie raw in the content, between ID and EI, and nothing says how many there are.
#pragma once

#include <cstddef>
#include <optional>

#include "pdf/BlankRuns.hpp"
#include "pdf/Objects.hpp"

namespace quirela::RozIDU {

// The position behind the EI that closes the samples beginning at `start`.
std::optional<size_t> inlineImageEnd(ByteView bytes, size_t start, const Dictionary& entries, BlankRuns& blanks);

}  // namespace quirela::RozIDU
