#include "annotations/MarginStampText.hpp"

#include <unordered_set>
#include <utility>

#include "platform/Sorting.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::MarginStampText {
namespace {

using MarginStampFragments::Range;

// What a text layer puts between words and lines. Deliberately fewer than the spaces that a skeleton ignores.
constexpr std::u32string_view separators = U"\t\n\r \u2028\u2029\u3000";
constexpr std::u32string_view newlines = U"\n\r\u2028\u2029";
constexpr size_t none = std::u32string_view::npos;

bool isSeparator(char32_t scalar) { return separators.find(scalar) != none; }
bool isNewline(char32_t scalar) { return newlines.find(scalar) != none; }

// Of the two separators around a stamp one goes with it, and a line break is kept in preference to a space.
Range cutInsideText(Range found, std::u32string_view scalars) {
  const char32_t before = scalars[found.start - 1];
  const char32_t after = scalars[found.end];
  if (!isSeparator(before) || !isSeparator(after)) return found;
  if (!isNewline(before) && isNewline(after)) return {found.start - 1, found.end};
  const bool isCrLf = scalars.substr(found.end).starts_with(U"\r\n");
  return {found.start, found.end + (isCrLf ? 2 : 1)};
}

// What to delete for a stamp. At either end of the text, all the separators around it go too.
Range cut(Range found, std::u32string_view scalars) {
  const size_t previous = scalars.substr(0, found.start).find_last_not_of(separators);
  const size_t next = scalars.find_first_not_of(separators, found.end);
  if (previous == none) return {0, next == none ? scalars.size() : next};
  if (next == none) return {previous + 1, scalars.size()};
  return cutInsideText(found, scalars);
}

// Gives the position at which the text closed up.
size_t takeOut(Range found, std::u32string& scalars) {
  const Range deleted = cut(found, scalars);
  scalars.erase(deleted.start, deleted.length());
  return deleted.start;
}

}  // namespace

std::optional<Stamp> Stamp::prepare(TextView marginText) {
  const TextView trimmed = text::trimmed(marginText);
  if (text::utf16Count(trimmed) < minStampUtf16Length) return std::nullopt;
  Stamp stamp{.form = text::scalarList(trimmed)};
  stamp.record = MarginStampFragments::downloadRecord(stamp.form);
  return stamp;
}

Remover::Remover(std::span<const Stamp* const> stamps) {
  std::unordered_set<std::u32string_view> knownForms;
  std::unordered_set<std::u32string_view> knownKeys;
  for (const Stamp* stamp : stamps) {
    if (!knownForms.insert(stamp->form).second) continue;
    forms_.push_back(stamp->form);
    if (stamp->record && knownKeys.insert(stamp->record->keys).second) records_.push_back(&*stamp->record);
  }
  stableSortBy(forms_, [](std::u32string_view form) { return -std::ssize(form); });
}

std::optional<Text> Remover::removing(TextView from) {
  if (forms_.empty()) return std::nullopt;
  std::string spelling(from.bytes());
  auto answer = answers_.find(spelling);
  if (answer == answers_.end()) answer = answers_.emplace(std::move(spelling), search(from)).first;
  return answer->second;
}

std::optional<Text> Remover::search(TextView from) const {
  std::u32string scalars = text::scalarList(from);
  const size_t wholeLength = scalars.size();
  for (const std::u32string_view form : forms_) {
    for (size_t at = scalars.find(form); at != none; at = scalars.find(form, at)) {
      at = takeOut({at, at + form.size()}, scalars);
    }
  }
  while (const auto piece = MarginStampFragments::piece(records_, scalars)) takeOut(*piece, scalars);
  if (scalars.size() == wholeLength) return std::nullopt;

  Text rest = Text::fromScalars(scalars);
  return text::trimmed(rest).empty() ? Text() : std::move(rest);
}

}  // namespace quirela::MarginStampText
