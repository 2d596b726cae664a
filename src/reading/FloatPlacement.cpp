#include "reading/FloatPlacement.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "estimator/scholarly_text/CaptionLabel.hpp"
#include "platform/Numbers.hpp"
#include "reading/OverlapRanks.hpp"
#include "reading/QuadOverlap.hpp"
#include "reading/Rows.hpp"

namespace quirela::ReadingModeLayoutEngine {
namespace {

// A mention further from its float than this is a passing reference, not the place where it is discussed.
constexpr int64_t maxPagesBeforeCaption = 3;
constexpr int64_t maxPagesAfterCaption = 2;

// The reading order of the first entry under the heading of the last reference list.
std::optional<int64_t> referenceListStart(const DocumentAST& ast) {
  const auto ordersOf = [&](DocumentBlockKind kind) {
    std::set<int64_t> orders;
    for (const DocumentBlock& block : ast.blocks) {
      if (block.kind == kind) orders.insert(block.readingOrder);
    }
    return orders;
  };
  const std::set<int64_t> entries = ordersOf(DocumentBlockKind::reference);
  if (entries.empty()) return std::nullopt;
  const std::set<int64_t> headings = ordersOf(DocumentBlockKind::heading);
  const auto laterHeading = headings.lower_bound(*entries.rbegin());
  const auto start = entries.upper_bound(laterHeading == headings.begin() ? -1 : *std::prev(laterHeading));
  return start == entries.end() ? std::nullopt : std::optional(*start);
}

bool runWithoutGapToTheEnd(const std::set<int64_t>& floatPages, const DocumentAST& ast) {
  if (floatPages.empty()) return false;
  int64_t lastInRun = *floatPages.begin();
  while (lastInRun < INT64_MAX && floatPages.contains(lastInRun + 1)) ++lastInRun;
  return std::ranges::all_of(ast.blocks, [&](const DocumentBlock& block) {
    return block.quads.empty() || block.quads.back().page <= lastInRun;
  });
}

// Manuscripts print all their figures, or all their tables, on the pages after the reference list.
std::set<CaptionLabel::Kind> kindsSetAfterReferences(const BlockList& captions, const DocumentAST& ast) {
  const auto start = referenceListStart(ast);
  if (!start) return {};
  std::set<CaptionLabel::Kind> after;
  std::set<CaptionLabel::Kind> inText;
  std::set<int64_t> floatPages;
  for (const DocumentBlock* caption : captions) {
    const bool isAfter = caption->readingOrder > *start;
    (isAfter ? after : inText).insert(CaptionLabel::kindOfCaption(caption->textOrEmpty()));
    if (isAfter && caption->firstPage()) floatPages.insert(*caption->firstPage());
  }
  if (!runWithoutGapToTheEnd(floatPages, ast)) return {};
  for (const CaptionLabel::Kind kind : inText) after.erase(kind);
  return after;
}

struct Citation {
  const DocumentBlock* block;  // null when the float stays where its caption is
  PlacementStrategy strategy;
};

// A page is cited a few times, mostly, and trying each of its blocks for every mention costs less than an index of its
// quads takes to build. A page cited more often than this is indexed.
constexpr size_t mentionsTriedBeforeIndex = 16;

// Of the blocks with a quad that passes, the one read last; the first of them if several share that rank.
template <class Test>
const DocumentBlock* lastBlockWithQuad(const BlockList& blocks, const Test& passes) {
  const DocumentBlock* last = nullptr;
  for (const DocumentBlock* block : blocks) {
    if ((!last || block->readingOrder > last->readingOrder) && std::ranges::any_of(block->quads, passes)) last = block;
  }
  return last;
}

// The block on the mention's line, else in its column, else the last on its page, found by trying every block of the
// page. `onPage` is not empty.
Citation blockAtMention(const AnnotationPosition& mention, const BlockList& onPage) {
  const auto inColumn = [&](const AnnotationPosition& quad) {
    return quad.page == mention.page && xRangeOverlaps(quad, mention);
  };
  const auto onLine = [&](const AnnotationPosition& quad) { return inColumn(quad) && yRangeOverlaps(quad, mention); };
  if (const auto* block = lastBlockWithQuad(onPage, onLine)) return {block, PlacementStrategy::citationOverlap};
  if (const auto* block = lastBlockWithQuad(onPage, inColumn)) return {block, PlacementStrategy::sameColumn};
  return {onPage.back(), PlacementStrategy::samePage};
}

// The blocks that stand on a page, ranked as a mention chooses among them: the one read last, and the first of them if
// several share that rank. A page may hold thousands of blocks and be cited as often, so each mention looks its block
// up rather than trying every block of the page.
class PageBlocks {
 public:
  // `onPage` is not empty, and every block in it has a quad on `page`.
  static PageBlocks of(const BlockList& onPage, int64_t page) {
    BlockList byRank = onPage;
    std::ranges::stable_sort(byRank, std::ranges::greater{}, &DocumentBlock::readingOrder);
    const std::vector<RankedBox> lines = linesOn(page, byRank);
    std::vector<RankedRange> columns;
    columns.reserve(lines.size());
    for (const RankedBox& line : lines) columns.push_back(line.across);
    return {std::move(byRank), onPage.back(), BoxRanks(lines), RangeRanks(columns)};
  }

