// What a line's text says of itself: its script, how much of it reads as prose, whether it opens like a heading.
#pragma once

#include <cstdint>
#include <optional>

#include "estimator/Line.hpp"
#include "platform/text/Text.hpp"

namespace quirela::DocumentStructureEstimator {

// Hebrew or Arabic.
bool isRTL(char32_t scalar);
bool isCJKPunctuation(char32_t scalar);

bool containsRTL(TextView text);
bool containsCJK(TextView text);
bool containsKana(TextView text);

// With this many words a line, or a row of several lines, reads as prose.
constexpr int64_t fewestProseWords = 2;

// Counts plain Latin words of four letters or more, right-to-left words of three or more, and pairs of CJK letters.
// Short words, identifiers and variables do not count, so a formula scores next to nothing.
int64_t proseWordCount(TextView text);
// The same, leaving out what the line sets in a mathematics face.
int64_t proseWordCount(const Line& line);

// The levels of the section number that opens a heading: 3 for "2.3.1 Results".
std::optional<int64_t> numberedHeadingDepth(TextView text);

// "References", "7. Bibliography", "参考文献" and the like, with nothing after them.
bool isReferencesHeading(TextView text);

}  // namespace quirela::DocumentStructureEstimator
