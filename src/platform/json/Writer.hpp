// Writes JSON text token by token. The text is behaviour, since merges break ties on written bytes: non-ASCII stays
// raw, and a real takes its shortest round-trip form, without ".0", with negative zero as 0, and with an exponent from
// 1e16 up and below 1e-4.
//
// Typed writing (Json.hpp) sorts keys; use the writer directly where the order of keys is fixed by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Buffer.hpp"
#include "platform/json/Options.hpp"
#include "platform/text/Text.hpp"

namespace quirela::json {

// Whether the writer spells `value`, read from `token`, as `token`.
bool isSpeltAsWritten(double value, std::string_view token);

// Whether `token` is a real as the writer spells most: a whole number of at most fifteen digits, such as a time in
// milliseconds, or at most nine digits before the point and six after it; no needless zero, no minus before a zero,
// and at least 1e-4. Such a token is valid JSON, and is what the writer spells its value as.
bool isShortDecimal(std::string_view token);
// Such a real that opens the text from `at` to `end`, where a character other than a digit or a point follows it, read
// as it is checked. The writer finds the same decimal in the double read from these digits, since that is the nearest
// double to the decimal and their millionths are whole; a whole number below 1e15 a double holds exactly, and the
// writer spells it as its digits.
struct ShortDecimal {
  const char* end = nullptr;  // null where the text opens otherwise
  uint64_t digits = 0;        // all of them, as one whole number
  int fractionDigits = -1;    // after the point, or -1 where there is none
  bool isNegative = false;

  // The nearest double to the token's millionths, all of which a double holds exactly, over a million: the nearest
  // double to the decimal, as any correct reader finds it.
  double value() const {
    constexpr int mostFractionDigits = 6;
    constexpr double scale = 1e6;
    auto whole = static_cast<int64_t>(digits);
    double magnitude = static_cast<double>(whole);
    if (fractionDigits >= 0) {
      for (int digit = fractionDigits; digit < mostFractionDigits; ++digit) whole *= 10;
      magnitude = static_cast<double>(whole) / scale;
    }
    return isNegative ? -magnitude : magnitude;
  }
};

// Inline, since a reader checks and reads a document's numbers with it.
inline ShortDecimal scanShortDecimal(const char* at, const char* end) {
  constexpr ptrdiff_t mostWholeDigits = 15;
  constexpr ptrdiff_t mostWholeDigitsBeforeAFraction = 9;
  constexpr ptrdiff_t mostFractionDigits = 6;
  constexpr ptrdiff_t leadingZerosBelowSmallest = 4;
  ShortDecimal real;
  // Digits past those that a short decimal holds wrap, and are refused.
  const auto digits = [&] {
    const char* const start = at;
    for (; at != end && static_cast<unsigned char>(*at - '0') < 10; ++at) {
      real.digits = real.digits * 10 + static_cast<uint64_t>(*at - '0');
    }
    return at - start;
  };
  const auto read = [&](const char* stop) {
    real.end = stop;
    return real;
  };
  real.isNegative = at != end && *at == '-';
  at += real.isNegative ? 1 : 0;
  const char* const whole = at;
  const ptrdiff_t wholeDigits = digits();
  if (wholeDigits == 0 || wholeDigits > mostWholeDigits || (wholeDigits > 1 && *whole == '0')) return {};
  const bool isBelowOne = *whole == '0';
  if (at == end || *at != '.') return real.isNegative && isBelowOne ? ShortDecimal{} : read(at);
  if (wholeDigits > mostWholeDigitsBeforeAFraction) return {};
  const char* const fraction = ++at;
  const ptrdiff_t fractionDigits = digits();
  if (fractionDigits == 0 || fractionDigits > mostFractionDigits || at[-1] == '0') return {};
  real.fractionDigits = static_cast<int>(fractionDigits);
  if (!isBelowOne) return read(at);
  const char* firstNonZero = fraction;
  while (*firstNonZero == '0') ++firstNonZero;
  return firstNonZero - fraction < leadingZerosBelowSmallest ? read(at) : ShortDecimal{};
}

// The end of such a real, or null.
inline const char* shortDecimalEnd(const char* at, const char* end) { return scanShortDecimal(at, end).end; }

// Its value, or absent for any other token.
std::optional<double> shortDecimal(std::string_view token);

class Writer {
 public:
  explicit Writer(const Options& options = {}) : options_(options) {}

