// Brings the halves of cut paragraphs together in the reading-mode list. Running heads and feet that the host took for
// paragraphs are recognised here, since they stand exactly where a page break cuts.
#include <algorithm>
#include <deque>
#include <map>
#include <unordered_set>

#include "document/BlockLookup.hpp"
#include "document/TranslationUnitJoin.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::TranslationUnitJoin {
namespace {

constexpr size_t maxRunningMatterGraphemes = 160;
constexpr size_t minRunningMatterPages = 3;

using RowIds = std::unordered_set<TextView>;

// What a running head repeats from page to page: its words, without the page number.
std::optional<Text> repeatedWords(const ReadingBlock& row) {
  if (row.kind != ReadingBlockKind::paragraph || !row.text) return std::nullopt;
  if (text::hasAtLeastGraphemes(*row.text, maxRunningMatterGraphemes + 1)) return std::nullopt;
  const Text capitals =
      text::uppercased(text::filtered(*row.text, [](char32_t c) { return !CharacterSets::decimalDigits(c); }));
  Text words = text::joined(text::words(capitals), " ");
  if (std::ranges::none_of(text::graphemes(words), &Grapheme::isLetter)) return std::nullopt;
  return words;
}

struct Standing {
  const ReadingBlock* row;
  double top;
};

// Slides a window up the page, and counts the pages on which the words stand within it.
void addRowsRepeatedAtOneHeight(std::vector<Standing>& standings, RowIds& runningMatter) {
  stableSortBy(standings, &Standing::top);
  std::map<int64_t, size_t> rowsByPage;
  auto low = standings.begin();
  auto high = standings.begin();
  for (const Standing& standing : standings) {
    for (; high != standings.end() && high->top - standing.top <= rowTolerance; ++high) {
      ++rowsByPage[high->row->sourcePage];
    }
    for (; low != high && standing.top - low->top > rowTolerance; ++low) {
      if (--rowsByPage[low->row->sourcePage] == 0) rowsByPage.erase(low->row->sourcePage);
    }
    if (rowsByPage.size() >= minRunningMatterPages) runningMatter.insert(standing.row->id);
  }
}

// The model's block of each row, found once: each row is asked about as the half before a cut and as the one after.
std::vector<const DocumentBlock*> sourcesOf(const ReadingRows& rows, const BlockIndex& blocks) {
  std::vector<TextView> ids(rows.size());
  std::ranges::transform(rows, ids.begin(), &ReadingBlock::sourceBlockID);
  return blocks.findEach(ids);
}

RowIds runningMatterOf(const ReadingRows& rows, const std::vector<const DocumentBlock*>& sources) {
  std::map<Text, std::vector<Standing>> standingsByWords;
  for (size_t i = 0; i < rows.size(); ++i) {
    auto words = repeatedWords(rows[i]);
    const DocumentBlock* block = words ? sources[i] : nullptr;
    if (block && !block->quads.empty()) {
      standingsByWords[*std::move(words)].push_back({&rows[i], block->quads[0].top()});
    }
  }
  RowIds runningMatter;
  for (auto& [words, standings] : standingsByWords) addRowsRepeatedAtOneHeight(standings, runningMatter);
  return runningMatter;
}

// Rows are named by their places in the list.
class JoinRules {
 public:
  JoinRules(const ReadingRows& rows, const DocumentAST& ast, const BlockIndex& blocks,
            const std::set<Text>& textCaptionIDs)
      : rows_(rows),
        sources_(sourcesOf(rows, blocks)),
        runningMatter_(runningMatterOf(rows, sources_)),
        textCaptionIDs_(textCaptionIDs),
        firstHalf_(ast, asFirstHalf),
        secondHalf_(ast, asSecondHalf) {}

  bool standsBetweenHalves(size_t place) const {
    const ReadingBlock& row = rows_[place];
    return row.isFloat() || runningMatter_.contains(row.id) || textCaptionIDs_.contains(row.sourceBlockID);
  }

  bool joins(size_t firstPlace, size_t secondPlace) {
    const ReadingBlock& first = rows_[firstPlace];
    const ReadingBlock& second = rows_[secondPlace];
    if (first.kind != second.kind || !canBeHalf(first) || !canBeHalf(second)) return false;
    const DocumentBlock* earlier = sources_[firstPlace];
    const DocumentBlock* later = sources_[secondPlace];
    if (!earlier || !later) return false;
    if (first.kind == ReadingBlockKind::paragraph) return continuesParagraph(*earlier, *later);
    return earlier->kind == DocumentBlockKind::reference && later->kind == DocumentBlockKind::reference &&
           later->continuesEntry.value_or(false);
  }

 private:
  bool canBeHalf(const ReadingBlock& row) const {
    const bool isProse = row.kind == ReadingBlockKind::paragraph || row.kind == ReadingBlockKind::reference;
    return isProse && !row.isVerbatim && !runningMatter_.contains(row.id);
  }

  bool continuesParagraph(const DocumentBlock& earlier, const DocumentBlock& later) {
    const auto& first = firstHalf_(earlier);
    if (!first) return false;
    const auto& second = secondHalf_(later);
    return second && fitTogether(*first, *second);
  }

  const ReadingRows& rows_;
  std::vector<const DocumentBlock*> sources_;
  RowIds runningMatter_;
  const std::set<Text>& textCaptionIDs_;
  OncePerBlock<std::optional<Half>> firstHalf_;
  OncePerBlock<std::optional<Half>> secondHalf_;
};

// Marks the rows and returns their indices in the new order. What stands between halves waits in a queue for as long as
// the paragraph goes on.
std::vector<size_t> markAndOrder(ReadingRows& rows, JoinRules rules) {
  std::vector<size_t> order;
  order.reserve(rows.size());
  std::deque<size_t> waiting;
  size_t next = 0;
  while (order.size() < rows.size()) {
    while (next < rows.size() && rules.standsBetweenHalves(next)) waiting.push_back(next++);
    const bool goesOn = !order.empty() && next < rows.size() && rules.joins(order.back(), next);
    if (goesOn) rows[order.back()].continuesIntoNext = true;
    if (goesOn || waiting.empty()) {
      order.push_back(next++);
    } else {
      order.push_back(waiting.front());
      waiting.pop_front();
    }
  }
  return order;
}

}  // namespace

void markContinuations(ReadingRows& rows, const DocumentAST& ast, const BlockIndex& blocks,
                       const std::set<Text>& textCaptionIDs) {
  const std::vector<size_t> order = markAndOrder(rows, JoinRules(rows, ast, blocks, textCaptionIDs));
  if (std::ranges::is_sorted(order)) return;
  // Row order[k] goes to place k. Rows move round each cycle of places in turn, within the list: the rows of a long
  // document are many megabytes, and a list in the new order would be as many more.
  std::vector<bool> isPlaced(rows.size());
  for (size_t start = 0; start < rows.size(); ++start) {
    if (isPlaced[start]) continue;
    ReadingBlock first = std::move(rows[start]);
    size_t place = start;
    for (; order[place] != start; place = order[place]) {
      rows[place] = std::move(rows[order[place]]);
      isPlaced[place] = true;
    }
    rows[place] = std::move(first);
    isPlaced[place] = true;
  }
  for (size_t place = 0; place < rows.size(); ++place) rows[place].logicalPosition = static_cast<int64_t>(place);
}

}  // namespace quirela::TranslationUnitJoin
