#include "ink_placement/SpanSearch.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "document/BlockIdentity.hpp"
#include "document/BlockTextNormalizer.hpp"
#include "ink/BlockInkIdentity.hpp"
#include "platform/Digests.hpp"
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

// A longer text is normalised piece by piece for its key, only until the key has settled.
constexpr size_t longestKeyedWhole = 4096;  // in bytes, as each piece after it

// Normalising lengthens a text a little at most, but can remove many citations.
bool isTooShortFor(size_t normalizedCount, size_t rawCount) { return rawCount + 16 < normalizedCount * 9 / 10; }
bool isTooLongFor(size_t normalizedCount, size_t rawCount) { return rawCount > normalizedCount * 3 / 2 + 200; }

// Whether the text of a growing run hashes to the old id with one of the kinds. Each kind's digest is carried over the
// settled part of the text as it settles, so that a test costs only what can still change.
class RunHashes {
 public:
  explicit RunHashes(std::span<const TextView> kinds) {
    for (const TextView kind : kinds) {
      Sha256& digest = digests_.emplace_back();
      digest.add(asBytes(kind.bytes()));
      digest.add(asBytes("\n"));
    }
  }

  void follow(const BlockTextNormalizer::GrowingText::Normalized& normalized) {
    const std::string_view settled = normalized.settled.bytes().substr(absorbed_);
    for (Sha256& digest : digests_) digest.add(asBytes(settled));
    absorbed_ += settled.size();
  }

  bool reach(TextView base, const BlockTextNormalizer::GrowingText::Normalized& normalized) const {
    return std::ranges::any_of(digests_, [&](Sha256 digest) {
      digest.add(asBytes(normalized.joiner.bytes()));
      digest.add(asBytes(normalized.tail.bytes()));
      return BlockIdentity::idPrefix + BlockIdentity::contentHash(digest) == base;
    });
  }

 private:
  std::vector<Sha256> digests_;
  size_t absorbed_ = 0;
};

// The first graphemes of the normalised text, as many as a key has. A long line would otherwise be normalised whole for
// each key that reaches it: those of the lines before it as well as its own.
Text keyOf(TextView raw) {
  const auto keyOfWhole = [&] {
    return text::nfc(text::firstGraphemes(BlockTextNormalizer::normalize(raw), keyLength));
  };
  if (raw.byteCount() <= longestKeyedWhole) return keyOfWhole();
  BlockTextNormalizer::GrowingText growing;
  const std::string_view bytes = raw.bytes();
  for (size_t at = 0; at < bytes.size();) {
    size_t end = std::min(at + longestKeyedWhole, bytes.size());
    while (end < bytes.size() && (static_cast<uint8_t>(bytes[end]) & 0xC0) == 0x80) ++end;  // not within a scalar
    growing.append(TextView(bytes.substr(at, end - at)));
    at = end;
    // The text that has settled is the start of the whole; a grapheme after the key's shows that the key's last one
    // is whole.
    if (growing.settledGraphemes() > keyLength) return text::nfc(text::firstGraphemes(growing.settled(), keyLength));
    // What has not settled is read again with each piece, as a grapheme that runs on is: past a piece of it, the
    // whole is normalised once instead.
    if (growing.unsettledBytes() > longestKeyedWhole) return keyOfWhole();
  }
  return text::nfc(text::firstGraphemes(growing.normalized().whole(), keyLength));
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
    return keyOf(raw);
  };
  const Text key = keyAfter(rawLengthForKey);
  return text::contains(key, "(") || text::contains(key, "[") ? keyAfter(rawLengthForKeyWithBracket) : key;
}

SpanSearch::StartKeys SpanSearch::makeStartKeys() const {
  StartKeys keys;
  for (size_t line = 0; line < lines_.size(); ++line) {
    if (const Text key = startKey(line); !key.empty()) keys.push_back({std::string(key.bytes()), line});
  }
  std::ranges::stable_sort(keys, {}, &StartKey::key);
  return keys;
}

std::vector<size_t> SpanSearch::candidateStarts(TextView prefix) {
  const Text key = text::nfc(text::firstGraphemes(prefix, keyLength));
  if (key.empty() || options_.spanMaxStarts <= 0) return {};
  const auto most = static_cast<size_t>(options_.spanMaxStarts);
  const StartKeys& keys = memoized(startKeys_, [&] { return makeStartKeys(); });

  std::vector<size_t> starts;
  const auto keyOf = [](const StartKey& each) -> std::string_view { return each.key; };
  const auto first = std::ranges::lower_bound(keys, key.bytes(), {}, keyOf);
  for (auto entry = first; entry != keys.end() && entry->key.starts_with(key.bytes());) {
    // Many lines can share a key, and only the first few of them are taken.
    const auto next = std::ranges::upper_bound(entry, keys.end(), std::string_view(entry->key), {}, keyOf);
    if (text::startsWith(entry->key, key)) {
      std::transform(entry, entry + std::min<std::ptrdiff_t>(next - entry, static_cast<std::ptrdiff_t>(most)),
                     back_inserter(starts), [](const StartKey& each) { return each.line; });
    }
    entry = next;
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

  BlockTextNormalizer::GrowingText run;
  RunHashes hashes(context.hashKinds);
  for (size_t end = start; std::cmp_less(end - start, options_.spanMaxLines) && lines_.isRunningText(end); ++end) {
    Text line;
    lines_.appendLastLine({start, end}, line);
    run.append(line);
    if (oldCount) {
      if (isTooLongFor(*oldCount, run.rawGraphemes())) break;
      if (isTooShortFor(*oldCount, run.rawGraphemes())) continue;
    }
    const BlockTextNormalizer::GrowingText::Normalized normalized = run.normalized();
    hashes.follow(normalized);
    const size_t count = normalized.graphemes;
    if (count < prefixCount) continue;
    if (count == oldCount.value_or(count) && hashes.reach(context.base, normalized)) return Span{start, end};

    if (count < prefixCount + unsettledEnd) continue;
    if (!std::exchange(prefixIsTested, true) && !text::startsWith(normalized.whole(), context.prefix)) break;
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
