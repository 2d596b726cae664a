// "QLA1", the assembled lines of one page: a header, one fixed-size record for each line, then the entries of all
// lines. The layout is in docs/reference/lines.md.
#pragma once

#include <cstdint>
#include <span>

#include "estimator/lines/LineAssembly.hpp"
#include "platform/Bytes.hpp"

namespace quirela::LineAssemblyBuffer {

Bytes encode(int32_t page, bool truncated, std::span<const LineAssembly::Line> lines);

}  // namespace quirela::LineAssemblyBuffer
