#include "annotations/MarginStampText.hpp"

#include <span>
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

// Of the two separators around a stamp one goes with it, and a line break is kept in preference to a space. `before`
// is the scalar in front of the stamp, `after` the text behind it, which is not empty.
Range cutInsideText(Range found, char32_t before, std::u32string_view after) {
  if (!isSeparator(before) || !isSeparator(after.front())) return found;
  if (!isNewline(before) && isNewline(after.front())) return {found.start - 1, found.end};
  const bool isCrLf = after.starts_with(U"\r\n");
  return {found.start, found.end + (isCrLf ? 2 : 1)};
}

// For each prefix of the form, the length of its longest proper prefix that is also its suffix.
std::vector<size_t> bordersOf(std::u32string_view form) {
  std::vector<size_t> borders(form.size());
  for (size_t end = 1, border = 0; end < form.size(); ++end) {
    while (border > 0 && form[end] != form[border]) border = borders[border - 1];
    if (form[end] == form[border]) ++border;
    borders[end] = border;
  }
  return borders;
}

// Where the form first occurs from `from` on, reading each scalar once.
size_t findFrom(std::u32string_view form, std::span<const size_t> borders, std::u32string_view text, size_t from) {
  for (size_t next = from, matched = 0; next < text.size(); ++next) {
    while (matched > 0 && text[next] != form[matched]) matched = borders[matched - 1];
    if (text[next] == form[matched] && ++matched == form.size()) return next + 1 - form.size();
  }
  return none;
}

// Takes out every copy of a form, each searched for from where the text closed up after the one before, as searching
// and erasing again and again would, but in one pass: the text before the search is built up in `kept`, and the text
// after it is still the text as given. Absent when the text holds no copy, as it mostly does for all but a few of the
// many stamps that a page can give.
std::optional<std::u32string> withoutCopies(std::u32string_view form, std::span<const size_t> borders,
                                            std::u32string_view given) {
  size_t at = findFrom(form, borders, given, 0);
  if (at == none) return std::nullopt;
  std::u32string kept;
  std::vector<size_t> keptWords;  // where the scalars of `kept` that are not separators stand
  const auto keep = [&](std::u32string_view scalars) {
    for (const char32_t scalar : scalars) {
      if (!isSeparator(scalar)) keptWords.push_back(kept.size());
      kept += scalar;
    }
  };
  size_t rest = 0;
  for (; at != none; at = findFrom(form, borders, given, rest)) {
    keep(given.substr(rest, at - rest));
    const Range found{kept.size(), kept.size() + form.size()};
    const size_t behind = at + form.size();
    const size_t nextWord = given.find_first_not_of(separators, behind);
    const size_t textEnd = found.start + given.size() - at;
    Range deleted;
    if (keptWords.empty()) {
      deleted = {0, nextWord == none ? textEnd : found.start + nextWord - at};
    } else if (nextWord == none) {
      deleted = {keptWords.back() + 1, textEnd};
    } else {
      deleted = cutInsideText(found, kept.back(), given.substr(behind));
    }
    kept.resize(deleted.start);
    while (!keptWords.empty() && keptWords.back() >= deleted.start) keptWords.pop_back();
    rest = at + (deleted.end - found.start);
  }
  keep(given.substr(std::min(rest, given.size())));
  return kept;
}

using MarginStampFragments::PieceSearch;

// The first and the last scalar left that is not a separator. Both only ever move inwards, so following them costs no
// more than the text's length.
struct Words {
  size_t first = PieceSearch::none;
  size_t last = PieceSearch::none;

  explicit Words(const PieceSearch& text) {
    first = following(text, text.front());
    last = preceding(text, text.back());
  }

  void erased(Range range, PieceSearch::Links beside, const PieceSearch& text) {
    if (first >= range.start && first < range.end) first = following(text, beside.next);
    if (last >= range.start && last < range.end) last = preceding(text, beside.previous);
  }

  static size_t following(const PieceSearch& text, size_t scalar) {
    while (scalar != PieceSearch::none && isSeparator(text[scalar])) scalar = text.next(scalar);
    return scalar;
  }

  static size_t preceding(const PieceSearch& text, size_t scalar) {
    while (scalar != PieceSearch::none && isSeparator(text[scalar])) scalar = text.previous(scalar);
    return scalar;
  }
};

