// Dates are in the proleptic Gregorian calendar and all arithmetic is on integers, so every time reads back exactly.

#include "platform/Time.hpp"

#include <algorithm>
#include <array>
#include <chrono>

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

// Writes `value` into the zeros that end just before `end`.
void putDigits(char* end, int64_t value) {
  for (; value > 0; value /= 10) *--end = static_cast<char>('0' + value % 10);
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
  const chrono::hh_mm_ss clock(instant - midnight);

  const std::string_view zeros = style == DateStyle::milliseconds ? "0000-00-00T00:00:00.000Z" : "0000-00-00T00:00:00Z";
  std::copy(zeros.begin(), zeros.end(), out);
  putDigits(out + 4, static_cast<int>(date.year()));
  putDigits(out + 7, static_cast<unsigned>(date.month()));
  putDigits(out + 10, static_cast<unsigned>(date.day()));
  putDigits(out + 13, clock.hours().count());
  putDigits(out + 16, clock.minutes().count());
  putDigits(out + 19, clock.seconds().count());
  if (style == DateStyle::milliseconds) putDigits(out + 23, clock.subseconds().count());
  return out + zeros.size();
}

std::string formatDate(Timestamp time, DateStyle style) {
  std::array<char, longestDate> text{};
  return {text.data(), putDate(text.data(), time, style)};
}

std::optional<Timestamp> parseDate(std::string_view iso8601) {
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
