// What the structure audit can find, how much each anomaly weighs, and the report that the host receives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/json/Fields.hpp"
#include "platform/text/Text.hpp"

namespace quirela {

namespace DocumentStructureAudit {

// The value of each enumerator is its index in allCodes. A code added or moved here needs its
// entry at the same position there, or traitsOf() gives the traits of a neighbour.
enum class Code : uint8_t {
  paraSplitMidSentence,
  paraTiny,
  paraFormulaFragment,
  capOrphanMention,
  capWithoutFigure,
  capDuplicateKey,
  refListSingleBlock,
  refNoYears,
  wordRunNoSpace,
  eqNoMathWitness,
  textSuspectScalar,
  textCombiningMarkBeforeBase,
  pageTinyBlocks,
  pageMarginExtreme,
  pageColumnMismatch,
  pageResortedOneColumn,
  pageGlyphJoinUnreliable,
  pageDroppedGlyphs,
  pageOverlaidDrops,
  pageHiddenDrops,
};

// A block code lowers the confidence of the block it names. A page code is left out of block
// grades and can add its weight to the page's score.
enum class Scope : uint8_t { block, page };
// An advisory code lowers a block's confidence, but never keeps a page from reflowing.
enum class Bearing : uint8_t { decidesReflow, advisory };

// One row of the table below: everything that grading and output need to know about a code.
struct CodeTraits {
  Code code;
  std::string_view name;
  // Taken from a confidence that starts at 1, or added to a page score that starts at 0. A code of
  // weight 0 is reported but changes neither.
  double weight;
  Scope scope;
  Bearing bearing;
};

// In the order of `Code`.
inline constexpr auto allCodes = std::to_array<CodeTraits>({
    {Code::paraSplitMidSentence, "PARA_SPLIT_MIDSENTENCE", 0.35, Scope::block, Bearing::advisory},
    {Code::paraTiny, "PARA_TINY", 0.6, Scope::block, Bearing::decidesReflow},
    {Code::paraFormulaFragment, "PARA_FORMULA_FRAGMENT", 0.6, Scope::block, Bearing::advisory},
    {Code::capOrphanMention, "CAP_ORPHAN_MENTION", 0.15, Scope::block, Bearing::advisory},
    {Code::capWithoutFigure, "CAP_WITHOUT_FIGURE", 0.3, Scope::block, Bearing::decidesReflow},
    {Code::capDuplicateKey, "CAP_DUPLICATE_KEY", 0.3, Scope::block, Bearing::decidesReflow},
    {Code::refListSingleBlock, "REF_LIST_SINGLE_BLOCK", 0.6, Scope::block, Bearing::decidesReflow},
    {Code::refNoYears, "REF_NO_YEARS", 0.4, Scope::block, Bearing::decidesReflow},
    {Code::wordRunNoSpace, "WORD_RUN_NO_SPACE", 0.3, Scope::block, Bearing::decidesReflow},
    {Code::eqNoMathWitness, "EQ_NO_MATH_WITNESS", 0.5, Scope::block, Bearing::decidesReflow},
    {Code::textSuspectScalar, "TEXT_SUSPECT_SCALAR", 0.3, Scope::block, Bearing::decidesReflow},
    {Code::textCombiningMarkBeforeBase, "TEXT_COMBINING_MARK_BEFORE_BASE", 0.2, Scope::block, Bearing::decidesReflow},
    {Code::pageTinyBlocks, "PAGE_TINY_BLOCKS", 0.6, Scope::page, Bearing::decidesReflow},
    {Code::pageMarginExtreme, "PAGE_MARGIN_EXTREME", 0.4, Scope::page, Bearing::decidesReflow},
    {Code::pageColumnMismatch, "PAGE_COLUMN_MISMATCH", 0.8, Scope::page, Bearing::decidesReflow},
    {Code::pageResortedOneColumn, "PAGE_RESORTED_ONE_COLUMN", 0.8, Scope::page, Bearing::advisory},
    {Code::pageGlyphJoinUnreliable, "PAGE_GLYPH_JOIN_UNRELIABLE", 0.0, Scope::page, Bearing::advisory},
    {Code::pageDroppedGlyphs, "PAGE_DROPPED_GLYPHS", 0.0, Scope::page, Bearing::advisory},
    {Code::pageOverlaidDrops, "PAGE_OVERLAID_DROPS", 0.1, Scope::page, Bearing::decidesReflow},
    {Code::pageHiddenDrops, "PAGE_HIDDEN_DROPS", 0.0, Scope::page, Bearing::decidesReflow},
});

// Indexes without a search or a range check, so it relies on the table being in enumerator order.
constexpr const CodeTraits& traitsOf(Code code) { return allCodes[static_cast<size_t>(code)]; }
constexpr double weight(Code code) { return traitsOf(code).weight; }
constexpr bool isPageLevel(Code code) { return traitsOf(code).scope == Scope::page; }
// Decides whether a code counts towards weak blocks and page scores. A block's reported confidence
// takes in advisory codes as well.
constexpr bool decidesReflow(Code code) { return traitsOf(code).bearing == Bearing::decidesReflow; }

// One anomaly at one place. Findings are built by position, as {code, page, {}, key}, so the order
// of the members must stay.
struct Finding {
  Code code{};
  int64_t page = 0;  // 0 for a block without quads
  std::optional<Text> blockId;
  std::optional<Text> key;  // a detail that depends on the code

