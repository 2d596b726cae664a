#include "reading/Footnotes.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <span>

#include "platform/Extents.hpp"
#include "platform/Numbers.hpp"
#include "platform/Sorting.hpp"
#include "reading/NoteOpenings.hpp"

namespace quirela::ReadingModeLayoutEngine {
namespace {

// Small print is at most this share of the body's size.
constexpr double smallTypeRatio = 0.92;
// A note may reach this far above the foot of the body text.
constexpr double bandOverlapTolerance = 2;
// A band of numbered items is taken for notes only under body text this many times as tall.
constexpr double minBodyToBandRatio = 4;

using Measures = std::vector<double>;

// The upper of the two middle values of an even count. Reorders the values.
std::optional<double> median(std::span<double> values) {
  if (values.empty()) return std::nullopt;
  const auto middle = values.begin() + std::ssize(values) / 2;
  std::nth_element(values.begin(), middle, values.end(), KeyOrder{});
  return *middle;
}

bool carriesMath(const DocumentBlockLine& line, const std::vector<DocumentInlineMathSpan>& spans) {
  const auto endOf = [](const auto& range) { return saturatingAdd(range.blockTextOffset, range.utf16Length); };
  return std::ranges::any_of(spans, [&](const DocumentInlineMathSpan& span) {
    return span.blockTextOffset < endOf(line) && line.blockTextOffset < endOf(span);
  });
}

// Each measure appends those of a block's lines to a list, which holds the measures of many blocks without a list of
// each block's own.

// A formula makes its line taller than its type, so such lines count only where there are no others.
void addTypeHeights(const DocumentBlock& block, Measures& heights) {
  const bool knowsMathLines = block.inlineMath && block.lineMap.size() == block.quads.size();
  const auto add = [&](bool withMath) {
    for (size_t i = 0; i < block.quads.size(); ++i) {
      const double height = block.quads[i].height();
      if (height > 0 && (knowsMathLines && carriesMath(block.lineMap[i], *block.inlineMath)) == withMath) {
        heights.push_back(height);
      }
    }
  };
  const size_t known = heights.size();
  add(false);
  if (heights.size() == known && knowsMathLines) add(true);
}

// None unless every line gives its size.
void addTypeSizes(const DocumentBlock& block, Measures& sizes) {
  const size_t known = sizes.size();
  for (const DocumentBlockLine& line : block.lineMap) {
    if (line.fontSize.value_or(0) <= 0) return sizes.resize(known);
    sizes.push_back(*line.fontSize);
  }
}

// The type size of each paragraph of the body, in body order, and that of the whole body.
struct TypeSizes {
  std::optional<double> ofBody;
  std::vector<std::optional<double>> ofBlock;  // absent but for paragraphs whose lines all give their size
};

// The measures of the lines of all paragraphs, taken in one pass over them into lists made at their full lengths at
// once, and the size of each paragraph's own type, which then needs no pass of its own.
struct LineMeasures {
  Measures heights;
  Measures sizes;
  std::vector<std::optional<double>> sizeOfBlock;  // as `TypeSizes::ofBlock`
};

LineMeasures lineMeasuresOf(const BlockList& body) {
  size_t quadCount = 0;
  size_t lineCount = 0;
  for (const DocumentBlock* block : body) {
    if (block->kind != DocumentBlockKind::paragraph) continue;
    quadCount += block->quads.size();
    lineCount += block->lineMap.size();
  }
  LineMeasures measures;
  measures.heights.reserve(quadCount);
  measures.sizes.reserve(lineCount);
  measures.sizeOfBlock.reserve(body.size());
  Measures own;
  for (const DocumentBlock* block : body) {
    if (block->kind != DocumentBlockKind::paragraph) {
      measures.sizeOfBlock.emplace_back();
      continue;
    }
    addTypeHeights(*block, measures.heights);
    const size_t before = measures.sizes.size();
    addTypeSizes(*block, measures.sizes);
    own.assign(measures.sizes.begin() + static_cast<ptrdiff_t>(before), measures.sizes.end());
    measures.sizeOfBlock.push_back(median(own));
  }
  return measures;
}

// The typical type of the body's paragraphs.
struct BodyType {
  double lineHeight;
  TypeSizes sizes;

