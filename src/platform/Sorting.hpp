// The library's one way to sort: stably, by a key, with a total order on reals. NaN in a plain `<` comparator is
// undefined behaviour, and geometry from outside can hold NaN anywhere.
#pragma once

#include <algorithm>
#include <cmath>
#include <compare>
#include <functional>
#include <tuple>
#include <utility>

namespace quirela {

// Orders sort keys: reals with NaN last, tuples and pairs member by member, anything else by its own order.
struct KeyOrder {
  using is_transparent = void;

  template <class Key>
  bool operator()(const Key& a, const Key& b) const {
    return std::is_lt(compare(a, b));
  }

  template <class Key>
  static std::weak_ordering compare(const Key& a, const Key& b) {
    if constexpr (std::is_floating_point_v<Key>) {
      if (a < b) return std::weak_ordering::less;
      if (b < a) return std::weak_ordering::greater;
      return std::isnan(a) <=> std::isnan(b);
    } else if constexpr (requires { std::tuple_size<Key>::value; }) {
      return compareMembers(a, b, std::make_index_sequence<std::tuple_size_v<Key>>());
    } else {
      return a <=> b;
    }
  }

 private:
  template <class Key, size_t... member>
  static std::weak_ordering compareMembers(const Key& a, const Key& b, std::index_sequence<member...>) {
    auto order = std::weak_ordering::equivalent;
    static_cast<void>((std::is_eq(order = compare(std::get<member>(a), std::get<member>(b))) && ...));
    return order;
  }
};

// Ascending; negate a real key for descending order, which keeps NaN last.
template <class Range, class KeyOf = std::identity>
void stableSortBy(Range&& range, KeyOf keyOf = {}) {
  const auto before = [&](const auto& a, const auto& b) {
    return KeyOrder{}(std::invoke(keyOf, a), std::invoke(keyOf, b));
  };
  if (!std::is_sorted(range.begin(), range.end(), before)) std::stable_sort(range.begin(), range.end(), before);
}

}  // namespace quirela
