// A file can refer to one enormous name from a million places, and every result would hold a copy for each. Names
// within the limit of ISO 32000 are free; longer ones are kept whole until they have used up a budget, then cut.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text/Text.hpp"

namespace quirela {

class NameBudget {
 public:
  static constexpr size_t freeLength = 127;

  // Bytes that are no UTF-8 become U+FFFD.
  Text copy(std::string_view name) {
    if (name.size() > freeLength) {
      if (name.size() > left_) return Text::repairing(name.substr(0, freeLength));
      left_ -= name.size();
    }
    return Text::repairing(name);
  }

 private:
  size_t left_ = size_t{8} << 20;
};

}  // namespace quirela
