// A file can refer to one enormous name from a million places, and every result would hold a copy for each. Names
// within the limit of ISO 32000 are free. Longer ones are kept whole until they have used up a budget, then cut: the
// first copy of each such name draws on one budget, and each further copy of it on a larger one, so that a name that
// many links or fonts share stays whole. No name in the files of the test corpus is longer than 56 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/text/Text.hpp"

namespace quirela {

class NameBudget {
 public:
  static constexpr size_t freeLength = 127;
  static constexpr size_t distinctBytes = size_t{8} << 20;
  static constexpr size_t repeatedBytes = size_t{64} << 20;

  // Bytes that are no UTF-8 become U+FFFD.
  Text copy(std::string_view name) {
    if (name.size() > freeLength && !take(name)) return Text::repairing(name.substr(0, freeLength));
    return Text::repairing(name);
  }

 private:
  bool take(std::string_view name) {
    const bool isRepeated = seen_.contains(std::string(name));
    size_t& left = isRepeated ? repeatedLeft_ : distinctLeft_;
    if (name.size() > left) return false;
    left -= name.size();
    if (!isRepeated) seen_.emplace(name);
    return true;
  }

  size_t distinctLeft_ = distinctBytes;
  size_t repeatedLeft_ = repeatedBytes;
  std::unordered_set<std::string> seen_;  // the long names kept whole
};

}  // namespace quirela
