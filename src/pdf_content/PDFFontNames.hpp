// The fonts that pages declare in their resources, whether or not they use them. Unlike the scanner's names these keep
// their subset tags, and repeat once per declaration.
#pragma once

#include <cstddef>
#include <vector>

#include "pdf/File.hpp"
#include "platform/text/Text.hpp"

namespace quirela::PDFFontNames {

// Page by page: its own fonts, then those of its forms, but not of forms inside these; each in the order of the keys.
std::vector<Text> collect(RozIDU::File& file, size_t pageCount, size_t maxNames);

}  // namespace quirela::PDFFontNames
