// What the files of this folder share in calling ICU. No other folder sees ICU.
#pragma once

#include <unicode/utypes.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/Failure.hpp"

namespace quirela {

inline void checkIcuStatus(UErrorCode status) {
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  require(U_SUCCESS(status), "ICU failed");
}

inline int32_t icuLength(size_t length) {
  require(length <= INT32_MAX, "text is too long for ICU");
  return static_cast<int32_t>(length);
}

}  // namespace quirela
