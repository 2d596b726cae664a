#include "platform/text/Pattern.hpp"

#include <unicode/regex.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/text/Icu.hpp"
#include "platform/text/Operations.hpp"

namespace quirela {
namespace {

icu::UnicodeString borrowing(std::u16string_view units) {
  return {false, units.empty() ? u"" : units.data(), icuLength(units.size())};
}

// ICU counts the steps of its matcher in ticks of 10,000 and stops a pass that uses up its allowance, on every device
// alike. No search of the corpus's papers reaches one tick. A pass gets a hundred ticks, and ten steps for each unit of
// its text on top, so that its work grows with its text and no faster: a search that tries every start of a text of a
// million units gives up within half a second. The slowest search of the tests, on a caption of 20,000 units built to
// make the caption pattern backtrack, takes 24 ticks.
constexpr int64_t ticksOfAnyPass = 100;
constexpr int64_t unitsPerTick = 1000;

int32_t tickAllowance(size_t unitCount) {
  const int64_t ticks = ticksOfAnyPass + static_cast<int64_t>(unitCount) / unitsPerTick;
  return static_cast<int32_t>(std::min<int64_t>(ticks, INT32_MAX));
}

}  // namespace

struct Pattern::Compiled {
  std::unique_ptr<icu::RegexPattern> regex;
};

// One pass of a pattern over one text. Compiled patterns are shared between threads; matchers never are.
class Pattern::Search {
 public:
  Search(const Pattern& pattern, std::u16string_view units) : units_(units), subject_(borrowing(units)) {
    UErrorCode status = U_ZERO_ERROR;
    matcher_.reset(pattern.compiled().regex->matcher(subject_, status));
    checkIcuStatus(matcher_ ? status : U_MEMORY_ALLOCATION_ERROR);
    matcher_->setTimeLimit(tickAllowance(units.size()), status);
    checkIcuStatus(status);
  }

  bool findNext() { return attempt(&icu::RegexMatcher::find); }
  bool matchesWhole() { return attempt(&icu::RegexMatcher::matches); }

  Match match() const {
    std::vector<std::optional<Match::Group>> groups(static_cast<size_t>(matcher_->groupCount()) + 1);
    for (size_t number = 0; number < groups.size(); ++number) {
      if (const auto range = rangeOf(number)) groups[number] = Match::Group{*range, textOf(*range)};
    }
    return Match(std::move(groups));
  }

 private:
  std::optional<Utf16Range> rangeOf(size_t group) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t start = matcher_->start(static_cast<int32_t>(group), status);
    const int32_t end = matcher_->end(static_cast<int32_t>(group), status);
    checkIcuStatus(status);
    if (start < 0) return std::nullopt;
    return Utf16Range{static_cast<size_t>(start), static_cast<size_t>(end)};
  }

  Text textOf(Utf16Range range) const { return Text::fromUtf16(units_.substr(range.start, range.length())); }

  bool attempt(UBool (icu::RegexMatcher::*operation)(UErrorCode&)) {
    UErrorCode status = U_ZERO_ERROR;
    const bool matched = ((*matcher_).*operation)(status);
    if (status == U_REGEX_STACK_OVERFLOW || status == U_REGEX_TIME_OUT) return false;
    checkIcuStatus(status);
    return matched;
  }

  std::u16string_view units_;
  icu::UnicodeString subject_;
  std::unique_ptr<icu::RegexMatcher> matcher_;
};

// A pattern is compiled once for the life of the process. Compiling builds ICU's shared tables on first use behind
// once-only guards that the thread sanitizer cannot see, so compilations take turns under a lock that it sees.
const Pattern::Compiled& Pattern::compiled() const {
  const Compiled* known = compiled_.load(std::memory_order_acquire);
  if (known) return *known;

  static std::mutex compiling;
  const std::lock_guard lock(compiling);
  known = compiled_.load(std::memory_order_acquire);
  if (known) return *known;
  auto fresh = std::make_unique<Compiled>();
  UErrorCode status = U_ZERO_ERROR;
  const uint32_t flags = letterCase_ == caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
  const auto source = icu::UnicodeString::fromUTF8({source_.data(), icuLength(source_.size())});
  fresh->regex.reset(icu::RegexPattern::compile(source, flags, status));
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  if (U_FAILURE(status)) throw std::logic_error("pattern does not compile");
  compiled_.store(fresh.get(), std::memory_order_release);
  return *fresh.release();
}

bool Pattern::occursIn(TextView text) const { return occursIn(text::utf16(text)); }

bool Pattern::occursIn(std::u16string_view units) const { return Search(*this, units).findNext(); }

bool Pattern::matchesWhole(TextView text) const { return Search(*this, text::utf16(text)).matchesWhole(); }

std::optional<Match> Pattern::firstMatch(TextView text) const { return firstMatch(text::utf16(text)); }

std::optional<Match> Pattern::firstMatch(std::u16string_view units) const {
  Search search(*this, units);
  if (!search.findNext()) return std::nullopt;
  return search.match();
}

std::vector<Match> Pattern::allMatches(TextView text) const { return allMatches(text::utf16(text)); }

std::vector<Match> Pattern::allMatches(std::u16string_view units) const {
  std::vector<Match> matches;
  for (Search search(*this, units); search.findNext();) matches.push_back(search.match());
  return matches;
}

}  // namespace quirela
