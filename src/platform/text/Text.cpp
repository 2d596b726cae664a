#include "platform/text/Text.hpp"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <optional>

#include "platform/text/Operations.hpp"

namespace quirela {
namespace {

// The NFC bytes of a text; they are copied only when they may differ.
class Composed {
 public:
  explicit Composed(TextView text) : original_(text) {
    if (!std::ranges::all_of(text::scalars(text), unicode::isPlain)) copy_ = text::nfc(text);
  }

  std::string_view bytes() const { return copy_ ? copy_->bytes() : original_.bytes(); }

 private:
  TextView original_;
  std::optional<Text> copy_;
};

// An ASCII character followed by another composes neither with what stands before it nor with what follows.
bool opensWithSettledAscii(std::string_view utf8) {
  return (utf8.empty() || static_cast<uint8_t>(utf8[0]) < 0x80) &&
         (utf8.size() < 2 || static_cast<uint8_t>(utf8[1]) < 0x80);
}

}  // namespace

Text Text::repairing(std::string_view bytes) {
  if (text::isValidUtf8(bytes)) return Text(bytes);
  return text::filtered(bytes, [](char32_t) { return true; });
}

Text Text::fromUtf16(std::u16string_view units) {
  Text text;
  text.reserve(units.size());
  for (size_t i = 0; i < units.size();) {
    UChar32 scalar = 0;
    U16_NEXT(units.data(), i, units.size(), scalar);
    text += static_cast<char32_t>(scalar);
  }
  return text;
}

Text Text::fromScalars(std::u32string_view scalars) {
  Text text;
  text.reserve(scalars.size());
  for (const char32_t scalar : scalars) text += scalar;
  return text;
}

Text& Text::appendBeyondAscii(char32_t scalar) {
  if (scalar > 0x10FFFF || U_IS_SURROGATE(scalar)) scalar = unicode::replacementCharacter;
  char encoded[U8_MAX_LENGTH];
  size_t length = 0;
  U8_APPEND_UNSAFE(encoded, length, scalar);
  bytes_.append(encoded, length);
  return *this;
}

std::weak_ordering operator<=>(TextView a, TextView b) {
  const std::string_view left = a.bytes();
  const std::string_view right = b.bytes();
  const auto [leftStop, rightStop] = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
  const std::string_view leftRest(leftStop, left.end());
  const std::string_view rightRest(rightStop, right.end());
  if (opensWithSettledAscii(leftRest) && opensWithSettledAscii(rightRest)) {
    return leftRest.substr(0, 1) <=> rightRest.substr(0, 1);
  }
  return Composed(a).bytes() <=> Composed(b).bytes();
}

bool operator==(TextView a, TextView b) { return a.bytes() == b.bytes() || std::is_eq(a <=> b); }

Text operator+(TextView a, TextView b) {
  Text sum;
  sum.reserve(a.byteCount() + b.byteCount());
  sum += a;
  sum += b;
  return sum;
}

size_t TextHash::operator()(TextView text) const { return std::hash<std::string_view>{}(Composed(text).bytes()); }

}  // namespace quirela
