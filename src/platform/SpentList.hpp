// A list of records that a call lets go one by one, in any order, as it is done with each, so that a list as long as a
// document gives back its room while what takes its place is made. A record let go is destroyed at once, and the
// pages of the block that hold only records before the first one still held go back to the system a stretch at a
// time. At the end the records still held are destroyed and the block is freed, without the list's own destructor,
// which would destroy the records let go again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/Buffer.hpp"

namespace quirela {

template <class T>
class SpentList {
 public:
  using List = std::vector<T, BufferAllocator<T>>;

  explicit SpentList(List&& list) : letGo_(list.size()) { std::construct_at(&list_, std::move(list)); }
  SpentList(const SpentList&) = delete;
  SpentList& operator=(const SpentList&) = delete;
  ~SpentList() {
    for (size_t index = firstHeld_; index < list_.size(); ++index) {
      if (!letGo_[index]) std::destroy_at(first() + index);
    }
    if (list_.capacity() != 0) list_.get_allocator().deallocate(first(), list_.capacity());
  }

  // All of them, as the list held them: only those still held may be read.
  std::span<const T> records() const { return {first(), list_.size()}; }

  // The first record still held, or null after the last.
  const T* next() const { return firstHeld_ == list_.size() ? nullptr : first() + firstHeld_; }
  // The same, for a caller that takes what it owns before letting it go.
  T* next() { return firstHeld_ == list_.size() ? nullptr : first() + firstHeld_; }

  // One of the records still held.
  void letGo(const T& record) noexcept {
    const auto index = static_cast<size_t>(&record - first());
    std::destroy_at(first() + index);
    letGo_[index] = true;
    while (firstHeld_ < list_.size() && letGo_[firstHeld_]) ++firstHeld_;
    const size_t together = pagesAreTaken() ? takenTogether : releasedTogether;
    if (const size_t spentBytes = firstHeld_ * sizeof(T); spentBytes - releasedBytes_ >= together) {
      giveBackPagesForGood(first(), releasedBytes_, spentBytes);
      releasedBytes_ = spentBytes;
    }
  }

 private:
  // Few enough calls to the system that they cost nothing beside making or writing what takes the records' place.
  static constexpr size_t releasedTogether = size_t{64} << 10;
  // Pages that a text takes stay resident whether they move now or later, and a move costs the system more than giving
  // pages back, however few it moves.
  static constexpr size_t takenTogether = size_t{512} << 10;

  T* first() { return list_.data(); }
  const T* first() const { return list_.data(); }

  union {
    List list_;
  };
  std::vector<bool> letGo_;
  size_t firstHeld_ = 0;
  size_t releasedBytes_ = 0;
};

}  // namespace quirela
