#include "platform/text/Operations.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/Sorting.hpp"
#include "platform/text/Icu.hpp"

namespace quirela::text {
namespace {

size_t asciiPrefixLength(std::string_view bytes) {
  constexpr uint64_t highBits = 0x8080808080808080;
  size_t length = 0;
  // Four words at a time while they are all ASCII, then a word at a time up to the one that is not.
  for (std::array<uint64_t, 4> words{}; length + sizeof words <= bytes.size(); length += sizeof words) {
    std::memcpy(words.data(), bytes.data() + length, sizeof words);
    if (((words[0] | words[1] | words[2] | words[3]) & highBits) != 0) break;
  }
  for (uint64_t word = 0; length + sizeof word <= bytes.size(); length += sizeof word) {
    std::memcpy(&word, bytes.data() + length, sizeof word);
    if (word & highBits) break;
  }
  while (length < bytes.size() && U8_IS_SINGLE(bytes[length])) ++length;
  return length;
}

// Collects ICU's output. ICU is not exception-safe, so running out of memory is reported once it has returned.
class Sink final : public icu::ByteSink {
 public:
  explicit Sink(size_t expectedSize) { bytes_.reserve(expectedSize); }

  void Append(const char* bytes, int32_t length) override {
    try {
      bytes_.append(bytes, static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
      exhausted_ = true;
    }
  }

  Text take(UErrorCode status) {
    checkIcuStatus(exhausted_ ? U_MEMORY_ALLOCATION_ERROR : status);
    return Text(std::move(bytes_));
  }

 private:
  std::string bytes_;
  bool exhausted_ = false;
};

icu::StringPiece piece(TextView text) { return {text.bytes().data(), icuLength(text.byteCount())}; }

using icu::Normalizer2;

const Normalizer2& normalizerOf(const Normalizer2* (*instance)(UErrorCode&)) {
  UErrorCode status = U_ZERO_ERROR;
  const Normalizer2* normalizer = instance(status);
  checkIcuStatus(status);
  return *normalizer;
}

// ICU builds its normalisers on first use behind once-only guards of its own, which the thread sanitizer cannot see,
// and forms share data behind those guards. Building all four behind one function-local static gives every thread's
// first use an order that the sanitizer sees.
struct Normalizers {
  const Normalizer2* nfc = &normalizerOf(Normalizer2::getNFCInstance);
  const Normalizer2* nfd = &normalizerOf(Normalizer2::getNFDInstance);
  const Normalizer2* nfkc = &normalizerOf(Normalizer2::getNFKCInstance);
  const Normalizer2* nfkd = &normalizerOf(Normalizer2::getNFKDInstance);
};

const Normalizers& normalizers() {
  static const Normalizers built;
  return built;
}

using NormalForm = const Normalizer2* Normalizers::*;

Text applying(const Normalizer2& normalizer, TextView text) {
  UErrorCode status = U_ZERO_ERROR;
  Sink sink(text.byteCount());
  normalizer.normalizeUTF8(0, piece(text), sink, nullptr, status);
  return sink.take(status);
}

bool hasLongRunOfMarks(TextView text, const Normalizer2& decomposer) {
  constexpr size_t longRun = 256;
  if (text.byteCount() < longRun) return false;
  size_t run = 0;
  for (const char32_t scalar : scalars(text)) {
    run = scalar < 0x80 || decomposer.hasBoundaryBefore(static_cast<UChar32>(scalar)) ? 0 : run + 1;
    if (run == longRun) return true;
  }
  return false;
}

// A scalar that has no decomposition mapping, as most marks have not, is its own decomposition.
Text decomposedBySorting(TextView text, const Normalizer2& decomposer) {
  std::u32string parts;
  parts.reserve(scalarCount(text));
  icu::UnicodeString mapping;
  for (const char32_t scalar : scalars(text)) {
    if (decomposer.getDecomposition(static_cast<UChar32>(scalar), mapping)) {
      parts += scalarList(applying(decomposer, Text::fromScalars({&scalar, 1})));
    } else {
      parts += scalar;
    }
  }
  const auto classOf = [&](char32_t scalar) { return decomposer.getCombiningClass(static_cast<UChar32>(scalar)); };
  for (auto start = parts.begin(); start != parts.end();) {
    const auto end = std::find_if(start + 1, parts.end(), [&](char32_t scalar) { return classOf(scalar) == 0; });
    stableSortBy(std::ranges::subrange(start, end), classOf);
    start = end;
  }
  return Text::fromScalars(parts);
}

// ICU orders combining marks by insertion, which is quadratic in a run of them. It gets long runs in order already.
Text normalized(TextView text, NormalForm form, NormalForm decomposedForm) {
  if (isAscii(text)) return Text(text);
  const Normalizer2& normalizer = *(normalizers().*form);
  const Normalizer2& decomposer = *(normalizers().*decomposedForm);
  if (hasLongRunOfMarks(text, decomposer)) return applying(normalizer, decomposedBySorting(text, decomposer));
  return applying(normalizer, text);
}

template <class Mapping>
Text mappingAscii(TextView text, Mapping mapping) {
  std::string bytes(text.bytes());
  std::transform(bytes.begin(), bytes.end(), bytes.begin(), mapping);
  return Text(std::move(bytes));
}

// Eight bytes at a time. ASCII leaves each byte's top bit free, so adding to every byte at once sets it in the bytes
// from 'A' up, and again in those past 'Z', without carrying into the next byte.
Text lowercasedAscii(TextView text) {
  constexpr uint64_t eachByte = 0x0101010101010101;
  constexpr uint64_t topBits = 0x80 * eachByte;
  constexpr size_t wordLength = sizeof(uint64_t);
  std::string bytes(text.bytes());
  size_t at = 0;
  for (; at + wordLength <= bytes.size(); at += wordLength) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, wordLength);
    const uint64_t fromA = word + (0x80 - 'A') * eachByte;
    const uint64_t pastZ = word + (0x80 - 'Z' - 1) * eachByte;
    word |= (fromA & ~pastZ & topBits) >> 2;  // the top bit of a capital becomes its 0x20
    std::memcpy(bytes.data() + at, &word, wordLength);
  }
  for (; at < bytes.size(); ++at) bytes[at] = ascii::lowercased(bytes[at]);
  return Text(std::move(bytes));
}

}  // namespace

