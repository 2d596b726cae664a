// Unicode text. `Text` owns valid UTF-8 and `TextView` borrows it. Both keep their spelling but compare, order and
// hash by canonical equivalence (the order is that of the scalars of the NFC form), so "é" equals "e" + U+0301, also
// as a map key and inside a record's defaulted `==`. To compare spellings, compare `bytes()`.
//
// What can be done with a text is in Operations.hpp, Graphemes.hpp and Pattern.hpp.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace quirela {

class TextView {
 public:
  constexpr TextView() = default;
  // The bytes must be valid UTF-8; see Text::repairing for those that may not be.
  constexpr TextView(const char* utf8) : bytes_(utf8) {}
  constexpr TextView(std::string_view utf8) : bytes_(utf8) {}
  TextView(const std::string& utf8) : bytes_(utf8) {}

  constexpr std::string_view bytes() const { return bytes_; }
  constexpr size_t byteCount() const { return bytes_.size(); }
  constexpr bool empty() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

class Text {
 public:
  Text() = default;
  // A literal of this source is UTF-8, so it converts by itself.
  template <size_t N>
  Text(const char (&literal)[N]) : bytes_(literal) {}
  // Other bytes are checked nowhere, so they must be valid UTF-8 and are taken only by name; see `repairing` for
  // those that may not be.
  explicit Text(const char* utf8) : bytes_(utf8) {}
  explicit Text(std::string utf8) : bytes_(std::move(utf8)) {}
  explicit Text(std::string_view utf8) : bytes_(utf8) {}
  explicit Text(TextView view) : bytes_(view.bytes()) {}

  // Puts one U+FFFD for each maximal invalid subpart, and keeps NUL.
  static Text repairing(std::string_view bytes);
  // Puts U+FFFD for each lone surrogate.
  static Text fromUtf16(std::u16string_view units);
  static Text fromScalars(std::u32string_view scalars);

  operator TextView() const { return bytes_; }

  std::string_view bytes() const { return bytes_; }
  size_t byteCount() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

  void reserve(size_t byteCount) { bytes_.reserve(byteCount); }

  Text& operator+=(TextView more) {
    bytes_ += more.bytes();
    return *this;
  }

  // A value that is no Unicode scalar is appended as U+FFFD.
  Text& operator+=(char32_t scalar) {
    if (scalar >= 0x80) return appendBeyondAscii(scalar);
    bytes_ += static_cast<char>(scalar);
    return *this;
  }

 private:
  Text& appendBeyondAscii(char32_t scalar);

  std::string bytes_;
};

std::weak_ordering operator<=>(TextView a, TextView b);
bool operator==(TextView a, TextView b);

Text operator+(TextView a, TextView b);

struct TextHash {
  using is_transparent = void;

  size_t operator()(TextView text) const;
};

}  // namespace quirela

template <>
struct std::hash<quirela::Text> : quirela::TextHash {};
template <>
struct std::hash<quirela::TextView> : quirela::TextHash {};
