// The search: find the maximal runs of keys that a text shares with a stamp, and judge which of them are pieces of the
// stamp rather than words that the paper happens to use too.
#include "annotations/MarginStampFragments.hpp"

#include <algorithm>

#include "platform/Sorting.hpp"

namespace quirela::MarginStampFragments {
namespace {

// In keys. The reader's name is unlikely to occur in the paper, so a piece that touches it may be shorter.
constexpr size_t minPieceLength = 24;
constexpr size_t minNamedPieceLength = 12;

// Keys that are the same in the text and in a record.
struct Run {
  size_t textStart = 0;
  size_t recordStart = 0;
  size_t length = 0;

  size_t textEnd() const { return textStart + length; }
  size_t recordEnd() const { return recordStart + length; }

  void dropFirstKey() { *this = {textStart + 1, recordStart + 1, length - 1}; }
  void dropLastKey() { --length; }
};

struct Candidate {
  Range keys;
  Range scalars;

  bool beats(const Candidate& other) const {
    return keys.length() != other.keys.length() ? keys.length() > other.keys.length() : keys.start < other.keys.start;
  }
};

class SearchedText {
 public:
  explicit SearchedText(std::u32string_view scalars) : scalars_(scalars), shape_(skeleton(scalars)) {}

  std::u32string_view keys() const { return shape_.keys; }

  Range scalarsOf(const Run& run) const {
    return {shape_.scalarIndex[run.textStart], shape_.scalarIndex[run.textEnd() - 1] + 1};
  }

  bool startsWord(size_t key) const {
    if (splitsScalar(key)) return false;
    const size_t start = backOver(shape_.scalarIndex[key], joinsWord);
    return start == 0 || isSpace(scalars_[start - 1]);
  }

  // `key` is one past the last key of the word.
  bool endsWord(size_t key) const {
    if (splitsScalar(key)) return false;
    const size_t end = forwardOver(shape_.scalarIndex[key - 1] + 1, joinsWord);
    return end == scalars_.size() || isSpace(scalars_[end]);
  }

  size_t backOver(size_t index, bool (*isSkipped)(char32_t)) const {
    while (index > 0 && isSkipped(scalars_[index - 1])) --index;
    return index;
  }

  size_t forwardOver(size_t index, bool (*isSkipped)(char32_t)) const {
    while (index < scalars_.size() && isSkipped(scalars_[index])) ++index;
    return index;
  }

 private:
  static bool joinsWord(char32_t scalar) { return isIgnorable(scalar) && !isSpace(scalar); }

  bool splitsScalar(size_t key) const {
    return key > 0 && key < shape_.keys.size() && shape_.scalarIndex[key - 1] == shape_.scalarIndex[key];
  }

  std::u32string_view scalars_;
  Skeleton shape_;
};

size_t minRunLength(const Record& record) { return std::min(record.keys.size(), minNamedPieceLength); }

// A run of n keys holds n - 1 pairs, so looking up every (n - 1)th pair of the text meets each run worth judging.
size_t probeStride(const Record& record) { return minRunLength(record) - 1; }

// The maximal runs that this probe is the first to meet, in the order of their starts. Those of all probes together
// can be as many as the text's length times the stamp's.
std::vector<Run> maximalRunsAt(size_t probe, std::u32string_view text, const Record& record) {
  const auto starts = record.starts.find(pair(text[probe], text[probe + 1]));
  if (starts == record.starts.end()) return {};
  const std::u32string_view stamp = record.keys;
  const size_t stride = probeStride(record);

  std::vector<Run> runs;
  for (const size_t start : starts->second) {
    const size_t mostBehind = std::min({stride, probe, start});
    size_t behind = 0;
    while (behind < mostBehind && text[probe - behind - 1] == stamp[start - behind - 1]) ++behind;
    if (behind == stride) continue;  // the previous probe met this run

    const auto first = text.begin() + (probe - behind);
    const auto last = std::mismatch(text.begin() + probe, text.end(), stamp.begin() + start, stamp.end()).first;
    const Run run{probe - behind, start - behind, static_cast<size_t>(last - first)};
    if (run.length >= minRunLength(record)) runs.push_back(run);
  }
  stableSortBy(runs, [](const Run& run) { return std::pair(run.textStart, run.recordStart); });
  return runs;
}

bool isEdge(const Record& record, size_t key) {
  return key == 0 || key == record.keys.size() || std::binary_search(record.edges.begin(), record.edges.end(), key);
}

bool isConvincing(const Run& run, const Record& record) {
  const bool isWhole = run.length == record.keys.size();
  const bool holdsName = record.name && run.recordStart < record.name->end && record.name->start < run.recordEnd();
  return isWhole || run.length >= (holdsName ? minNamedPieceLength : minPieceLength);
}

// A piece has at least one end on an edge of the stamp. Its other end may have run on into the paper's own words by
// chance, so it is cut back to a whole word.
std::optional<Candidate> judged(Run run, const Record& record, const SearchedText& text) {
  const bool atStart = isEdge(record, run.recordStart);
  const bool atEnd = isEdge(record, run.recordEnd());
  if (!atStart && !atEnd) return std::nullopt;

  while (!atEnd && run.length > 0 && !text.endsWord(run.textEnd())) run.dropLastKey();
  while (!atStart && run.length > 0 && !text.startsWord(run.textStart)) run.dropFirstKey();
  if (!isConvincing(run, record)) return std::nullopt;

  Range scalars = text.scalarsOf(run);
  if (!atStart) scalars.start = text.backOver(scalars.start, isIgnorable);
  if (!atEnd) scalars.end = text.forwardOver(scalars.end, isIgnorable);
  return Candidate{{run.textStart, run.textEnd()}, scalars};
}

}  // namespace

std::optional<Range> piece(std::span<const Record* const> records, std::u32string_view scalars) {
  if (records.empty()) return std::nullopt;
  const SearchedText text(scalars);
  std::optional<Candidate> best;
  for (const Record* record : records) {
    for (size_t probe = 0; probe + 1 < text.keys().size(); probe += probeStride(*record)) {
      for (const Run& run : maximalRunsAt(probe, text.keys(), *record)) {
        const auto candidate = judged(run, *record, text);
        if (candidate && (!best || candidate->beats(*best))) best = candidate;
      }
    }
  }
  return best ? std::optional(best->scalars) : std::nullopt;
}

}  // namespace quirela::MarginStampFragments
