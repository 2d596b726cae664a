#include "annotations/MarginStampText.hpp"

#include <algorithm>
#include <map>
#include <numeric>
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

// For each prefix of the form, the length of its longest proper prefix that is also its suffix, by which a search for
// it reads each scalar of a text once.
std::vector<size_t> bordersOf(std::u32string_view form) {
  std::vector<size_t> borders(form.size());
  for (size_t end = 1, border = 0; end < form.size(); ++end) {
    while (border > 0 && form[end] != form[border]) border = borders[border - 1];
    if (form[end] == form[border]) ++border;
    borders[end] = border;
  }
  return borders;
}

// The scalars of a text that are left as pieces of it are cut out, linked in their order and known by their indices in
// the text as given.
class LinkedText {
 public:
  using Links = MarginStampFragments::PieceSearch::Links;

  explicit LinkedText(std::u32string_view scalars)
      : scalars_(scalars), links_(scalars.size()), isLeft_(scalars.size(), true) {
    for (size_t index = 0; index < scalars.size(); ++index) {
      links_[index] = {index == 0 ? none : index - 1, index + 1 == scalars.size() ? none : index + 1};
    }
    if (!scalars.empty()) head_ = 0, tail_ = scalars.size() - 1;
  }

  char32_t operator[](size_t scalar) const { return scalars_[scalar]; }
  size_t lengthAsGiven() const { return scalars_.size(); }
  size_t front() const { return head_; }
  size_t back() const { return tail_; }
  size_t previous(size_t scalar) const { return links_[scalar].previous; }
  size_t next(size_t scalar) const { return links_[scalar].next; }
  bool isLeft(size_t scalar) const { return isLeft_[scalar]; }

  // Takes out the scalars of the range that are left, the first of which is; gives those left on either side.
  Links erase(Range range) {
    Links beside{.previous = links_[range.start].previous};
    size_t scalar = range.start;
    while (scalar != none && scalar < range.end) {
      isLeft_[scalar] = false;
      scalar = links_[scalar].next;
    }
    beside.next = scalar;
    (beside.previous == none ? head_ : links_[beside.previous].next) = beside.next;
    (beside.next == none ? tail_ : links_[beside.next].previous) = beside.previous;
    return beside;
  }

  std::u32string rest() const {
    std::u32string left;
    for (size_t scalar = head_; scalar != none; scalar = links_[scalar].next) left += scalars_[scalar];
    return left;
  }

 private:
  std::u32string_view scalars_;
  std::vector<Links> links_;
  std::vector<bool> isLeft_;
  size_t head_ = none;
  size_t tail_ = none;
};

using MarginStampFragments::PieceSearch;

// The first and the last scalar left that is not a separator. Both only ever move inwards, so following them costs no
// more than the text's length.
template <class Linked>
struct Words {
  size_t first = none;
  size_t last = none;

  explicit Words(const Linked& text) {
    first = following(text, text.front());
    last = preceding(text, text.back());
  }

  void erased(Range range, typename Linked::Links beside, const Linked& text) {
    if (first >= range.start && first < range.end) first = following(text, beside.next);
    if (last >= range.start && last < range.end) last = preceding(text, beside.previous);
  }

  static size_t following(const Linked& text, size_t scalar) {
    while (scalar != none && isSeparator(text[scalar])) scalar = text.next(scalar);
    return scalar;
  }

  static size_t preceding(const Linked& text, size_t scalar) {
    while (scalar != none && isSeparator(text[scalar])) scalar = text.previous(scalar);
    return scalar;
  }
};

