// The identity text of a block: what is left once everything that differs between two extractions of the same words
// is gone. Block ids, ink identities and translation keys that hosts have stored are all made from it, so no rule here
// may ever change, however odd.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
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

// A text that grows at its end, normalised as `normalize` would normalise the whole of it. No rule reaches across a
// place where two inert scalars (letters, digits and plain ASCII signs) meet, or stand either side of plain blanks,
// outside any parenthesis or bracket that may hold a citation; only a page number at the end can, and it is waited
// for. The text up to the last such place is normalised once, and only what follows it is normalised again. Each
// addition therefore costs little more than its own length, on words, on lines of numbers or signs alone, and on
// lines of numeric citations.
class GrowingText {
 public:
  // `settled` + `joiner` + `tail` is the normalised text; only `tail` can change when more is appended.
  struct Normalized {
    TextView settled;
    TextView joiner;
    Text tail;
    size_t graphemes = 0;

    Text whole() const;
  };

  void append(TextView raw);

  // Costs about as much as `unsettledBytes`.
  Normalized normalized() const;
  // What `normalized` would give as `settled`, and its graphemes, at no cost.
  TextView settled() const { return settled_; }
  size_t settledGraphemes() const { return settledGraphemes_; }
  size_t rawGraphemes() const { return rawGraphemes_; }
  size_t unsettledBytes() const { return pending_.byteCount(); }
  // Whether an ASCII blank appended now would be kept out, changing nothing but the count of raw graphemes: only the
  // first two of a run outside parentheses are kept.
  bool keepsOutBlank() const;

 private:
  // A place where the text may be cut: the bytes of `pending_` before `end` are normalised on their own, and those
  // from `next` on after a joiner.
  struct Cut {
    size_t end = 0;
    size_t next = 0;
  };

  // Where a run of numeric citations and blanks at the end of `pending_` stands in its grammar.
  enum class Citations { between, opened, inNumber, afterNumber, afterSeparator };

  void settle(Cut cut);
  void followCuts(char32_t scalar);
  void followBrackets(char32_t scalar);
  void followCitations(char32_t scalar);

  Text settled_;
  size_t settledGraphemes_ = 0;
  bool joinsWithBlank_ = false;

  Text pending_;                    // what follows the settled text, raw but for long runs of blanks
  std::optional<size_t> inertEnd_;  // the end of the last inert scalar, when only blanks followed it
  size_t digitRun_ = 0;             // ASCII digits that end `pending_`
  bool isParenthesisOpen_ = false;  // the last parenthesis opened one
  bool isBracketOpen_ = false;      // what follows the last bracket may still be a numeric citation
  std::optional<Cut> lastCut_;
  // A cut between blanks and a number, which holds once something that stays follows the number: until then the
  // number may be the page number that a long text drops together with the blank before it.
  std::optional<Cut> cutBeforeNumber_;

  // Numeric citations normalise to nothing, together with the blanks before them: while a run of them grows at the
  // end, what stands before it is normalised only once.
  Citations citations_ = Citations::between;
  size_t citationsStart_ = 0;  // in `pending_`
  size_t numberDigits_ = 0;
  mutable std::optional<Text> beforeCitations_;  // normalised but for a page number

  size_t rawGraphemes_ = 0;
  Text lastRawGrapheme_;
};

// What becomes of one grapheme, as far as that does not depend on its neighbours.
Text folded(TextView grapheme);

}  // namespace quirela::BlockTextNormalizer
