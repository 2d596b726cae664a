// A map from object numbers. Files count their objects up from 1, which an array serves best; but a file can choose
// any numbers, also ones that would defeat a hash table, so the others go to a tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/Lookup.hpp"

namespace quirela::RozIDU {

template <class Item>
class NumberMap {
 public:
  size_t size() const { return denseCount_ + sparse_.size(); }

  // A copy, since loading an object can change or replace the map.
  std::optional<Item> find(int64_t number) const {
    if (isDense(number)) return static_cast<size_t>(number) < dense_.size() ? dense_[number] : std::nullopt;
    return lookUp(sparse_, number);
  }

  // The first item for a number stays.
  void add(int64_t number, const Item& item) {
    if (!isDense(number)) {
      sparse_.try_emplace(sparse_.end(), number, item);
      return;
    }
    const auto index = static_cast<size_t>(number);
    if (index >= dense_.size()) dense_.resize(index + growth);
    if (dense_[index]) return;
    dense_[index] = item;
    ++denseCount_;
  }

 private:
  static constexpr size_t growth = 64;

  static bool isDense(int64_t number) { return number >= 0 && number < 1 << 18; }

  std::vector<std::optional<Item>> dense_;
  size_t denseCount_ = 0;
  std::map<int64_t, Item> sparse_;
};

}  // namespace quirela::RozIDU
