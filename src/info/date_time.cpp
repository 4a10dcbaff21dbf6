/*
 * Strictly parses fixed-width date-time texts into Unix seconds, checking each field against the
 * proleptic Gregorian calendar, and converts civil dates to day counts.
 */
#include "info/date_time.h"

namespace tavrek {
namespace {

// The caller must ensure `pos + n <= s.size()`; `parse_date_time_utc` guarantees this by requiring
// exactly 19 characters first.
bool digits(std::string_view s, std::size_t pos, std::size_t n, unsigned& out) {
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return true;
}

bool leap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(unsigned y, unsigned m) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // For example, 2000 is a leap year (divisible by 400), but 1900 is not (divisible by 100).
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Howard Hinnant's algorithm: shift the year to start in March, count 400-year eras.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Worked case for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097
  // + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<std::int64_t> parse_date_time_utc(std::string_view s, DateSeparator separator) {
  const char sep = static_cast<char>(separator);
  if (s.size() != 19 || s[4] != sep || s[7] != sep || s[10] != ' ' || s[13] != ':' || s[16] != ':') {
    return std::nullopt;
  }
  unsigned year, month, day, hour, minute, second;
  if (!digits(s, 0, 4, year) || !digits(s, 5, 2, month) || !digits(s, 8, 2, day) ||
      !digits(s, 11, 2, hour) || !digits(s, 14, 2, minute) || !digits(s, 17, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }
  // For example, "2000:01:01 00:00:01" gives 10957 days, and 10957*86400 + 1 = 946684801.
  return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace tavrek
