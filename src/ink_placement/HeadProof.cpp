#include "ink_placement/HeadProof.hpp"

#include <cstdint>

#include "document/BlockTextNormalizer.hpp"
#include "ink/ReadingInkTextWindow.hpp"
#include "platform/Lookup.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Unicode.hpp"

namespace quirela::InkPlacementResolver {
namespace {

// Each word costs a normalisation of what is not yet settled, which in text is its last word or two, so a head of 120
// characters takes some hundreds of bytes of normalising. Only a block that opens with thousands of citations or
// superscript digits leaves much unsettled: a head that costs a thousand times more than text ever does ends where it
// stands, leaving the ink beyond it unplaced rather than placing it wrongly.
constexpr uint64_t normalizingAlwaysAllowed = uint64_t{1} << 20;
constexpr uint64_t normalizingPerUnit = 4;

// Up to the first end of a word at which the normalised text has so many graphemes. A blank that the text keeps out
// changes neither what it normalises to nor what is unsettled, so a run of them costs its cuts only their count of
// normalising, and goes into the text with the word after it.
int64_t rawLengthCovering(size_t normalizedCount, std::u16string_view units) {
  BlockTextNormalizer::GrowingText raw;
  uint64_t normalizing = 0;
  const uint64_t mostNormalizing = normalizingAlwaysAllowed + normalizingPerUnit * units.size();
  size_t appended = 0;  // the units before it are in the text
  bool keepsOutBlank = false;
  size_t lastCut = 0;
  for (size_t cut = 0; cut < units.size(); ++cut) {
    if (!ReadingInkTextWindow::isRemoved(units[cut])) continue;
    const bool isKeptOut = cut == lastCut + 1 && ascii::isWhitespace(units[lastCut]) && keepsOutBlank;
    lastCut = cut;
    if (!isKeptOut) {
      raw.append(Text::fromUtf16(units.substr(appended, cut - appended)));
      appended = cut;
      keepsOutBlank = raw.keepsOutBlank();
    }
    normalizing += raw.unsettledBytes();
    if (normalizing > mostNormalizing || (!isKeptOut && raw.normalized().graphemes >= normalizedCount)) {
      return static_cast<int64_t>(cut);
    }
  }
  return std::ssize(units);
}

}  // namespace

HeadProof::Heads HeadProof::makeHeads() {
  Heads heads;
  for (size_t block = 0; block < blocks_.size(); ++block) {
    if (!blocks_[block].isTextBlock()) continue;
    heads[{Block::kindClass(blocks_[block].kind), BlockInkIdentity::prefixOf(texts_.ofBlock(block))}].push_back(block);
  }
  return heads;
}

std::optional<HeadProof::Head> HeadProof::find(TextView prefix, TextView kind) {
  const Heads& heads = memoized(heads_, [&] { return makeHeads(); });
  const auto entry = heads.find({Block::kindClass(kind), prefix});
  if (entry == heads.end() || entry->second.size() > 1) return std::nullopt;
  const size_t block = entry->second.front();
  const auto measure = [&] { return rawLengthCovering(text::graphemeCount(prefix), blocks_[block].basis->lineJoin); };
  return Head{block, memoized(rawLengths_[block], measure)};
}

}  // namespace quirela::InkPlacementResolver