// What to delete for a stamp found in a text, whose first and last scalar are left. Inside the text one of the two
// separators around it goes with it, and a line break is kept in preference to a space; at either end of the text all
// the separators around it go too.
template <class Linked>
Range cut(Range found, const Linked& text, const Words<Linked>& words) {
  const size_t last = found.end - 1;
  const bool opensText = words.first == none || words.first >= found.start;
  const bool endsText = words.last == none || words.last <= last;
  if (opensText && endsText) return {text.front(), text.back() + 1};
  if (opensText) return {text.front(), Words<Linked>::following(text, text.next(last))};
  if (endsText) {
    size_t start = found.start;
    while (text.previous(start) != none && isSeparator(text[text.previous(start)])) start = text.previous(start);
    return {start, text.back() + 1};
  }

  const size_t before = text.previous(found.start);
  const size_t after = text.next(last);
  if (!isSeparator(text[before]) || !isSeparator(text[after])) return found;
  if (!isNewline(text[before]) && isNewline(text[after])) return {before, found.end};
  const size_t lineFeed = text.next(after);
  const bool isCrLf = text[after] == '\r' && lineFeed != none && text[lineFeed] == '\n';
  return {found.start, (isCrLf ? lineFeed : after) + 1};
}

// Takes every copy of each form out of a text, longest form first, each form's copies one after another from the left
// and each searched for from where the text closed up after the one before: as searching the whole text again for each
// form would, but at a cost in step with the text and the copies. One pass over the text notes where each form stands
// in it; a cut can make a copy of a later form only where it closes the text up, so only the scalars about each cut
// are read again. The forms are those of several lists, taken in the order of one list of all of them, and only the
// forms noted are taken in turn, so that a text costs what it holds rather than every stamp of its pages.
class CopyCuts {
 public:
  using FormKey = ListSearch::FormKey;
  // Of the copies of each form, as indices of their first scalars.
  using Starts = std::map<FormKey, std::vector<size_t>>;

  // Where the forms stand in the text as given. A text that holds its forms over and over, one within another, could
  // have more places noted than it has scalars: absent, and each form is then searched for in all of it instead.
  static std::optional<Starts> noteStarts(const ListSearch& search, std::u32string_view scalars);

  // Of a text whose starts were noted, or could not be.
  CopyCuts(const ListSearch& search, std::u32string_view scalars, std::optional<Starts> noted)
      : search_(search), text_(scalars), words_(text_), isNoted_(noted.has_value()) {
    if (noted) starts_ = std::move(*noted);
  }

  // Whether anything was cut.
  bool run() {
    if (!isNoted_) {
      for (const FormKey& form : allForms()) cutCopiesFound(form);
      return isCut_;
    }
    while (!starts_.empty()) {
      auto noted = starts_.extract(starts_.begin());
      cutNotedCopies(noted.key(), noted.mapped());
      if (!joins_.empty()) noteStartsAcrossJoins(noted.key());
      joins_.clear();
    }
    return isCut_;
  }

  std::u32string rest() const { return text_.rest(); }

 private:
  const Form& formOf(const FormKey& key) const { return search_.lists()[key.list]->forms()[key.form]; }

  // Each form of the lists that no page before its own holds, in their order.
  std::vector<FormKey> allForms() const {
    std::vector<FormKey> forms;
    for (size_t list = 0; list < search_.lists().size(); ++list) {
      for (size_t form = 0; form < search_.lists()[list]->forms().size(); ++form) {
        if (!search_.isFormHeldBefore(list, form)) forms.push_back(search_.formKey(list, form));
      }
    }
    std::sort(forms.begin(), forms.end());
    return forms;
  }

  // The copies of a form that start at noted places: a place noted before the cuts of longer forms may no longer hold
  // one, and one that a cut of this form passes over is not searched again.
  void cutNotedCopies(const FormKey& form, std::vector<size_t>& starts) {
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    size_t searchFrom = 0;
    for (const size_t start : starts) {
      if (start < searchFrom || !text_.isLeft(start)) continue;
      const size_t last = lastOfCopyAt(start, formOf(form).scalars);
      if (last != none) searchFrom = cutCopy({start, last + 1});
    }
  }

