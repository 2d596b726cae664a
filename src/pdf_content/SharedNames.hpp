// A file can refer to one long name from a million places, and a result that holds it once for each place would take
// a million times its length. Each distinct name is repaired and kept once, and every place that names it shares that
// copy: a long name is found again by where its bytes lie, since a name object that many places refer to is read only
// once, and otherwise by its bytes. Names are never cut.
//
// A result that holds a copy for each place, as a list of links or of the fonts that pages declare does, takes at most
// so many bytes of names, and the call fails beyond: the largest such result of the test corpus is 56 KB all told.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Failure.hpp"
#include "platform/text/Text.hpp"

namespace quirela {

class SharedNames {
 public:
  using Shared = std::shared_ptr<const Text>;

  // The bytes must stay in place for as long as the names do, as those of a file's objects do. Bytes that are no
  // UTF-8 become U+FFFD.
  const Shared& operator()(std::string_view name) {
    const bool isLong = name.size() > longName;
    if (isLong) {
      if (const auto known = byPlace_.find({name.data(), name.size()}); known != byPlace_.end()) return *known->second;
    }
    auto entry = byBytes_.find(name);
    if (entry == byBytes_.end()) {
      entry = byBytes_.emplace(std::string(name), std::make_shared<const Text>(Text::repairing(name))).first;
    }
    if (isLong) byPlace_.emplace(std::pair{name.data(), name.size()}, &entry->second);
    return entry->second;
  }

  // A copy for a result.
  Text copy(std::string_view name) {
    require(name.size() <= copiesLeft_, "names beyond the room of a result");
    copiesLeft_ -= name.size();
    return *(*this)(name);
  }

 private:
  // Shorter names cost less to find by their bytes than a look-up by place saves.
  static constexpr size_t longName = 127;
  static constexpr size_t copiedBytes = size_t{256} << 20;

  std::map<std::string, Shared, std::less<>> byBytes_;
  std::map<std::pair<const char*, size_t>, const Shared*> byPlace_;
  size_t copiesLeft_ = copiedBytes;
};

}  // namespace quirela
