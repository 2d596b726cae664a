// Skeletons, and what is worked out once about a stamp: its name part, its edges and its index.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "annotations/MarginStampFragments.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::MarginStampFragments {
namespace {

// Reduces the text of a stamp to a skeleton of lower-case keys without spaces or hyphens, each key
// paired with the index of the scalar it came from. From a stamp whose keys contain "download" it
// then builds a record: the name's range, the edges, an index of adjacent key pairs and the
// matchers. Ranges and edges in a record count keys, not scalars; Skeleton::key translates between
// the two. The order of the steps matters, since edges inside the name are dropped before the
// matchers are made from those left.
constexpr std::u32string_view download = U"download";

bool leavesNoKey(char32_t scalar) { return isSpace(scalar) || isIgnorable(scalar); }

// One scalar may give several keys or none: the ligature U+FB01 gives "f" and "i", and "é" gives
// "e", its accent being a nonspacing mark. Spaces are tested for again because a decomposition can
// hold one, as that of U+00A8 does.
void appendKeysBeyondAscii(std::u32string& keys, char32_t scalar) {
  const Text folded = text::lowercased(text::nfkd(Text::fromScalars({&scalar, 1})));
  for (const char32_t key : text::scalars(folded)) {
    if (!leavesNoKey(key) && unicode::category(key) != unicode::Category::Mn) keys += key;
  }
}

struct Word {
  Range scalars;
  Text lowercased;
};

std::vector<Word> wordsOf(std::u32string_view stamp) {
  std::vector<Word> words;
  size_t start = 0;
  // Runs one past the last scalar so that a word at the very end is closed too; runs of whitespace
  // give empty words, which are skipped.
  for (size_t end = 0; end <= stamp.size(); ++end) {
    if (end < stamp.size() && !unicode::isWhitespace(stamp[end])) continue;
    const std::u32string_view word = stamp.substr(start, end - start);
    if (!word.empty()) words.push_back({{start, end}, text::lowercased(Text::fromScalars(word))});
    start = end + 1;
  }
  return words;
}

bool speaksOfDownload(const Word& word) { return text::startsWith(word.lowercased, "download"); }
bool opensName(const Word& word) { return word.lowercased == "by" || word.lowercased == "via"; }
bool closesName(const Word& word) { return word.lowercased == "on" || word.lowercased == "at"; }

// "Downloaded ... by NAME on ..."
std::optional<Range> name(std::u32string_view stamp, const Skeleton& shape) {
  const auto words = wordsOf(stamp);
  const auto verb = std::find_if(words.begin(), words.end(), speaksOfDownload);
  // With no verb this search starts at the end and finds nothing, so the one test below covers
  // both cases.
  const auto opener = std::find_if(verb, words.end(), opensName);
  if (opener == words.end()) return std::nullopt;

  const auto first = std::next(opener);
  // Without a closing word the name runs to the end of the stamp.
  const auto closer = std::find_if(first, words.end(), closesName);
  if (first == closer) return std::nullopt;

  // In "Downloaded by Al Bo on 3 May" the name covers scalars 14 to 19, which become keys 12 to
  // 16. A name of nothing but hyphens has no keys and counts as absent.
  const Range keys{shape.key(first->scalars.start), shape.key(std::prev(closer)->scalars.end)};
  return keys.length() > 0 ? std::optional(keys) : std::nullopt;
}

// The first key of each new line and of each new sentence.
std::vector<size_t> edgesOf(std::u32string_view stamp, const Skeleton& shape) {
  std::vector<size_t> edges;
  bool spaced = false;
  bool stopped = false;
  for (size_t index = 0; index < stamp.size(); ++index) {
    const char32_t scalar = stamp[index];
    if (isIgnorable(scalar)) continue;
    const bool opensSentence = spaced && stopped && unicode::isUppercase(scalar);
    // A newline leaves no key itself, so this gives the first key after it. Blank lines repeat an
    // edge, and an edge may be 0 or the number of keys; addMatchers sorts these out.
    if (opensSentence || unicode::isNewline(scalar)) edges.push_back(shape.key(index));
    spaced = isSpace(scalar);
    // Kept across spaces, so several of them may stand between the full stop and the capital.
    if (!spaced) stopped = scalar == '.' || scalar == '!' || scalar == '?';
  }
  return edges;
}

// Real stamps have a handful of lines and sentences. The matchers of a long stamp with many would outweigh any text
// they are used on: each edge costs the stamp's length again, so a stamp keeps them only while they come to at most
// thirty-two times its own keys, and never more than eight million keys, which with their agreements take 64 MiB.
constexpr size_t maxMatcherKeys = size_t{1} << 23;
constexpr size_t maxMatcherKeysPerKey = 32;

EdgeMatcher matcher(size_t edge, std::u32string keys) {
  // Must be worked out before the keys are moved away in the next line.
  std::vector<uint32_t> agreement = zFunction(keys);
  return {.edge = edge, .keys = std::move(keys), .agreement = std::move(agreement)};
}

// An opening matcher holds the keys from an edge to the end, a closing one those before an edge,
// reversed. The whole stamp always counts as one of each.
void addMatchers(Record& record) {
  const std::u32string_view keys = record.keys;
  std::vector<size_t> openings{0};
  std::vector<size_t> closings;
  for (const size_t edge : record.edges) {
    if (edge > 0 && edge < keys.size()) openings.push_back(edge), closings.push_back(edge);
  }
  closings.push_back(keys.size());
  // Removing neighbours is enough, because the edges come in ascending order.
  openings.erase(std::unique(openings.begin(), openings.end()), openings.end());
  closings.erase(std::unique(closings.begin(), closings.end()), closings.end());

  size_t matched = 0;
  // An inner edge costs its suffix and its prefix, together one stamp length, and the whole stamp
  // costs two. The limit of thirty-two lengths therefore allows thirty distinct inner edges;
  // beyond it both lists stay empty.
  for (const size_t edge : openings) matched += keys.size() - edge;
  for (const size_t edge : closings) matched += edge;
  if (matched > maxMatcherKeys || matched > maxMatcherKeysPerKey * keys.size()) return;

  record.openings.reserve(openings.size());
  record.closings.reserve(closings.size());
  for (const size_t edge : openings) record.openings.push_back(matcher(edge, std::u32string(keys.substr(edge))));
  for (const size_t edge : closings) {
    std::u32string reversed(keys.substr(0, edge));
    std::reverse(reversed.begin(), reversed.end());
    record.closings.push_back(matcher(edge, std::move(reversed)));
  }
}

}  // namespace

