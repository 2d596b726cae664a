// The labels that papers give their floats ("Figure 3.", "Tab. 2:", "图 2"), in Latin, CJK, Arabic and Hebrew forms.
// A caption and the mentions of its float meet through equal keys.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/text/Pattern.hpp"
#include "platform/text/Text.hpp"

namespace quirela::CaptionLabel {

enum class Kind : uint8_t { figure, table, algorithm, scheme };

// "figure", "table", "algorithm" or "scheme".
TextView rawValue(Kind kind);

// A scheme may stand in the text without a float of its own.
constexpr bool isAlsoSetInRunningText(Kind kind) { return kind == Kind::scheme; }

// `table` for a word that names no other kind.
Kind kindOfLabelWord(TextView labelWord);
// By how the untrimmed text begins; `figure` when it begins as no other kind.
Kind kindOfCaption(TextView captionText);

// "figure-3" for "Fig." and "3", "table-A2" for "附表" and "二".
Text key(TextView labelWord, TextView number);
// Absent when the text does not open with a numbered caption label.
std::optional<Text> captionKey(TextView text);

bool isCaption(TextView text);

// "S2" and "A.1" are lettered; "IV" and "3a" are not.
bool isLettered(TextView number);
bool captionNumberIsLettered(TextView text);

bool continuesFigureCaption(TextView text);

// True for a caption that need not have a float region of its own: a lettered (supplementary) one, a scheme, or the
// continuation of a figure.
bool isExcusedFromRegion(TextView captionText);

struct Mention {
  Utf16Range range;
  Text labelWord;
  Text number;

  bool operator==(const Mention&) const = default;
};

// The Latin mentions in text order, then the CJK ones, then the Arabic and Hebrew ones.
std::vector<Mention> mentionMatches(TextView text);

// "Theorem 3.1. Let", "Proof. It is".
bool startsWithRunInHead(TextView text);

}  // namespace quirela::CaptionLabel
