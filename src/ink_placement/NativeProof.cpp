/*
 * Looks for the block that a bucket's ink was written on and, once it is found, places the text
 * strokes there. `find` searches between the long neighbours if at least one of them can be
 * located, and otherwise goes by the bucket's number. A candidate must then be distinctive enough,
 * where ordinals are checked, and lie on the old pages. `textHasChanged` must be asked before
 * `placeTextStrokes`, which carries the old indexes over unaltered.
 */
#include "ink_placement/NativeProof.hpp"

#include <algorithm>
#include <bit>
#include <iterator>
#include <numeric>
#include <set>
#include <vector>

#include "ink_placement/BucketEvidence.hpp"
#include "platform/Numbers.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::InkPlacementResolver {
namespace {

// A block whose fingerprint differs in no more bits is taken for the same block, slightly changed.
constexpr int maxFingerprintDistance = 12;
// A label such as "(a)" or "3.1" can stand anywhere.
constexpr int maxLettersOfLabel = 2;

template <class Test>
std::vector<size_t> those(std::span<const size_t> blocks, Test test) {
  std::vector<size_t> kept;
  std::ranges::copy_if(blocks, std::back_inserter(kept), test);
  return kept;
}

}  // namespace

NativeProof::NativeProof(const Bucket& bucket, const BlockIndex& blocks, WindowTexts& texts)
    : bucket_(bucket),
      blocks_(blocks),
      texts_(texts),
      numbered_(blocks.withNumber(bucket.number)),
      checksOrdinals_(reliesOnBasisPages(bucket) || mayStemFromOtherText(bucket)) {}

NativeProof::Outcome NativeProof::find() {
  const auto neighbourhood = betweenLongNeighbours();
  const Outcome outcome = neighbourhood ? findAmong(*neighbourhood) : findByNumber();
  const auto* native = std::get_if<NativeBlock>(&outcome);
  if (!native) return outcome;
  if (checksOrdinals_ && isTooSlightToTell(blocks_[native->block])) return Reason::severalShortBlocks;
  return liesOnOldPages(blocks_[native->block]) ? outcome : Outcome();
}

// By id, else the one block with the nearest fingerprint.
std::optional<size_t> NativeProof::locate(const std::optional<Text>& id, std::optional<uint64_t> fingerprint) const {
  std::optional<size_t> found = id ? blocks_.withID(*id) : std::nullopt;
  if (found || !fingerprint) return found;
  int smallest = maxFingerprintDistance + 1;
  for (size_t block = 0; block < blocks_.size(); ++block) {
    if (!blocks_[block].fingerprint) continue;
    const int distance = std::popcount(*blocks_[block].fingerprint ^ *fingerprint);
    // A tie for the nearest clears the result, and only a strictly smaller distance sets it again:
    // distances 5 and 5 give nothing, 5, 5 and 3 give the third block. Starting one above the
    // maximum keeps a distance of 13 from being accepted.
    if (distance > smallest) continue;
    found = distance < smallest ? std::optional(block) : std::nullopt;
    smallest = distance;
  }
  return found;
}

std::optional<NativeProof::Neighbourhood> NativeProof::betweenLongNeighbours() const {
  const auto& identity = bucket_.identity;
  if (!identity || !identity->hasOrdinal()) return std::nullopt;
  if (!identity->previousLongBlockID && !identity->nextLongBlockID) return std::nullopt;
  const auto previous = locate(identity->previousLongBlockID, identity->previousLongFingerprint);
  const auto next = locate(identity->nextLongBlockID, identity->nextLongFingerprint);
  if (!previous && !next) return std::nullopt;
  // Neither neighbour belongs to the range: with the previous one at 4 and the next at 9 it covers
  // 5 to 8. A side that was not located is open to that end of the document.
  return Neighbourhood{previous ? *previous + 1 : 0, next.value_or(blocks_.size())};
}

NativeProof::Outcome NativeProof::findAmong(Neighbourhood neighbourhood) {
  const auto alike = those(blocks_.withBaseID(baseID(bucket_.identity->blockID)),
                           [&](size_t block) { return neighbourhood.contains(block); });
  // The number no longer points between the neighbours, so the base id must decide, and it can do
  // so only if a single block there has it.
  if (!numbered_ || !neighbourhood.contains(numbered_->block)) {
    if (alike.size() > 1) return Reason::severalShortBlocks;
    return alike.empty() ? Outcome() : NativeBlock{alike.front(), Rung::shortBlock};
  }
  if (!checksOrdinals_) return *numbered_;
  std::vector<size_t> all(neighbourhood.end - neighbourhood.start);
  std::iota(all.begin(), all.end(), neighbourhood.start);
  if (alike.size() > 1 || setsItsTextTwice(numbered_->block, all)) return Reason::severalShortBlocks;
  return *numbered_;
}

