// Scripts, and the count of prose words. The headings are in Headings.cpp.
#include "estimator/scholarly_text/TextPredicates.hpp"

#include <algorithm>

#include "estimator/scholarly_text/CJKText.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

constexpr size_t fewestLatinLetters = 4;
constexpr size_t fewestRTLLetters = 3;
// An integer division, so five CJK letters count as 2 words and a single one as none.
constexpr int64_t cjkLettersPerWord = 2;

constexpr bool isWithin(char32_t scalar, char32_t first, char32_t last) { return first <= scalar && scalar <= last; }

bool isKana(char32_t scalar) {
  // The first range stops before the middle dot U+30FB and the long-vowel mark U+30FC, so neither
  // of them alone makes a text kana.
  return isWithin(scalar, 0x3040, 0x30FA) || isWithin(scalar, 0x31F0, 0x31FF) || isWithin(scalar, 0xFF66, 0xFF9D);
}

bool containsScalar(TextView text, text::ScalarPredicate isWanted) {
  // ASCII text is answered without a scan, so a predicate passed in must accept no ASCII scalar.
  return !text::isAscii(text) && std::ranges::any_of(text::scalars(text), isWanted);
}

// What stands between two spaces or hyphens, read character by character. It is a word when, the marks around it
// aside, it is all ASCII letters without the inner capitals of "LaTeX".
class LatinWord {
 public:
  void add(Grapheme character) {
    if (!character.isLetter()) {
      // Marks before the first letter are ignored, and those after it close the word. A letter
      // that follows spoils it: "(where," stays plain, "don't" does not.
      hasEnded_ = letters_ > 0;
      return;
    }
    isPlain_ = isPlain_ && !hasEnded_ && character.byteCount() == 1;
    const bool isCapital = ascii::isUppercase(character.firstScalar());
    hasInnerCapital_ = hasInnerCapital_ || (isCapital && letters_ > 0);
    hasLowercase_ = hasLowercase_ || !isCapital;
    ++letters_;
  }

  // Capitals throughout are fine, as "TABLE" has inner capitals but no lower case. "LaTeX" has
  // both and is refused.
  bool isProse() const { return isPlain_ && letters_ >= fewestLatinLetters && !(hasInnerCapital_ && hasLowercase_); }

 private:
  size_t letters_ = 0;
  bool hasEnded_ = false;
  bool isPlain_ = true;
  bool hasInnerCapital_ = false;
  bool hasLowercase_ = false;
};

int64_t latinWordCount(TextView text) {
  int64_t count = 0;
  LatinWord word;
  for (const Grapheme character : text::graphemes(text)) {
    if (character.isWhitespace() || character.bytes() == "-") {
      // Takes the finished word and leaves a fresh one in its place. A hyphen ends a word too, so
      // "well-known" counts as two.
      count += std::exchange(word, {}).isProse();
    } else {
      word.add(character);
    }
  }
  // The last word has no delimiter after it and is counted here.
  return count + word.isProse();
}

int64_t rtlWordCount(TextView text) {
  if (!containsRTL(text)) return 0;
  const auto isRTLLetter = [](char32_t scalar) { return isRTL(scalar) && unicode::isAlphabetic(scalar); };
  return std::ranges::count_if(text::words(text), [&](TextView token) {
    // One scalar that is not a right-to-left letter, such as a digit, excludes the whole token.
    return text::scalarCount(token) >= fewestRTLLetters && std::ranges::all_of(text::scalars(token), isRTLLetter);
  });
}

int64_t cjkWordCount(TextView text) {
  if (text::isAscii(text)) return 0;
  const auto isCJKLetter = [](char32_t c) { return CJKText::isCJKLayoutGlyph(c) && unicode::isAlphabetic(c); };
  return std::ranges::count_if(text::scalars(text), isCJKLetter) / cjkLettersPerWord;
}

// Blanks what is set in a mathematics face, and the scalars beyond the basic plane, where the math alphabets are.
Text withoutMathematics(const Line& line) {
  Text masked;
  masked.reserve(line.text.byteCount());
  size_t position = 0;
  for (const char32_t scalar : text::scalars(line.text)) {
    const size_t length = unicode::utf16Length(scalar);
    // `position` counts UTF-16 units of the original text, not of `masked`, where a scalar of two
    // units shrinks to one space. The index is valid only if the line has a unit for every
    // position, which the caller checks. The space also keeps the words on either side of a
    // formula apart.
    masked += length > 1 || isMathematicsFace(line.units[position].face) ? U' ' : scalar;
    position += length;
  }
  return masked;
}

}  // namespace

bool isRTL(char32_t scalar) {
  // Whole blocks, with their digits and punctuation. `rtlWordCount` therefore asks for an
  // alphabetic scalar as well.
  return isWithin(scalar, 0x0590, 0x06FF) || isWithin(scalar, 0x0750, 0x077F) || isWithin(scalar, 0x08A0, 0x08FF) ||
         isWithin(scalar, 0xFB1D, 0xFDFF) || isWithin(scalar, 0xFE70, 0xFEFF);
}

bool isCJKPunctuation(char32_t scalar) {
  const bool isAlphanumeric =
      isWithin(scalar, U'０', U'９') || isWithin(scalar, U'Ａ', U'Ｚ') || isWithin(scalar, U'ａ', U'ｚ');
  // The full-width range mixes marks with letters and digits, so "，" is punctuation and "Ａ" is
  // not. Starting at 0x3001 leaves out the ideographic space.
  return isWithin(scalar, 0x3001, 0x303F) || (isWithin(scalar, 0xFF01, 0xFF65) && !isAlphanumeric);
}

bool containsRTL(TextView text) { return containsScalar(text, isRTL); }

bool containsCJK(TextView text) { return containsScalar(text, CJKText::isCJKLayoutGlyph); }

bool containsKana(TextView text) { return containsScalar(text, isKana); }

int64_t proseWordCount(TextView text) { return latinWordCount(text) + rtlWordCount(text) + cjkWordCount(text); }

int64_t proseWordCount(const Line& line) {
  // Without a unit for each position the faces cannot be matched to the characters, so the text is
  // counted unmasked.
  return line.hasUnitForEveryPosition() ? proseWordCount(withoutMathematics(line)) : proseWordCount(line.text);
}

}  // namespace quirela::DocumentStructureEstimator
