// Reads a whole file for the host. Nothing comes of a file that cannot be read or is larger than the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/Bytes.hpp"
#include "platform/text/Text.hpp"

namespace quirela::PDFGlyphFile {

constexpr size_t maxFileSize = INT32_MAX;

std::optional<Bytes> read(TextView path);

// From the descriptor's current position. Closes it, whatever the outcome.
std::optional<Bytes> read(int descriptor, size_t sizeLimit = maxFileSize);

}  // namespace quirela::PDFGlyphFile
