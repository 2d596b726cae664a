/*
 * Converts a row of the layout into the form that is written for the host. Numbers are copied and
 * texts are only viewed, but the script runs are moved out, so the row changes and should be
 * converted once.
 */
#include "reading/WireReadingBlock.hpp"

namespace quirela {
namespace {

std::vector<WireInlineMath> wireInlineMath(const std::vector<DocumentInlineMathSpan>& spans) {
  std::vector<WireInlineMath> wire;
  wire.reserve(spans.size());
  for (const DocumentInlineMathSpan& span : spans) {
    wire.push_back({.blockTextOffset = span.blockTextOffset,
                    .utf16Length = span.utf16Length,
                    .page = span.quad.page,
                    .left = span.quad.topLeft.x,
                    .top = span.quad.topLeft.y,
                    .right = span.quad.bottomRight.x,
                    .bottom = span.quad.bottomRight.y,
                    .fontSize = span.fontSize,
                    .suppressed = span.suppressed});
  }
  return wire;
}

// Takes a reference because the view points into the caller's string; with a copy it would dangle
// on return.
std::optional<TextView> viewOf(const std::optional<Text>& text) {
  return text ? std::optional<TextView>(*text) : std::nullopt;
}

std::vector<WireScriptRun> wireScripts(std::vector<DocumentScriptRun> runs) {
  for (DocumentScriptRun& run : runs) {
    // An absent flag does not equal false, so absent and true both stay as they are.
    if (run.gluedBefore == false) run.gluedBefore.reset();
    if (run.gluedAfter == false) run.gluedAfter.reset();
  }
  return runs;
}

}  // namespace

WireReadingBlock WireReadingBlock::of(ReadingBlock& row, ReadingInkIdentities::EntryView ink) {
  // The level of any other row is left absent rather than sent as a number without meaning.
  const bool isHeading = row.kind == ReadingBlockKind::heading;
  return {.id = row.id,
          .kind = {row.kind, isHeading ? std::optional(row.headingLevel) : std::nullopt},
          .text = viewOf(row.text),
          .sourcePage = row.sourcePage,
          .sourceBlockID = row.sourceBlockID,
          .logicalPosition = row.logicalPosition,
          .continuesIntoNext = row.continuesIntoNext,
          .captionText = viewOf(row.captionText),
          .captionBlockID = viewOf(row.captionBlockID),
          .equationNumber = viewOf(row.equationNumber),
          .inkBucket = ink.bucket,
          .inkIdentityJson = {std::move(ink.identity)},
          .inkCandidateJson = {std::move(ink.candidate)},
          .inlineMath = wireInlineMath(row.inlineMath),
          .scripts = wireScripts(std::move(row.scripts)),
          .captionScripts = wireScripts(std::move(row.captionScripts)),
          .floatText = viewOf(row.floatText)};
}

}  // namespace quirela
