// A paragraph that mentions "Figure 7" in a paper without such a caption shows that a caption was missed, unless it
// speaks of another document's figure.
#include <algorithm>
#include <set>

#include "document/audit/Checks.hpp"
#include "estimator/scholarly_text/CaptionLabel.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::DocumentStructureAudit {
namespace {

using CaptionLabel::Mention;

constexpr TextView supplementSeries = "S";
// What may stand between a citation and a mention of the cited work's float, and how far back the bracket may be.
constexpr std::u16string_view unitsAfterCitation = u" (,\u00A0";
constexpr size_t maxUnitsBackToCitation = 4;

// "SI" for "si4".
Text letterSeries(TextView number) { return text::uppercased(text::prefixWhile(number, &Grapheme::isLetter)); }

// The floats that the document's captions name.
class CaptionedFloats {
 public:
  explicit CaptionedFloats(const DocumentAST& ast) {
    for (const DocumentBlock& block : ast.blocks) {
      if (block.kind == DocumentBlockKind::caption) add(block.textOrEmpty());
    }
  }

  // "Figure 3.2" may be a part of figure 3.
  bool include(const Mention& mention, const Text& key) const {
    if (keys_.contains(key)) return true;
    const TextView wholeNumber = text::prefixWhile(mention.number, &Grapheme::isNumber);
    return text::startsWith(mention.number.bytes().substr(wholeNumber.byteCount()), ".") &&
           keys_.contains(CaptionLabel::key(mention.labelWord, wholeNumber));
  }

  // A paper mentions "Figure S4" of its supplement, and a supplement "Figure 3" of its paper.
  bool couldInclude(TextView number) const {
    return CaptionLabel::isLettered(number) ? series_.contains(letterSeries(number)) : !isASupplement();
  }

 private:
  void add(TextView captionText) {
    const auto key = CaptionLabel::captionKey(captionText);
    if (!key) return;
    keys_.insert(*key);
    if (CaptionLabel::captionNumberIsLettered(captionText)) {
      series_.insert(letterSeries(key->bytes().substr(key->bytes().find('-') + 1)));
    } else {
      hasPlainNumbers_ = true;
    }
  }

  bool isASupplement() const {
    return !hasPlainNumbers_ && series_.size() == 1 && *series_.begin() == supplementSeries;
  }

  std::set<Text> keys_;
  std::set<Text> series_;
  bool hasPlainNumbers_ = false;
};

// "[12], Fig. 3".
bool followsACitation(std::u16string_view units, size_t location) {
  const size_t reach = std::min(location, maxUnitsBackToCitation);
  const std::u16string_view before = units.substr(location - reach, reach);
  const size_t last = before.find_last_not_of(unitsAfterCitation);
  return last != std::u16string_view::npos && before[last] == u']';
}

bool isCapitalised(TextView word) {
  const auto first = text::firstGrapheme(word);
  return first && first->isUppercase();
}

std::set<Text> orphanKeysIn(TextView paragraph, const CaptionedFloats& floats) {
  std::set<Text> orphans;
  std::u16string units;
  for (const Mention& mention : CaptionLabel::mentionMatches(paragraph)) {
    if (!isCapitalised(mention.labelWord)) continue;
    Text key = CaptionLabel::key(mention.labelWord, mention.number);
    if (floats.include(mention, key) || !floats.couldInclude(mention.number)) continue;
    if (units.empty()) units = text::utf16(paragraph);
    if (!followsACitation(units, mention.range.start)) orphans.insert(std::move(key));
  }
  return orphans;
}

}  // namespace

void findOrphanMentions(const Subject& subject, Findings& findings) {
  const CaptionedFloats floats(subject.ast);
  for (const DocumentBlock& block : subject.ast.blocks) {
    if (block.kind != DocumentBlockKind::paragraph || block.verbatim.value_or(false)) continue;
    for (const Text& key : orphanKeysIn(block.textOrEmpty(), floats)) {
      findings.push_back(findingAbout(block, Code::capOrphanMention, key));
    }
  }
}

}  // namespace quirela::DocumentStructureAudit