// Entry i is how many keys from i on agree with the start of the pattern: "aabaa" gives 5, 1, 0,
// 2, 1.
std::vector<uint32_t> zFunction(std::u32string_view pattern) {
  std::vector<uint32_t> agreement(pattern.size());
  if (pattern.empty()) return agreement;
  agreement[0] = static_cast<uint32_t>(pattern.size());
  for (size_t index = 1, boxStart = 0, boxEnd = 0; index < pattern.size(); ++index) {
    // The box is the stretch reaching furthest right that is known to equal the pattern's start,
    // so an earlier answer is reused, capped where the box ends. Since that end never moves back,
    // the whole takes linear time.
    size_t length = index < boxEnd ? std::min<size_t>(agreement[index - boxStart], boxEnd - index) : 0;
    while (index + length < pattern.size() && pattern[index + length] == pattern[length]) ++length;
    agreement[index] = static_cast<uint32_t>(length);
    if (index + length > boxEnd) boxStart = index, boxEnd = index + length;
  }
  return agreement;
}

bool isSpace(char32_t scalar) {
  if (scalar < 0x80) return ascii::isWhitespace(scalar);
  return (scalar >= 0x2000 && scalar <= 0x200B) || unicode::isNewline(scalar) || scalar == 0x00A0 || scalar == 0x1680 ||
         scalar == 0x202F || scalar == 0x205F || scalar == 0x3000;
}

// Together with dropped spaces this lets a word broken over a line, "down-" and "load", give the
// same keys as "download".
bool isIgnorable(char32_t scalar) {
  if (scalar < 0x80) return scalar == '-';
  constexpr std::u32string_view others = U"\u00AD\u200B\u200C\u200D\u2060\u2212\uFE58\uFE63\uFEFF\uFF0D\xFFFE";
  return (scalar >= 0x2010 && scalar <= 0x2015) || others.find(scalar) != others.npos;
}

// Counts the keys from scalars before this one. For a scalar that left no key that is the next
// key's position, and past the last key it is the number of keys.
size_t Skeleton::key(size_t scalar) const {
  return static_cast<size_t>(std::lower_bound(scalarIndex.begin(), scalarIndex.end(), scalar) - scalarIndex.begin());
}

