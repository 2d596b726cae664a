#include "ink_placement/SpanSearch.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "document/BlockIdentity.hpp"
#include "document/BlockTextNormalizer.hpp"
#include "ink/BlockInkIdentity.hpp"
#include "platform/Lookup.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::InkPlacementResolver {
namespace {

// Lengths in this file count graphemes.
constexpr size_t keyLength = 12;
constexpr size_t maxKeyLines = 8;
// So much raw text settles a key. After an open bracket it takes more to see whether a citation is being removed.
constexpr size_t rawLengthForKey = 48;
constexpr size_t rawLengthForKeyWithBracket = 212;
// The end of a run can still change when a line is added; this much further back it no longer does.
constexpr size_t unsettledEnd = 12;

constexpr std::array<TextView, 2> runningTextKinds = {"paragraph", "reference"};

// Normalising lengthens a text a little at most, but can remove many citations.
bool isTooShortFor(size_t normalizedCount, size_t rawCount) { return rawCount + 16 < normalizedCount * 9 / 10; }
bool isTooLongFor(size_t normalizedCount, size_t rawCount) { return rawCount > normalizedCount * 3 / 2 + 200; }

bool hashesToBase(TextView normalized, const SpanContext& context) {
  return std::ranges::any_of(context.hashKinds, [&](TextView kind) {
    return BlockIdentity::idPrefix + BlockIdentity::contentHash(kind + "\n" + normalized) == context.base;
  });
}

}  // namespace

std::span<const TextView> spanHashKinds(std::optional<TextView> kindToken) {
  const std::span<const TextView> both = runningTextKinds;
  if (!kindToken) return both;
  if (*kindToken == "p") return both.first(1);
  return both.last(*kindToken == "ref" ? 1 : 0);
}

Text SpanSearch::startKey(size_t start) const {
  Text raw;
  size_t next = start;
  const auto keyAfter = [&](size_t rawLength) {
    while (next - start < maxKeyLines && lines_.isRunningText(next) && !text::hasAtLeastGraphemes(raw, rawLength)) {
      lines_.appendLastLine({start, next++}, raw);
    }
    return text::nfc(text::firstGraphemes(BlockTextNormalizer::normalize(raw), keyLength));
  };
  const Text key = keyAfter(rawLengthForKey);
  return text::contains(key, "(") || text::contains(key, "[") ? keyAfter(rawLengthForKeyWithBracket) : key;
}

SpanSearch::StartKeys SpanSearch::makeStartKeys() const {
  StartKeys keys;
  for (size_t line = 0; line < lines_.size(); ++line) {
    if (const Text key = startKey(line); !key.empty()) keys[std::string(key.bytes())].push_back(line);
  }
  return keys;
}

std::vector<size_t> SpanSearch::candidateStarts(TextView prefix) {
  const Text key = text::nfc(text::firstGraphemes(prefix, keyLength));
  if (key.empty() || options_.spanMaxStarts <= 0) return {};
  const auto most = static_cast<size_t>(options_.spanMaxStarts);
  const StartKeys& keys = memoized(startKeys_, [&] { return makeStartKeys(); });

  std::vector<size_t> starts;
  for (auto entry = keys.lower_bound(key.bytes()); entry != keys.end(); ++entry) {
    const auto& [lineKey, lines] = *entry;
    if (!lineKey.starts_with(key.bytes())) break;
    if (text::startsWith(lineKey, key)) std::copy_n(lines.begin(), std::min(lines.size(), most), back_inserter(starts));
  }
  stableSortBy(starts);
  starts.resize(std::min(starts.size(), most));
  return starts;
}

// Adds line after line until the text hashes to the old id or can no longer become the old text.
std::optional<Span> SpanSearch::spanFrom(size_t start, const SpanContext& context) const {
  const std::optional<size_t> oldCount = context.oldNormalizedCount;
  const size_t prefixCount = text::graphemeCount(context.prefix);
  const bool prefixIsWholeText = !oldCount && prefixCount < BlockInkIdentity::prefixLength;
  bool prefixIsTested = false;

  Text raw;
  for (size_t end = start; std::cmp_less(end - start, options_.spanMaxLines) && lines_.isRunningText(end); ++end) {
    lines_.appendLastLine({start, end}, raw);
    if (oldCount) {
      const size_t rawCount = text::graphemeCount(raw);
      if (isTooLongFor(*oldCount, rawCount)) break;
      if (isTooShortFor(*oldCount, rawCount)) continue;
    }
    const Text normalized = BlockTextNormalizer::normalize(raw);
    const size_t count = text::graphemeCount(normalized);
    if (count < prefixCount) continue;
    if (count == oldCount.value_or(count) && hashesToBase(normalized, context)) return Span{start, end};

    if (count < prefixCount + unsettledEnd) continue;
    if (!std::exchange(prefixIsTested, true) && !text::startsWith(normalized, context.prefix)) break;
    if (prefixIsWholeText && count > prefixCount + unsettledEnd) break;
  }
  return std::nullopt;
}

std::vector<Span> SpanSearch::findSpans(const SpanContext& context) {
  std::vector<Span> spans;
  for (const size_t start : candidateStarts(context.prefix)) {
    if (const auto span = spanFrom(start, context)) spans.push_back(*span);
  }
  const auto isElsewhere = [&](Span span) { return lines_[span.start].page != context.sourcePage; };
  if (!std::ranges::all_of(spans, isElsewhere)) std::erase_if(spans, isElsewhere);
  return spans;
}

}  // namespace quirela::InkPlacementResolver