bool isAscii(TextView text) { return asciiPrefixLength(text.bytes()) == text.byteCount(); }

bool isValidUtf8(std::string_view bytes) {
  while (true) {
    bytes.remove_prefix(asciiPrefixLength(bytes));
    if (bytes.empty()) return true;
    const auto [scalar, length] = unicode::decodeFirst(bytes);
    if (scalar == unicode::replacementCharacter && !bytes.starts_with("\uFFFD")) return false;
    bytes.remove_prefix(length);
  }
}

std::u32string scalarList(TextView text) {
  std::u32string list;
  list.reserve(scalarCount(text));
  for (const char32_t scalar : scalars(text)) list += scalar;
  return list;
}

size_t scalarCount(TextView text) {
  size_t count = asciiPrefixLength(text.bytes());
  for (const uint8_t byte : text.bytes().substr(count)) count += !U8_IS_TRAIL(byte);
  return count;
}

std::optional<char32_t> firstScalar(TextView text) {
  if (text.empty()) return std::nullopt;
  return unicode::decodeFirst(text.bytes()).scalar;
}

std::u16string utf16(TextView text) {
  std::u16string units(text.byteCount(), u'\0');
  size_t count = asciiPrefixLength(text.bytes());
  std::copy_n(text.bytes().begin(), count, units.begin());
  for (const char32_t scalar : scalars(text.bytes().substr(count))) U16_APPEND_UNSAFE(units, count, scalar);
  units.resize(count);
  return units;
}

size_t utf16Count(TextView text) {
  constexpr uint8_t firstFourByteLead = 0xF0;
  size_t count = asciiPrefixLength(text.bytes());
  for (const uint8_t byte : text.bytes().substr(count)) count += !U8_IS_TRAIL(byte) + (byte >= firstFourByteLead);
  return count;
}

Text nfc(TextView text) { return normalized(text, &Normalizers::nfc, &Normalizers::nfd); }
Text nfd(TextView text) { return normalized(text, &Normalizers::nfd, &Normalizers::nfd); }
Text nfkc(TextView text) { return normalized(text, &Normalizers::nfkc, &Normalizers::nfkd); }
Text nfkd(TextView text) { return normalized(text, &Normalizers::nfkd, &Normalizers::nfkd); }

// ICU's string mapping would apply the final-sigma rule. Without context, the dotted capital I is the one scalar whose
// full mapping differs from its simple one.
Text lowercased(TextView text) {
  if (isAscii(text)) return lowercasedAscii(text);
  Text lower;
  lower.reserve(text.byteCount());
  for (const char32_t scalar : scalars(text)) {
    if (scalar == U'\u0130') {
      lower += "i\u0307";
    } else {
      lower +=
          scalar < 0x80 ? ascii::lowercased(scalar) : static_cast<char32_t>(u_tolower(static_cast<UChar32>(scalar)));
    }
  }
  return lower;
}

