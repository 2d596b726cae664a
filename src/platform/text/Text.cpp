#include "platform/text/Text.hpp"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/text/Operations.hpp"

namespace quirela {
namespace {

// The NFC bytes of a text; they are copied only when they may differ.
class Composed {
 public:
  explicit Composed(TextView text) : original_(text) {
    if (text::isAscii(text)) return;
    if (!std::ranges::all_of(text::scalars(text), unicode::isPlain)) copy_ = text::nfc(text);
  }

  std::string_view bytes() const { return copy_ ? copy_->bytes() : original_.bytes(); }

 private:
  TextView original_;
  std::optional<Text> copy_;
};

// A plain scalar followed by another composes neither with what stands before it nor with what follows.
bool opensWithSettledScalar(std::string_view utf8) {
  if (utf8.empty()) return true;
  const auto first = unicode::decodeFirst(utf8);
  utf8.remove_prefix(first.byteCount);
  return unicode::isPlain(first.scalar) && (utf8.empty() || unicode::isPlain(unicode::decodeFirst(utf8).scalar));
}

// Where two texts first differ. Ids and keys that share a long opening, such as those made in one second, are passed
// eight bytes at a time.
size_t firstDifference(std::string_view left, std::string_view right) {
  static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
  const size_t common = std::min(left.size(), right.size());
  size_t at = 0;
  for (; common - at >= sizeof(uint64_t); at += sizeof(uint64_t)) {
    uint64_t a = 0;
    uint64_t b = 0;
    std::memcpy(&a, left.data() + at, sizeof a);
    std::memcpy(&b, right.data() + at, sizeof b);
    if (a == b) continue;
    // The first byte of the text is the lowest of the word on a little-endian processor, the highest on another.
    const int sameBits = std::endian::native == std::endian::little ? std::countr_zero(a ^ b) : std::countl_zero(a ^ b);
    return at + static_cast<size_t>(sameBits) / CHAR_BIT;
  }
  while (at < common && left[at] == right[at]) ++at;
  return at;
}

// The bytes of the whole scalars that both texts open with.
size_t sharedLength(std::string_view left, std::string_view right) {
  size_t length = firstDifference(left, right);
  while (length > 0 && length < left.size() && U8_IS_TRAIL(left[length])) --length;
  return length;
}

// Where the run of ASCII units that starts here ends, found four units at a time.
size_t asciiRunEnd(std::u16string_view units, size_t at) {
  constexpr uint64_t nonAsciiBits = 0xFF80'FF80'FF80'FF80;
  for (uint64_t four = 0; units.size() - at >= 4; at += 4) {
    std::memcpy(&four, units.data() + at, sizeof four);
    if ((four & nonAsciiBits) != 0) break;
  }
  while (at < units.size() && units[at] < 0x80) ++at;
  return at;
}

}  // namespace

Text Text::repairing(std::string_view bytes) {
  if (text::isValidUtf8(bytes)) return Text(bytes);
  return text::filtered(bytes, [](char32_t) { return true; });
}

// A run of ASCII units, as most texts are throughout, is copied as it stands rather than decoded unit by unit.
Text Text::fromUtf16(std::u16string_view units) {
  Text text;
  text.reserve(units.size());
  for (size_t i = 0; i < units.size();) {
    if (const size_t runEnd = asciiRunEnd(units, i); runEnd > i) {
      const std::u16string_view run = units.substr(i, runEnd - i);
      const size_t start = text.bytes_.size();
      text.bytes_.resize(start + run.size());
      std::ranges::transform(run, text.bytes_.data() + start, [](char16_t unit) { return static_cast<char>(unit); });
      i = runEnd;
      continue;
    }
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
  const size_t shared = sharedLength(a.bytes(), b.bytes());
  const std::string_view left = a.bytes().substr(shared);
  const std::string_view right = b.bytes().substr(shared);
  if (opensWithSettledScalar(left) && opensWithSettledScalar(right)) return left <=> right;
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
