// Strict reading of the capture-time texts cameras write, taken as UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrek {

// The separator between year, month and day: "%Y:%m:%d %H:%M:%S" (as stored in
// EXIF) or "%Y-%m-%d %H:%M:%S".
enum class DateSeparator : char { colon = ':', dash = '-' };

// The whole text must be "YYYY?MM?DD HH:MM:SS" with `separator` for "?", all
// fields two digits (four for the year), naming a real calendar date (proleptic
// Gregorian) and a time of day 00:00:00 to 23:59:59. Gives Unix seconds.
std::optional<std::int64_t> parse_date_time_utc(std::string_view text, DateSeparator separator);

// Days from 1970-01-01 to the given civil date (negative before it).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace tavrek
