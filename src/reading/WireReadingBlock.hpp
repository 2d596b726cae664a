// A row as the host receives it: without what only the layout needs, and with what ties ink to it. Only ever written.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "document/ReadingBlock.hpp"
#include "ink/ReadingInkIdentities.hpp"
#include "platform/json/Fields.hpp"

namespace quirela {

// Written as an object of its own, so that the level travels with the type.
struct WireReadingBlockKind {
  ReadingBlockKind type{};
  std::optional<int64_t> level;  // of a heading
};

// The corners are passed on as the host gave them, whichever way round.
struct WireInlineMath {
  // Counts in the row's text and not in captionText: for a caption that was cut, the spans past
  // the cut are still listed here.
  int64_t blockTextOffset = 0;
  int64_t utf16Length = 0;
  // From the span's own quad, so it need not equal the row's sourcePage.
  int64_t page = 0;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double fontSize = 0;
  bool suppressed = false;
};

// Its flags are true or absent, never false.
using WireScriptRun = DocumentScriptRun;

// It views the texts of the row and of the model that it was made from, which must outlive it, and takes the row's
// script runs.
struct WireReadingBlock {
  // Points into the row, like the other views here. Moving or changing the row's strings while
  // this is in use would leave them dangling.
  TextView id;
  WireReadingBlockKind kind;
  // Absent for a float made from its own block, whose text is in floatText instead.
  std::optional<TextView> text;
  int64_t sourcePage = 0;
  TextView sourceBlockID;
  // Copied as it stands, so the rows must be in order and numbered before they are converted.
  int64_t logicalPosition = 0;
  bool continuesIntoNext = false;
  // For a captioned float this is the caption without the lines that lie in the float, while text
  // holds all of it.
  std::optional<TextView> captionText;
  // On the rows of floats that the layout makes from a block, the same id as sourceBlockID.
  std::optional<TextView> captionBlockID;
  // Keeps its parentheses, as in "(7)".
  std::optional<TextView> equationNumber;
  int64_t inkBucket = 0;
  json::Nested<ReadingInkIdentities::IdentityView> inkIdentityJson;
  json::Nested<ReadingInkIdentities::CandidateView> inkCandidateJson;
  std::vector<WireInlineMath> inlineMath;
  std::vector<WireScriptRun> scripts;
  // Clipped to captionText, whereas scripts covers the whole text, so the two lists can differ in
  // length and in their last run.
  std::vector<WireScriptRun> captionScripts;
  std::optional<TextView> floatText;

  // The row is not const because its script runs and caption script runs are moved out. A second
  // call on the same row would give a block without them.
  static WireReadingBlock of(ReadingBlock& row, ReadingInkIdentities::EntryView ink);
};

// These strings are what the host reads, and they need not match the enumerators: displayEquation
// goes out as "equation". A new kind needs its entry here.
template <>
inline constexpr auto json::names<ReadingBlockKind> = json::enumeration<ReadingBlockKind>({
    {ReadingBlockKind::heading, "heading"},
    {ReadingBlockKind::paragraph, "paragraph"},
    {ReadingBlockKind::displayEquation, "equation"},
    {ReadingBlockKind::figure, "figure"},
    {ReadingBlockKind::table, "table"},
    {ReadingBlockKind::reference, "reference"},
    {ReadingBlockKind::translation, "translation"},
    {ReadingBlockKind::pageImage, "pageImage"},
});

// A heading of level 1 has the type "heading" and the level 1.
template <>
inline constexpr auto json::fields<WireReadingBlockKind> = json::record(  //
    json::field("type", &WireReadingBlockKind::type),                     //
    json::field("level", &WireReadingBlockKind::level));

template <>
inline constexpr auto json::fields<WireInlineMath> = json::record(     //
    json::field("blockTextOffset", &WireInlineMath::blockTextOffset),  //
    json::field("utf16Length", &WireInlineMath::utf16Length),          //
    json::field("page", &WireInlineMath::page),                        //
    json::field("left", &WireInlineMath::left),                        //
    json::field("top", &WireInlineMath::top),                          //
    json::field("right", &WireInlineMath::right),                      //
    json::field("bottom", &WireInlineMath::bottom),                    //
    json::field("fontSize", &WireInlineMath::fontSize),                //
    json::field("suppressed", &WireInlineMath::suppressed));

// A new member has to be listed here as well to be written. The three lists are left out when
// empty, so a reader has to take a missing one as empty.
template <>
inline constexpr auto json::fields<WireReadingBlock> = json::record(                    //
    json::field("id", &WireReadingBlock::id),                                           //
    json::field("kind", &WireReadingBlock::kind),                                       //
    json::field("text", &WireReadingBlock::text),                                       //
    json::field("sourcePage", &WireReadingBlock::sourcePage),                           //
    json::field("sourceBlockID", &WireReadingBlock::sourceBlockID),                     //
    json::field("logicalPosition", &WireReadingBlock::logicalPosition),                 //
    json::field("continuesIntoNext", &WireReadingBlock::continuesIntoNext),             //
    json::field("captionText", &WireReadingBlock::captionText),                         //
    json::field("captionBlockID", &WireReadingBlock::captionBlockID),                   //
    json::field("equationNumber", &WireReadingBlock::equationNumber),                   //
    json::field("inkBucket", &WireReadingBlock::inkBucket),                             //
    json::field("inkIdentityJson", &WireReadingBlock::inkIdentityJson),                 //
    json::field("inkCandidateJson", &WireReadingBlock::inkCandidateJson),               //
    json::field("inlineMath", &WireReadingBlock::inlineMath).omittedIfEmpty(),          //
    json::field("scripts", &WireReadingBlock::scripts).omittedIfEmpty(),                //
    json::field("captionScripts", &WireReadingBlock::captionScripts).omittedIfEmpty(),  //
    json::field("floatText", &WireReadingBlock::floatText));

}  // namespace quirela
