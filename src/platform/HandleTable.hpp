// Live objects under the 64-bit handles that hosts hold. Handles start at 1 and are never reused.
//
// The lock is held for the map operation alone. A call works on its own reference, so closing a handle never pulls an
// object from under it, and no object is destroyed under the lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace quirela {

template <class T>
class HandleTable {
 public:
  int64_t add(const std::shared_ptr<T>& object) {
    const std::lock_guard guard(lock_);
    values_.emplace(next_, object);
    return next_++;
  }

  // Null for a handle that is not in the table.
  std::shared_ptr<T> value(int64_t handle) const {
    const std::lock_guard guard(lock_);
    const auto entry = values_.find(handle);
    return entry == values_.end() ? nullptr : entry->second;
  }

  void remove(int64_t handle) {
    typename Values::node_type removed;
    const std::lock_guard guard(lock_);
    removed = values_.extract(handle);
  }

  // Lets `edit` change a copy with no lock held, then stores the copy: of two concurrent edits the last one stays.
  // Gives what `edit` returns, or nothing when the handle is unknown or was closed meanwhile. An edit that throws
  // leaves the stored object as it was.
  template <class Edit, class Copy = std::remove_const_t<T>>
  std::optional<std::invoke_result_t<Edit, Copy&>> update(int64_t handle, Edit edit) {
    const auto current = value(handle);
    if (!current) return std::nullopt;
    auto copy = std::make_shared<Copy>(*current);
    auto result = edit(*copy);
    if (!replace(handle, std::move(copy))) return std::nullopt;
    return result;
  }

 private:
  using Values = std::map<int64_t, std::shared_ptr<T>>;

  bool replace(int64_t handle, std::shared_ptr<T> object) {
    const std::lock_guard guard(lock_);
    const auto entry = values_.find(handle);
    if (entry == values_.end()) return false;
    entry->second.swap(object);
    return true;
  }

  mutable std::mutex lock_;
  Values values_;
  int64_t next_ = 1;
};

}  // namespace quirela
