// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Generated stations for the map's tests and benchmark, header only: calls
// that no real station has, locators around a centre, and an EDI contest
// log or the records of a call database holding them.

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "tests/support/random_locators.hpp"

namespace testing_support {

// An invented call for each n < 26^5 x 10: "Q", a letter, a digit and three
// letters ("QA0AAA", "QB0AAA", ...). The Q prefixes are not issued as
// national prefixes, so no station has one.
inline std::string GeneratedCall(std::uint32_t n) {
  std::string call = "Q";
  call += static_cast<char>('A' + n % 26);
  n /= 26;
  call += static_cast<char>('0' + n % 10);
  n /= 10;
  char tail[3];
  for (char& c : tail) {
    c = static_cast<char>('A' + n % 26);
    n /= 26;
  }
  call.append(tail, 3);
  return call;
}

// A 6-character locator within `latCells` rows and `lonCells` columns of
// extended squares (1/240 and 1/120 degree) of `own`'s cell: two draws.
// 1,000 km are about 2,160 rows; a column is as wide as two rows on the
// equator, cos(latitude) as wide elsewhere.
inline std::string LocatorNear(const std::string& own, std::mt19937& rng, int latCells, int lonCells) {
  const Cell c = CellOf(own);
  const int lon = c.lon + Spread(rng, lonCells);
  const int lat = c.lat + Spread(rng, latCells);
  return LocatorOf(Cell{lon, lat}, false);
}

// An EDI log from `own` of `qsos` QSOs with invented calls, all distinct,
// their locators drawn by LocatorNear, dated 2 March 2024 from 1400 UTC.
// Every tenth QSO is a repeat of the one before flagged D, so
// qsos - qsos / 10 of them count.
inline std::string GeneratedEdiLog(const std::string& own, int qsos, std::mt19937& rng, int latCells,
                                   int lonCells) {
  std::string log =
      "[REG1TEST;1]\nTName=Generated Contest\nTDate=20240302;20240303\nPCall=QA0AAA\nPWWLo=" + own +
      "\nPBand=144 MHz\n[QSORecords;" + std::to_string(qsos) + "]\n";
  std::string lastCall, lastLocator;
  for (int i = 0; i < qsos; ++i) {
    const bool dupe = i % 10 == 9;
    if (!dupe) {
      lastCall = GeneratedCall(static_cast<std::uint32_t>(i + 1));
      lastLocator = LocatorNear(own, rng, latCells, lonCells);
    }
    const int minute = i % 60, hour = 14 + i / 60 % 10;
    char time[5];
    std::snprintf(time, sizeof time, "%02d%02d", hour, minute);
    log += std::string("240302;") + time + ";" + lastCall + ";1;59;" + std::to_string(i + 1) + ";59;" +
           std::to_string(i + 1) + ";;" + lastLocator + ";0;;;;" + (dupe ? "D" : "") + "\n";
  }
  return log + "[END;generated]\n";
}

// `count` stations with GeneratedCall calls and LocatorNear locators (two
// draws each), sorted by call as a database holds them: for
// OurDatabaseBytes (tests/support/call_db_files.hpp).
inline std::vector<vistrum::CallRecord> GeneratedStations(std::uint32_t count, const std::string& own,
                                                          std::mt19937& rng, int latCells, int lonCells) {
  std::vector<std::pair<std::string, std::string>> stations;
  for (std::uint32_t i = 0; i < count; ++i) {
    stations.emplace_back(GeneratedCall(i), LocatorNear(own, rng, latCells, lonCells));
  }
  std::sort(stations.begin(), stations.end(),
            [](const auto& a, const auto& b) { return vistrum::CompareCalls(a.first, b.first) < 0; });
  std::vector<vistrum::CallRecord> records;
  for (const auto& [call, locator] : stations) records.push_back(vistrum::MakeCallRecord(call, locator, ""));
  return records;
}

}  // namespace testing_support
