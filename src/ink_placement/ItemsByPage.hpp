// Page numbers come from outside and can lie 2^64 apart, so ranges of them are compared and never walked.
#pragma once

#include <algorithm>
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

// Finds the numbered items that lie on a range of pages.
class ItemsByPage {
 public:
  struct Entry {
    PageRange pages;
    size_t item = 0;
  };

  ItemsByPage() = default;
  explicit ItemsByPage(std::vector<Entry> entries) : entries_(std::move(entries)) {
    stableSortBy(entries_, [](const Entry& entry) { return entry.pages.first; });
    int64_t reach = INT64_MIN;
    for (const Entry& entry : entries_) reach_.push_back(reach = std::max(reach, entry.pages.last));
  }

  // Tests the items on the pages until one passes.
  template <class Test>
  bool anyOn(PageRange pages, Test test) const {
    size_t position = std::ranges::lower_bound(reach_, pages.first) - reach_.begin();
    for (; position < entries_.size() && entries_[position].pages.first <= pages.last; ++position) {
      if (entries_[position].pages.meets(pages) && test(entries_[position].item)) return true;
    }
    return false;
  }

  // The items in the order in which `anyOn` meets them, and the span of that order that it walks for the pages: those
  // that lie on them and some that end before them.
  size_t size() const { return entries_.size(); }
  size_t item(size_t position) const { return entries_[position].item; }
  std::pair<size_t, size_t> walked(PageRange pages) const {
    const size_t first = std::ranges::lower_bound(reach_, pages.first) - reach_.begin();
    const auto end = std::partition_point(entries_.begin() + static_cast<ptrdiff_t>(first), entries_.end(),
                                          [&](const Entry& entry) { return entry.pages.first <= pages.last; });
    return {first, static_cast<size_t>(end - entries_.begin())};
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

 private:
  std::vector<Entry> entries_;  // by first page
  std::vector<int64_t> reach_;  // the last page of any entry up to this one
};

}  // namespace quirela::InkPlacementResolver