Text uppercased(TextView text) {
  if (isAscii(text)) return mappingAscii(text, [](char c) { return ascii::uppercased(c); });
  constexpr const char* rootLocale = "";
  UErrorCode status = U_ZERO_ERROR;
  Sink sink(text.byteCount());
  icu::CaseMap::utf8ToUpper(rootLocale, 0, piece(text), sink, nullptr, status);
  return sink.take(status);
}

TextView trimmedStart(TextView text, ScalarPredicate isTrimmed) {
  return std::ranges::find_if_not(scalars(text).begin(), scalars(text).end(), isTrimmed).rest();
}

TextView trimmedEnd(TextView text, ScalarPredicate isTrimmed) {
  std::string_view rest = text.bytes();
  while (!rest.empty()) {
    const auto [scalar, length] = unicode::decodeLast(rest);
    if (!isTrimmed(scalar)) break;
    rest.remove_suffix(length);
  }
  return rest;
}

TextView trimmed(TextView text, ScalarPredicate isTrimmed) {
  return trimmedEnd(trimmedStart(text, isTrimmed), isTrimmed);
}

namespace {

// Eight bytes that collapsing leaves as they stand: ASCII without controls, whose spaces are single and do not follow
// white space; else none.
size_t plainAsciiWordLength(std::string_view bytes, bool afterWhitespace) {
  static_assert(std::endian::native == std::endian::little);
  constexpr uint64_t ones = 0x0101'0101'0101'0101;
  constexpr uint64_t highBits = ones * 0x80;
  constexpr uint64_t lowBits = ~highBits;
  uint64_t word = 0;
  if (bytes.size() < sizeof word) return 0;
  std::memcpy(&word, bytes.data(), sizeof word);
  // Exact for each byte: no carry crosses from one byte into the next.
  const auto below = [&](uint8_t limit) { return ~((word & lowBits) + ones * (0x80 - limit)) & ~word & highBits; };
  const uint64_t spacesOff = word ^ (ones * ' ');
  const uint64_t spaces = ~(((spacesOff & lowBits) + lowBits) | spacesOff) & highBits;
  const uint64_t doubled = spaces & ((spaces << 8) | (afterWhitespace ? 0x80 : 0));
  return (word & highBits) == 0 && below(0x20) == 0 && doubled == 0 ? sizeof word : 0;
}

Text collapsingWhitespaceOfRepaired(std::string_view bytes) {
  Text collapsed;
  bool afterWhitespace = false;
  for (const char32_t scalar : scalars(TextView(bytes))) {
    const bool isWhitespace = unicode::isWhitespace(scalar);
    if (!isWhitespace || !afterWhitespace) collapsed += isWhitespace ? U' ' : scalar;
    afterWhitespace = isWhitespace;
  }
  return collapsed;
}

}  // namespace

// Written byte by byte into room of the text's length, which a valid text never outgrows: a run of white space
// becomes one space, and every other scalar keeps its own bytes. A text that holds an invalid sequence, which the
// scalar-by-scalar form repairs, takes that form.
Text collapsingWhitespace(TextView text) {
  const std::string_view bytes = trimmed(text).bytes();
  std::string collapsed(bytes.size(), '\0');
  char* out = collapsed.data();
  bool afterWhitespace = false;
  for (size_t at = 0; at < bytes.size();) {
    if (const size_t plain = plainAsciiWordLength(bytes.substr(at), afterWhitespace)) {
      out = std::copy_n(bytes.data() + at, plain, out);
      afterWhitespace = bytes[at + plain - 1] == ' ';
      at += plain;
      continue;
    }
    const auto lead = static_cast<uint8_t>(bytes[at]);
    if (lead < 0x80) {
      const bool isWhitespace = ascii::isWhitespace(lead);
      if (!isWhitespace || !afterWhitespace) *out++ = isWhitespace ? ' ' : static_cast<char>(lead);
      afterWhitespace = isWhitespace;
      ++at;
      continue;
    }
    const unicode::DecodedScalar decoded = unicode::decodeFirst(bytes.substr(at));
    if (decoded.scalar == unicode::replacementCharacter && bytes.substr(at, 3) != "\uFFFD") {
      return collapsingWhitespaceOfRepaired(bytes);
    }
    const bool isWhitespace = unicode::isWhitespace(decoded.scalar);
    if (!isWhitespace) {
      out = std::copy_n(bytes.data() + at, decoded.byteCount, out);
    } else if (!afterWhitespace) {
      *out++ = ' ';
    }
    afterWhitespace = isWhitespace;
    at += decoded.byteCount;
  }
  collapsed.resize(static_cast<size_t>(out - collapsed.data()));
  return Text(std::move(collapsed));
}

}  // namespace quirela::text
