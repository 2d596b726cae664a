// Signs in a block's own characters that its text was extracted badly, or that it is not what its kind says.
#include <algorithm>
#include <string>

#include "document/audit/Checks.hpp"
#include "estimator/scholarly_text/CJKText.hpp"
#include "estimator/scholarly_text/MathSigns.hpp"
#include "platform/Numbers.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::DocumentStructureAudit {
namespace {

namespace Estimator = DocumentStructureEstimator;

// Longer than any word. A text of fewer bytes cannot hold such a run.
constexpr size_t minRunLetters = 31;
// With this many humps a run is an identifier in camel case.
constexpr size_t minIdentifierHumps = 2;

constexpr char16_t combiningSolidus = u'\u0338';
constexpr char16_t combiningArrow = u'\u20D7';
constexpr std::u16string_view negatedRelations = u"=∈<>≤≥≡∼≈⊂⊆⊃⊇∋≃≅∣∥";

class LetterRun {
 public:
  void add(char32_t letter) {
    ++letters_;
    if (unicode::isUppercase(letter)) {
      ++uppercase_;
      caseChanges_ += lastWasLowercase_;
    }
    lastWasLowercase_ = unicode::isLowercase(letter);
  }

  bool readsAsLostSpaces() const {
    return letters_ >= minRunLetters && uppercase_ < letters_ && caseChanges_ < minIdentifierHumps;
  }

 private:
  size_t letters_ = 0;
  size_t uppercase_ = 0;
  size_t caseChanges_ = 0;
  bool lastWasLowercase_ = false;
};

bool isAddress(TextView token) {
  return text::containsAny(token, {"/", "@"}) || text::startsWith(text::lowercased(token), "doi");
}

bool tokenHoldsLostSpaces(TextView token) {
  if (token.byteCount() < minRunLetters || isAddress(token)) return false;
  LetterRun run;
  for (const char32_t scalar : text::scalars(token)) {
    if (unicode::isAlphabetic(scalar) && !CJKText::isCJKLayoutGlyph(scalar)) {
      run.add(scalar);
    } else if (std::exchange(run, {}).readsAsLostSpaces()) {
      return true;
    }
  }
  return run.readsAsLostSpaces();
}

// Scans bytes first, so that ordinary prose is never split into graphemes. A stretch between white space that is long
// enough to check has none among its first bytes, so the scan looks at the last of those first, and goes on past it
// where it is white space, or past the last white space before it.
bool hasWordRunWithoutSpace(TextView text) {
  const std::string_view bytes = text.bytes();
  const auto isSpaceAt = [&](size_t at) { return ascii::isWhitespace(bytes[at]); };
  size_t start = 0;
  while (bytes.size() - start >= minRunLetters) {
    const size_t probe = start + minRunLetters - 1;
    size_t stretchStart = probe + 1;
    while (stretchStart > start && !isSpaceAt(stretchStart - 1)) --stretchStart;
    if (stretchStart > start) {
      start = stretchStart;
      continue;
    }
    size_t end = probe + 1;
    while (end < bytes.size() && !isSpaceAt(end)) ++end;
    if (std::ranges::any_of(text::words(bytes.substr(start, end - start)), tokenHoldsLostSpaces)) return true;
    start = std::min(end + 1, bytes.size());
  }
  return false;
}

size_t countMarksBeforeBase(std::u16string_view units) {
  size_t count = 0;
  for (size_t i = 1; i < units.size(); ++i) {
    count += (units[i - 1] == combiningSolidus && negatedRelations.find(units[i]) != std::u16string_view::npos) ||
             (units[i - 1] == combiningArrow && ascii::isLetter(units[i]));
  }
  return count;
}

// Inline formulas and line crops are drawn from the page, so the reader never sees the characters they cover.
size_t countShownSuspectUnits(const DocumentBlock& block, std::u16string_view units) {
  if (std::ranges::none_of(units, Estimator::isSuspectScalar)) return 0;
  // For each unit, where the longest covering range that starts there ends.
  std::vector<int64_t> coverEnds(units.size());
  const auto cover = [&](const auto& ranges) {
    if (!ranges) return;
    for (const auto& range : *ranges) {
      const int64_t start = std::max<int64_t>(range.blockTextOffset, 0);
      if (start >= std::ssize(units)) continue;
      coverEnds[start] = std::max(coverEnds[start], saturatingAdd(range.blockTextOffset, range.utf16Length));
    }
  };
  cover(block.inlineMath);
  cover(block.lineCrops);

  size_t count = 0;
  int64_t coveredUpTo = 0;
  for (int64_t i = 0; i < std::ssize(units); ++i) {
    coveredUpTo = std::max(coveredUpTo, coverEnds[i]);
    count += i >= coveredUpTo && Estimator::isSuspectScalar(units[i]);
  }
  return count;
}

// "2x", "x2".
bool setsNumberAgainstLetter(TextView text) {
  const auto characters = text::graphemes(text);
  return std::ranges::adjacent_find(characters, [](Grapheme a, Grapheme b) {
           return (a.isNumber() && b.isLetter()) || (a.isLetter() && b.isNumber());
         }) != characters.end();
}

bool showsMathematics(const DocumentBlock& block) {
  if (block.inlineMath && !block.inlineMath->empty()) return true;
  if (block.scripts && !block.scripts->empty()) return true;
  if (block.droppedGlyphs.value_or(0) > 0) return true;
  const TextView text = block.textOrEmpty();
  return std::ranges::any_of(text::graphemes(text), Estimator::isMathSign) ||
         std::ranges::any_of(text::scalars(text), [](char32_t c) { return c >= 0x80 && unicode::isMath(c); }) ||
         Estimator::equationLabel(text).has_value() || setsNumberAgainstLetter(text);
}

}  // namespace

void findDamagedText(const BlockSummary& block, Findings& findings) {
  if (!isSetAsText(block.kind)) return;
  const TextView text = block.text;
  if (hasWordRunWithoutSpace(text)) findings.push_back(findingAbout(block, Code::wordRunNoSpace));
  if (text::isAscii(text)) return;
  const auto addCount = [&](Code code, size_t count) {
    if (count > 0) findings.push_back(findingAbout(block, code, Text(std::to_string(count))));
  };
  const std::u16string units = text::utf16(text);
  addCount(Code::textSuspectScalar, countShownSuspectUnits(*block.block, units));
  addCount(Code::textCombiningMarkBeforeBase, countMarksBeforeBase(units));
}

void findEquationsWithoutMathematics(const Subject& subject, Findings& findings) {
  for (const BlockSummary& block : subject.blocks) {
    if (block.kind == DocumentBlockKind::equation && !showsMathematics(*block.block)) {
      findings.push_back(findingAbout(block, Code::eqNoMathWitness));
    }
  }
}

}  // namespace quirela::DocumentStructureAudit