  // Reading each scalar left once, as a search for one form does. Only a text that holds its forms over and over is
  // searched so, and the form's borders, which cost its length, are worked out for it here: not for a form longer
  // than the text, which holds no copy of it, so that a text costs no more than its length for each form.
  void cutCopiesFound(const FormKey& form) {
    const std::u32string_view scalars = formOf(form).scalars;
    if (scalars.size() > text_.lengthAsGiven()) return;
    const std::vector<size_t> borders = bordersOf(scalars);
    size_t matched = 0;
    for (size_t scalar = text_.front(); scalar != none;) {
      while (matched > 0 && text_[scalar] != scalars[matched]) matched = borders[matched - 1];
      if (text_[scalar] == scalars[matched] && ++matched == scalars.size()) {
        size_t first = scalar;
        for (size_t step = 1; step < matched; ++step) first = text_.previous(first);
        scalar = cutCopy({first, scalar + 1});
        matched = 0;
      } else {
        scalar = text_.next(scalar);
      }
    }
  }

  // The last scalar of a copy of the form that begins at `start`, which is left; `none` where there is no copy.
  size_t lastOfCopyAt(size_t start, std::u32string_view form) const {
    size_t scalar = start;
    for (size_t index = 0;; ++index) {
      if (scalar == none || text_[scalar] != form[index]) return none;
      if (index + 1 == form.size()) return scalar;
      scalar = text_.next(scalar);
    }
  }

  // Gives where the search goes on: the first scalar left behind the cut, `none` past every index.
  size_t cutCopy(Range copy) {
    const Range deleted = cut(copy, text_, words_);
    const auto beside = text_.erase(deleted);
    words_.erased(deleted, beside, text_);
    isCut_ = true;
    if (beside.previous != none && beside.next != none) joins_.push_back(beside);
    return beside.next;
  }

  // A copy of a later form that a cut of this one made holds the two scalars that the cut brought together, so it
  // stands within a later form's length, no longer than this one's, of them on either side.
  void noteStartsAcrossJoins(const FormKey& cutForm) {
    const size_t reach = cutForm.length;
    std::vector<size_t> window;
    for (const auto& join : joins_) {
      if (!text_.isLeft(join.previous) || !text_.isLeft(join.next)) continue;  // a later cut took it in
      window.clear();
      size_t scalar = join.previous;
      for (size_t step = 1; step < reach && text_.previous(scalar) != none; ++step) scalar = text_.previous(scalar);
      for (; scalar != join.next; scalar = text_.next(scalar)) window.push_back(scalar);
      const size_t joinAt = window.size();
      for (size_t step = 0; step + 1 < reach && scalar != none; ++step, scalar = text_.next(scalar)) {
        window.push_back(scalar);
      }
      for (size_t list = 0; list < search_.lists().size(); ++list) {
        const StampList& stamps = *search_.lists()[list];
        size_t node = FormAutomaton::root;
        for (size_t position = 0; position < window.size(); ++position) {
          node = stamps.automaton().next(node, text_[window[position]]);
          if (position < joinAt) continue;
          stamps.automaton().forEachEnding(node, [&](size_t form) {
            const size_t length = stamps.forms()[form].scalars.size();
            if (position + 1 - length >= joinAt || search_.isFormHeldBefore(list, form)) return;
            const FormKey key = search_.formKey(list, form);
            if (cutForm < key) starts_[key].push_back(window[position + 1 - length]);
          });
        }
      }
    }
  }

  const ListSearch& search_;
  LinkedText text_;
  Words<LinkedText> words_;
  bool isNoted_ = false;
  Starts starts_;
  std::vector<LinkedText::Links> joins_;  // that the cuts of one form made: scalars now side by side
  bool isCut_ = false;
};

std::optional<CopyCuts::Starts> CopyCuts::noteStarts(const ListSearch& search, std::u32string_view scalars) {
  std::vector<std::pair<FormKey, size_t>> noted;
  for (size_t list = 0; list < search.lists().size(); ++list) {
    const StampList& stamps = *search.lists()[list];
    size_t node = FormAutomaton::root;
    for (size_t index = 0; index < scalars.size(); ++index) {
      node = stamps.automaton().next(node, scalars[index]);
      stamps.automaton().forEachEnding(node, [&](size_t form) {
        if (search.isFormHeldBefore(list, form)) return;
        noted.emplace_back(search.formKey(list, form), index + 1 - stamps.forms()[form].scalars.size());
      });
      if (noted.size() > scalars.size()) return std::nullopt;
    }
  }
  std::stable_sort(noted.begin(), noted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Starts starts;
  for (const auto& [form, start] : noted) {
    if (starts.empty() || std::prev(starts.end())->first < form) starts.emplace_hint(starts.end(), form, 0);
    std::prev(starts.end())->second.push_back(start);
  }
  return starts;
}

}  // namespace

