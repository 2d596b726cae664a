// Each rule is a scan that jumps from one candidate to the next. The comment over it gives the regular expression that
// defines it; run as such, the citation rules would be quadratic in a run of blanks.
#include "document/BlockTextNormalizer.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"
#include "platform/text/Pattern.hpp"

namespace quirela::BlockTextNormalizer {
namespace {

constexpr size_t npos = std::string_view::npos;

constexpr size_t maxNumberDigits = 4;  // of a citation or page number
constexpr size_t yearDigits = 4;
constexpr size_t maxScalarsBeforeYear = 120;
constexpr size_t maxScalarsAfterYear = 60;
// A shorter text may be a title or a label that ends in a number of its own.
constexpr size_t minGraphemesToLosePageNumber = 81;

constinit const Pattern authorYearCitation(R"(\([^()]{0,120}?\b(?:19|20)\d{2}[a-z]?\b[^()]{0,60}\))");

bool isSuperscriptMarker(char32_t scalar) { return superscriptMarkerScalars.find(scalar) != npos; }

Text withPlainPunctuation(TextView text) {
  Text plain;
  plain.reserve(text.byteCount());
  for (const char32_t scalar : text::scalars(text)) {
    const auto pair =
        scalar < 0x80 ? punctuationMap.end() : std::ranges::find(punctuationMap, scalar, &PunctuationPair::scalar);
    if (pair == punctuationMap.end()) {
      plain += scalar;
    } else {
      plain += pair->replacement;
    }
  }
  return plain;
}

Text foldingForms(TextView text) { return withPlainPunctuation(text::lowercased(text::nfkc(text))); }

// Markers go first, since folding would turn them into ordinary digits.
Text foldingCharacters(TextView raw) {
  if (text::isAscii(raw)) return text::lowercased(raw);
  return foldingForms(text::filtered(raw, [](char32_t c) { return c < 0x80 || !isSuperscriptMarker(c); }));
}

// (\p{L})- (\p{Ll}) becomes $1$2. A letter serves one join only, so "a- b- c" gives "ab- c". Most texts break no word,
// and are handed back as they came.
Text joiningBrokenWords(Text text) {
  constexpr std::string_view lineEndHyphen = "- ";
  std::string_view rest = text.bytes();
  Text joined;
  size_t hyphen = 0;
  while ((hyphen = rest.find(lineEndHyphen, hyphen + 1)) != npos) {
    const std::string_view before = rest.substr(0, hyphen);
    const std::string_view after = rest.substr(hyphen + lineEndHyphen.size());
    if (after.empty() || !unicode::isLetterCategory(unicode::decodeLast(before).scalar)) continue;
    const auto next = unicode::decodeFirst(after);
    if (unicode::category(next.scalar) != unicode::Category::Ll) continue;
    if (joined.empty()) joined.reserve(text.byteCount());
    joined += before;
    joined += after.substr(0, next.byteCount);
    rest = after.substr(next.byteCount);
    hyphen = 0;
  }
  if (rest.size() == text.byteCount()) return text;
  joined += rest;
  return joined;
}

bool isNumberOfFewDigits(TextView digits) { return !digits.empty() && text::scalarCount(digits) <= maxNumberDigits; }

// \[\d{1,4}(?:\s*[,\-]\s*\d{1,4})*\]
std::optional<size_t> numericCitationLength(std::string_view opening) {
  std::string_view rest = opening.substr(1);
  while (true) {
    const std::string_view afterNumber = text::trimmedStart(rest, CharacterSets::decimalDigits).bytes();
    if (!isNumberOfFewDigits(rest.substr(0, rest.size() - afterNumber.size()))) return std::nullopt;
    if (afterNumber.starts_with(']')) return opening.size() - afterNumber.size() + 1;
    const std::string_view separator = text::trimmedStart(afterNumber).bytes();
    if (!separator.starts_with(',') && !separator.starts_with('-')) return std::nullopt;
    rest = text::trimmedStart(separator.substr(1)).bytes();
  }
}

// `authorYearCitation` for what stands between the parentheses, when that is ASCII.
bool asciiTextCitesYear(std::string_view inside) {
  const auto isWordByteAt = [&](size_t i) {
    return i < inside.size() && (ascii::isAlphanumeric(inside[i]) || inside[i] == '_');
  };
  for (size_t start = 0; start <= maxScalarsBeforeYear && start + yearDigits <= inside.size(); ++start) {
    const std::string_view year = inside.substr(start, yearDigits);
    if (!year.starts_with("19") && !year.starts_with("20")) continue;
    if (!std::ranges::all_of(year, ascii::isDigit) || (start > 0 && isWordByteAt(start - 1))) continue;
    size_t end = start + yearDigits;
    if (end < inside.size() && ascii::isLowercase(inside[end])) ++end;
    if (!isWordByteAt(end) && inside.size() - end <= maxScalarsAfterYear) return true;
  }
  return false;
}

// Any year will do, so "(n = 2000)" counts as a citation.
std::optional<size_t> authorYearCitationLength(std::string_view opening) {
  const auto closer = std::find_if(opening.begin() + 1, opening.end(), [](char c) { return c == '(' || c == ')'; });
  if (closer == opening.end() || *closer != ')') return std::nullopt;
  const std::string_view group(opening.begin(), closer + 1);
  const bool citesYear = text::isAscii(group) ? asciiTextCitesYear(group.substr(1, group.size() - 2))
                                              : authorYearCitation.matchesWhole(group);
  return citesYear ? std::optional(group.size()) : std::nullopt;
}

// A citation takes the white space before it along.
Text removingCitations(Text text, char opener, std::optional<size_t> (*citationLength)(std::string_view)) {
  std::string_view rest = text.bytes();
  Text kept;
  for (size_t start = rest.find(opener); start != npos;) {
    const auto length = citationLength(rest.substr(start));
    if (length) {
      kept += text::trimmedEnd(rest.substr(0, start));
      rest.remove_prefix(start + *length);
    }
    start = rest.find(opener, length ? 0 : start + 1);
  }
  if (rest.size() == text.byteCount()) return text;
  kept += rest;
  return kept;
}

// " \d{1,4}$", at the end of a text of which this is the last part, after `graphemesBefore`.
Text removingTrailingPageNumber(Text text, size_t graphemesBefore = 0) {
  const std::string_view beforeNumber = text::trimmedEnd(text, CharacterSets::decimalDigits).bytes();
  const bool endsInPageNumber =
      beforeNumber.ends_with(' ') && isNumberOfFewDigits(text.bytes().substr(beforeNumber.size())) &&
      text::hasAtLeastGraphemes(text,
                                minGraphemesToLosePageNumber - std::min(graphemesBefore, minGraphemesToLosePageNumber));
  if (!endsInPageNumber) return text;
  return Text(beforeNumber.substr(0, beforeNumber.size() - 1));
}

Text normalizedButForPageNumber(TextView raw) {
  Text text = joiningBrokenWords(foldingCharacters(raw));
  text = removingCitations(std::move(text), '[', numericCitationLength);
  text = removingCitations(std::move(text), '(', authorYearCitationLength);
  return text::collapsingWhitespace(text);
}

// Letters that fold to one letter of their own and that no rule joins to a neighbour: no citation, broken word,
// composition or grapheme reaches across one. (Kana that take a voicing mark compose with the mark, not the letter.)
bool isInertLetter(char32_t scalar) {
  return ascii::isLetter(scalar) || (scalar >= U'\u3041' && scalar <= U'\u3096') ||
         (scalar >= U'\u30A1' && scalar <= U'\u30FA') || (scalar >= U'\u3400' && scalar <= U'\u4DBF') ||
         (scalar >= U'\u4E00' && scalar <= U'\u9FFF');
}

// ASCII signs that fold to themselves and that no rule reads: not the brackets and parentheses that open and close
// citations, nor the hyphen that joins a broken word.
bool isPlainSign(char32_t scalar) {
  constexpr std::string_view ruleSigns = "()[]-";
  return scalar > ' ' && scalar < 0x7F && !ascii::isAlphanumeric(scalar) &&
         ruleSigns.find(static_cast<char>(scalar)) == npos;
}

bool isInertScalar(char32_t scalar) { return isInertLetter(scalar) || ascii::isDigit(scalar) || isPlainSign(scalar); }

// The last parenthesis that folding makes of the scalar, if any. Folding never joins or splits a parenthesis.
std::optional<char> lastParenthesisOf(char32_t scalar) {
  if (scalar < 0x80) return scalar == '(' || scalar == ')' ? std::optional(static_cast<char>(scalar)) : std::nullopt;
  const Text folded = text::nfkc(Text::fromScalars({&scalar, 1}));
  const size_t last = folded.bytes().find_last_of("()");
  return last == npos ? std::nullopt : std::optional(folded.bytes()[last]);
}

bool endsInTwoBlanks(TextView text) {
  const std::string_view bytes = text.bytes();
  return bytes.size() >= 2 && ascii::isWhitespace(bytes[bytes.size() - 1]) &&
         ascii::isWhitespace(bytes[bytes.size() - 2]);
}

}  // namespace

Text normalize(TextView raw) { return removingTrailingPageNumber(normalizedButForPageNumber(raw)); }

// Why a cut between two inert scalars, or at a run of ASCII blanks between them, changes nothing: folding works scalar
// by scalar and normalises at an inert scalar; a broken word needs a hyphen and a blank; a numeric citation opens at a
// bracket and holds only digits, blanks and separators up to its closing bracket, so none that opened before a cut
// outside such a bracket reaches past it; an author-year one closes at the first parenthesis after it opens, so none
// that opened before an unopened cut reaches past it; blanks between inert scalars collapse to one; and an inert scalar
// outside brackets and parentheses stays. A trailing page number is a blank and at most four digits at the end: a cut
// inside a number follows four digits at least, and one between blanks and a number waits for the number not to end
// the text, that is for the next cut.
//
// Nor does keeping only the first two of a run of ASCII blanks outside parentheses: the run collapses to one blank all
// the same, a broken word is joined only across a single blank, and a citation takes any blanks before it along.
void GrowingText::append(TextView raw) {
  if (raw.empty()) return;
  // Counted as a whole, ASCII without a carriage return goes a byte a grapheme.
  const Text joined = lastRawGrapheme_ + raw;
  rawGraphemes_ += text::graphemeCount(joined) - (lastRawGrapheme_.empty() ? 0 : 1);
  lastRawGrapheme_ = Text(*text::lastGrapheme(joined));

  const std::string_view bytes = raw.bytes();
  for (size_t at = 0; at < bytes.size();) {
    const auto [scalar, length] = unicode::decodeFirst(bytes.substr(at));
    const std::string_view piece = bytes.substr(at, length);
    at += length;
    if (ascii::isWhitespace(scalar)) {
      if (keepsOutBlank()) {
        // Keeping a blank out changes nothing, so every ASCII blank after it is kept out as well.
        while (at < bytes.size() && ascii::isWhitespace(static_cast<uint8_t>(bytes[at]))) ++at;
        continue;
      }
      pending_ += piece;
      digitRun_ = 0;
    } else if (isInertScalar(scalar)) {
      followCuts(scalar);
      pending_ += piece;
      inertEnd_ = pending_.byteCount();
      digitRun_ = ascii::isDigit(scalar) ? digitRun_ + 1 : 0;
    } else {
      inertEnd_.reset();
      digitRun_ = 0;
      if (const auto parenthesis = lastParenthesisOf(scalar)) isParenthesisOpen_ = *parenthesis == '(';
      pending_ += piece;
    }
    followBrackets(scalar);
    followCitations(scalar);
  }
  if (lastCut_) settle(*std::exchange(lastCut_, std::nullopt));
}

bool GrowingText::keepsOutBlank() const { return !isParenthesisOpen_ && endsInTwoBlanks(pending_); }

// Called with an inert scalar that is about to be appended.
void GrowingText::followCuts(char32_t scalar) {
  if (!inertEnd_ || isParenthesisOpen_ || isBracketOpen_) return;
  const Cut cut{*inertEnd_, pending_.byteCount()};
  const auto cutHere = [&] {
    lastCut_ = cut;
    cutBeforeNumber_.reset();
  };
  if (!ascii::isDigit(scalar)) return cutHere();
  if (cut.next == cut.end) {
    if (digitRun_ == 0 || digitRun_ >= maxNumberDigits) cutHere();
    return;
  }
  // The number behind the waiting cut is followed by blanks and this digit, which stays: it no longer ends the text.
  if (cutBeforeNumber_) lastCut_ = *cutBeforeNumber_;
  cutBeforeNumber_ = cut;
}

// Conservative: a scalar beyond ASCII that is not a letter may fold to a bracket or a digit.
void GrowingText::followBrackets(char32_t scalar) {
  if (scalar == '[') {
    isBracketOpen_ = true;
  } else if (scalar == ']') {
    isBracketOpen_ = false;
  } else if (scalar >= 0x80) {
    isBracketOpen_ = isBracketOpen_ || !isInertLetter(scalar);
  } else if (!ascii::isDigit(scalar) && !ascii::isWhitespace(scalar) && scalar != ',' && scalar != '-') {
    isBracketOpen_ = false;
  }
}

// Why the text before a run of whole numeric citations and blanks at the end normalises as the text with the run does:
// the run is ASCII that folds to itself and that no letter before it composes with; no citation that opens before it
// reaches into it, since each stops at the bracket or other character that begins it; a broken word is never joined
// across it, since its first scalar is a blank or a bracket and the hyphen that would join needs a letter behind it;
// each of its citations is removed with the blanks before it, and the blanks behind the last one are trimmed; and it
// holds no parenthesis to close an author-year citation that opens before it.
void GrowingText::followCitations(char32_t scalar) {
  const bool isBlank = scalar == ' ' || scalar == '\t' || scalar == '\n' || scalar == '\r';
  const bool isDigit = ascii::isDigit(scalar);
  const bool isSeparator = scalar == ',' || scalar == '-';
  std::optional<Citations> next;
  switch (citations_) {
    case Citations::between:
      if (isBlank) next = Citations::between;
      if (scalar == '[') next = Citations::opened;
      break;
    case Citations::opened:
    case Citations::afterSeparator:
      if (isDigit) next = Citations::inNumber, numberDigits_ = 0;
      if (isBlank && citations_ == Citations::afterSeparator) next = Citations::afterSeparator;
      break;
    case Citations::inNumber:
    case Citations::afterNumber:
      if (isDigit && citations_ == Citations::inNumber && numberDigits_ < maxNumberDigits) next = Citations::inNumber;
      if (scalar == ']' && citations_ == Citations::inNumber) next = Citations::between;
      if (isBlank) next = Citations::afterNumber;
      if (isSeparator) next = Citations::afterSeparator;
      break;
  }
  if (next == Citations::inNumber) ++numberDigits_;
  if (next) {
    citations_ = *next;
  } else {
    citations_ = Citations::between;
    citationsStart_ = pending_.byteCount();
    beforeCitations_.reset();
  }
}

void GrowingText::settle(Cut cut) {
  if (!settled_.empty() && joinsWithBlank_) {
    settled_ += " ";
    ++settledGraphemes_;
  }
  const Text part = normalizedButForPageNumber(pending_.bytes().substr(0, cut.end));
  settled_ += part;
  settledGraphemes_ += text::graphemeCount(part);
  joinsWithBlank_ = cut.next > cut.end;
  pending_ = Text(pending_.bytes().substr(cut.next));
  if (inertEnd_) *inertEnd_ -= cut.next;
  if (cutBeforeNumber_) {
    cutBeforeNumber_->end -= cut.next;
    cutBeforeNumber_->next -= cut.next;
  }
  beforeCitations_.reset();
  if (citationsStart_ >= cut.next) {
    citationsStart_ -= cut.next;
  } else {
    citations_ = Citations::between;
    citationsStart_ = pending_.byteCount();
  }
}

GrowingText::Normalized GrowingText::normalized() const {
  Normalized result{.settled = settled_};
  if (!settled_.empty() && joinsWithBlank_) result.joiner = " ";
  const size_t before = settledGraphemes_ + result.joiner.byteCount();
  Text tail;
  if (citations_ == Citations::between) {
    if (!beforeCitations_) beforeCitations_ = normalizedButForPageNumber(pending_.bytes().substr(0, citationsStart_));
    tail = *beforeCitations_;
  } else {
    tail = normalizedButForPageNumber(pending_);
  }
  result.tail = removingTrailingPageNumber(std::move(tail), before);
  result.graphemes = before + text::graphemeCount(result.tail);
  return result;
}

Text GrowingText::Normalized::whole() const {
  Text text;
  text.reserve(settled.byteCount() + joiner.byteCount() + tail.byteCount());
  text += settled;
  text += joiner;
  text += tail;
  return text;
}

Text folded(TextView grapheme) {
  if (text::isAscii(grapheme)) return text::lowercased(grapheme);
  return text::trimmedStart(grapheme, isSuperscriptMarker).empty() ? Text() : foldingForms(grapheme);
}

}  // namespace quirela::BlockTextNormalizer
