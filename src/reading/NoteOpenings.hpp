// How the notes at the foot of a page begin. Leading white space is passed over.
#pragma once

#include <cstdint>

#include "platform/text/Text.hpp"

namespace quirela::ReadingModeLayoutEngine {

// "1 See", "12The", "3https://".
bool isFootnoteAnchorText(TextView text);

// "1. See", which an item of any numbered list could be too.
bool isNumberedNoteAnchorText(TextView text);

// A mark such as a dagger or a raised letter or, on the title pages, a phrase such as "Corresponding author".
bool isAuthorNoteAnchorText(TextView text, int64_t page);

}  // namespace quirela::ReadingModeLayoutEngine
