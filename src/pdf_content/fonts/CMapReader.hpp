// The little of CMap syntax that matters here: sections found by their keyword, wherever it stands, and the hexadecimal
// strings and decimal numbers in them. A read that finds something else gives nothing, which ends the section.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Bytes.hpp"
#include "platform/text/Unicode.hpp"

namespace quirela {

class CMapReader {
 public:
  explicit CMapReader(ByteView bytes) : rest_(asChars(bytes)) {}

  // Moves behind the next "begin", where the name of a section may follow.
  bool nextSection() {
    constexpr std::string_view begin = "begin";
    const size_t found = rest_.find(begin);
    if (found == std::string_view::npos) return false;
    skip(found + begin.size());
    return true;
  }

  bool takeSectionName(std::string_view name) {
    if (!rest_.starts_with(name)) return false;
    skip(name.size());
    return true;
  }

  bool takeDelimiter(char delimiter) {
    skipWhitespace();
    if (!rest_.starts_with(delimiter)) return false;
    skip(1);
    return true;
  }

  // What stands between "<" and ">", or the end of the data.
  std::optional<ByteView> hexString() {
    if (!takeDelimiter('<')) return std::nullopt;
    const std::string_view inside(rest_.begin(), std::find(rest_.begin(), rest_.end(), '>'));
    skip(inside.size() + 1);
    return asBytes(inside);
  }

  std::optional<int64_t> decimal() {
    constexpr size_t maxDigits = 9;
    skipWhitespace();
    int64_t number = 0;
    size_t digits = 0;
    for (; digits < std::min(maxDigits, rest_.size()) && ascii::isDigit(rest_[digits]); ++digits) {
      number = number * 10 + (rest_[digits] - '0');
    }
    skip(digits);
    return digits > 0 ? std::optional(number) : std::nullopt;
  }

  void skip(size_t count) { rest_.remove_prefix(std::min(count, rest_.size())); }

 private:
  void skipWhitespace() {
    while (!rest_.empty() && static_cast<uint8_t>(rest_.front()) <= ' ') rest_.remove_prefix(1);
  }

  std::string_view rest_;
};

}  // namespace quirela
