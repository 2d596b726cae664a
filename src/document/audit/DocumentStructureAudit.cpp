/*
 * Runs the checks over a model and turns their findings into block confidences and page scores. A
 * `Subject` is built first, and every check reads the model through it. The checks fall into two
 * sets: those that decide which pages are shown whole, and the rest, which are added for a full
 * report alone. `ReadingAudit` keeps the findings of the first set, so that the layout can ask for
 * its pages and later reports need not run those checks again.
 */
#include "document/audit/DocumentStructureAudit.hpp"

#include <algorithm>
#include <tuple>

#include "document/audit/Checks.hpp"
#include "document/audit/Scoring.hpp"
#include "platform/Failure.hpp"
#include "platform/Sorting.hpp"

namespace quirela::DocumentStructureAudit {
namespace {

// `reportOf` makes an entry for every page up to the last, so one quad with a huge page number
// would otherwise fill memory.
constexpr int64_t maxReportedPages = 100'000;

int64_t lastPageOf(const std::vector<BlockSummary>& blocks) {
  int64_t last = 0;
  for (const BlockSummary& block : blocks) last = std::max(last, block.highestPage);
  return last;
}

struct PagesOfQuads {
  int64_t highest = 0;
  bool areOnePage = false;
};

PagesOfQuads pagesOfQuads(const DocumentBlock& block) {
  // A block without quads lies on no page, so it must not start as true. Quads on pages 3, 3 and 4
  // give a highest page of 4 and false.
  PagesOfQuads pages{.areOnePage = !block.quads.empty()};
  for (const AnnotationPosition& quad : block.quads) {
    pages.highest = std::max(pages.highest, quad.page);
    pages.areOnePage &= quad.page == block.quads.front().page;
  }
  return pages;
}

// `ReadingAudit` runs these before it has rows or page heights and reuses the result once it has
// them. A check that reads either therefore belongs in `allFindings`, or the two ways to a report
// would differ.
Findings findingsForVerdict(const Subject& subject, const Evidence& evidence) {
  Findings findings;
  findInBlockTexts(subject, findings);
  findCaptionsReadTwice(subject, findings);
  // Where no regions were sought, a missing one says nothing about the caption.
  if (evidence.regionsMeasured) findCaptionsWithoutFigure(subject, findings);
  findUnsplitReferences(subject, findings);
  findEquationsWithoutMathematics(subject, findings);
  findPagesOfRunningMatter(subject, findings);
  findMisreadColumns(subject, evidence.diagnostics, findings);
  findDroppedText(subject, evidence.diagnostics, findings);
  return findings;
}

// Keys sort as text, so "10" comes before "9".
auto findingOrder(const Finding& finding) {
  const auto orEmpty = [](const std::optional<Text>& text) { return text ? TextView(*text) : TextView(); };
  return std::tuple(finding.page, traitsOf(finding.code).name, orEmpty(finding.blockId), orEmpty(finding.key));
}

// The verdict's findings, as `findingsForVerdict` gives them for the same subject and evidence, with the rest added.
Findings allFindings(const Subject& subject, const Evidence& evidence, Findings findings) {
  if (evidence.regionsMeasured) findFormulaFragments(subject, findings);
  findOrphanMentions(subject, findings);
  findSentenceCuts(subject, evidence, findings);
  // Grading and callers get one order, whatever order the checks ran in, so this follows the last
  // of them.
  stableSortBy(findings, findingOrder);
  return findings;
}

// Findings can name pages that the document does not have.
std::vector<PageReport> gradedPagesUpTo(int64_t lastPage, std::vector<PageReport> pages) {
  // Blocks without quads bring in page 0. `reportOf` also relies on these bounds when it uses the
  // page as an index.
  std::erase_if(pages, [&](const PageReport& graded) { return graded.page < 1 || graded.page > lastPage; });
  return pages;
}

int64_t reportedLastPage(const Subject& subject) {
  const int64_t lastPage = lastPageOf(subject.blocks);
  require(lastPage <= maxReportedPages, "too many pages to report");
  return lastPage;
}

Report reportOf(const Subject& subject, int64_t lastPage, const Evidence& evidence, Findings verdictFindings) {
  Report result{.findings = allFindings(subject, evidence, std::move(verdictFindings))};
  result.blocks = gradeBlocks(subject.ordered, result.findings);
  // Pages that get no grade still need their entry, and page n must stand at index n - 1 for the
  // assignment below.
  for (int64_t page = 1; page <= lastPage; ++page) result.pages.push_back({.page = page});
  for (PageReport& graded : gradedPagesUpTo(lastPage, gradePages(result.blocks, result.findings))) {
    result.pages[graded.page - 1] = std::move(graded);
  }
  return result;
}

// Sees the verdict's findings alone. To agree with the full report, a finding that can make a page
// not reflowable has to come from `findingsForVerdict`.
std::set<int64_t> pagesShownWholeBy(const Subject& subject, const Findings& verdictFindings) {
  std::set<int64_t> pages;
  for (const PageReport& graded :
       gradedPagesUpTo(lastPageOf(subject.blocks), gradePages(subject.ordered, verdictFindings))) {
    if (!graded.reflowable) pages.insert(graded.page);
  }
  return pages;
}

}  // namespace

Subject::Subject(const DocumentAST& model, const FigureRegions& regions)
    : ast(model), figureRegions(regions), floats(FloatRegions::all(model, figureRegions)) {
  blocks.reserve(model.blocks.size());
  for (const DocumentBlock& block : model.blocks) {
    const PagesOfQuads pages = pagesOfQuads(block);
    blocks.push_back({.block = &block,
                      .id = block.id,
                      .text = block.textOrEmpty(),
                      .quads = block.quads,
                      .readingOrder = block.readingOrder,
                      .firstPage = firstPage(block),
                      .highestPage = pages.highest,
                      .kind = block.kind,
                      .hasText = block.text.has_value(),
                      .liesOnOnePage = pages.areOnePage,
                      .isHeld = floats.hold(block)});
  }
  ordered.reserve(blocks.size());
  // Addresses are taken only now that `blocks` is complete, since growth could move its elements.
  for (const BlockSummary& block : blocks) ordered.push_back(&block);
  stableSortBy(ordered, readingPlace);
}

void findInBlockTexts(const Subject& subject, Findings& findings) {
  // Collected and sorted afterwards, because the loop runs in model order.
  Summaries tinyParagraphs;
  PageShares paragraphsByPage;
  for (const BlockSummary& block : subject.blocks) {
    if (isTinyParagraph(block)) tinyParagraphs.push_back(&block);
    countTinyParagraph(block, paragraphsByPage);
    findDamagedText(block, findings);
  }
  // Sorted as `ordered` is, they come in its order.
  stableSortBy(tinyParagraphs, readingPlace);
  for (const BlockSummary* block : tinyParagraphs) findings.push_back(findingAbout(*block, Code::paraTiny));
  reportPagesOfTinyParagraphs(paragraphsByPage, findings);
}

Report report(const DocumentAST& ast, const Evidence& evidence) { return report(ast, evidence, ast.figureRegions()); }

Report report(const DocumentAST& ast, const Evidence& evidence, const FigureRegions& figureRegions) {
  const Subject subject(ast, figureRegions);
  // Comes before the checks, so that a model with too many pages fails before their work is done.
  const int64_t lastPage = reportedLastPage(subject);
  return reportOf(subject, lastPage, evidence, findingsForVerdict(subject, evidence));
}

std::set<int64_t> pagesShownWhole(const DocumentAST& ast) { return pagesShownWhole(ast, ast.figureRegions()); }

std::set<int64_t> pagesShownWhole(const DocumentAST& ast, const FigureRegions& figureRegions) {
  const Subject subject(ast, figureRegions);
  // Empty evidence still has `regionsMeasured` set, so captions without a region count here.
  return pagesShownWholeBy(subject, findingsForVerdict(subject, {}));
}

// Each member is made from those before it, so their order of declaration in the class matters.
ReadingAudit::ReadingAudit(const DocumentAST& ast, const FigureRegions& figureRegions)
    : subject_(std::make_unique<const Subject>(ast, figureRegions)),
      lastPage_(reportedLastPage(*subject_)),
      verdictFindings_(findingsForVerdict(*subject_, {})),
      pagesShownWhole_(pagesShownWholeBy(*subject_, verdictFindings_)) {}

// Defined here because `unique_ptr` needs the complete `Subject` to delete it, and the header only
// declares it.
ReadingAudit::~ReadingAudit() = default;

Report ReadingAudit::report(const ReadingRows& rows, PageHeights pageHeights) const {
  // The stored findings are copied, so `report` can be called again with other rows.
  return reportOf(*subject_, lastPage_, {.rows = &rows, .pageHeights = std::move(pageHeights)}, verdictFindings_);
}

}  // namespace quirela::DocumentStructureAudit
