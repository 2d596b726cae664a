// Reads of PDF dictionaries that all of this folder needs.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "pdf/Objects.hpp"

namespace quirela {

// For comparing with a keyword of the format. Empty when the entry is no name.
inline std::string_view keywordAt(const RozIDU::Dictionary& dictionary, TextView key) {
  return dictionary.name(key).value_or(TextView()).bytes();
}

// Null when `parent` is, so that a path of dictionaries needs one test at its end.
inline const RozIDU::Dictionary* dictionaryAt(const RozIDU::Dictionary* parent, TextView key) {
  return parent ? parent->dictionary(key) : nullptr;
}

// A matrix or a rectangle: the first elements of an array, when they all are numbers.
template <size_t count>
std::optional<std::array<double, count>> numbersAt(const RozIDU::Dictionary* parent, TextView key) {
  const RozIDU::Array* array = parent ? parent->array(key) : nullptr;
  return array ? array->numbers<count>() : std::nullopt;
}

// The CIDFont of a composite font, or null.
inline const RozIDU::Dictionary* descendantOf(const RozIDU::Dictionary& font) {
  const RozIDU::Array* descendants = font.array("DescendantFonts");
  return descendants ? descendants->dictionary(0) : nullptr;
}

// What has been derived from the objects of a file. A large object can be referred to from any number of places, and
// is read only once. Results keep their address.
template <class Object, class Result>
class OncePerObject {
 public:
  template <class Derive>
  const Result& get(const Object& object, Derive derive) {
    const auto known = results_.find(&object);
    return (known != results_.end() ? known : results_.emplace(&object, derive(object)).first)->second;
  }

 private:
  std::unordered_map<const Object*, Result> results_;
};

}  // namespace quirela
