/*
 * Follows the nesting of marked content, so that a glyph can be marked as part of an artifact or
 * as hidden by an ActualText. Each opened sequence inherits from the one around it, so traits()
 * needs to look only at the innermost. Artifact sequences also add a span of glyph indices to the
 * inventory, whose end is set when they close. A form has to run between enterForm() and
 * leaveForm(), which gets back the scope that the former returned; spans left open outside a form
 * need closeArtifacts().
 */
#include "pdf_content/MarkedContent.hpp"

#include <utility>

#include "pdf/TextString.hpp"
#include "platform/text/Operations.hpp"

namespace quirela {
namespace {

using Artifact = PageGlyphInventory::Artifact;
using RozIDU::Dictionary;

// A page that opens more sequences at once, or more artifact spans, than it keeps is truncated by the first it goes
// without that has an ActualText or is an artifact. The most that a page of the test corpus opens at once is 10, and
// the most spans it holds 7.
constexpr size_t maxOpenSequences = 65'536;
constexpr size_t maxArtifactSpans = 100'000;

// White space, the soft hyphen and the characters of zero width.
bool isInvisible(char32_t scalar) {
  return unicode::isWhitespace(scalar) || scalar == 0xAD || (scalar >= 0x200B && scalar <= 0x200D) ||
         scalar == 0x2060 || scalar == 0xFEFF;
}

Artifact::Kind artifactKind(const Dictionary& properties) {
  // Wins over any type: Pagination with the subtype Watermark is a watermark.
  if (keywordAt(properties, "Subtype") == "Watermark") return Artifact::Kind::watermark;
  // O is read only where Type gives no name. An unknown Type gives `other`, whatever O says.
  const std::string_view type = keywordAt(properties, properties.name("Type") ? "Type" : "O");
  if (type == "Pagination") return Artifact::Kind::pagination;
  if (type == "Watermark") return Artifact::Kind::watermark;
  if (type == "Layout") return Artifact::Kind::layout;
  if (type == "Page") return Artifact::Kind::page;
  return type == "Background" ? Artifact::Kind::background : Artifact::Kind::other;
}

}  // namespace

void MarkedContent::open(std::string_view tag, const Dictionary* properties) {
  if (sequences_.size() == maxOpenSequences) {
    // Glyphs in an unlisted sequence keep the traits of the innermost listed one.
    ++scope_.unlisted;
    if (tag == "Artifact" || (properties && actualText(*properties))) inventory_.truncated = true;
    return;
  }
  // The innermost sequence need not be the last in the list: when a form has ended one of its
  // caller's, that one still stands there. So the link is followed.
  const Sequence around = scope_.innermost ? sequences_[*scope_.innermost] : Sequence();
  Sequence sequence{scope_.innermost, around.actualText, around.inArtifact};
  if (const auto own = properties ? actualText(*properties) : std::nullopt) {
    ++inventory_.actualTextSpans;
    // An ActualText inside another is counted but changes nothing: text within an empty one stays
    // hidden.
    sequence.actualText = around.actualText.value_or(*own);
  }
  if (tag == "Artifact") {
    sequence.inArtifact = true;
    sequence.ownSpan = openSpan(properties);
  }
  sequences_.push_back(sequence);
  scope_.innermost = sequences_.size() - 1;
}

void MarkedContent::close() {
  // Unlisted sequences were opened after the listed ones, so they are the first to end.
  if (scope_.unlisted > 0) {
    --scope_.unlisted;
    return;
  }
  if (!scope_.innermost) return;
  const size_t closed = *scope_.innermost;
  scope_.innermost = sequences_[closed].outer;
  // The form has ended a sequence of its caller. Only the form's link moves outward; the entry and
  // its span stay for the caller. With a floor of 3, closing sequence 2 leaves all three in place.
  if (closed < scope_.floor) return;
  // From the floor upward the innermost sequence is the last one listed, so this is the one at
  // `closed`.
  closeSpan(sequences_.back());
  sequences_.pop_back();
}

MarkedContent::Scope MarkedContent::enterForm() {
  // The form takes over the innermost sequence and the unlisted count, so its glyphs inherit the
  // caller's traits and its first closings pair with the caller's unlisted sequences.
  return std::exchange(scope_, {sequences_.size(), scope_.innermost, scope_.unlisted});
}

void MarkedContent::leaveForm(Scope caller) {
  // Has to come first: it goes by the form's own floor, and the resize discards the record of
  // which spans are open.
  closeArtifacts();
  sequences_.resize(std::exchange(scope_, caller).floor);
}

void MarkedContent::closeArtifacts() {
  for (const Sequence& sequence : std::span(sequences_).subspan(scope_.floor)) closeSpan(sequence);
}

PageGlyph::Traits MarkedContent::traits() const {
  PageGlyph::Traits traits;
  if (!scope_.innermost) return traits;
  const Sequence& innermost = sequences_[*scope_.innermost];
  if (innermost.actualText == ActualText::nothing) traits.insert(PageGlyph::Traits::hiddenByActualText);
  if (innermost.inArtifact) traits.insert(PageGlyph::Traits::inArtifact);
  return traits;
}

size_t MarkedContent::spansLeft() const { return maxArtifactSpans - inventory_.artifacts.size(); }

std::optional<MarkedContent::ActualText> MarkedContent::readActualText(const Dictionary& properties) {
  const auto bytes = properties.string("ActualText");
  if (!bytes) return std::nullopt;
  // Trimming one end is enough, as all that matters is whether anything is left: a soft hyphen and
  // a space leave nothing, while a space and an "a" count as text.
  return text::trimmedStart(RozIDU::textString(*bytes), isInvisible).empty() ? ActualText::nothing : ActualText::text;
}

std::optional<MarkedContent::ActualText> MarkedContent::actualText(const Dictionary& properties) {
  // The cache goes by address, and a short-lived dictionary could leave its address to another,
  // which would then get the wrong answer. So only those that resources name are cached.
  const bool isWrittenInContent = properties.key() == 0;
  return isWrittenInContent ? readActualText(properties) : namedActualTexts_.get(properties, readActualText);
}

// A property list written in the content lives no longer than its page.
SharedNames::Shared MarkedContent::subtypeOf(const Dictionary& properties, TextView subtype) {
  const bool isWrittenInContent = properties.key() == 0;
  return isWrittenInContent ? std::make_shared<const Text>(Text::repairing(subtype.bytes())) : names_(subtype.bytes());
}

std::optional<size_t> MarkedContent::openSpan(const Dictionary* properties) {
  if (inventory_.artifacts.size() == maxArtifactSpans) {
    inventory_.truncated = true;
    // The sequence still marks its glyphs as inside an artifact; only the span is missing, and
    // closeSpan() passes over it.
    return std::nullopt;
  }
  const int64_t nextGlyph = std::ssize(inventory_.glyphs);
  // Starts out empty, with an exclusive upper end: opened after 40 glyphs it is 40 to 40, and
  // closing it 5 glyphs later makes it 40 to 45.
  Artifact span{.glyphs = {nextGlyph, nextGlyph}};
  if (properties) {
    span.kind = artifactKind(*properties);
    if (const auto subtype = properties->name("Subtype")) span.subtype = subtypeOf(*properties, *subtype);
  }
  inventory_.artifacts.push_back(std::move(span));
  return inventory_.artifacts.size() - 1;
}

void MarkedContent::closeSpan(const Sequence& sequence) {
  if (sequence.ownSpan) inventory_.artifacts[*sequence.ownSpan].glyphs.upper = std::ssize(inventory_.glyphs);
}

}  // namespace quirela