// What to delete for a piece, whose first and last scalar are left. At either end of the text, all the separators
// around it go too.
Range cut(Range found, const PieceSearch& text, const Words& words) {
  const size_t last = found.end - 1;
  const bool opensText = words.first == PieceSearch::none || words.first >= found.start;
  const bool endsText = words.last == PieceSearch::none || words.last <= last;
  if (opensText && endsText) return {text.front(), text.back() + 1};
  if (opensText) return {text.front(), Words::following(text, text.next(last))};
  if (endsText) {
    size_t start = found.start;
    while (text.previous(start) != PieceSearch::none && isSeparator(text[text.previous(start)])) {
      start = text.previous(start);
    }
    return {start, text.back() + 1};
  }

  const size_t before = text.previous(found.start);
  const size_t after = text.next(last);
  if (!isSeparator(text[before]) || !isSeparator(text[after])) return found;
  if (!isNewline(text[before]) && isNewline(text[after])) return {before, found.end};
  const size_t lineFeed = text.next(after);
  const bool isCrLf = text[after] == '\r' && lineFeed != PieceSearch::none && text[lineFeed] == '\n';
  return {found.start, (isCrLf ? lineFeed : after) + 1};
}

}  // namespace

std::u32string withoutPieces(const MarginStampFragments::RecordSet& records, std::u32string_view scalars) {
  PieceSearch text(records, scalars);
  Words words(text);
  while (const auto found = text.best()) {
    const Range deleted = cut(*found, text, words);
    words.erased(deleted, text.erase(deleted), text);
  }
  return text.rest();
}

FormAutomaton::FormAutomaton(std::span<const std::u32string_view> forms) : formCount_(forms.size()), nodes_(1) {
  const auto key = [](size_t node, char32_t scalar) { return uint64_t{node} << 32 | scalar; };
  for (size_t index = 0; index < forms.size(); ++index) {
    size_t node = 0;
    for (const char32_t scalar : forms[index]) {
      const auto [edge, isNew] = edges_.try_emplace(key(node, scalar), nodes_.size());
      if (isNew) {
        nodes_[node].children.emplace_back(scalar, nodes_.size());
        nodes_.emplace_back();
      }
      node = edge->second;
    }
    nodes_[node].forms.push_back(index);
  }
  // Breadth first, so that every shorter suffix has its fallback before a longer one needs it.
  std::vector<size_t> queue{0};
  for (size_t head = 0; head < queue.size(); ++head) {
    const size_t node = queue[head];
    for (const auto& [scalar, next] : nodes_[node].children) {
      size_t fallback = 0;
      if (node != 0) {
        size_t candidate = nodes_[node].fallback;
        while (candidate != 0 && child(candidate, scalar) == none) candidate = nodes_[candidate].fallback;
        fallback = child(candidate, scalar) == none ? 0 : child(candidate, scalar);
      }
      nodes_[next].fallback = fallback;
      nodes_[next].nearestEnd = nodes_[next].forms.empty() ? nodes_[fallback].nearestEnd : next;
      queue.push_back(next);
    }
  }
}

size_t FormAutomaton::child(size_t node, char32_t scalar) const {
  const auto edge = edges_.find(uint64_t{node} << 32 | scalar);
  return edge == edges_.end() ? none : edge->second;
}

std::vector<bool> FormAutomaton::present(std::u32string_view text) const {
  std::vector<bool> present(formCount_, false);
  std::vector<bool> isReported(nodes_.size(), false);
  size_t node = 0;
  for (const char32_t scalar : text) {
    while (node != 0 && child(node, scalar) == none) node = nodes_[node].fallback;
    const size_t next = child(node, scalar);
    node = next == none ? 0 : next;
    for (size_t end = nodes_[node].nearestEnd; end != none && !isReported[end];
         end = nodes_[nodes_[end].fallback].nearestEnd) {
      isReported[end] = true;
      for (const size_t form : nodes_[end].forms) present[form] = true;
    }
  }
  return present;
}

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
  std::vector<std::u32string_view> forms;
  std::vector<const MarginStampFragments::Record*> records;
  for (const Stamp* stamp : stamps) {
    if (!knownForms.insert(stamp->form).second) continue;
    forms.push_back(stamp->form);
    if (stamp->record && knownKeys.insert(stamp->record->keys).second) records.push_back(&*stamp->record);
  }
  stableSortBy(forms, [](std::u32string_view form) { return -std::ssize(form); });
  for (const std::u32string_view form : forms) forms_.push_back({form, bordersOf(form)});
  if (forms.size() > 1) automaton_ = FormAutomaton(forms);
  records_ = MarginStampFragments::RecordSet(records);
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
  // Most of a page's stamps occur nowhere in the text, so only those that do are searched for, and the text is read
  // again only after it has changed.
  std::vector<bool> present = forms_.size() == 1 ? std::vector{true} : automaton_.present(scalars);
  for (size_t index = 0; index < forms_.size(); ++index) {
    if (!present[index]) continue;
    if (auto rest = withoutCopies(forms_[index].scalars, forms_[index].borders, scalars)) {
      scalars = *std::move(rest);
      if (index + 1 < forms_.size()) present = automaton_.present(scalars);
    }
  }
  if (!records_.empty()) scalars = withoutPieces(records_, scalars);
  if (scalars.size() == wholeLength) return std::nullopt;

  Text rest = Text::fromScalars(scalars);
  return text::trimmed(rest).empty() ? Text() : std::move(rest);
}

}  // namespace quirela::MarginStampText
