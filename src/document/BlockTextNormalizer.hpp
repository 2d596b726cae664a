// The identity text of a block: what is left once everything that differs between two extractions of the same words
// is gone. Block ids, ink identities and translation keys that hosts have stored are all made from it, so no rule here
// may ever change, however odd.
#pragma once

#include <array>
#include <string_view>

#include "platform/text/Text.hpp"

namespace quirela::BlockTextNormalizer {

inline constexpr std::u32string_view superscriptMarkerScalars = U"¹²³⁰⁴⁵⁶⁷⁸⁹";

struct PunctuationPair {
  char32_t scalar;
  TextView replacement;
};

inline constexpr std::array<PunctuationPair, 11> punctuationMap{{
    {U'“', "\""},
    {U'”', "\""},
    {U'„', "\""},
    {U'‘', "'"},
    {U'’', "'"},
    {U'‚', "'"},
    {U'\u2013', "-"},
    {U'\u2014', "-"},
    {U'\u2010', "-"},
    {U'\u2011', "-"},
    {U'…', "..."},
}};

// Drops superscript digits, folds compatibility forms, case and typographic punctuation, joins words broken at a line's
// end, removes citations, collapses white space, and drops a page number that trails a long text. Takes linear time.
Text normalize(TextView raw);

// What becomes of one grapheme, as far as that does not depend on its neighbours.
Text folded(TextView grapheme);

}  // namespace quirela::BlockTextNormalizer
