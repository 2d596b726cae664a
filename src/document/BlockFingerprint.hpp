// A block's fingerprint is a simhash: texts that share most of their words differ in few of its 64 bits.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/text/Text.hpp"

namespace quirela::BlockFingerprint {

// Each word and each pair of neighbouring words votes on every bit with its FNV-1a hash. Absent below 12 words.
std::optional<uint64_t> simhash(TextView normalized);

}  // namespace quirela::BlockFingerprint
