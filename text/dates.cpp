// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/dates.hpp"

namespace vistrum {

// Packs dates into decimal numbers that sort by time: DayWhen reads eight digits with ReadDigits,
// splits them and leaves the range check to SightingWhen.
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
  // The length is tested here because ReadDigits ignores whatever follows its digits. 20240229
  // splits into 2024, 2 and 29 and gives 202402290000.
  const long ymd = text.size() == 8 ? ReadDigits(text, 8) : -1;
  if (ymd < 0) return 0;
  return SightingWhen(static_cast<unsigned>(ymd / 10000), static_cast<unsigned>(ymd / 100 % 100),
                      static_cast<unsigned>(ymd % 100), 0, 0);
}

}  // namespace vistrum
