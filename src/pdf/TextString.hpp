#pragma once

#include "platform/Bytes.hpp"
#include "platform/text/Text.hpp"

namespace quirela::RozIDU {

// A string meant for people: UTF-16BE or UTF-8 after a byte order mark, and PDFDocEncoding otherwise.
Text textString(ByteView bytes);

}  // namespace quirela::RozIDU
