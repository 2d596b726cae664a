// Every caption should have a number of its own and a float to go with it.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "document/audit/Checks.hpp"
#include "estimator/scholarly_text/CJKText.hpp"
#include "estimator/scholarly_text/CaptionLabel.hpp"
#include "platform/text/Operations.hpp"
#include "platform/text/Pattern.hpp"

namespace quirela::DocumentStructureAudit {
namespace {

// Fewer repeated keys than this cannot be told from a slip.
constexpr size_t minKeysOfRepeatedList = 3;

// Takes a label with its number and then, past at most one mark and one opening bracket, the word
// of continuation. "Table 2 (continued)" and "Fig. S3a, cont." match, but "Figure 4. Results,
// continued" does not, as another word comes between. The Chinese forms need no number.
constinit const Pattern continuedCaptionPattern(
    R"(^\s*(?:(?:figure|fig\.?|table|tab\.?|scheme|chart|plate|box)\s*[a-z]{0,2}[0-9]+(?:[.\-–][0-9]+)*[a-z]?)"
    R"(\s*[.:,|]?\s*[(\[]?\s*(?:continued\b|cont\.|cont['’]d\b)|(?:续|續)(?:表|图|圖)))",
    Pattern::caseInsensitive);

using CaptionsByKey = std::map<Text, BlockList>;

// The pattern is cubic in a run of blanks, and one blank serves it as well as many.
bool continuesItsFloat(const DocumentBlock& caption) {
  return continuedCaptionPattern.occursIn(text::collapsingWhitespace(caption.textOrEmpty()));
}

// The middle value keeps a caption that opens in another script but quotes a CJK glyph from
// passing for either half of a bilingual pair.
enum class Script : uint8_t { opensInCJK, holdsCJK, withoutCJK };

Script scriptOf(const DocumentBlock& caption) {
  const auto first = text::firstScalar(text::trimmedStart(caption.textOrEmpty()));
  if (first && CJKText::isCJKLayoutGlyph(*first)) return Script::opensInCJK;
  const bool holdsCJK = std::ranges::any_of(text::scalars(caption.textOrEmpty()), CJKText::isCJKLayoutGlyph);
  return holdsCJK ? Script::holdsCJK : Script::withoutCJK;
}

// Exempts just a pair on one page, one opening in CJK and the other without any, in either order.
// Two captions without quads both count as on page 0 and so pass the page test.
bool isOneCaptionInTwoLanguages(const BlockList& captions, OncePerBlock<Script>& script) {
  if (captions.size() != 2 || firstPage(*captions[0]) != firstPage(*captions[1])) return false;
  const auto translates = [&](const DocumentBlock* original, const DocumentBlock* translation) {
    return script(*original) == Script::opensInCJK && script(*translation) == Script::withoutCJK;
  };
  return translates(captions[0], captions[1]) || translates(captions[1], captions[0]);
}

// In model order.
BlockList captionsAmong(const std::vector<BlockSummary>& blocks) {
  BlockList captions;
  for (const BlockSummary& block : blocks) {
    if (block.kind == DocumentBlockKind::caption) captions.push_back(block.block);
  }
  return captions;
}

// The captions of each key, in rank order.
CaptionsByKey keysReadTwice(const Subject& subject) {
  const DocumentAST& ast = subject.ast;
  const BlockList captions = captionsAmong(subject.blocks);
  const BlockIndex index(captions);
  CaptionsByKey groups;
  for (const DocumentBlock* caption : inRankOrder(captions)) {
    if (auto key = CaptionLabel::captionKey(caption->textOrEmpty())) groups[*key].push_back(index.find(caption->id));
  }
  OncePerBlock<bool> isContinuation(ast, continuesItsFloat);
  for (auto& [key, group] : groups) {
    // Continuations go first, because the bilingual test below takes exactly two captions. "Table
    // 2" with "Table 2 (continued)" shrinks to one caption and is dropped below, as is a group
    // left empty.
    if (group.size() > 1) std::erase_if(group, [&](const DocumentBlock* caption) { return isContinuation(*caption); });
  }
  OncePerBlock<Script> script(ast, scriptOf);
  std::erase_if(groups, [&](const auto& group) {
    return group.second.size() < 2 || isOneCaptionInTwoLanguages(group.second, script);
  });
  return groups;
}

// Manuscripts list all their captions once, and print them again with the figures.
bool isWholeListRepeated(const CaptionsByKey& groups, const Subject& subject) {
  if (groups.size() < minKeysOfRepeatedList) return false;
  std::unordered_map<TextView, size_t> positions;
  for (const BlockSummary* block : subject.ordered) {
    // The size is read before the insertion, so positions run 0, 1, 2 over the captions alone, and
    // a repeated id keeps its first.
    if (block->kind == DocumentBlockKind::caption) positions.try_emplace(block->id, positions.size());
  }
  size_t lastFirst = 0;
  size_t firstSecond = positions.size();
  for (const auto& [key, group] : groups) {
    lastFirst = std::max(lastFirst, positions.at(group[0]->id));
    firstSecond = std::min(firstSecond, positions.at(group[1]->id));
  }
  // Every first copy must precede every second. Firsts at 0, 1, 2 and seconds at 3, 4, 5 give 2 <
  // 3, a repeated list; firsts at 0, 2, 4 and seconds at 1, 3, 5 give 4 < 1, so those are
  // reported. `group[1]` exists because `keysReadTwice` drops smaller groups.
  return lastFirst < firstSecond;
}

}  // namespace

void findCaptionsReadTwice(const Subject& subject, Findings& findings) {
  const CaptionsByKey groups = keysReadTwice(subject);
  if (isWholeListRepeated(groups, subject)) return;
  for (const auto& [key, group] : groups) {
    // Both copies are reported, since nothing here tells which one was misread.
    for (const DocumentBlock* caption : group) findings.push_back(findingAbout(*caption, Code::capDuplicateKey, key));
  }
}

void findCaptionsWithoutFigure(const Subject& subject, Findings& findings) {
  for (const BlockSummary* block : subject.ordered) {
    if (block->kind != DocumentBlockKind::caption) continue;
    const TextView text = block->text;
    if (subject.figureRegions.contains(block->id) || CaptionLabel::isExcusedFromRegion(text)) continue;
    // A caption whose text yields no key is still reported, without one.
    findings.push_back(findingAbout(*block, Code::capWithoutFigure, CaptionLabel::captionKey(text)));
  }
}

}  // namespace quirela::DocumentStructureAudit
