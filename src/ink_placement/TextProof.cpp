#include "ink_placement/TextProof.hpp"

#include <algorithm>

#include "platform/text/Operations.hpp"

namespace quirela::InkPlacementResolver {
namespace {

using ReadingInkTextWindow::fullWindowLength;
using ReadingInkTextWindow::isRemoved;
using ReadingInkTextWindow::windowLead;

constexpr int64_t windowTrail = fullWindowLength - windowLead;
constexpr int64_t shortestWindow = 16;
constexpr int64_t shortestCutNeighbourhood = 8;
constexpr int64_t longestOwnPiece = 256;

// An end that the basis does not name is open.
PageRange searchedPages(const ReadingInkBasis& basis) {
  return {basis.page.value_or(INT64_MIN), basis.lastPage.value_or(basis.page.value_or(INT64_MAX))};
}

}  // namespace

TextProof::TextProof(const Bucket& bucket, const BlockIndex& blocks, WindowTexts& texts, const Options& options)
    : bucket_(bucket),
      blocks_(blocks),
      texts_(texts),
      options_(options),
      pages_(searchedPages(*bucket.basis)),
      oldUnits_(text::utf16(*bucket.basis->text)),
      old_(oldUnits_) {}

std::variant<TextPlace, Reason> TextProof::byHomeWindow(int64_t charIndex) {
  if (old_.size() < shortestWindow) return Reason::windowTooShort;
  const auto anchor = anchorAt(charIndex);
  if (!anchor) return Reason::pastEnd;
  if (isAmbiguous(anchor->index)) return Reason::ambiguousInOldDocument;

  const UnitRange window = homeWindow(*anchor);
  const auto search = texts_.find(window.of(old_.units), pages_);
  if (!search.only) return search.isFound ? Reason::textNotUnique : Reason::textNotFound;
  const Match match = matchAt(*search.only, window, *anchor);
  if (!ownSideHolds(match, *anchor)) return Reason::textNotUnique;
  return placeAt(match, *anchor, Rung::text);
}

std::optional<TextPlace> TextProof::bySlidingWindows(int64_t charIndex) {
  const auto anchor = anchorAt(charIndex);
  if (old_.size() <= fullWindowLength || !anchor) return std::nullopt;

  std::optional<TextPlace> agreed;
  const int64_t firstStart = std::max<int64_t>(anchor->position - fullWindowLength + 1, 0);
  const int64_t lastStart = std::min(anchor->position, old_.size() - fullWindowLength);
  for (int64_t start = firstStart; start <= lastStart; ++start) {
    if (start == homeWindow(*anchor).start) continue;
    const auto place = bySlidingWindow({start, start + fullWindowLength}, *anchor);
    if (!place) continue;
    if (agreed && !agreed->isAt(*place)) return std::nullopt;
    if (!agreed) agreed = place;
  }
  return agreed;
}

std::optional<TextPlace> TextProof::bySlidingWindow(UnitRange window, OldAnchor anchor) {
  if (isAmbiguous(old_.keptIndex[window.start + windowLead])) return std::nullopt;
  const auto hit = texts_.find(window.of(old_.units), pages_).only;
  if (!hit) return std::nullopt;
  const Match match = matchAt(*hit, window, anchor);
  // The space at which a paragraph was split belongs to neither half.
  const bool isOnTheCut = isRemoved(oldUnits_[anchor.index]) && match.position == 0 && anchor.position > 0;
  if (isOnTheCut || !neighbourhoodHolds(match, anchor) || !ownSideHolds(match, anchor)) return std::nullopt;
  return placeAt(match, anchor, Rung::slidingText);
}

// An anchor a little past the end counts as lying on the last unit.
std::optional<TextProof::OldAnchor> TextProof::anchorAt(int64_t charIndex) const {
  const int64_t length = std::ssize(oldUnits_);
  const int64_t index = std::min(charIndex, length - 1);
  if (index < 0 || options_.isPastEnd(charIndex, length)) return std::nullopt;
  return OldAnchor{index, old_.position(index)};
}

UnitRange TextProof::homeWindow(OldAnchor anchor) const {
  const int64_t length = std::min(old_.size(), fullWindowLength);
  const int64_t start = std::clamp<int64_t>(anchor.position - windowLead, 0, old_.size() - length);
  return {start, start + length};
}

bool TextProof::isAmbiguous(int64_t index) const {
  const auto& ranges = bucket_.basis->ambiguous;
  return ranges && std::ranges::any_of(*ranges, [&](const std::vector<int64_t>& range) {
           return range.size() == 2 && UnitRange{range[0], range[1]}.contains(index);
         });
}

TextProof::Match TextProof::matchAt(WindowTexts::Hit hit, UnitRange oldWindow, OldAnchor anchor) {
  return {blocks_[hit.block],
          texts_.ofBlock(hit.block),
          {hit.position, hit.position + oldWindow.length()},
          hit.position + (anchor.position - oldWindow.start)};
}

// What a home window would have covered must be unchanged as far as the new block goes, and must not be next to
// nothing.
bool TextProof::neighbourhoodHolds(const Match& match, OldAnchor anchor) const {
  const int64_t oldBefore = std::min(anchor.position, windowLead);
  const int64_t oldAfter = std::min(old_.size() - anchor.position, windowTrail);
  const int64_t before = std::min(oldBefore, match.position);
  const int64_t after = std::min(oldAfter, match.text.size() - match.position);
  if (before + after < std::min(shortestCutNeighbourhood, oldBefore + oldAfter)) return false;
  const auto around = [&](int64_t position) { return UnitRange{position - before, position + after}; };
  return around(anchor.position).of(old_.units) == around(match.position).of(match.text.units);
}

// The part of the window on the anchor's printed line, by the old lines if they are known, else by the new ones.
UnitRange TextProof::ownLinePiece(const Match& match, OldAnchor anchor) const {
  const auto clipped = [&](UnitRange line) {
    return UnitRange{std::max(line.start, match.window.start), std::min(line.end, match.window.end)};
  };
  if (const PDFLine* oldLine = bucket_.oldLineAt(anchor.index)) {
    const UnitRange line = old_.positions(oldLine->range());
    const int64_t shift = match.position - anchor.position;
    if (line.contains(anchor.position)) return clipped({line.start + shift, line.end + shift});
  }
  const int64_t index = match.text.keptIndex[match.position];
  const auto& lines = match.block.basis->lineJoinLineRanges;
  const auto line = std::ranges::upper_bound(lines, index, {}, &UnitRange::end);
  return line != lines.end() && line->contains(index) ? clipped(match.text.positions(*line)) : match.window;
}

// Lines are what a new estimation moves about, so a window across a line break may be unique only because two lines
// happen to meet. The anchor's own side must be unique too, growing away from the break while the texts agree.
bool TextProof::ownSideHolds(const Match& match, OldAnchor anchor) {
  UnitRange piece = ownLinePiece(match, anchor);
  if (piece == match.window) return true;

  const bool growsLeft = piece.end < match.window.end;
  const bool growsRight = piece.start > match.window.start;
  const auto agreesAt = [&](int64_t position) {
    const int64_t oldPosition = position - match.position + anchor.position;
    return UnitRange{0, match.text.size()}.contains(position) && UnitRange{0, old_.size()}.contains(oldPosition) &&
           match.text.units[position] == old_.units[oldPosition];
  };
  while (piece.length() <= longestOwnPiece) {
    const std::u16string_view units = piece.of(match.text.units);
    if (old_.countUpToTwo(units) == 1 && texts_.find(units, pages_).only) return true;
    if (growsLeft && agreesAt(piece.start - 1)) {
      --piece.start;
    } else if (growsRight && agreesAt(piece.end)) {
      ++piece.end;
    } else {
      break;
    }
  }
  return false;
}

// An anchor on a space or dash was matched by the nearest kept unit. It keeps its distance from that unit as far as the
// new text has spaces or dashes there.
TextPlace TextProof::placeAt(const Match& match, OldAnchor anchor, Rung rung) const {
  const std::u16string_view units = match.block.basis->lineJoin;
  const int64_t oldMatched = old_.keptIndex[anchor.position];
  int64_t index = match.text.keptIndex[match.position];
  if (anchor.index > oldMatched) {
    const UnitRange trailing{oldMatched + 1, anchor.index + 1};
    if (units.substr(index + 1).starts_with(trailing.of(oldUnits_))) index += trailing.length();
  } else {
    const int64_t farthest = std::max<int64_t>(index - (oldMatched - anchor.index), 0);
    while (index > farthest && isRemoved(units[index - 1])) --index;
  }
  return {match.block.id, index, rung};
}

}  // namespace quirela::InkPlacementResolver
