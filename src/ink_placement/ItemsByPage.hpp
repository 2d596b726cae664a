// Page numbers come from outside and can lie 2^64 apart, so ranges of them are compared and never walked.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Sorting.hpp"

namespace quirela::InkPlacementResolver {

// Both ends are included. It is empty when `first` is greater than `last`.
struct PageRange {
  int64_t first = 0;
  int64_t last = 0;

  static PageRange only(int64_t page) { return {page, page}; }
  static PageRange between(int64_t a, int64_t b) { return {std::min(a, b), std::max(a, b)}; }

  bool contains(int64_t page) const { return first <= page && page <= last; }
  bool meets(PageRange other) const { return std::max(first, other.first) <= std::min(last, other.last); }
};

// Finds the numbered items that lie on a range of pages. An item of many pages can lie on them though it begins long
// before them, among thousands that end before them; so the items are kept in the order of their first pages, under a
// tree of the last page that any of them reaches, which leads from one item on the pages to the next without passing
// over those that end before them.
class ItemsByPage {
 public:
  struct Entry {
    PageRange pages;
    size_t item = 0;
  };

  ItemsByPage() = default;
  explicit ItemsByPage(std::vector<Entry> entries) : entries_(std::move(entries)) {
    stableSortBy(entries_, [](const Entry& entry) { return entry.pages.first; });
    leaves_ = std::bit_ceil(std::max<size_t>(entries_.size(), 1));
    reach_.assign(2 * leaves_, INT64_MIN);
    for (size_t position = 0; position < entries_.size(); ++position) {
      reach_[leaves_ + position] = entries_[position].pages.last;
    }
    for (size_t node = leaves_ - 1; node > 0; --node) reach_[node] = std::max(reach_[2 * node], reach_[2 * node + 1]);
  }

  // Tests the items on the pages, in the order of their first pages, until one passes.
  template <class Test>
  bool anyOn(PageRange pages, Test test) const {
    return anyReaching(pages, 0, startingOn(pages).second, [&](size_t position) { return test(item(position)); });
  }

  bool hasAtLeast(size_t count, PageRange pages) const {
    return anyOn(pages, [&](size_t) { return --count == 0; });
  }

  std::vector<size_t> allOn(PageRange pages) const {
    std::vector<size_t> items;
    anyOn(pages, [&](size_t item) {
      items.push_back(item);
      return false;
    });
    return items;
  }

  // The items by position in the order of their first pages. Those on the pages are the span of them that begin on
  // the pages, and some before it that begin earlier and reach the pages, which `anyReachingInto` gives.
  size_t size() const { return entries_.size(); }
  size_t item(size_t position) const { return entries_[position].item; }
  PageRange pagesAt(size_t position) const { return entries_[position].pages; }

  std::pair<size_t, size_t> startingOn(PageRange pages) const {
    const auto firstPage = [](const Entry& entry) { return entry.pages.first; };
    const size_t first = std::ranges::lower_bound(entries_, pages.first, {}, firstPage) - entries_.begin();
    const size_t end = std::ranges::upper_bound(entries_, pages.last, {}, firstPage) - entries_.begin();
    return {first, std::max(first, end)};
  }

  template <class Test>
  bool anyReachingInto(PageRange pages, Test test) const {
    return anyReaching(pages, 0, startingOn(pages).first, test);
  }

 private:
  // Tests the positions from `from` to `end` whose items reach the pages' first page, until one passes.
  template <class Test>
  bool anyReaching(PageRange pages, size_t from, size_t end, Test test) const {
    if (pages.first > pages.last) return false;
    for (size_t position = reaching(from, end, pages.first); position < end;
         position = reaching(position + 1, end, pages.first)) {
      if (entries_[position].pages.meets(pages) && test(position)) return true;
    }
    return false;
  }

  // The first position from `from` on whose item reaches the page; `end` when there is none before it.
  size_t reaching(size_t from, size_t end, int64_t page) const {
    if (from >= end) return end;
    size_t node = leaves_ + from;
    while (reach_[node] < page) {
      while (node % 2 == 1) node /= 2;  // a right child: its parent's next subtree is the next to look at
      if (node == 0) return end;
      ++node;
    }
    while (node < leaves_) node = reach_[2 * node] >= page ? 2 * node : 2 * node + 1;
    return std::min(node - leaves_, end);
  }

  std::vector<Entry> entries_;  // by first page
  size_t leaves_ = 0;
  std::vector<int64_t> reach_;  // a tree: each node holds the greatest last page of the entries under it
};

}  // namespace quirela::InkPlacementResolver
