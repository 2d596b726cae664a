// Pages that fell apart into scraps, were mostly taken for margin, or lost text in extraction.
#include "document/audit/Checks.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/Numbers.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::DocumentStructureAudit {
namespace {

constexpr size_t minProseWords = 3;
constexpr size_t minProseGraphemes = 5;

constexpr Excess tinyParagraphExcess{Code::pageTinyBlocks, 8, 0.4};
constexpr Excess runningLineExcess{Code::pageMarginExtreme, 6, 0.5};

// Reads only as far as needed: the scan ends once three words and five visible graphemes are seen,
// as at the end of "a bc de".
bool isTinyText(TextView text) {
  size_t words = 0;
  size_t visible = 0;
  bool inWord = false;
  for (const Grapheme character : text::graphemes(text)) {
    // Swaps in the new state and yields the old one, so a word is counted at its first visible
    // grapheme and repeated spaces add nothing.
    const bool wasInWord = std::exchange(inWord, !character.isWhitespace());
    visible += inWord;
    words += inWord && !wasInWord;
    if (words >= minProseWords && visible >= minProseGraphemes) return false;
  }
  return words < minProseWords || DocumentStructureEstimator::containsCJK(text);
}

}  // namespace

// A paragraph inside a float is not counted at all, rather than counted as an ordinary one, so
// table cells do not shift the page's figures either way.
void countTinyParagraph(const BlockSummary& block, PageShares& paragraphs) {
  if (block.kind != DocumentBlockKind::paragraph || !block.hasText || !block.isPlaced()) return;
  if (!block.isHeld) paragraphs.count(block.firstPage, isTinyText(block.text));
}

// Reads what countTinyParagraph() has gathered, so it belongs after the last block has been
// counted.
void reportPagesOfTinyParagraphs(const PageShares& paragraphs, Findings& findings) {
  paragraphs.report(tinyParagraphExcess, findings);
}

void findPagesOfRunningMatter(const Subject& subject, Findings& findings) {
  PageShares lines;
  // Most blocks stand on one page, and are counted without reading their quads.
  for (const BlockSummary& block : subject.blocks) {
    const bool isRunningMatter = block.kind == DocumentBlockKind::headerFooter;
    if (block.liesOnOnePage) {
      // Adds all quads at once, the same total as the loop below: a block of three quads counts
      // three, not one. Other kinds are counted too, with false, to give the whole that running
      // matter is measured against.
      lines.count(block.firstPage, isRunningMatter, block.quads.size());
      continue;
    }
    for (const AnnotationPosition& quad : block.quads) lines.count(quad.page, isRunningMatter);
  }
  lines.report(runningLineExcess, findings);
}

void findDroppedText(const Subject& subject, const PipelineDiagnostics& diagnostics, Findings& findings) {
  const auto addCount = [&](Code code, int64_t page, int64_t count) {
    // A count of zero makes no finding. Otherwise the number travels as decimal text in the key,
    // and the block id stays unset because the loss belongs to the page.
    if (count > 0) findings.push_back({code, page, {}, Text(std::to_string(count))});
  };
  if (const auto& overlaid = subject.ast.overlaidLineDrops) {
    for (const auto& drops : *overlaid) {
      // The sum stops at the limit of the type instead of overflowing.
      addCount(Code::pageOverlaidDrops, drops.page, saturatingAdd(drops.twins, drops.shadows));
    }
  }
  if (const auto& hidden = subject.ast.hiddenTextDrops) {
    for (const auto& drops : *hidden) addCount(Code::pageHiddenDrops, drops.page, drops.characters);
  }
  for (const auto& [pageIndex, count] : diagnostics.droppedGlyphsByPage) {
    // The diagnostics are kept by page index, while findings carry page numbers, hence the
    // conversion.
    addCount(Code::pageDroppedGlyphs, pageIndex.number().value(), count);
  }
  for (const PageIndex pageIndex : diagnostics.unreliableGlyphJoinPages) {
    findings.push_back({Code::pageGlyphJoinUnreliable, pageIndex.number().value()});
  }
}

}  // namespace quirela::DocumentStructureAudit