std::u32string withoutPieces(const MarginStampFragments::RecordSet& records, std::u32string_view scalars) {
  PieceSearch text(records, scalars);
  return withoutPieces(text);
}

std::u32string withoutPieces(std::vector<const MarginStampFragments::RecordSet*> sets,
                             const PieceSearch::Ranking& ranking, std::u32string_view scalars) {
  PieceSearch text(std::move(sets), ranking, scalars);
  return withoutPieces(text);
}

std::u32string withoutPieces(PieceSearch& text) {
  Words<PieceSearch> words(text);
  while (const auto found = text.best()) {
    const Range deleted = cut(*found, text, words);
    words.erased(deleted, text.erase(deleted), text);
  }
  return text.rest();
}

FormAutomaton::FormAutomaton(std::span<const std::u32string_view> forms) {
  // In the order of their scalars the forms that pass through a node are one range, and those that end there open it.
  // Of equal forms the last is the one the node names.
  std::vector<uint32_t> order(forms.size());
  std::iota(order.begin(), order.end(), 0);
  std::ranges::stable_sort(order, {}, [&](uint32_t form) { return forms[form]; });
  // A node for each prefix of a form, beside the root: in the order of their scalars, each form adds those that it does
  // not share with the one before it. The arrays are made that large at once rather than copied as they grow, and no
  // larger: forms that share their openings, as the notices of one page do, share those nodes.
  // How many scalars each form shares with the one before it, and its length, both in that order, tell where a node's
  // forms end and part without reading the forms again, which lie all over memory: the forms of a node's range share
  // its depth, so two neighbours pass through one child exactly where they share more.
  std::vector<uint32_t> shared(order.size());
  std::vector<uint32_t> lengths(order.size());
  size_t nodeCount = 1;
  for (size_t index = 0; index < order.size(); ++index) {
    const std::u32string_view form = forms[order[index]];
    const std::u32string_view before = index == 0 ? std::u32string_view() : forms[order[index - 1]];
    shared[index] = static_cast<uint32_t>(std::ranges::mismatch(before, form).in2 - form.begin());
    lengths[index] = static_cast<uint32_t>(form.size());
    nodeCount += form.size() - shared[index];
  }
  nodes_.reserve(nodeCount);
  scalars_.reserve(nodeCount);
  // The nodes reached whose children are still to be made, each with the forms that pass through it: the first child
  // is taken next. Only the children beside the way down are waiting at a time, not a range for every node.
  struct Reached {
    uint32_t node = root;
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t depth = 0;
  };
  for (std::vector<Reached> reached{{.end = static_cast<uint32_t>(order.size())}}; !reached.empty();) {
    auto [node, begin, end, depth] = reached.back();
    reached.pop_back();
    for (; begin < end && lengths[begin] == depth; ++begin) nodes_[node].form = order[begin];
    nodes_[node].firstChild = static_cast<uint32_t>(nodes_.size());
    const auto children = static_cast<std::ptrdiff_t>(reached.size());
    while (begin < end) {
      const char32_t scalar = forms[order[begin]][depth];
      uint32_t last = begin + 1;
      while (last < end && shared[last] > depth) ++last;
      reached.push_back({static_cast<uint32_t>(nodes_.size()), begin, last, depth + 1});
      nodes_.emplace_back();
      scalars_.push_back(scalar);
      begin = last;
    }
    nodes_[node].childCount = static_cast<uint32_t>(nodes_.size()) - nodes_[node].firstChild;
    std::reverse(reached.begin() + children, reached.end());
  }
  // Breadth first, so that every shorter suffix has its fallback before a longer one needs it.
  std::vector<uint32_t> byDepth{root};
  byDepth.reserve(nodes_.size());
  for (size_t index = 0; index < byDepth.size(); ++index) {
    const uint32_t node = byDepth[index];
    const Node parent = nodes_[node];
    for (uint32_t next = parent.firstChild; next < parent.firstChild + parent.childCount; ++next) {
      const auto fallback = static_cast<uint32_t>(node == root ? root : this->next(parent.fallback, scalars_[next]));
      nodes_[next].fallback = fallback;
      nodes_[next].nearestEnd = nodes_[next].form == none ? nodes_[fallback].nearestEnd : next;
      byDepth.push_back(next);
    }
  }
}

