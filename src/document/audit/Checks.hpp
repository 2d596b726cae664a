// The audit's checks. Each reads the subject, or one block of it, and adds what it finds, in any order.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "document/BlockLookup.hpp"
#include "document/audit/DocumentStructureAudit.hpp"
#include "document/audit/FloatRegions.hpp"

namespace quirela::DocumentStructureAudit {

// What most checks ask of a block before anything else. A long model's blocks fill far more memory than the cache
// holds, so a check that read its kind or page from each block would fetch every block from memory again; these lie
// side by side in a small part of that room, and the checks go to a block itself only for the blocks they look into.
struct BlockSummary {
  const DocumentBlock* block = nullptr;
  TextView id;
  TextView text;  // empty when the block has none
  std::span<const AnnotationPosition> quads;
  int64_t readingOrder = 0;
  int64_t firstPage = 0;    // 0 for a block without quads
  int64_t highestPage = 0;  // of all its quads, and at least 0
  DocumentBlockKind kind = DocumentBlockKind::unknown;
  bool hasText = false;
  bool liesOnOnePage = false;  // it has quads, and all of them are on its first page
  bool isHeld = false;         // one float region on its first page holds all its quads

  bool isPlaced() const { return !quads.empty(); }
};

using Summaries = std::vector<const BlockSummary*>;

// The order in which a reader meets the blocks.
inline auto readingPlace(const BlockSummary* block) { return std::tie(block->readingOrder, block->id); }

// A model under audit, and the views of it that the checks share.
struct Subject {
  // `regions` are the model's own.
  Subject(const DocumentAST& model, const FigureRegions& regions);
  // `ordered` points into `blocks`.
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;

  const DocumentAST& ast;
  const FigureRegions& figureRegions;
  FloatRegions floats;
  std::vector<BlockSummary> blocks;  // in model order
  Summaries ordered;                 // by `readingOrder`, then by id
};

inline int64_t firstPage(const DocumentBlock& block) { return block.firstPage().value_or(0); }

inline Finding findingAbout(const DocumentBlock& block, Code code, std::optional<Text> key = std::nullopt) {
  return {code, firstPage(block), block.id, std::move(key)};
}

inline Finding findingAbout(const BlockSummary& block, Code code, std::optional<Text> key = std::nullopt) {
  return {code, block.firstPage, Text(block.id), std::move(key)};
}

// When a page has too many of something, both in number and as a share.
struct Excess {
  Code code;
  size_t minCount;
  double minShare;
};

// How many of the lines or blocks of each page are suspect.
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

constexpr bool isSetAsText(DocumentBlockKind kind) {
  using enum DocumentBlockKind;
  return kind == heading || kind == paragraph || kind == caption || kind == reference;
}

// The checks of what a block's own text says, in one pass over the blocks: a long model's texts fill far more memory
// than the cache holds, and a pass for each check would fetch every text from memory again. Finds damaged text, tiny
// paragraphs and pages of them (DocumentStructureAudit.cpp).
void findInBlockTexts(const Subject& subject, Findings& findings);

// ParagraphChecks.cpp
// A lone character or two, not held in a float.
bool isTinyParagraph(const BlockSummary& block);
void findFormulaFragments(const Subject& subject, Findings& findings);
void findSentenceCuts(const Subject& subject, const Evidence& evidence, Findings& findings);

// CaptionChecks.cpp
void findCaptionsReadTwice(const Subject& subject, Findings& findings);
void findCaptionsWithoutFigure(const Subject& subject, Findings& findings);

// MentionChecks.cpp
void findOrphanMentions(const Subject& subject, Findings& findings);

// ReferenceChecks.cpp
void findUnsplitReferences(const Subject& subject, Findings& findings);

// TextChecks.cpp
void findDamagedText(const BlockSummary& block, Findings& findings);
void findEquationsWithoutMathematics(const Subject& subject, Findings& findings);

// PageChecks.cpp
void countTinyParagraph(const BlockSummary& block, PageShares& paragraphs);
void reportPagesOfTinyParagraphs(const PageShares& paragraphs, Findings& findings);
void findPagesOfRunningMatter(const Subject& subject, Findings& findings);
void findDroppedText(const Subject& subject, const PipelineDiagnostics& diagnostics, Findings& findings);

// ColumnChecks.cpp
void findMisreadColumns(const Subject& subject, const PipelineDiagnostics& diagnostics, Findings& findings);

}  // namespace quirela::DocumentStructureAudit
