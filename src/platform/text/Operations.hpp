// Operations on a text that go scalar by scalar or unit by unit. A returned view borrows from the text passed in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/Text.hpp"
#include "platform/text/Unicode.hpp"

namespace quirela::text {

bool isAscii(TextView text);
bool isValidUtf8(std::string_view bytes);

inline unicode::Scalars scalars(TextView text) { return unicode::Scalars(text); }
std::u32string scalarList(TextView text);
size_t scalarCount(TextView text);
std::optional<char32_t> firstScalar(TextView text);

std::u16string utf16(TextView text);
size_t utf16Count(TextView text);

Text nfc(TextView text);
Text nfd(TextView text);
Text nfkc(TextView text);
Text nfkd(TextView text);

// Full mappings, scalar by scalar and free of context: "ß" becomes "SS", and "Σ" becomes "σ" at a word's end too.
Text lowercased(TextView text);
Text uppercased(TextView text);

using ScalarPredicate = bool (*)(char32_t);

TextView trimmedStart(TextView text, ScalarPredicate isTrimmed = unicode::isWhitespace);
TextView trimmedEnd(TextView text, ScalarPredicate isTrimmed = unicode::isWhitespace);
TextView trimmed(TextView text, ScalarPredicate isTrimmed = unicode::isWhitespace);

// The scalars for which `keep` holds.
template <class Predicate>
Text filtered(TextView text, Predicate keep) {
  Text kept;
  kept.reserve(text.byteCount());
  for (const char32_t scalar : scalars(text)) {
    if (keep(scalar)) kept += scalar;
  }
  return kept;
}

// Trims, and puts one space for each run of white-space scalars.
Text collapsingWhitespace(TextView text);

template <class Range>
Text joined(const Range& pieces, TextView separator) {
  Text whole;
  TextView before;
  for (const auto& piece : pieces) {
    whole += std::exchange(before, separator);
    whole += piece;
  }
  return whole;
}

}  // namespace quirela::text
