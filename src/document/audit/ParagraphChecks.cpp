// Paragraphs that are not whole paragraphs: stray characters, pieces of formulas, and halves of a sentence.
#include <algorithm>

#include "document/TranslationUnitJoin.hpp"
#include "document/audit/Checks.hpp"
#include "estimator/scholarly_text/MathSigns.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::DocumentStructureAudit {
namespace {

namespace Estimator = DocumentStructureEstimator;
namespace Join = TranslationUnitJoin;

constexpr size_t maxTinyGraphemes = 3;
// The limit is inclusive: a text of 80 graphemes can still be a fragment, one of 81 cannot.
constexpr size_t maxFragmentGraphemes = 80;
// Running heads and feet lie above and below these shares of the page's height.
constexpr double headBandStart = 0.88;
constexpr double footBandEnd = 0.12;

bool isPlacedParagraph(const DocumentBlock& block) {
  return block.kind == DocumentBlockKind::paragraph && !block.quads.empty();
}

// A lone bullet or dash is ornament, not a lost piece of text.
bool isStrayCharacters(TextView text) {
  // Counts visible graphemes only, so "a 1" has two and is stray, while "abcd" fails at its
  // fourth. Empty text and lone punctuation end with saysSomething false.
  size_t visible = 0;
  bool saysSomething = false;
  for (const Grapheme character : text::graphemes(text)) {
    if (character.isWhitespace()) continue;
    if (++visible > maxTinyGraphemes) return false;
    saysSomething |= character.isLetter() || character.isNumber();
  }
  return saysSomething;
}

// Among ASCII characters only "=" counts, and not in a text with an address, where it may belong
// to a query. Other characters are left to isMathSign().
bool holdsFormulaSign(TextView text) {
  const bool isAddress = text::contains(text, "://");
  return std::ranges::any_of(text::graphemes(text), [&](Grapheme character) {
    return text::isAscii(character) ? character == "=" && !isAddress : Estimator::isMathSign(character);
  });
}

// All four conditions must hold: the text is short, has a formula sign, has no prose word and is
// not a row of labels. A sentence that merely quotes "x = 2" is kept out by its prose words.
bool isFormulaFragment(TextView text) {
  return !text::hasAtLeastGraphemes(text, maxFragmentGraphemes + 1) && holdsFormulaSign(text) &&
         Estimator::proseWordCount(text) == 0 && !Estimator::isLabelRow(text);
}

// Addresses and paths end without a stop, whatever the sentence does.
bool stopsMidSentence(TextView text) {
  const std::vector<TextView> words = text::words(text::trimmed(text));
  // The test for emptiness must come first, as back() needs a word.
  return !words.empty() && !Join::endsSentence(text) && !text::containsAny(words.back(), {"@", "://"});
}

// They also begin in lower case.
bool startsMidSentence(TextView text) {
  text = text::trimmed(text);
  const auto first = text::firstGrapheme(text::droppingWhile(text, &Grapheme::isWhitespace));
  // Having a first visible grapheme means that there is a word, so front() is reached only when it
  // is valid.
  return first && first->isLetter() && first->isLowercase() &&
         !text::containsAny(text::words(text).front(), {"@", "/"});
}

// True only if all quads lie in the head or foot band, so a block with even one line in the body
// is not furniture.
bool isFurniture(const DocumentBlock& block, const PageHeights& pageHeights) {
  const auto page = block.quads.empty() ? pageHeights.end() : pageHeights.find(PageNumber(firstPage(block)));
  // Without quads, or without a known positive height, the bands cannot be placed and the block
  // counts as body. The negated comparison also turns away a NaN height.
  if (page == pageHeights.end() || !(page->second > 0)) return false;
  const double height = page->second;
  return std::ranges::all_of(block.quads, [&](const AnnotationPosition& quad) {
    // On a page 800 high, a quad is in the head if its bottom is above 704 and in the foot if its
    // top is below 96. The far edge is tested, so the whole quad must be inside the band.
    return quad.bottom() > headBandStart * height || quad.top() < footBandEnd * height;
  });
}

bool isBodyText(const DocumentBlock& block, const Subject& subject, const PageHeights& pageHeights) {
  return !isFurniture(block, pageHeights) && !subject.floats.hold(block);
}

// Used when there are no reading rows. Compares direct neighbours in rank order, so a heading or
// caption between two halves hides the cut.
void findCutsAmongBlocks(const Subject& subject, const PageHeights& pageHeights, Findings& findings) {
  const BlockList ranked = inRankOrder(inModelOrder(subject.ast));
  // Starting at 1 leaves an empty list or a single block without a pair to test.
  for (size_t i = 1; i < ranked.size(); ++i) {
    const DocumentBlock& earlier = *ranked[i - 1];
    const DocumentBlock& later = *ranked[i];
    if (!isPlacedParagraph(earlier) || !isPlacedParagraph(later)) continue;
    if (!startsMidSentence(later.textOrEmpty()) || !stopsMidSentence(earlier.textOrEmpty())) continue;
    if (!isBodyText(earlier, subject, pageHeights) || !isBodyText(later, subject, pageHeights)) continue;
    // Both lists of quads are known not to be empty here. A later block that starts at the top of
    // the next column is not below the earlier one, and so is not reported.
    const bool standsBelow = Join::printedRows(later.quads).front().isBelow(Join::printedRows(earlier.quads).back());
    if (standsBelow && !Join::isParagraphContinuation(earlier, later)) {
      // Gives the page of the last quad, where the earlier half breaks off, not the page where it
      // begins.
      findings.push_back({Code::paraSplitMidSentence, earlier.quads.back().page, earlier.id});
    }
  }
}

// In the reading-mode list a cut may also span a page break or a float.
void findCutsAmongRows(const ReadingRows& rows, const Subject& subject, const PageHeights& pageHeights,
                       Findings& findings) {
  // The answer depends on the block alone, so one answer can serve for all rows that come from the
  // same block.
  OncePerBlock<bool> endsAtCut(subject.ast, [&](const DocumentBlock& block) {
    return stopsMidSentence(block.textOrEmpty()) && isBodyText(block, subject, pageHeights);
  });
  OncePerBlock<bool> startsAtCut(subject.ast, [&](const DocumentBlock& block) {
    const TextView text = block.textOrEmpty();
    return startsMidSentence(text) && isBodyText(block, subject, pageHeights) && !Join::opensUnitOfItsOwn(text);
  });
  const BlockIndex blocks(subject.ast);
  const DocumentBlock* earlier = nullptr;
  for (const ReadingBlock& row : rows) {
    // Leaves `earlier` as it was, so the paragraph before a float is compared with the one after
    // it.
    if (row.isFloat()) continue;
    const bool isProse = row.kind == ReadingBlockKind::paragraph && !row.isVerbatim;
    // Any other row, such as a heading or verbatim text, gives null here. That clears `earlier`
    // below, and no cut is sought across it.
    const DocumentBlock* later = isProse ? blocks.find(row.sourceBlockID) : nullptr;
    if (earlier && later && startsAtCut(*later) && endsAtCut(*earlier)) {
      findings.push_back(findingAbout(*earlier, Code::paraSplitMidSentence));
    }
    // A row already marked as running on into the next is joined, not cut, so the next row gets no
    // predecessor to be compared with.
    earlier = row.continuesIntoNext ? nullptr : later;
  }
}

}  // namespace

bool isTinyParagraph(const BlockSummary& block) {
  return block.kind == DocumentBlockKind::paragraph && block.isPlaced() && !block.isHeld &&
         isStrayCharacters(block.text);
}

void findFormulaFragments(const Subject& subject, Findings& findings) {
  // Only captioned floats excuse a fragment. One inside a float without a caption is still
  // reported. The set is made once, before the loop, since making it builds an index.
  const FloatRegions captionedFloats = subject.floats.captioned();
  for (const DocumentBlock& block : subject.ast.blocks) {
    if (isPlacedParagraph(block) && isFormulaFragment(block.textOrEmpty()) && !captionedFloats.hold(block)) {
      findings.push_back(findingAbout(block, Code::paraFormulaFragment));
    }
  }
}

void findSentenceCuts(const Subject& subject, const Evidence& evidence, Findings& findings) {
  // Just one of the two searches runs, so a cut cannot be reported by both.
  if (evidence.rows) {
    findCutsAmongRows(*evidence.rows, subject, evidence.pageHeights, findings);
  } else {
    findCutsAmongBlocks(subject, evidence.pageHeights, findings);
  }
}

}  // namespace quirela::DocumentStructureAudit