  // Font sizes decide where they are known, being more exact than line heights. `scratch` holds the block's measures.
  bool isSmallType(const DocumentBlock& block, size_t bodyIndex, Measures& scratch) const {
    const auto& fontSize = sizes.ofBody;
    if (const auto size = sizes.ofBlock[bodyIndex]; size && fontSize) return *size <= smallTypeRatio * *fontSize;
    scratch.clear();
    addTypeHeights(block, scratch);
    const auto height = median(scratch);
    return height && *height <= smallTypeRatio * lineHeight;
  }
};

struct Candidate {
  const DocumentBlock* block;
  Extents box;
};

using Candidates = std::vector<Candidate>;

struct Page {
  std::vector<Extents> figures;
  std::vector<Extents> bodyLines;
  Candidates candidates;  // in reading order
};

bool liesOnOnePage(const DocumentBlock& block) {
  const auto isOnFirstPage = [&](const AnnotationPosition& quad) { return quad.page == block.firstPage(); };
  return !block.quads.empty() && std::ranges::all_of(block.quads, isOnFirstPage);
}

bool sitsInFigure(const DocumentBlock& block, const Page& page) {
  return std::ranges::any_of(block.quads, [&](const AnnotationPosition& quad) {
    return std::ranges::any_of(page.figures, [&](const Extents& figure) { return figure.overlaps(Extents::of(quad)); });
  });
}

std::map<int64_t, Page> sortedIntoPages(const BlockList& body, const DocumentAST& ast, const BodyType& type) {
  std::map<int64_t, Page> pages;
  // A block's lines, and the blocks in turn, mostly stand on the page of the line before, which is kept at hand
  // rather than sought in the tree for every line.
  std::map<int64_t, Page>::iterator last = pages.end();
  const auto pageOf = [&](const AnnotationPosition& quad) -> Page& {
    if (last == pages.end() || last->first != quad.page) last = pages.try_emplace(quad.page).first;
    return last->second;
  };
  for (const DocumentBlock& block : ast.blocks) {
    if (!block.isFloat()) continue;
    for (const AnnotationPosition& quad : block.quads) pageOf(quad).figures.push_back(Extents::of(quad));
  }
  Measures scratch;
  for (size_t i = 0; i < body.size(); ++i) {
    const DocumentBlock* block = body[i];
    const bool isParagraph = block->kind == DocumentBlockKind::paragraph;
    const bool isSmallPrint = isParagraph && !block->verbatim.value_or(false) && liesOnOnePage(*block) &&
                              type.isSmallType(*block, i, scratch);
    if (isSmallPrint && !sitsInFigure(*block, pageOf(block->quads.front()))) {
      pageOf(block->quads.front()).candidates.push_back({block, Extents::of(block->quads)});
    } else if (isParagraph || block->kind == DocumentBlockKind::heading) {
      for (const AnnotationPosition& quad : block->quads) pageOf(quad).bodyLines.push_back(Extents::of(quad));
    }
  }
  return pages;
}

bool hasBodyTextBelow(const Candidate& candidate, const Page& page) {
  return std::ranges::any_of(page.bodyLines, [&](const Extents& line) {
    return line.overlapsAcross(candidate.box) && candidate.box.top > line.bottom + bandOverlapTolerance;
  });
}

// Candidates linked by horizontal overlap: the foot of one column. Being linked, they leave no gap across their box, so
// whatever overlaps the box overlaps one of them.
struct Group {
  Candidates members;
  Extents box;
};

// The sets of candidates that overlap across, directly or through others, each as its indices ascending. Sorted by
// left edge, a candidate joins the set before it where it overlaps the set's box; a box of no width on the set's left
// edge overlaps nothing at all.
std::vector<std::vector<size_t>> linkedSets(const Candidates& band) {
  std::vector<size_t> byLeft(band.size());
  std::iota(byLeft.begin(), byLeft.end(), size_t{0});
  stableSortBy(byLeft, [&](size_t index) { return band[index].box.left; });
  std::vector<std::vector<size_t>> sets;
  std::optional<size_t> open;
  double left = 0;
  double right = 0;
  for (const size_t index : byLeft) {
    const Extents& box = band[index].box;
    if (open && box.left < right && left < box.right) {
      sets[*open].push_back(index);
      right = std::max(right, box.right);
      continue;
    }
    sets.push_back({index});
    if (open && box.left < right) continue;
    open = sets.size() - 1;
    left = box.left;
    right = box.right;
  }
  for (auto& set : sets) std::ranges::sort(set);
  return sets;
}

// Takes out of the band the group that sweeping from its last candidate to its first, again and again, gathers: each
// sweep takes whatever overlaps the group's box by then. The order this gives the members settles which of two at one
// height opens the group. A candidate comes to overlap the box once the box reaches past its left edge and past its
// right one, and stays so; the sweeps are replayed from those moments, so that no candidate is looked at twice.
Group sweptGroup(const Candidates& band, std::span<const size_t> set) {
  const size_t count = set.size();
  const auto boxAt = [&](size_t position) -> const Extents& { return band[set[position]].box; };
  std::vector<size_t> byLeft(count);
  std::iota(byLeft.begin(), byLeft.end(), size_t{0});
  std::vector<size_t> byRight = byLeft;
  stableSortBy(byLeft, [&](size_t position) { return boxAt(position).left; });
  stableSortBy(byRight, [&](size_t position) { return -boxAt(position).right; });

  Group group{{band[set.back()]}, boxAt(count - 1)};
  std::vector<uint8_t> edgesReached(count);
  std::vector<bool> isTaken(count);
  isTaken.back() = true;
  std::set<size_t> overlapping;  // positions in the set, not yet taken
  size_t nextLeft = 0;
  size_t nextRight = 0;
  const auto reach = [&] {
    const auto reachEdge = [&](size_t position) {
      if (++edgesReached[position] == 2 && !isTaken[position]) overlapping.insert(position);
    };
    for (; nextLeft < count && boxAt(byLeft[nextLeft]).left < group.box.right; ++nextLeft) reachEdge(byLeft[nextLeft]);
    for (; nextRight < count && group.box.left < boxAt(byRight[nextRight]).right; ++nextRight) {
      reachEdge(byRight[nextRight]);
    }
  };

  reach();
  while (!overlapping.empty()) {
    // One sweep, from the last candidate down.
    for (size_t above = count;;) {
      auto next = overlapping.lower_bound(above);
      if (next == overlapping.begin()) break;
      above = *--next;
      overlapping.erase(next);
      isTaken[above] = true;
      group.members.push_back(band[set[above]]);
      group.box.include(boxAt(above));
      reach();
    }
  }
  return group;
}

// The groups in the order in which they are taken out of the band: each from the last candidate left.
std::vector<Group> groupsOf(const Candidates& band) {
  std::vector<std::vector<size_t>> sets = linkedSets(band);
  std::ranges::sort(sets, std::greater{}, [](const std::vector<size_t>& set) { return set.back(); });
  std::vector<Group> groups;
  groups.reserve(sets.size());
  for (const auto& set : sets) groups.push_back(sweptGroup(band, set));
  return groups;
}

bool isNumberedNoteBand(const Group& group, const Page& page) {
  const auto first = std::ranges::max_element(group.members, {}, [](const Candidate& each) { return each.box.top; });
  if (!isNumberedNoteAnchorText(first->block->textOrEmpty())) return false;
  std::optional<Extents> column;
  for (const Extents& line : page.bodyLines) {
    if (!line.overlapsAcross(group.box)) continue;
    if (!column) column = line;
    column->include(line);
  }
  return column && group.box.height() * minBodyToBandRatio <= column->height();
}

bool holdsNotes(const Group& group, const Page& page, int64_t pageNumber) {
  const auto opensLikeNote = [&](const Candidate& member) {
    const TextView text = member.block->textOrEmpty();
    return isFootnoteAnchorText(text) || isAuthorNoteAnchorText(text, pageNumber);
  };
  return std::ranges::any_of(group.members, opensLikeNote) || isNumberedNoteBand(group, page);
}

}  // namespace

std::unordered_set<TextView> footnoteBlockIDs(const BlockList& body, const DocumentAST& ast) {
  LineMeasures lines = lineMeasuresOf(body);
  const auto lineHeight = median(lines.heights);
  if (!lineHeight) return {};
  const BodyType type{*lineHeight, {median(lines.sizes), std::move(lines.sizeOfBlock)}};

  std::unordered_set<TextView> ids;
  for (const auto& [pageNumber, page] : sortedIntoPages(body, ast, type)) {
    Candidates band = page.candidates;
    std::erase_if(band, [&](const Candidate& candidate) { return hasBodyTextBelow(candidate, page); });
    for (const Group& group : groupsOf(band)) {
      if (!holdsNotes(group, page, pageNumber)) continue;
      for (const Candidate& member : group.members) ids.insert(member.block->id);
    }
  }
  return ids;
}

}  // namespace quirela::ReadingModeLayoutEngine
