// The clock that the interchange tests link in place of the system's.
#pragma once

#include <cstdint>

namespace quirela::test {

// Moves the clock on by `milliseconds` at once, as though that much time had passed.
void stepTheClockForward(int64_t milliseconds);

}  // namespace quirela::test
