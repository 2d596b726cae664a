// The structure audit grades how far a model can be trusted for reflowed reading. Checks report anomalies as findings;
// the findings give every text block a confidence and every page a score, and a page that scores badly is shown whole.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "document/DocumentAST.hpp"
#include "document/ReadingBlock.hpp"
#include "document/audit/Report.hpp"
#include "platform/PageNumbers.hpp"

namespace quirela::DocumentStructureAudit {

// Only heights above 0 count.
using PageHeights = std::map<PageNumber, double>;

// What an extraction pipeline knows and the model does not show.
struct PipelineDiagnostics {
  std::vector<PageIndex> unreliableGlyphJoinPages;
  std::map<PageIndex, int64_t> droppedGlyphsByPage;
  std::vector<PageIndex> resortedPages;
};

// What is known beside the model.
struct Evidence {
  // The reading-mode list of the model. Without it, cut sentences are sought among the model's own blocks.
  const ReadingRows* rows = nullptr;
  PipelineDiagnostics diagnostics;
  PageHeights pageHeights;
  // The host looked for figure and table regions, so a caption without one is an anomaly.
  bool regionsMeasured = true;
};

struct Subject;
using Findings = std::vector<Finding>;

// A model whose report grades the reading-mode list that its own verdict shaped: the layout asks which pages to show
// whole, and the report then grades the rows laid out with those pages as images. The checks behind the verdict run
// once for both. Regions are measured and no pipeline diagnostics are given, as for `pagesShownWhole`.
class ReadingAudit {
 public:
  // Refers to both, which must outlive it. Fails where `report` would.
  ReadingAudit(const DocumentAST& ast, const FigureRegions& figureRegions);
  ~ReadingAudit();
  ReadingAudit(const ReadingAudit&) = delete;
  ReadingAudit& operator=(const ReadingAudit&) = delete;

  const std::set<int64_t>& pagesShownWhole() const { return pagesShownWhole_; }
  // The same as `report` with these rows and heights.
  Report report(const ReadingRows& rows, PageHeights pageHeights) const;

 private:
  std::unique_ptr<const Subject> subject_;
  int64_t lastPage_;
  Findings verdictFindings_;
  std::set<int64_t> pagesShownWhole_;
};

// Lists every page up to the last that a quad names, and so fails when that is beyond page 100,000.
Report report(const DocumentAST& ast, const Evidence& evidence = {});
// The same, for a caller that has the model's figure regions at hand.
Report report(const DocumentAST& ast, const Evidence& evidence, const FigureRegions& figureRegions);

// The pages that `report` finds not reflowable. Runs only the checks that bear on that, and takes any page numbers.
std::set<int64_t> pagesShownWhole(const DocumentAST& ast);
// The same, for a caller that has the model's figure regions at hand.
std::set<int64_t> pagesShownWhole(const DocumentAST& ast, const FigureRegions& figureRegions);

}  // namespace quirela::DocumentStructureAudit