uint32_t FormAutomaton::child(size_t node, char32_t scalar) const {
  const auto first = scalars_.begin() + nodes_[node].firstChild;
  const auto last = first + nodes_[node].childCount;
  const auto edge = std::lower_bound(first, last, scalar);
  return edge == last || *edge != scalar ? none : static_cast<uint32_t>(edge - scalars_.begin());
}

size_t FormAutomaton::next(size_t node, char32_t scalar) const {
  for (;; node = nodes_[node].fallback) {
    if (const uint32_t found = child(node, scalar); found != none) return found;
    if (node == root) return root;
  }
}

std::optional<Stamp> Stamp::prepare(TextView marginText) {
  const TextView trimmed = text::trimmed(marginText);
  if (text::utf16Count(trimmed) < minStampUtf16Length) return std::nullopt;
  Stamp stamp{.form = text::scalarList(trimmed)};
  stamp.record = MarginStampFragments::downloadRecord(stamp.form);
  return stamp;
}

StampList::StampList(std::span<const Page> pages) {
  std::unordered_set<std::u32string_view> knownForms;
  std::unordered_set<std::u32string_view> knownKeys;
  std::vector<std::pair<std::u32string_view, Origin>> forms;
  std::vector<const MarginStampFragments::Record*> records;
  isOfOnePage_ = pages.size() == 1;
  for (const Page& page : pages) {
    // Counted as the page's own stamps are, whether or not a page before holds them; the stamps of a list of one page
    // are its own.
    std::unordered_set<std::u32string_view> pageForms;
    std::unordered_set<std::u32string_view> pageKeys;
    for (const Stamp* stamp : page.stamps) {
      if (!isOfOnePage_ && !pageForms.insert(stamp->form).second) continue;
      const bool hasNewKeys = !isOfOnePage_ && stamp->record && pageKeys.insert(stamp->record->keys).second;
      if (!knownForms.insert(stamp->form).second) continue;
      forms.emplace_back(stamp->form,
                         Origin{page.index, static_cast<uint32_t>((isOfOnePage_ ? knownForms : pageForms).size() - 1)});
      if (stamp->record && (isOfOnePage_ || hasNewKeys) && knownKeys.insert(stamp->record->keys).second) {
        records.push_back(&*stamp->record);
        recordOrigins_.push_back({page.index, static_cast<uint32_t>((isOfOnePage_ ? knownKeys : pageKeys).size() - 1)});
      }
    }
  }
  stableSortBy(forms, [](const auto& form) { return -std::ssize(form.first); });
  std::vector<std::u32string_view> scalars;
  for (const auto& [form, origin] : forms) {
    forms_.push_back({form});
    formOrigins_.push_back(origin);
    scalars.push_back(form);
  }
  automaton_ = FormAutomaton(scalars);
  records_ = MarginStampFragments::RecordSet(records);
}

ListSearch::ListSearch(std::vector<const StampList*> lists, std::vector<int64_t> pages,
                       std::vector<uint32_t> recordCounts, const SharedStamps* shared)
    : lists_(std::move(lists)), pages_(std::move(pages)), shared_(shared) {
  firstRecords_.reserve(recordCounts.size());
  uint32_t before = 0;
  for (const uint32_t count : recordCounts) {
    firstRecords_.push_back(before);
    before += count;
  }
}

uint32_t ListSearch::pageOrder(int64_t page) const {
  return static_cast<uint32_t>(std::ranges::lower_bound(pages_, page) - pages_.begin());
}

ListSearch::FormKey ListSearch::formKey(size_t list, size_t form) const {
  const Origin& origin = lists_[list]->formOrigin(form);
  return {.length = lists_[list]->forms()[form].scalars.size(),
          .page = pageOrder(origin.page),
          .place = origin.place,
          .list = static_cast<uint32_t>(list),
          .form = static_cast<uint32_t>(form)};
}

