// The cluster rules of Unicode Standard Annex 29 over ICU's properties. ICU's own break iterator gives the same
// clusters, but it costs an allocation per text and cannot be shared between threads.

#include "platform/text/Graphemes.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/text/Operations.hpp"

namespace quirela {
namespace {

int32_t propertyOf(char32_t scalar, UProperty property) {
  return u_getIntPropertyValue(static_cast<UChar32>(scalar), property);
}

int32_t breakClassOf(char32_t scalar) { return propertyOf(scalar, UCHAR_GRAPHEME_CLUSTER_BREAK); }

bool isPictographic(char32_t scalar) { return propertyOf(scalar, UCHAR_EXTENDED_PICTOGRAPHIC) != 0; }

// Devanagari, Bengali, Gujarati, Oriya, Telugu and Malayalam write consonants joined by a virama as one character.
bool isConjunctPart(char32_t c, UIndicSyllabicCategory part) {
  const bool formsConjuncts = (c >= 0x0900 && c <= 0x09FF) || (c >= 0x0A80 && c <= 0x0B7F) ||
                              (c >= 0x0C00 && c <= 0x0C7F) || (c >= 0x0D00 && c <= 0x0D7F);
  return formsConjuncts && propertyOf(c, UCHAR_INDIC_SYLLABIC_CATEGORY) == part;
}

bool isControl(int32_t breakClass) {
  return breakClass == U_GCB_CONTROL || breakClass == U_GCB_CR || breakClass == U_GCB_LF;
}

bool continuesHangulSyllable(int32_t last, int32_t next) {
  switch (last) {
    case U_GCB_L: return next == U_GCB_L || next == U_GCB_V || next == U_GCB_LV || next == U_GCB_LVT;
    case U_GCB_V:
    case U_GCB_LV: return next == U_GCB_V || next == U_GCB_T;
    case U_GCB_T:
    case U_GCB_LVT: return next == U_GCB_T;
    default: return false;
  }
}

class Cluster {
 public:
  explicit Cluster(char32_t first) { add(first, breakClassOf(first)); }

  bool extendWith(char32_t scalar) {
    const int32_t next = breakClassOf(scalar);
    if (!accepts(scalar, next)) return false;
    add(scalar, next);
    return true;
  }

 private:
  // A sequence of the form base, marks, joiner, which a further base may continue.
  enum class Chain : uint8_t { none, open, joined };

  bool accepts(char32_t scalar, int32_t next) const {
    if (isControl(last_) || isControl(next)) return last_ == U_GCB_CR && next == U_GCB_LF;
    if (next == U_GCB_EXTEND || next == U_GCB_ZWJ || next == U_GCB_SPACING_MARK || last_ == U_GCB_PREPEND) return true;
    return continuesHangulSyllable(last_, next) || (halfFlag_ && next == U_GCB_REGIONAL_INDICATOR) ||
           (emoji_ == Chain::joined && isPictographic(scalar)) ||
           (conjunct_ == Chain::joined && isConjunctPart(scalar, U_INSC_CONSONANT));
  }

  void add(char32_t scalar, int32_t breakClass) {
    emoji_ = emojiAfter(scalar, breakClass);
    conjunct_ = conjunctAfter(scalar, breakClass);
    halfFlag_ = breakClass == U_GCB_REGIONAL_INDICATOR && !halfFlag_;
    last_ = breakClass;
  }

  Chain emojiAfter(char32_t scalar, int32_t breakClass) const {
    if (emoji_ == Chain::open && breakClass == U_GCB_EXTEND) return Chain::open;
    if (emoji_ == Chain::open && breakClass == U_GCB_ZWJ) return Chain::joined;
    return isPictographic(scalar) ? Chain::open : Chain::none;
  }

  Chain conjunctAfter(char32_t scalar, int32_t breakClass) const {
    if (isConjunctPart(scalar, U_INSC_CONSONANT)) return Chain::open;
    if (conjunct_ == Chain::none) return Chain::none;
    if (isConjunctPart(scalar, U_INSC_VIRAMA)) return Chain::joined;
    const bool isCombining = breakClass == U_GCB_EXTEND && propertyOf(scalar, UCHAR_CANONICAL_COMBINING_CLASS) != 0;
    return isCombining || breakClass == U_GCB_ZWJ ? conjunct_ : Chain::none;
  }

