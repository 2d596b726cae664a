// Makes long and damaged inputs out of short and sound ones.
#pragma once

#include <string>
#include <string_view>

namespace quirela::test {

inline std::string repeated(std::string_view text, size_t count) {
  std::string all;
  for (; count > 0; --count) all += text;
  return all;
}

// Replaces every occurrence of `from`, which is not empty.
inline std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  for (size_t position = 0; (position = text.find(from)) != std::string_view::npos;) {
    result.append(text.substr(0, position)).append(to);
    text.remove_prefix(position + from.size());
  }
  return result.append(text);
}

}  // namespace quirela::test
