// Points in time, their ISO 8601 form, and the clock. Rules take the clock or the time as an argument.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quirela {

struct Timestamp {
  int64_t milliseconds = 0;  // since 1970-01-01T00:00:00Z

  // 0001-01-01T00:00:00Z.
  static constexpr Timestamp distantPast() { return {-62'135'596'800'000}; }

  // The start of the second this time lies in.
  constexpr Timestamp wholeSeconds() const { return {milliseconds - (milliseconds % 1000 + 1000) % 1000}; }

  auto operator<=>(const Timestamp&) const = default;
};

enum class DateStyle : uint8_t {
  wholeSeconds,  // 2025-03-04T05:06:07Z
  milliseconds,  // 2025-03-04T05:06:07.089Z
};

// Fails outside the years 0 to 9999.
std::string formatDate(Timestamp time, DateStyle style);
// The same, written at `out`, which has room for longestDate bytes. Returns the end of what it wrote.
constexpr size_t longestDate = 24;
char* putDate(char* out, Timestamp time, DateStyle style);

// Reads either style, with any number of fraction digits and with "Z" or a numeric offset. Whatever it accepts,
// formatDate can write.
std::optional<Timestamp> parseDate(std::string_view iso8601);

class Clock {
 public:
  virtual Timestamp now() const = 0;

 protected:
  ~Clock() = default;
};

const Clock& systemClock();

}  // namespace quirela
