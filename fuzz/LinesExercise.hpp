// Puts a lines handle through both passes, every read-out and every predicate code, and stops the program when a
// promise of the boundary is broken.
#pragma once

#include <cstdint>
#include <span>

#include "support/LineTable.hpp"

namespace quirela::fuzz {

// `rows` are those from which the handle was opened.
void exerciseLines(int64_t lines, std::span<const test::TableRow> rows);

}  // namespace quirela::fuzz