  // Spares a long text the copies of growing. Room that stays unused is never touched.
  void reserve(size_t byteCount);
  // The same for a text written while its call lets go for good of what the text replaces, whose pages the text takes
  // while the result lives (PageTaker), where `moves` can move them; the writer stays where it is meanwhile.
  [[nodiscard]] PageTaker reserveTakingPages(size_t byteCount, PageMoves* moves = systemPageMoves());

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  void key(TextView name);

  // For a key known to need no escaping. Inline wherever it is called, so that a record's keys are copied as constants
  // rather than through a call to copy bytes of any length.
  [[gnu::always_inline]] void plainKey(std::string_view name) {
    endKey(putPlain(beginItem(name.size() + longestPlainQuotes + longestColon), name));
  }
  // The same for a string value, such as the name of an enumeration's value.
  [[gnu::always_inline]] void plainString(std::string_view value) {
    endItem(putPlain(beginItem(value.size() + longestPlainQuotes), value));
  }

  void null() { raw("null"); }
  void boolean(bool value) { raw(value ? "true" : "false"); }
  void integer(int64_t value);
  void unsignedInteger(uint64_t value);
  void real(double value);  // fails unless finite
  void string(TextView value);
  void date(Timestamp value);
  // A value that is JSON text already.
  void raw(std::string_view json);

  // What is written from here to endNestedText, under `inner` options, becomes one string that holds that JSON text:
  // the same bytes as a string of the text written apart, without making the text first. `inner` is not indented.
  void beginNestedText(const Options& inner);
  void endNestedText();
  bool writesNestedText() const { return nested_; }

  const Options& options() const { return options_; }

  // The text so far. An export can return the writer itself as its result.
  operator std::string_view() const { return {buffer_.get(), size_}; }
  std::string take() && { return std::string(*this); }
  // The buffer that holds the text, at least one byte long, so that an export hands it to the host without a copy.
  Buffer<char> release() &&;

 private:
  enum class Place : uint8_t { afterKey, afterOpening, afterValue };

  static constexpr size_t longestColon = 2;
  static constexpr size_t longestPlainQuotes = 4;  // both escaped, inside a nested text

  // An item is written straight into the buffer: beginItem puts what separates it from the one before and makes room,
  // and endItem takes the end of what was written there.
  char* beginItem(size_t maxLength) {
    if (place_ == Place::afterValue) put(',');
    if (options_.indented && place_ != Place::afterKey) breakLine();
    return room(maxLength);
  }

  void endItem(const char* end, Place place = Place::afterValue) {
    size_ = static_cast<size_t>(end - buffer_.get());
    place_ = place;
  }

  void endKey(char* out) {
    *out++ = ':';
    if (options_.indented) *out++ = ' ';
    endItem(out, Place::afterKey);
  }

  char* room(size_t length) {
    if (length > capacity_ - size_) grow(length);
    return buffer_.get() + size_;
  }

  void put(char c) {
    *room(1) = c;
    ++size_;
  }

  // A text that needs no escaping, between its quotes, which are escaped inside a nested text.
  [[gnu::always_inline]] char* putPlain(char* out, std::string_view text) const {
    if (nested_) *out++ = '\\';
    *out++ = '"';
    std::memcpy(out, text.data(), text.size());
    out += text.size();
    if (nested_) *out++ = '\\';
    *out++ = '"';
    return out;
  }

  void grow(size_t length);
  void reserveIn(Buffer<char> larger, size_t byteCount);
  template <class PutFlagged>
  void quoted(std::string_view text, std::string_view quote, size_t longestPerByte, bool flagsSlashes,
              const PutFlagged& putFlagged);
  void open(char bracket);
  void close(char bracket);
  void breakLine();

  Options options_;
  // Those of the string that holds a nested text, while one is written.
  Options outer_;
  bool nested_ = false;
  Buffer<char> buffer_;
  size_t capacity_ = 0;
  size_t size_ = 0;
  size_t depth_ = 0;
  Place place_ = Place::afterKey;
};

}  // namespace quirela::json
