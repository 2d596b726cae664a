/*
 * Decides whether a stroke's old text index still stands for one PDF character, and where that
 * character is shown now. The lookups share one path: the index gives an old PDF line, the line
 * gives a character on its page, and the map gives the block and line-join index that show it.
 * Surrounding characters then act as witnesses, near the index and along its whole line, and the
 * verdict on a line is cached.
 */
#include "ink_placement/CharacterProof.hpp"

#include <algorithm>

#include "ink/ReadingInkTextWindow.hpp"
#include "platform/Lookup.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::InkPlacementResolver {
namespace {

constexpr int64_t neighbourReach = 3;
constexpr int fewestWitnesses = 2;

}  // namespace

bool CharacterProof::appliesTo(const Bucket& bucket) {
  return !bucket.oldPDFLines.empty() && bucket.basis && bucket.basis->text && !bucket.basis->isInDisplayForm();
}

// Needs `appliesTo` to hold, since it reads the basis text unchecked. Bucket and map are kept by
// reference and must outlive the proof.
CharacterProof::CharacterProof(const Bucket& bucket, const PDFCharacterMap& map)
    : bucket_(bucket), map_(map), oldUnits_(text::utf16(*bucket.basis->text)) {}

std::optional<TextPlace> CharacterProof::place(int64_t charIndex) {
  const PDFLine* line = lineAt(charIndex);
  const auto shown = line ? shownAt(*line, charIndex) : std::nullopt;
  // `isUnchanged` also establishes that a line-join index exists, which the steps below
  // dereference.
  if (!shown || !isUnchanged(charIndex, *shown)) return std::nullopt;
  if (!neighboursAgree(*line, charIndex, *shown) || !characterSpaceAgrees(charIndex)) return std::nullopt;
  return TextPlace{shown->block->id, *shown->lineJoinIndex, Rung::pdfCharacter};
}

bool CharacterProof::isShownElsewhere(int64_t charIndex, const TextPlace& place) const {
  const PDFLine* line = lineAt(charIndex);
  const auto shown = line ? shownAt(*line, charIndex) : std::nullopt;
  // A character shown without a line-join index counts as elsewhere too, as an empty optional
  // differs from any number.
  return shown && (shown->block->id != place.blockID || shown->lineJoinIndex != place.lineJoinIndex);
}

bool CharacterProof::isGone(int64_t charIndex) {
  const PDFLine* line = lineAt(charIndex);
  // An incomplete page map could lack a character that is still there, so absence proves nothing
  // on such a page.
  return line && line->characterAt(charIndex) && map_.isComplete(line->page) && !shownAt(*line, charIndex) &&
         characterSpaceAgrees(charIndex);
}

bool CharacterProof::characterSpaceAgrees(int64_t charIndex) {
  const PDFLine* line = lineAt(charIndex);
  return line && memoized(agreement_[line], [&] { return lineAgrees(*line); });
}

const PDFLine* CharacterProof::lineAt(int64_t charIndex) const {
  return charIndex >= 0 && charIndex < std::ssize(oldUnits_) ? bucket_.oldLineAt(charIndex) : nullptr;
}

std::optional<CharacterProof::Shown> CharacterProof::shownAt(const PDFLine& line, int64_t index) const {
  const auto character = line.characterAt(index);
  return character ? map_.find({line.page, *character}) : std::nullopt;
}

// Spaces and dashes come and go with the joining of lines, and so say nothing either way.
std::optional<CharacterProof::Shown> CharacterProof::witnessAt(const PDFLine& line, int64_t index) const {
  if (index < 0 || index >= std::ssize(oldUnits_) || ReadingInkTextWindow::isRemoved(oldUnits_[index])) {
    return std::nullopt;
  }
  return shownAt(line, index);
}

bool CharacterProof::isUnchanged(int64_t index, const Shown& shown) const {
  return shown.lineJoinIndex && shown.block->basis->lineJoin[*shown.lineJoinIndex] == oldUnits_[index];
}

// Each neighbour that is still shown stands in the same block, on the same side of the anchor as before.
bool CharacterProof::neighboursAgree(const PDFLine& line, int64_t charIndex, const Shown& anchor) const {
  int witnesses = 0;
  for (int64_t index = charIndex - neighbourReach; index <= charIndex + neighbourReach; ++index) {
    const auto neighbour = index == charIndex ? std::nullopt : witnessAt(line, index);
    if (!neighbour) continue;
    if (neighbour->block != anchor.block || !isUnchanged(index, *neighbour)) return false;
    // With the anchor at old index 10 and new index 50, old index 8 must now stand below 50 and
    // old index 11 above it; an equal index fails too.
    if ((*neighbour->lineJoinIndex <=> *anchor.lineJoinIndex) != (index <=> charIndex)) return false;
    ++witnesses;
  }
  return witnesses >= fewestWitnesses;
}

bool CharacterProof::lineAgrees(const PDFLine& line) const {
  int witnesses = 0;
  const int64_t end = std::min<int64_t>(line.range().end, std::ssize(oldUnits_));
  for (int64_t index = std::max<int64_t>(line.offset, 0); index < end; ++index) {
    const auto witness = witnessAt(line, index);
    if (!witness) continue;
    // One changed character refutes the whole line, however many others agree.
    if (!isUnchanged(index, *witness)) return false;
    ++witnesses;
  }
  return witnesses >= fewestWitnesses;
}

}  // namespace quirela::InkPlacementResolver
