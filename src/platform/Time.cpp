// Dates are in the proleptic Gregorian calendar and all arithmetic is on integers, so every time reads back exactly.

#include "platform/Time.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "platform/Failure.hpp"
#include "platform/text/Unicode.hpp"

namespace quirela {
namespace {

namespace chrono = std::chrono;
using Instant = chrono::sys_time<chrono::milliseconds>;

constexpr bool hasFourDigitYear(Instant instant) {
  return instant >= chrono::sys_days(chrono::year(0) / 1 / 1) &&
         instant < chrono::sys_days(chrono::year(10000) / 1 / 1);
}

// Writes the last `count` digits of `value` at `out`, zeros first.
void putDigits(char* out, uint32_t value, size_t count) {
  for (char* at = out + count; at != out; value /= 10) *--at = static_cast<char>('0' + value % 10);
}

// Reads the digits of a date's fields and remembers whether any byte read was not one.
class DigitReader {
 public:
  explicit DigitReader(const char* text) : text_(text) {}

  bool readOnlyDigits() const { return !sawOther_; }

  // Inline, so that the fields' places are constants.
  [[gnu::always_inline]] uint32_t two(size_t at) { return 10 * digit(at) + digit(at + 1); }
  [[gnu::always_inline]] uint32_t three(size_t at) { return 100 * digit(at) + two(at + 1); }
  [[gnu::always_inline]] uint32_t four(size_t at) { return 100 * two(at) + two(at + 2); }

 private:
  [[gnu::always_inline]] uint32_t digit(size_t at) {
    const uint32_t value = static_cast<uint8_t>(text_[at] - '0');
    sawOther_ |= value > 9;
    return value;
  }

  const char* text_;
  bool sawOther_ = false;
};

// The writer's two spellings, "2025-03-04T05:06:07Z" and "2025-03-04T05:06:07.089Z", which are nearly all that is
// read, read without the general grammar; absent for any other text, which that grammar then reads. What this accepts
// the grammar reads as the same time.
std::optional<Timestamp> parseWrittenDate(std::string_view text) {
  constexpr std::string_view withMilliseconds = "0000-00-00T00:00:00.000Z";
  constexpr size_t wholeSecondsLength = withMilliseconds.size() - 4;
  const bool hasMilliseconds = text.size() == withMilliseconds.size();
  if (!hasMilliseconds && text.size() != wholeSecondsLength) return std::nullopt;
  const char* const at = text.data();
  if (at[4] != '-' || at[7] != '-' || at[10] != 'T' || at[13] != ':' || at[16] != ':' || text.back() != 'Z' ||
      (hasMilliseconds && at[19] != '.')) {
    return std::nullopt;
  }
  DigitReader digits(at);
  const uint32_t year = digits.four(0);
  const uint32_t month = digits.two(5);
  const uint32_t day = digits.two(8);
  const uint32_t hours = digits.two(11);
  const uint32_t minutes = digits.two(14);
  const uint32_t seconds = digits.two(17);
  const uint32_t milliseconds = hasMilliseconds ? digits.three(20) : 0;
  const chrono::year_month_day date = chrono::year(static_cast<int>(year)) / chrono::month(month) / chrono::day(day);
  if (!digits.readOnlyDigits() || hours > 23 || minutes > 59 || seconds > 59 || !date.ok()) return std::nullopt;
  const Instant instant = chrono::sys_days(date) + chrono::hours(hours) + chrono::minutes(minutes) +
                          chrono::seconds(seconds) + chrono::milliseconds(milliseconds);
  return Timestamp{instant.time_since_epoch().count()};
}

// Reads on past a mismatch and remembers it, so that the grammar below can be written straight down.
class DateScanner {
 public:
  explicit DateScanner(std::string_view text) : rest_(text) {}

  bool matchedAll() const { return matched_ && rest_.empty(); }

  chrono::year_month_day calendarDay() {
    const chrono::year year(number(4, 9999));
    const chrono::month month(numberAfter('-', 12));
    const chrono::day day(numberAfter('-', 31));
    return year / month / day;
  }

  chrono::milliseconds timeOfDay() {
    const chrono::hours hours(numberAfter('T', 23));
    const chrono::minutes minutes(numberAfter(':', 59));
    const chrono::seconds seconds(numberAfter(':', 59));
    return hours + minutes + seconds + fraction();
  }

  chrono::minutes zoneOffset() {
    if (take('Z')) return {};
    const bool isWest = take('-');
    expect(isWest || take('+'));
    chrono::minutes offset = chrono::hours(number(2, 23));
    if (take(':') || !rest_.empty()) offset += chrono::minutes(number(2, 59));
    return isWest ? -offset : offset;
  }

 private:
  void expect(bool condition) { matched_ = matched_ && condition; }
  bool atDigit() const { return !rest_.empty() && ascii::isDigit(rest_.front()); }

  bool take(char expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(1);
    return true;
  }

  int digit() {
    expect(atDigit());
    if (!atDigit()) return 0;
    const int value = rest_.front() - '0';
    rest_.remove_prefix(1);
    return value;
  }

  int number(int digits, int largest) {
    int value = 0;
    while (digits-- > 0) value = value * 10 + digit();
    expect(value <= largest);
    return value;
  }

  int numberAfter(char separator, int largest) {
    expect(take(separator));
    return number(2, largest);
  }

  // Digits beyond the third are cut off.
  chrono::milliseconds fraction() {
    if (!take('.')) return {};
    int value = 100 * digit();
    for (int weight = 10; atDigit(); weight /= 10) value += weight * digit();
    return chrono::milliseconds(value);
  }

  std::string_view rest_;
  bool matched_ = true;
};

}  // namespace

char* putDate(char* out, Timestamp time, DateStyle style) {
  const Instant instant{chrono::milliseconds(time.milliseconds)};
  require(hasFourDigitYear(instant), "date out of range");
  const auto midnight = chrono::floor<chrono::days>(instant);
  const chrono::year_month_day date(midnight);
  const auto sinceMidnight = static_cast<uint32_t>((instant - midnight).count());
  const uint32_t seconds = sinceMidnight / 1000;

  const std::string_view shape = style == DateStyle::milliseconds ? "0000-00-00T00:00:00.000Z" : "0000-00-00T00:00:00Z";
  std::copy(shape.begin(), shape.end(), out);
  putDigits(out, static_cast<uint32_t>(static_cast<int>(date.year())), 4);
  putDigits(out + 5, static_cast<unsigned>(date.month()), 2);
  putDigits(out + 8, static_cast<unsigned>(date.day()), 2);
  putDigits(out + 11, seconds / 3600, 2);
  putDigits(out + 14, seconds / 60 % 60, 2);
  putDigits(out + 17, seconds % 60, 2);
  if (style == DateStyle::milliseconds) putDigits(out + 20, sinceMidnight % 1000, 3);
  return out + shape.size();
}

std::string formatDate(Timestamp time, DateStyle style) {
  std::array<char, longestDate> text{};
  return {text.data(), putDate(text.data(), time, style)};
}

std::optional<Timestamp> parseDate(std::string_view iso8601) {
  if (const auto written = parseWrittenDate(iso8601)) return written;
  DateScanner scanner(iso8601);
  const auto day = scanner.calendarDay();
  const auto time = scanner.timeOfDay();
  const auto offset = scanner.zoneOffset();
  if (!scanner.matchedAll() || !day.ok()) return std::nullopt;
  const Instant instant = chrono::sys_days(day) + time - offset;
  if (!hasFourDigitYear(instant)) return std::nullopt;
  return Timestamp{instant.time_since_epoch().count()};
}

}  // namespace quirela
