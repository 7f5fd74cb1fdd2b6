// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/dates.hpp"

#include <cstdio>

namespace vistrum {

// Turns dates and times in digits into two counts that can be compared, a decimal number and
// minutes since 1970, and turns the minutes back into text. ReadDigits reports bad input as -1,
// which DayWhen turns into 0. SightingWhen makes room for two digits at each step, so 2024, 5, 17,
// 13, 45 becomes 202405171345. UtcMinute goes through a count of days that UtcDayText undoes with
// the same offset, so the two must change together.
std::uint64_t SightingWhen(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return 0;
  return ((((std::uint64_t{year} * 100 + month) * 100 + day) * 100 + hour) * 100) + minute;
}

long ReadDigits(std::string_view text, std::size_t digits) {
  if (text.size() < digits) return -1;
  long value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::uint64_t DayWhen(std::string_view text) {
  // The length is checked here because ReadDigits looks only at the first 8 characters and would
  // accept a longer text.
  const long ymd = text.size() == 8 ? ReadDigits(text, 8) : -1;
  if (ymd < 0) return 0;
  return SightingWhen(static_cast<unsigned>(ymd / 10000), static_cast<unsigned>(ymd / 100 % 100),
                      static_cast<unsigned>(ymd % 100), 0, 0);
}

std::int64_t UtcMinute(int year, int month, int day, int hour, int minute) {
  if (year < 1970 || year > 2099 || month < 1 || month > 12 || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    return -1;
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month was checked above, so the index stays within the table.
  const int length = kDays[month - 1] + (month == 2 && leap);
  if (day < 1 || day > length) return -1;
  // Days from 1970-01-01 by the civil-from-days inverse (March-based years).
  const int y = year - (month <= 2);
  const int era = y / 400;
  const int yoe = y - era * 400;
  // Years start in March here, so the leap day comes last: 1 March is day 0 and 29 February day
  // 365.
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the count for 1970-01-01, which therefore becomes day 0.
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
  return (days * 24 + hour) * 60 + minute;
}

std::string UtcDayText(std::int64_t minute) {
  // Civil from days, the inverse of UtcMinute's count (March-based years).
  const std::int64_t z = minute / 1440 + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  // The leap days are taken off before dividing: day 1460 gives 1459 / 365 = 3, so 29 February
  // stays in its own year.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
  return text;
}

std::string UtcClockText(std::int64_t minute) {
  char text[8];
  // Whole days drop out: minute 1500 is hour 25, written "0100".
  std::snprintf(text, sizeof text, "%02d%02d", static_cast<int>(minute / 60 % 24), static_cast<int>(minute % 60));
  return text;
}

}  // namespace vistrum
