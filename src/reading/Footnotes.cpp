#include "reading/Footnotes.hpp"

#include <algorithm>
#include <map>
#include <optional>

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

// The upper of the two middle values of an even count.
std::optional<double> median(Measures values) {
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

// A formula makes its line taller than its type, so such lines count only where there are no others.
Measures typeHeights(const DocumentBlock& block) {
  const bool knowsMathLines = block.inlineMath && block.lineMap.size() == block.quads.size();
  Measures plain;
  Measures withMath;
  for (size_t i = 0; i < block.quads.size(); ++i) {
    const double height = block.quads[i].height();
    if (height <= 0) continue;
    (knowsMathLines && carriesMath(block.lineMap[i], *block.inlineMath) ? withMath : plain).push_back(height);
  }
  return plain.empty() ? withMath : plain;
}

// Empty unless every line gives its size.
Measures typeSizes(const DocumentBlock& block) {
  Measures sizes;
  for (const DocumentBlockLine& line : block.lineMap) {
    if (line.fontSize.value_or(0) <= 0) return {};
    sizes.push_back(*line.fontSize);
  }
  return sizes;
}

std::optional<double> medianOverParagraphs(const BlockList& body, Measures (*measure)(const DocumentBlock&)) {
  Measures all;
  for (const DocumentBlock* block : body) {
    if (block->kind != DocumentBlockKind::paragraph) continue;
    const Measures own = measure(*block);
    all.insert(all.end(), own.begin(), own.end());
  }
  return median(std::move(all));
}

// The typical type of the body's paragraphs.
struct BodyType {
  double lineHeight;
  std::optional<double> fontSize;

  // Font sizes decide where they are known, being more exact than line heights.
  bool isSmallType(const DocumentBlock& block) const {
    if (const auto size = median(typeSizes(block)); size && fontSize) return *size <= smallTypeRatio * *fontSize;
    const auto height = median(typeHeights(block));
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
  for (const DocumentBlock& block : ast.blocks) {
    if (!block.isFloat()) continue;
    for (const AnnotationPosition& quad : block.quads) pages[quad.page].figures.push_back(Extents::of(quad));
  }
  for (const DocumentBlock* block : body) {
    const bool isParagraph = block->kind == DocumentBlockKind::paragraph;
    const bool isSmallPrint =
        isParagraph && !block->verbatim.value_or(false) && liesOnOnePage(*block) && type.isSmallType(*block);
    if (isSmallPrint && !sitsInFigure(*block, pages[block->quads.front().page])) {
      pages[block->quads.front().page].candidates.push_back({block, Extents::of(block->quads)});
    } else if (isParagraph || block->kind == DocumentBlockKind::heading) {
      for (const AnnotationPosition& quad : block->quads) pages[quad.page].bodyLines.push_back(Extents::of(quad));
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

// Sweeps from the last candidate to the first, again and again. The order this gives the members settles which of two
// at one height opens the group.
Group takeLastGroup(Candidates& band) {
  Group group{{band.back()}, band.back().box};
  band.pop_back();
  for (size_t sizeBefore = 0; sizeBefore < group.members.size();) {
    sizeBefore = group.members.size();
    for (size_t i = band.size(); i-- > 0;) {
      if (!band[i].box.overlapsAcross(group.box)) continue;
      group.members.push_back(band[i]);
      group.box.include(band[i].box);
      band.erase(band.begin() + static_cast<ptrdiff_t>(i));
    }
  }
  return group;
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
  const auto lineHeight = medianOverParagraphs(body, typeHeights);
  if (!lineHeight) return {};
  const BodyType type{*lineHeight, medianOverParagraphs(body, typeSizes)};

  std::unordered_set<TextView> ids;
  for (const auto& [pageNumber, page] : sortedIntoPages(body, ast, type)) {
    Candidates band = page.candidates;
    std::erase_if(band, [&](const Candidate& candidate) { return hasBodyTextBelow(candidate, page); });
    while (!band.empty()) {
      const Group group = takeLastGroup(band);
      if (!holdsNotes(group, page, pageNumber)) continue;
      for (const Candidate& member : group.members) ids.insert(member.block->id);
    }
  }
  return ids;
}

}  // namespace quirela::ReadingModeLayoutEngine
