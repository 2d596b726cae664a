#pragma once

#include <cstddef>

namespace quirela {

// For a fresh block that is about to be filled from its start. Rewriting a document of many megabytes otherwise spends
// most of its time in page faults. It is only a hint, and does nothing for a small block or on a system without them.
void preferHugePages(void* block, size_t size);

}  // namespace quirela