// Gives the same answer in steps that double from a known position, so a near one is cheap. `from`
// must not lie beyond the answer, or `from` itself comes back. From 10 to an answer of 15 it tries
// 10, 12 and 16, then searches from 13.
size_t Skeleton::key(size_t scalar, size_t from) const {
  size_t low = from;
  size_t step = 1;
  // Every key before `low` comes from an earlier scalar; the one at `low + step - 1` is the next that is tried.
  while (low + step <= scalarIndex.size() && scalarIndex[low + step - 1] < scalar) low += step, step *= 2;
  const auto first = scalarIndex.begin() + static_cast<std::ptrdiff_t>(low);
  const auto last = scalarIndex.begin() + static_cast<std::ptrdiff_t>(std::min(low + step, scalarIndex.size()));
  return static_cast<size_t>(std::lower_bound(first, last, scalar) - scalarIndex.begin());
}

Skeleton skeleton(std::u32string_view scalars) {
  if (scalars.size() > UINT32_MAX) throw std::length_error("too many scalars for a skeleton");
  Skeleton shape;
  shape.keys.reserve(scalars.size());
  shape.scalarIndex.reserve(scalars.size());
  for (size_t index = 0; index < scalars.size(); ++index) {
    const char32_t scalar = scalars[index];
    if (leavesNoKey(scalar)) continue;
    if (scalar < 0x80) {
      shape.keys += ascii::lowercased(scalar);
      shape.scalarIndex.push_back(static_cast<uint32_t>(index));
    } else {
      appendKeysBeyondAscii(shape.keys, scalar);
      // Gives every key just added the same scalar index, or does nothing if none was, so both
      // arrays stay equally long.
      shape.scalarIndex.resize(shape.keys.size(), static_cast<uint32_t>(index));
    }
  }
  return shape;
}

PairStarts::PairStarts(std::u32string_view keys) {
  // Each array is made at its size at once: a page holds thousands of stamps, and each one's arrays live as long.
  std::vector<std::pair<uint64_t, uint32_t>> occurrences;
  occurrences.reserve(keys.size());
  for (size_t position = 0; position + 1 < keys.size(); ++position) {
    occurrences.emplace_back(pair(keys[position], keys[position + 1]), static_cast<uint32_t>(position));
  }
  // Orders by pair and then by position, so the positions of one pair ascend.
  std::ranges::sort(occurrences);
  size_t pairCount = 0;
  for (size_t index = 0; index < occurrences.size(); ++index) {
    if (index == 0 || occurrences[index].first != occurrences[index - 1].first) ++pairCount;
  }
  pairs_.reserve(pairCount);
  ends_.reserve(pairCount);
  positions_.reserve(occurrences.size());
  for (const auto& [adjacent, position] : occurrences) {
    if (pairs_.empty() || pairs_.back() != adjacent) {
      // A pair's end is known only when the next pair begins; the last one is added after the
      // loop. For "abab", with "ab" sorted first, the positions are 0, 2, 1 and the ends 2, 3.
      if (!pairs_.empty()) ends_.push_back(static_cast<uint32_t>(positions_.size()));
      pairs_.push_back(adjacent);
    }
    positions_.push_back(position);
  }
  if (!pairs_.empty()) ends_.push_back(static_cast<uint32_t>(positions_.size()));
}

// The span points into this object's own array and must not outlive it; a pair that does not occur
// gives an empty one.
std::span<const uint32_t> PairStarts::of(uint64_t keys) const {
  const auto found = std::ranges::lower_bound(pairs_, keys);
  if (found == pairs_.end() || *found != keys) return {};
  const auto index = static_cast<size_t>(found - pairs_.begin());
  const uint32_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::span(positions_).subspan(begin, ends_[index] - begin);
}

std::optional<Record> downloadRecord(std::u32string_view stamp) {
  const Skeleton shape = skeleton(stamp);
  // Looks at keys, so "Down-load" passes as well, though its record gets no name, as that needs a
  // word beginning with "download".
  if (shape.keys.find(download) == std::u32string::npos) return std::nullopt;

  Record record{.keys = shape.keys, .edges = edgesOf(stamp, shape), .name = name(stamp, shape)};
  // The full stop after an initial ends no sentence.
  if (const auto& name = record.name) {
    // In "Downloaded by J. Smith on 3 May" the name is keys 12 to 19 and the edge at 14 goes.
    // Edges exactly at either end of the name stay.
    std::erase_if(record.edges, [&](size_t edge) { return name->start < edge && edge < name->end; });
  }
  record.starts = PairStarts(record.keys);
  addMatchers(record);
  return record;
}

}  // namespace quirela::MarginStampFragments