// Without neighbours, only the old page tells a block from its like.
NativeProof::Outcome NativeProof::findByNumber() {
  if (!numbered_) return {};
  if (!checksOrdinals_ || !bucket_.identity) return *numbered_;

  const int64_t page = bucket_.identity->sourcePage;
  if (const auto alike = blocks_.withBaseID(baseID(blocks_[numbered_->block].id)); alike.size() > 1) {
    // Take like blocks on pages 2, 5 and 5. Old page 5 leaves two and is undecidable; old page 2
    // leaves one, which must also be the numbered block; old page 9 leaves none, and the block
    // counts as gone.
    const auto onPage = those(alike, [&](size_t block) { return blocks_[block].pages().contains(page); });
    if (onPage.size() > 1) return Reason::severalShortBlocks;
    if (onPage.empty() || onPage.front() != numbered_->block) return Reason::blockGone;
  }
  if (bucket_.identity->hasOrdinal() &&
      setsItsTextTwice(numbered_->block, blocks_.textBlocks().allOn(PageRange::only(page)))) {
    return Reason::severalShortBlocks;
  }
  return *numbered_;
}

// Counts in the listed blocks and in the unshown texts of their pages.
bool NativeProof::setsItsTextTwice(size_t block, std::span<const size_t> among) {
  if (!blocks_[block].isTextBlock()) return false;
  const std::u16string_view units = texts_.ofBlock(block).units;
  if (units.empty()) return false;

  int count = 0;
  // An unshown text of several pages is met again through each block on them. Without this set a
  // single occurrence could be counted twice and make the block look ambiguous.
  std::set<size_t> counted;
  const auto isSecondIn = [&](const NormalizedText& text) { return (count += text.countUpToTwo(units)) >= 2; };
  const auto isSecondInUnshown = [&](size_t unshown) {
    return counted.insert(unshown).second && isSecondIn(texts_.ofUnshown(unshown));
  };
  return std::ranges::any_of(among, [&](size_t other) {
    return (blocks_[other].isTextBlock() && isSecondIn(texts_.ofBlock(other))) ||
           blocks_.unshownTexts().anyOn(blocks_[other].pages(), isSecondInUnshown);
  });
}

// A text row without a basis has an empty text and so no letters, which makes it too slight as
// well.
bool NativeProof::isTooSlightToTell(const Block& block) const {
  return block.isTextRow() && bucket_.identity && bucket_.identity->hasOrdinal() &&
         letterCount(block.lineJoinText()) <= maxLettersOfLabel;
}

bool NativeProof::liesOnOldPages(const Block& block) const {
  // Old PDF lines, where there are any, decide alone, and one of them on the block's pages is
  // enough. Their pages count from 0 and those of blocks from 1, hence the added 1.
  if (!bucket_.oldPDFLines.empty()) {
    return std::ranges::any_of(
        bucket_.oldPDFLines, [&](const PDFLine& line) { return block.pages().contains(saturatingAdd(line.page, 1)); });
  }
  if (!reliesOnBasisPages(bucket_) || !bucket_.basis->page) return true;
  const int64_t first = *bucket_.basis->page;
  return PageRange::between(first, bucket_.basis->lastPage.value_or(first)).meets(block.pages());
}

bool NativeProof::textHasChanged(NativeBlock native) const {
  const ReadingInkBasis* basis = uniqueBasis(bucket_);
  const Block& block = blocks_[native.block];
  // False also when there is nothing to compare. A block without a basis thus reaches
  // `placeTextStrokes`, which gives its strokes a reason of their own.
  return basis && block.basis && basis->text->bytes() != block.lineJoinText().bytes();
}

void NativeProof::placeTextStrokes(NativeBlock native, const Strokes& strokes, const Options& options,
                                   PlacementTable& table) const {
  const Block& block = blocks_[native.block];
  if (!block.isTextBlock()) return table.setAll(strokes, Reason::noBasisForRow);

  // The ignored number is tested before the end of the text. For a text of 100 units and the
  // default tolerance of 12, a stroke at 111 is still placed and one at 112 is past the end.
  const auto ignored = checksOrdinals_ ? trailingNumberTheIdIgnores(block.lineJoinText()) : std::nullopt;
  for (const Stroke* stroke : strokes) {
    if (ignored && ignored->contains(stroke->charIndex())) {
      table.set(*stroke, Reason::textNotFound);
    } else if (options.isPastEnd(stroke->charIndex(), std::ssize(block.basis->lineJoin))) {
      table.set(*stroke, Reason::pastEnd);
    } else {
      table.set(*stroke, TextPlace{block.id, stroke->charIndex(), native.rung});
    }
  }
}

}  // namespace quirela::InkPlacementResolver
