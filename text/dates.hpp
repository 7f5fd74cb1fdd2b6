// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dates and times written in digits, as the readers of logs find them, and
// the number YYYYMMDDHHMM that orders them ("when"): newer is larger, 0
// means undated; and minutes since 1970-01-01 00:00 UTC, the count contest
// periods and QSO times are compared in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vistrum {

// The value of exactly `digits` ASCII digits at the start of `text`, or -1
// when `text` is shorter or holds anything else there. `digits` is at most
// 18, so that the value fits; 0 digits read as 0.
long ReadDigits(std::string_view text, std::size_t digits);

// A date of exactly 8 digits YYYYMMDD as the `when` of its day at 0000:
// YYYYMMDD0000. 0 ("undated") when `text` is not one: year 0001-9999,
// month 01-12, day 01-31 (a day such as 31 February is not refused: it
// orders as well as any). Add HH * 100 + MM for the time of day.
std::uint64_t DayWhen(std::string_view text);

// The `when` YYYYMMDDHHMM of a date and time; 0 ("undated") outside year
// 1-9999, month 1-12, day 1-31, hour 0-23, minute 0-59.
std::uint64_t SightingWhen(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute);

// Minutes since 1970-01-01 00:00 UTC of a civil date and time in the
// Gregorian calendar, or -1 when it does not exist or lies outside year
// 1970 ... 2099 (no contest log is older): month 1 ... 12, day 1 ... the
// month's length (February 29 in leap years), hour 0 ... 23, minute
// 0 ... 59.
std::int64_t UtcMinute(int year, int month, int day, int hour, int minute);

// The UTC date "YYYYMMDD" and the time of day "HHMM" of a minute as
// UtcMinute counts it (the proleptic Gregorian calendar); `minute` must be
// 0 or more.
std::string UtcDayText(std::int64_t minute);
std::string UtcClockText(std::int64_t minute);

}  // namespace vistrum
