// The audit's checks. Each reads the subject and adds what it finds, in any order.
#pragma once

#include <optional>
#include <vector>

#include "document/BlockLookup.hpp"
#include "document/audit/DocumentStructureAudit.hpp"
#include "document/audit/FloatRegions.hpp"

namespace quirela::DocumentStructureAudit {

// A model under audit, and the views of it that the checks share.
struct Subject {
  // `regions` are the model's own.
  Subject(const DocumentAST& model, const FigureRegions& regions);

  const DocumentAST& ast;
  BlockList ordered;  // by `readingOrder`, then by id
  const FigureRegions& figureRegions;
  FloatRegions floats;
};

using Findings = std::vector<Finding>;

inline int64_t firstPage(const DocumentBlock& block) { return block.firstPage().value_or(0); }

inline Finding findingAbout(const DocumentBlock& block, Code code, std::optional<Text> key = std::nullopt) {
  return {code, firstPage(block), block.id, std::move(key)};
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
