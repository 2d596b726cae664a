// From findings to grades. A block's confidence is 1 less the weights of its anomalies. A page's score is the weights
// of its page-level anomalies plus its share of weak blocks, and at 1 the page no longer reflows.
#pragma once

#include <span>
#include <vector>

#include "document/audit/Checks.hpp"
#include "document/audit/Report.hpp"

namespace quirela::DocumentStructureAudit {

// One report for each text block and equation, in the order given.
std::vector<BlockReport> gradeBlocks(const Summaries& ordered, std::span<const Finding> findings);

// One report for each page that has a graded block or a finding, in page order. Any other page is clean.
std::vector<PageReport> gradePages(std::span<const BlockReport> blocks, std::span<const Finding> findings);
// The same, graded straight from the blocks, for a verdict that needs no report of each block.
std::vector<PageReport> gradePages(const Summaries& ordered, std::span<const Finding> findings);

}  // namespace quirela::DocumentStructureAudit
