// The audit's checks. Each reads the subject and adds what it finds, in any order.
#pragma once

#include <optional>
#include <span>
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

constexpr bool isSetAsText(DocumentBlockKind kind) {
  using enum DocumentBlockKind;
  return kind == heading || kind == paragraph || kind == caption || kind == reference;
}

// ParagraphChecks.cpp
void findTinyParagraphs(const Subject& subject, Findings& findings);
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
void findDamagedText(const Subject& subject, Findings& findings);
void findEquationsWithoutMathematics(const Subject& subject, Findings& findings);

// PageChecks.cpp
void findPagesOfTinyParagraphs(const Subject& subject, Findings& findings);
void findPagesOfRunningMatter(const Subject& subject, Findings& findings);
void findDroppedText(const Subject& subject, const PipelineDiagnostics& diagnostics, Findings& findings);

// ColumnChecks.cpp
void findMisreadColumns(const Subject& subject, const PipelineDiagnostics& diagnostics, Findings& findings);

}  // namespace quirela::DocumentStructureAudit