bool ListSearch::isHeldBefore(const std::unordered_map<std::u32string_view, std::vector<int64_t>>& pagesOf,
                              std::u32string_view stamp, int64_t page) const {
  const auto held = pagesOf.find(stamp);
  if (held == pagesOf.end()) return false;
  // The pages searched before this one, and those that hold the stamp before it: the fewer are looked for among the
  // others.
  const std::span<const int64_t> searched(pages_.begin(), std::ranges::lower_bound(pages_, page));
  const std::span<const int64_t> holding(held->second.begin(), std::ranges::lower_bound(held->second, page));
  const auto [fewer, more] =
      searched.size() <= holding.size() ? std::pair(searched, holding) : std::pair(holding, searched);
  return std::ranges::any_of(fewer, [&](int64_t each) { return std::ranges::binary_search(more, each); });
}

bool ListSearch::isFormHeldBefore(size_t list, size_t form) const {
  if (shared_ == nullptr || shared_->formPages.empty() || lists_[list]->formOrigin(form).page == pages_.front()) {
    return false;
  }
  const auto [answer, isNew] = heldBefore_.try_emplace(uint64_t{list} << 33 | uint64_t{form} << 1);
  if (isNew) {
    answer->second =
        isHeldBefore(shared_->formPages, lists_[list]->forms()[form].scalars, lists_[list]->formOrigin(form).page);
  }
  return answer->second;
}

uint32_t ListSearch::rank(size_t list, size_t record) const {
  const Origin& origin = lists_[list]->recordOrigin(record);
  if (shared_ != nullptr && !shared_->recordPages.empty() && origin.page != pages_.front()) {
    const auto [answer, isNew] = heldBefore_.try_emplace(uint64_t{list} << 33 | uint64_t{record} << 1 | 1);
    if (isNew) answer->second = isHeldBefore(shared_->recordPages, lists_[list]->records()[record].keys, origin.page);
    if (answer->second) return passedOver;
  }
  return firstRecords_[pageOrder(origin.page)] + origin.place;
}

std::optional<Text> ListSearch::removing(TextView from) const {
  std::u32string scalars = text::scalarList(from);
  const size_t wholeLength = scalars.size();
  // A text that holds no copy of a form is not linked for cutting.
  if (auto noted = CopyCuts::noteStarts(*this, scalars); !noted || !noted->empty()) {
    if (CopyCuts copies(*this, scalars, std::move(noted)); copies.run()) scalars = copies.rest();
  }
  // A list of one page alone ranks its records in their order.
  if (lists_.size() == 1 && lists_.front()->isOfOnePage()) {
    if (!lists_.front()->records().empty()) scalars = withoutPieces(lists_.front()->records(), scalars);
  } else {
    searchPieces(scalars);
  }
  if (scalars.size() == wholeLength) return std::nullopt;

  Text rest = Text::fromScalars(scalars);
  return text::trimmed(rest).empty() ? Text() : std::move(rest);
}

void ListSearch::searchPieces(std::u32string& scalars) const {
  // By list, as they are ranked.
  std::vector<const MarginStampFragments::RecordSet*> sets;
  for (const StampList* list : lists_) sets.push_back(&list->records());
  if (std::ranges::any_of(sets, [](const auto* set) { return !set->empty(); })) {
    scalars = withoutPieces(std::move(sets), *this, scalars);
  }
}

Remover::Remover(std::span<const Stamp* const> stamps) {
  const std::array pages{StampList::Page{.stamps = stamps}};
  list_ = StampList(pages);
}

std::optional<Text> Remover::removing(TextView from) {
  if (list_.empty()) return std::nullopt;
  std::string spelling(from.bytes());
  auto answer = answers_.find(spelling);
  if (answer == answers_.end())
    answer = answers_.emplace(std::move(spelling), ListSearch({&list_}, {0}, {0}, nullptr).removing(from)).first;
  return answer->second;
}

}  // namespace quirela::MarginStampText
