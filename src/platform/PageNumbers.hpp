// Pages are counted two ways: a page number from 1, as readers and the quads of stored documents count them, and a page
// index from 0, as the page tree lists them. Each is a type of its own, so that one passed for the other does not
// compile, and each becomes the other only by name. Both come from outside, so the step between them saturates.
#pragma once

#include <compare>
#include <cstdint>

#include "platform/Numbers.hpp"

namespace quirela {

class PageIndex;

class PageNumber {
 public:
  constexpr explicit PageNumber(int64_t value) : value_(value) {}

  constexpr int64_t value() const { return value_; }
  constexpr PageIndex index() const;

  auto operator<=>(const PageNumber&) const = default;

 private:
  int64_t value_;
};

class PageIndex {
 public:
  constexpr explicit PageIndex(int64_t value) : value_(value) {}

  constexpr int64_t value() const { return value_; }
  constexpr PageNumber number() const { return PageNumber(saturatingAdd(value_, 1)); }

  auto operator<=>(const PageIndex&) const = default;

 private:
  int64_t value_;
};

constexpr PageIndex PageNumber::index() const { return PageIndex(saturatingSubtract(value_, 1)); }

}  // namespace quirela
