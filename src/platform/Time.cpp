// Dates are in the proleptic Gregorian calendar and all arithmetic is on integers, so every time reads back exactly.

#include "platform/Time.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <optional>

#include "platform/Failure.hpp"
#include "platform/text/Unicode.hpp"

namespace quirela {
namespace {

namespace chrono = std::chrono;
using Instant = chrono::sys_time<chrono::milliseconds>;

constexpr Instant firstWithFourDigitYear = chrono::sys_days(chrono::year(0) / 1 / 1);
constexpr Instant firstAfterFourDigitYears = chrono::sys_days(chrono::year(10000) / 1 / 1);

constexpr bool hasFourDigitYear(Instant instant) {
  return instant >= firstWithFourDigitYear && instant < firstAfterFourDigitYears;
}

// Writes `value`, below 100, as two digits.
void putTwoDigits(char* out, uint32_t value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
}

// Eight bytes of the writer's spelling of a date: where they hold digits, and what stands between those.
class WordShape {
 public:
  constexpr explicit WordShape(std::string_view shape) {
    for (size_t at = 0; at < sizeof(uint64_t); ++at) {
      const unsigned shift = 8 * static_cast<unsigned>(at);
      if (shape[at] == '0') {
        digits_ |= uint64_t{0xFF} << shift;
      } else {
        separators_ |= uint64_t{static_cast<uint8_t>(shape[at])} << shift;
      }
    }
  }

  // The eight bytes at `at` with each digit's value in its place, or absent unless they have this shape. A byte that is
  // no digit is flagged whatever the bytes before it are: a carry or borrow starts only at such a byte, and reaches
  // only the bytes after it.
  std::optional<uint64_t> valuesAt(const char* at) const {
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t ones = 0x0101'0101'0101'0101;
    uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    const uint64_t belowZero = word - (ones * '0' & digits_);
    const uint64_t aboveNine = word + (ones * (0x80 - '9' - 1) & digits_);
    const bool hasShape = ((belowZero | aboveNine) & ones * 0x80 & digits_) == 0 && (word & ~digits_) == separators_;
    return hasShape ? std::optional(belowZero) : std::nullopt;
  }

 private:
  uint64_t digits_ = 0;
  uint64_t separators_ = 0;
};

// The value of the byte at `index` of a word.
constexpr uint32_t byteOf(uint64_t word, unsigned index) { return static_cast<uint8_t>(word >> (8 * index)); }

// The writer's two spellings, "2025-03-04T05:06:07Z" and "2025-03-04T05:06:07.089Z", which are nearly all that is
// read, read eight bytes at a time without the general grammar; absent for any other text, which that grammar then
// reads. What this accepts the grammar reads as the same time.
std::optional<Timestamp> parseWrittenDate(std::string_view text) {
  constexpr std::string_view withMilliseconds = "0000-00-00T00:00:00.000Z";
  constexpr std::string_view wholeSeconds = "0000-00-00T00:00:00Z";
  constexpr WordShape dateWord(withMilliseconds.substr(0, 8));
  constexpr WordShape dayAndTimeWord(withMilliseconds.substr(8, 8));
  constexpr WordShape millisecondsWord(withMilliseconds.substr(16, 8));
  constexpr WordShape secondsWord(wholeSeconds.substr(12, 8));  // the end, over the last bytes of the one before
  const bool hasMilliseconds = text.size() == withMilliseconds.size();
  if (!hasMilliseconds && text.size() != wholeSeconds.size()) return std::nullopt;
  const auto date = dateWord.valuesAt(text.data());
  const auto dayAndTime = dayAndTimeWord.valuesAt(text.data() + 8);
  const auto end =
      hasMilliseconds ? millisecondsWord.valuesAt(text.data() + 16) : secondsWord.valuesAt(text.data() + 12);
  if (!date || !dayAndTime || !end) return std::nullopt;
  const auto number = [](uint64_t word, unsigned first, unsigned count) {
    uint32_t value = 0;
    for (unsigned index = first; index < first + count; ++index) value = 10 * value + byteOf(word, index);
    return value;
  };
  const uint32_t hours = number(*dayAndTime, 3, 2);
  const uint32_t minutes = number(*dayAndTime, 6, 2);
  const uint32_t seconds = hasMilliseconds ? number(*end, 1, 2) : number(*end, 5, 2);
  const uint32_t milliseconds = hasMilliseconds ? number(*end, 4, 3) : 0;
  const chrono::year_month_day day = chrono::year(static_cast<int>(number(*date, 0, 4))) /
                                     chrono::month(number(*date, 5, 2)) / chrono::day(number(*dayAndTime, 0, 2));
  if (hours > 23 || minutes > 59 || seconds > 59 || !day.ok()) return std::nullopt;
  const Instant instant = chrono::sys_days(day) + chrono::hours(hours) + chrono::minutes(minutes) +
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
  const auto year = static_cast<uint32_t>(static_cast<int>(date.year()));
  putTwoDigits(out, year / 100);
  putTwoDigits(out + 2, year % 100);
  putTwoDigits(out + 5, static_cast<unsigned>(date.month()));
  putTwoDigits(out + 8, static_cast<unsigned>(date.day()));
  putTwoDigits(out + 11, seconds / 3600);
  putTwoDigits(out + 14, seconds / 60 % 60);
  putTwoDigits(out + 17, seconds % 60);
  if (style == DateStyle::milliseconds) {
    out[20] = static_cast<char>('0' + sinceMidnight % 1000 / 100);
    putTwoDigits(out + 21, sinceMidnight % 100);
  }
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
