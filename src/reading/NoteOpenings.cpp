/*
 * Tests whether a text opens the way a note at the foot of a page does. Each test skips leading
 * white space and then looks at the start alone, so a mark further in does not count. None keeps
 * state, so they can be called in any order.
 */
#include "reading/NoteOpenings.hpp"

#include <array>

#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"
#include "platform/text/Pattern.hpp"

namespace quirela::ReadingModeLayoutEngine {
namespace {

// One to three digits, then white space, a capital from A to Z or a web address. "2019 The" fails,
// because another digit follows 201.
constinit const Pattern footnoteAnchorPattern(R"(^\d{1,3}(?:\s|(?=[A-Z])|(?=https?://|www\.)))");
constinit const Pattern numberedNoteAnchorPattern(R"(^\d{1,3}\.\s)");

constexpr std::u32string_view authorNoteSymbolAnchors = U"*＊†‡§¶✉⁎※";
constexpr std::u32string_view authorNoteSuperscriptAnchors = U"⁰¹²³⁴⁵⁶⁷⁸⁹ᵃᵇᶜᵈᵉᶠᵍʰⁱʲᵏˡᵐⁿᵒᵖʳˢᵗᵘᵛʷˣʸᶻ";
constexpr std::u32string_view authorNoteOpeningBrackets = U"([（［〔";
constexpr auto authorNoteWordAnchors =
    std::to_array<TextView>({"corresponding author", "e-mail", "email", "received", "accepted", "published",
                             "available online", "©", "copyright", "present address", "orcid", "收稿日期", "基金项目",
                             "作者简介", "通信作者", "通讯作者", "通訊作者", "受付", "連絡先"});

constexpr int64_t lastTitlePage = 2;
// Has to cover the longest phrase above: "corresponding author" takes 20.
constexpr size_t maxPhraseGraphemes = 24;

TextView afterWhitespace(TextView text) { return text::droppingWhile(text, &Grapheme::isWhitespace); }

}  // namespace

bool isFootnoteAnchorText(TextView text) { return footnoteAnchorPattern.occursIn(afterWhitespace(text)); }

bool isNumberedNoteAnchorText(TextView text) { return numberedNoteAnchorPattern.occursIn(afterWhitespace(text)); }

bool isAuthorNoteAnchorText(TextView text, int64_t page) {
  text = afterWhitespace(text);
  if (text::startsWithOneOf(text, authorNoteSymbolAnchors) || text::startsWithOneOf(text, authorNoteSuperscriptAnchors))
    return true;
  if (page > lastTitlePage) return false;
  // One opening bracket is passed over, so "(Received 3 May" is compared as "received 3 may".
  if (text::startsWithOneOf(text, authorNoteOpeningBrackets))
    text = afterWhitespace(text::droppingFirstGraphemes(text, 1));
  const Text opening = text::lowercased(text::firstGraphemes(text, maxPhraseGraphemes));
  return text::startsWithAny(opening, authorNoteWordAnchors);
}

}  // namespace quirela::ReadingModeLayoutEngine