  int32_t last_ = U_GCB_OTHER;
  Chain emoji_ = Chain::none;
  Chain conjunct_ = Chain::none;
  bool halfFlag_ = false;
};

// Whether a grapheme ends between the two, whatever came earlier.
bool certainlyPart(char32_t last, char32_t next) {
  return unicode::isPlain(last) && unicode::isPlain(next) && last != '\r';
}

// The start of the shortest tail that certainly opens with a whole grapheme. `utf8` is not empty.
size_t lastCertainBoundary(std::string_view utf8) {
  auto next = unicode::decodeLast(utf8);
  for (utf8.remove_suffix(next.byteCount); !utf8.empty(); utf8.remove_suffix(next.byteCount)) {
    const auto last = unicode::decodeLast(utf8);
    if (certainlyPart(last.scalar, next.scalar)) break;
    next = last;
  }
  return utf8.size();
}

// How many bytes at the start of `text` spell the graphemes of `prefix`; absent when it starts otherwise.
std::optional<size_t> matchedLength(TextView text, TextView prefix) {
  const auto candidates = text::graphemes(text);
  auto candidate = candidates.begin();
  for (const Grapheme expected : text::graphemes(prefix)) {
    if (candidate == candidates.end() || *candidate != expected) return std::nullopt;
    ++candidate;
  }
  return text.byteCount() - candidate.rest().byteCount();
}

bool isOneBytePerGrapheme(TextView text) {
  return text::isAscii(text) && text.bytes().find('\r') == std::string_view::npos;
}

// In such a text, equal graphemes are equal bytes.
bool isOnePlainScalarPerGrapheme(TextView text) {
  const auto standsAlone = [](char32_t scalar) { return certainlyPart(scalar, scalar); };
  return isOneBytePerGrapheme(text) || std::ranges::all_of(text::scalars(text), standsAlone);
}

// Whether the first eight bytes are ASCII and none of them is CR.
bool isPlainAsciiWord(std::string_view bytes) {
  constexpr uint64_t ones = 0x0101'0101'0101'0101;
  constexpr uint64_t highBits = ones * 0x80;
  uint64_t word = 0;
  std::memcpy(&word, bytes.data(), sizeof word);
  const uint64_t crOff = word ^ (ones * '\r');
  const uint64_t carriageReturns = ~(((crOff & ~highBits) + ~highBits) | crOff) & highBits;
  return (word & highBits) == 0 && carriageReturns == 0;
}

// Whether every text canonically equivalent to this one is these bytes, grapheme by grapheme: ASCII decomposes to
// itself, and only three scalars beyond it decompose into ASCII alone ("\u037E" to ";", "\u1FEF" to "`" and
// "\u212A" to "K"). A grapheme that equals one of ASCII therefore has its bytes.
bool isSpeltOnlyAsItself(TextView text) {
  return text::isAscii(text) && text.bytes().find_first_of(";`K") == std::string_view::npos;
}

}  // namespace

bool Grapheme::isOneOf(std::u32string_view scalars) const {
  const auto isListed = [&](Grapheme composed) {
    return composed.isSingleScalar() && scalars.find(composed.firstScalar()) != std::u32string_view::npos;
  };
  if (isSingleScalar() && unicode::isPlain(firstScalar())) return isListed(*this);
  return isListed(Grapheme(text::nfc(*this).bytes()));
}

namespace text {

size_t detail::clusterLengthBeyondAscii(std::string_view utf8) {
  const auto first = unicode::decodeFirst(utf8);
  size_t length = first.byteCount;
  if (length == utf8.size() || certainlyPart(first.scalar, unicode::decodeFirst(utf8.substr(length)).scalar))
    return length;
  Cluster cluster(first.scalar);
  while (length < utf8.size()) {
    const auto next = unicode::decodeFirst(utf8.substr(length));
    if (!cluster.extendWith(next.scalar)) break;
    length += next.byteCount;
  }
  return length;
}

std::vector<Grapheme> graphemeList(TextView text) {
  std::vector<Grapheme> list;
  if (isOneBytePerGrapheme(text)) {
    const std::string_view bytes = text.bytes();
    list.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size(); ++at) list.emplace_back(bytes.substr(at, 1));
    return list;
  }
  list.reserve(scalarCount(text));
  for (const Grapheme grapheme : graphemes(text)) list.push_back(grapheme);
  return list;
}

size_t graphemeCount(TextView text) {
  if (isOneBytePerGrapheme(text)) return text.byteCount();
  return static_cast<size_t>(std::ranges::distance(graphemes(text)));
}

// Where the first bytes are ASCII without a carriage return, each but the last of them is a grapheme of its own, and
// the last opens one more.
bool hasAtLeastGraphemes(TextView text, size_t count) {
  if (count == 0) return true;
  if (text.byteCount() < count) return false;
  return isOneBytePerGrapheme(TextView(text.bytes().substr(0, count))) ||
         !droppingFirstGraphemes(text, count - 1).empty();
}

std::optional<Grapheme> firstGrapheme(TextView text) {
  if (text.empty()) return std::nullopt;
  return *graphemes(text).begin();
}

std::optional<Grapheme> lastGrapheme(TextView text) {
  if (text.empty()) return std::nullopt;
  return Grapheme(lastGraphemes(text, 1).bytes());
}

// A byte of ASCII other than CR that ASCII follows is a grapheme of its own, so prose goes eight graphemes at a time.
TextView droppingFirstGraphemes(TextView text, size_t count) {
  constexpr size_t wordLength = sizeof(uint64_t);
  std::string_view rest = text.bytes();
  while (count > 0 && !rest.empty()) {
    if (count >= wordLength && rest.size() > wordLength && isPlainAsciiWord(rest) &&
        static_cast<uint8_t>(rest[wordLength]) < 0x80) {
      rest.remove_prefix(wordLength);
      count -= wordLength;
      continue;
    }
    rest.remove_prefix(firstGraphemeLength(rest));
    --count;
  }
  return rest;
}

TextView firstGraphemes(TextView text, size_t count) {
  return text.bytes().substr(0, text.byteCount() - droppingFirstGraphemes(text, count).byteCount());
}

// Clusters can only be found forwards, so this steps back from one certain boundary to the next.
TextView lastGraphemes(TextView text, size_t count) {
  const std::string_view utf8 = text.bytes();
  size_t start = utf8.size();
  size_t found = 0;
  while (found < count && start > 0) {
    const size_t end = std::exchange(start, lastCertainBoundary(utf8.substr(0, start)));
    found += graphemeCount(utf8.substr(start, end - start));
  }
  return droppingFirstGraphemes(utf8.substr(start), found - std::min(found, count));
}

TextView droppingLastGraphemes(TextView text, size_t count) {
  return text.bytes().substr(0, text.byteCount() - lastGraphemes(text, count).byteCount());
}

bool startsWith(TextView text, TextView prefix) { return matchedLength(text, prefix).has_value(); }

bool startsWithOneOf(TextView text, std::u32string_view scalars) {
  const auto first = firstGrapheme(text);
  return first && first->isOneOf(scalars);
}

bool endsWith(TextView text, TextView suffix) { return lastGraphemes(text, graphemeCount(suffix)) == suffix; }

bool contains(TextView text, TextView part) { return find(text, part).has_value(); }

std::optional<TextView> find(TextView text, TextView part) {
  // Bytes give the answer where all is plain up to the scalar behind the match. Nothing further is looked at, so that
  // finding one occurrence after another stays linear.
  const size_t position = text.bytes().find(part.bytes());
  const bool isFound = position != std::string_view::npos;
  if (!isFound && isSpeltOnlyAsItself(part)) return std::nullopt;
  size_t passed = isFound ? position + part.byteCount() : text.byteCount();
  if (passed < text.byteCount()) passed += unicode::decodeFirst(text.bytes().substr(passed)).byteCount;
  if (part.empty() ||
      (isOnePlainScalarPerGrapheme(text.bytes().substr(0, passed)) && isOnePlainScalarPerGrapheme(part))) {
    return isFound ? std::optional(text.bytes().substr(position, part.byteCount())) : std::nullopt;
  }
  for (std::string_view rest = text.bytes(); !rest.empty(); rest.remove_prefix(firstGraphemeLength(rest))) {
    if (const auto length = matchedLength(rest, part)) return rest.substr(0, *length);
  }
  return std::nullopt;
}

std::vector<TextView> words(TextView text) {
  return split(text, [](Grapheme grapheme) { return grapheme.isWhitespace(); });
}

}  // namespace text

}  // namespace quirela
