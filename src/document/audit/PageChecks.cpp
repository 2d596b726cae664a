// Pages that fell apart into scraps, were mostly taken for margin, or lost text in extraction.
#include <map>
#include <string>

#include "document/audit/Checks.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/Numbers.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::DocumentStructureAudit {
namespace {

constexpr size_t minProseWords = 3;
constexpr size_t minProseGraphemes = 5;

// When a page has too many of something, both in number and as a share.
struct Excess {
  Code code;
  size_t minCount;
  double minShare;
};

constexpr Excess tinyParagraphExcess{Code::pageTinyBlocks, 8, 0.4};
constexpr Excess runningLineExcess{Code::pageMarginExtreme, 6, 0.5};

class PageShares {
 public:
  PageShares() = default;
  PageShares(const PageShares&) = delete;
  PageShares& operator=(const PageShares&) = delete;

  // Lines come page by page, so the page counted last is found without a search.
  void count(int64_t page, bool areSuspect, size_t lines = 1) {
    if (!last_ || lastPage_ != page) {
      last_ = &byPage_[page];
      lastPage_ = page;
    }
    last_->suspect += areSuspect ? lines : 0;
    last_->all += lines;
  }

  void report(const Excess& excess, Findings& findings) const {
    for (const auto& [page, share] : byPage_) {
      if (share.suspect < excess.minCount) continue;
      if (static_cast<double>(share.suspect) < excess.minShare * static_cast<double>(share.all)) continue;
      findings.push_back(
          {excess.code, page, {}, Text(std::to_string(share.suspect) + "/" + std::to_string(share.all))});
    }
  }

 private:
  struct Share {
    size_t suspect = 0;
    size_t all = 0;
  };

  std::map<int64_t, Share> byPage_;
  Share* last_ = nullptr;
  int64_t lastPage_ = 0;
};

bool isTinyText(TextView text) {
  size_t words = 0;
  size_t visible = 0;
  bool inWord = false;
  for (const Grapheme character : text::graphemes(text)) {
    const bool wasInWord = std::exchange(inWord, !character.isWhitespace());
    visible += inWord;
    words += inWord && !wasInWord;
    if (words >= minProseWords && visible >= minProseGraphemes) return false;
  }
  return words < minProseWords || DocumentStructureEstimator::containsCJK(text);
}

}  // namespace

void findPagesOfTinyParagraphs(const Subject& subject, Findings& findings) {
  PageShares paragraphs;
  for (const BlockSummary& block : subject.blocks) {
    if (block.kind != DocumentBlockKind::paragraph || !block.hasText || !block.isPlaced()) continue;
    if (!block.isHeld) paragraphs.count(block.firstPage, isTinyText(block.text));
  }
  paragraphs.report(tinyParagraphExcess, findings);
}

void findPagesOfRunningMatter(const Subject& subject, Findings& findings) {
  PageShares lines;
  // Most blocks stand on one page, and are counted without reading their quads.
  for (const BlockSummary& block : subject.blocks) {
    const bool isRunningMatter = block.kind == DocumentBlockKind::headerFooter;
    if (block.liesOnOnePage) {
      lines.count(block.firstPage, isRunningMatter, block.quads.size());
      continue;
    }
    for (const AnnotationPosition& quad : block.quads) lines.count(quad.page, isRunningMatter);
  }
  lines.report(runningLineExcess, findings);
}

void findDroppedText(const Subject& subject, const PipelineDiagnostics& diagnostics, Findings& findings) {
  const auto addCount = [&](Code code, int64_t page, int64_t count) {
    if (count > 0) findings.push_back({code, page, {}, Text(std::to_string(count))});
  };
  if (const auto& overlaid = subject.ast.overlaidLineDrops) {
    for (const auto& drops : *overlaid) {
      addCount(Code::pageOverlaidDrops, drops.page, saturatingAdd(drops.twins, drops.shadows));
    }
  }
  if (const auto& hidden = subject.ast.hiddenTextDrops) {
    for (const auto& drops : *hidden) addCount(Code::pageHiddenDrops, drops.page, drops.characters);
  }
  for (const auto& [pageIndex, count] : diagnostics.droppedGlyphsByPage) {
    addCount(Code::pageDroppedGlyphs, pageIndex.number().value(), count);
  }
  for (const PageIndex pageIndex : diagnostics.unreliableGlyphJoinPages) {
    findings.push_back({Code::pageGlyphJoinUnreliable, pageIndex.number().value()});
  }
}

}  // namespace quirela::DocumentStructureAudit