  bool operator==(const Finding&) const = default;
};

// The grade of one block. Confidence is 1 less the weights of its codes, but not below 0: paraTiny
// and paraSplitMidSentence together leave 1 - 0.6 - 0.35 = 0.05.
struct BlockReport {
  Text id;
  int64_t page = 0;
  double confidence = 1;
  std::vector<Code> anomalies;  // distinct, sorted by name

  // Compares confidence exactly, without a tolerance, so even a change in the order of summing
  // could make two reports unequal.
  bool operator==(const BlockReport&) const = default;
};

// The grade of one page. Its anomalies include the codes of findings about blocks on that page as
// well as those about the page itself.
struct PageReport {
  int64_t page = 0;
  std::vector<Code> anomalies;  // distinct, sorted by name
  // Rounded to thousandths and not capped at 1. The page is reflowable while this is below 1, so
  // pageTinyBlocks with pageMarginExtreme, 0.6 + 0.4, is enough to stop it.
  double score = 0;
  bool reflowable = true;

  bool operator==(const PageReport&) const = default;
};

// The two grades are derived from the findings, which are kept beside them in full, with the pages
// and keys that the grades drop.
struct Report {
  std::vector<Finding> findings;
  std::vector<BlockReport> blocks;
  std::vector<PageReport> pages;

  bool operator==(const Report&) const = default;
};

}  // namespace DocumentStructureAudit

// Built from allCodes at compile time, so the names in JSON and those used for sorting cannot
// drift apart.
template <>
inline constexpr auto json::names<DocumentStructureAudit::Code> = [] {
  using namespace DocumentStructureAudit;
  std::array<json::Name<Code>, allCodes.size()> list{};
  for (size_t i = 0; i < list.size(); ++i) list[i] = {allCodes[i].code, allCodes[i].name};
  return list;
}();

// The keys are written out as strings, so renaming a member leaves the JSON unchanged, while a new
// member appears only once it is listed here.
template <>
inline constexpr auto json::fields<DocumentStructureAudit::Finding> = json::record(  //
    json::field("code", &DocumentStructureAudit::Finding::code),                     //
    json::field("page", &DocumentStructureAudit::Finding::page),                     //
    json::field("blockId", &DocumentStructureAudit::Finding::blockId),               //
    json::field("key", &DocumentStructureAudit::Finding::key));

// The anomalies go out as the names from the table above, in the name order they are kept in.
template <>
inline constexpr auto json::fields<DocumentStructureAudit::BlockReport> = json::record(  //
    json::field("id", &DocumentStructureAudit::BlockReport::id),                         //
    json::field("page", &DocumentStructureAudit::BlockReport::page),                     //
    json::field("confidence", &DocumentStructureAudit::BlockReport::confidence),         //
    json::field("anomalies", &DocumentStructureAudit::BlockReport::anomalies));

template <>
inline constexpr auto json::fields<DocumentStructureAudit::PageReport> = json::record(  //
    json::field("page", &DocumentStructureAudit::PageReport::page),                     //
    json::field("anomalies", &DocumentStructureAudit::PageReport::anomalies),           //
    json::field("score", &DocumentStructureAudit::PageReport::score),                   //
    json::field("reflowable", &DocumentStructureAudit::PageReport::reflowable));

template <>
inline constexpr auto json::fields<DocumentStructureAudit::Report> = json::record(  //
    json::field("findings", &DocumentStructureAudit::Report::findings),             //
    json::field("blocks", &DocumentStructureAudit::Report::blocks),                 //
    json::field("pages", &DocumentStructureAudit::Report::pages));

}  // namespace quirela
