// Most patterns of the heuristics are anchored at the start of a line, and most lines open with other letters. Looking
// at those first spares nearly every search.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "platform/text/Unicode.hpp"

namespace quirela::DocumentStructureEstimator {

// False only when the text certainly opens with none of the lower-case ASCII stems, in any letter case. A character
// beyond ASCII may fold to ASCII letters ("ſ", "ﬁ"), so it leaves the question to the pattern.
inline bool mayOpenWith(TextView text, std::initializer_list<std::string_view> stems) {
  const std::string_view bytes = text.bytes();
  return std::ranges::any_of(stems, [&](std::string_view stem) {
    const auto [inStem, inText] = std::ranges::mismatch(stem, bytes, {}, {}, ascii::lowercased<char>);
    return inStem == stem.end() || (inText != bytes.end() && static_cast<uint8_t>(*inText) >= 0x80);
  });
}

inline bool opensWithDigit(TextView text) {
  return !text.empty() && CharacterSets::decimalDigits(unicode::decodeFirst(text.bytes()).scalar);
}

}  // namespace quirela::DocumentStructureEstimator
