// Arithmetic on numbers that came from outside, which can be anything.
#pragma once

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace quirela {

constexpr std::optional<int64_t> checkedAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::nullopt : std::optional(sum);
}

constexpr std::optional<int64_t> checkedSubtract(int64_t a, int64_t b) {
  int64_t difference = 0;
  return __builtin_sub_overflow(a, b, &difference) ? std::nullopt : std::optional(difference);
}

constexpr int64_t saturatingAdd(int64_t a, int64_t b) {
  return checkedAdd(a, b).value_or(b < 0 ? INT64_MIN : INT64_MAX);
}

constexpr int64_t saturatingSubtract(int64_t a, int64_t b) {
  return checkedSubtract(a, b).value_or(b < 0 ? INT64_MAX : INT64_MIN);
}

// |a - b|.
constexpr int64_t saturatingDistance(int64_t a, int64_t b) {
  return a < b ? saturatingSubtract(b, a) : saturatingSubtract(a, b);
}

// Truncates towards zero; absent for NaN and for a value out of range.
template <std::integral Integer = int64_t>
std::optional<Integer> checkedInteger(double real) {
  using Limits = std::numeric_limits<Integer>;
  constexpr Integer topBit = Limits::max() / 2 + 1;
  constexpr double pastMax = 2.0 * static_cast<double>(topBit);
  if (!(real < pastMax && std::trunc(real) >= static_cast<double>(Limits::min()))) return std::nullopt;
  return static_cast<Integer>(real);
}

// Truncates towards zero and clamps to the range; NaN gives 0.
template <std::integral Integer = int64_t>
Integer saturatingInteger(double real) {
  using Limits = std::numeric_limits<Integer>;
  if (std::isnan(real)) return 0;
  return checkedInteger<Integer>(real).value_or(real < 0 ? Limits::min() : Limits::max());
}

// One optional sign and ASCII digits, leading zeros too, and nothing else; absent when out of range.
template <std::integral Integer = int64_t>
std::optional<Integer> parseInteger(std::string_view decimal) {
  const bool negative = decimal.starts_with('-');
  if (negative || decimal.starts_with('+')) decimal.remove_prefix(1);
  uint64_t magnitude = 0;
  const char* end = decimal.data() + decimal.size();
  const auto [stop, error] = std::from_chars(decimal.data(), end, magnitude);
  if (error != std::errc{} || stop != end) return std::nullopt;
  Integer value = 0;
  if (__builtin_mul_overflow(magnitude, negative ? -1 : 1, &value)) return std::nullopt;
  return value;
}

}  // namespace quirela