  // The block on the mention's line, else in its column, else the last on its page.
  Citation atMention(const AnnotationPosition& mention) const {
    if (const auto rank = lines_.leastMeeting(mention.left(), mention.right(), mention.bottom(), mention.top())) {
      return {byRank_[*rank], PlacementStrategy::citationOverlap};
    }
    if (const auto rank = columns_.leastMeeting(mention.left(), mention.right())) {
      return {byRank_[*rank], PlacementStrategy::sameColumn};
    }
    return {last_, PlacementStrategy::samePage};
  }

 private:
  PageBlocks(BlockList byRank, const DocumentBlock* last, BoxRanks lines, RangeRanks columns)
      : byRank_(std::move(byRank)), last_(last), lines_(std::move(lines)), columns_(std::move(columns)) {}

  // Each quad on the page, ranked by its block's place in `byRank`.
  static std::vector<RankedBox> linesOn(int64_t page, const BlockList& byRank) {
    std::vector<RankedBox> lines;
    for (size_t rank = 0; rank < byRank.size(); ++rank) {
      for (const AnnotationPosition& quad : byRank[rank]->quads) {
        if (quad.page != page) continue;
        const RankedRange across{quad.left() - columnTolerance, quad.right() + columnTolerance,
                                 static_cast<Rank>(rank)};
        lines.push_back({across, quad.bottom(), quad.top()});
      }
    }
    return lines;
  }

  BlockList byRank_;
  const DocumentBlock* last_;
  BoxRanks lines_;
  RangeRanks columns_;
};

class Citations {
 public:
  Citations(const BlockList& captions, const BlockList& citable, const DocumentAST& ast)
      : kindsAfterReferences_(kindsSetAfterReferences(captions, ast)) {
    for (const DocumentCitationMention& mention : ast.citationMentions) {
      mentionsByTarget_[mention.targetBlockId].push_back(mention.quad);
    }
    // A block's lines, and the blocks in turn, mostly stand on the page of the line before.
    BlockList* onPage = nullptr;
    int64_t page = 0;
    for (const DocumentBlock* block : citable) {
      for (const AnnotationPosition& quad : block->quads) {
        if (!onPage || quad.page != page) {
          page = quad.page;
          onPage = &bodyBlocksByPage_[page];
        }
        if (onPage->empty() || onPage->back() != block) onPage->push_back(block);
      }
    }
  }

  // The first mention near the caption decides, unless its page has no body text.
  Citation firstOf(const DocumentBlock& caption) {
    const auto mentions = mentionsByTarget_.find(caption.id);
    if (mentions == mentionsByTarget_.end()) return {nullptr, PlacementStrategy::readingOrder};
    const bool isSetAtEnd = kindsAfterReferences_.contains(CaptionLabel::kindOfCaption(caption.textOrEmpty()));
    const int64_t firstPage = isSetAtEnd ? INT64_MIN : saturatingSubtract(sourcePageOf(caption), maxPagesBeforeCaption);
    const int64_t lastPage = saturatingAdd(sourcePageOf(caption), maxPagesAfterCaption);

    bool isCitedNearby = false;
    for (const AnnotationPosition& mention : mentions->second) {
      if (mention.page < firstPage || mention.page > lastPage) continue;
      isCitedNearby = true;
      if (const auto citation = citationAt(mention)) return *citation;
    }
    return {nullptr, isCitedNearby ? PlacementStrategy::readingOrder : PlacementStrategy::mentionsFar};
  }

 private:
  // Absent on a page without body blocks.
  std::optional<Citation> citationAt(const AnnotationPosition& mention) {
    const int64_t page = mention.page;
    if (const auto ranked = rankedByPage_.find(page); ranked != rankedByPage_.end()) {
      return ranked->second.atMention(mention);
    }
    const auto onPage = bodyBlocksByPage_.find(page);
    if (onPage == bodyBlocksByPage_.end()) return std::nullopt;
    if (++mentionsTried_[page] <= mentionsTriedBeforeIndex) return blockAtMention(mention, onPage->second);
    return rankedByPage_.emplace(page, PageBlocks::of(onPage->second, page)).first->second.atMention(mention);
  }

  std::set<CaptionLabel::Kind> kindsAfterReferences_;
  std::unordered_map<TextView, std::vector<AnnotationPosition>> mentionsByTarget_;
  std::map<int64_t, BlockList> bodyBlocksByPage_;
  std::map<int64_t, size_t> mentionsTried_;
  std::map<int64_t, PageBlocks> rankedByPage_;
};

}  // namespace

std::vector<LayoutDiagnostics::FigurePlacement> placeFloats(const BlockList& captions, const BlockList& citable,
                                                            const DocumentAST& ast) {
  Citations citations(captions, citable, ast);
  std::vector<LayoutDiagnostics::FigurePlacement> placements;
  placements.reserve(captions.size());
  for (const DocumentBlock* caption : captions) {
    const auto [citing, strategy] = citations.firstOf(*caption);
    const InsertionKey key{.readingOrder = (citing ? citing : caption)->readingOrder,
                           .slot = InsertionKey::Slot::captionedFloat,
                           .captionIndex = placements.size()};
    placements.push_back({caption->id, LayoutDiagnostics::prefixOf(*caption), key,
                          citing ? std::optional(citing->id) : std::nullopt, strategy});
  }
  return placements;
}

}  // namespace quirela::ReadingModeLayoutEngine
