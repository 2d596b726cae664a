/*
 * Tests whether an offset into an old block's text still marks the same place in a run of new
 * lines. `holds` takes the run's text and first normaliser change from a cache kept per span, then
 * requires equal raw text if the bucket has a unique basis, or else an offset before that change.
 * The search for repeats on the span's pages comes last, and its answer is cached too.
 */
#include "ink_placement/SpanProof.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "document/BlockTextNormalizer.hpp"
#include "ink_placement/BucketEvidence.hpp"
#include "platform/Lookup.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::InkPlacementResolver {
namespace {

// Spelling counts, and so do overlapping occurrences.
bool occursMoreThan(int allowed, TextView needle, TextView haystack) {
  std::string_view rest = haystack.bytes();
  for (int count = 0; count <= allowed; ++count) {
    const size_t found = rest.find(needle.bytes());
    if (found == rest.npos) return false;
    // Stepping one grapheme past a match's start, not past its end, finds "aa" twice in "aaa".
    rest = text::droppingFirstGraphemes(rest.substr(found), 1).bytes();
  }
  return true;
}

// With no page from the basis or `oldPage`, every page passes; with a first page but no last one,
// only that page does.
bool liesOnOldPages(int64_t page, const Bucket& bucket) {
  const auto first = bucket.basis->page ? bucket.basis->page : oldPage(bucket);
  return !first || PageRange::between(*first, bucket.basis->lastPage.value_or(*first)).contains(page);
}

}  // namespace

std::optional<int64_t> firstNormalizerChange(TextView raw) {
  const Text normalized = BlockTextNormalizer::normalize(raw);
  std::string_view rest = normalized.bytes();
  int64_t offset = 0;
  // Starting as if after whitespace makes a leading space a change at 0; in "a  b" the second
  // space is one, at 2.
  bool followsWhitespace = true;
  for (const Grapheme character : text::graphemes(raw)) {
    const auto units = static_cast<int64_t>(text::utf16Count(character));
    const bool isWhitespace = character.isWhitespace();
    if (isWhitespace && (followsWhitespace || units > 1)) return offset;
    const Text fold = isWhitespace ? Text(" ") : BlockTextNormalizer::folded(character);
    // An empty fold needs its own test, since every string starts with an empty one.
    if (fold.empty() || !rest.starts_with(fold.bytes())) return offset;
    rest.remove_prefix(fold.byteCount());
    offset += units;
    followsWhitespace = isWhitespace;
  }
  return std::nullopt;
}

bool SpanProof::holds(Span span, int64_t offset, const Bucket& bucket, bool repeats) {
  RunCheck& check = runCheck(span);
  const int64_t page = lines_[span.start].page;
  if (const ReadingInkBasis* basis = uniqueBasis(bucket)) {
    if (basis->text->bytes() != check.text.bytes() || !liesOnOldPages(page, bucket)) return false;
    if (!repeats) return true;
  } else if (oldPage(bucket).value_or(page) != page || (check.firstChange && offset >= *check.firstChange)) {
    return false;
  }
  return memoized(check.isUnique, [&] { return isUnique(span, check.text); });
}

SpanProof::RunCheck& SpanProof::runCheck(Span span) {
  if (const auto known = runChecks_.find(span); known != runChecks_.end()) return known->second;
  Text text = lines_.runText(span);
  const auto firstChange = firstNormalizerChange(text);
  // A map's entries stay put as others are added, so `holds` can fill in `isUnique` through this
  // reference.
  return runChecks_.emplace(span, RunCheck{std::move(text), firstChange}).first->second;
}

// On the span's pages its text occurs nowhere but, if the span lies within one block, once in that block.
bool SpanProof::isUnique(Span span, TextView runText) {
  const Text needle = BlockTextNormalizer::normalize(runText);
  if (needle.empty()) return false;
  const auto blockRepeats = [&](size_t block) {
    // A span whose ends lie in different blocks gets no allowance: a single occurrence in either
    // block is a repeat.
    const bool holdsSpan = block == lines_[span.start].block && block == lines_[span.end].block;
    return occursMoreThan(holdsSpan ? 1 : 0, needle, texts_.ofBlock(block));
  };
  const auto unshownRepeats = [&](size_t unshown) { return occursMoreThan(0, needle, texts_.ofUnshown(unshown)); };

  std::set<int64_t> pages;
  for (size_t line = span.start; line <= span.end; ++line) pages.insert(lines_[line].page);
  return std::ranges::none_of(pages, [&](int64_t page) {
    return blocks_.textBlocks().anyOn(PageRange::only(page), blockRepeats) ||
           blocks_.unshownTexts().anyOn(PageRange::only(page), unshownRepeats);
  });
}

}  // namespace quirela::InkPlacementResolver
