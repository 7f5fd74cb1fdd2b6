// SPDX-License-Identifier: GPL-3.0-or-later
// The dates of EDI QSO records, YYMMDD and YYYYMMDD: the century a period
// chooses, and one reading of them for the contest check and the station
// reader alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contest/edi_score.hpp"
#include "edi/edi_log.hpp"
#include "files/byte_source.hpp"
#include "stations/edi_stations.hpp"
#include "tests/support/recording_sink.hpp"
#include "text/dates.hpp"

namespace {

using vistrum::EdiPeriod;
using vistrum::UtcMinute;

EdiPeriod Year(int year) { return {UtcMinute(year, 1, 1, 0, 0), UtcMinute(year, 12, 31, 0, 0) + 24 * 60}; }

TEST(EdiQsoDay, WithoutAPeriodYy70To99Is19Yy) {
  // Expected values: the civil dates, counted by UtcMinute.
  struct Case {
    const char* date;
    std::int64_t expected;
  } cases[] = {
      {"700101", UtcMinute(1970, 1, 1, 0, 0)},  {"991231", UtcMinute(1999, 12, 31, 0, 0)},
      {"000101", UtcMinute(2000, 1, 1, 0, 0)},  {"690630", UtcMinute(2069, 6, 30, 0, 0)},
      {"20260302", UtcMinute(2026, 3, 2, 0, 0)}, {"19750302", UtcMinute(1975, 3, 2, 0, 0)},
      {"000229", UtcMinute(2000, 2, 29, 0, 0)},  {"960229", UtcMinute(1996, 2, 29, 0, 0)},
  };
  const char* bad[] = {
      "970229",    // no 29 February in 1997
      "260231",    // no 31 February
      "261301",    // no month 13
      "19690101",  // before 1970
      "21000101",  // after 2099
      "2603",      // neither 6 nor 8 digits
      "2603021",   // 7 digits
      "26O302",    // a letter O
      "",
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(vistrum::EdiQsoDay(c.date), c.expected);
  }
  for (const char* date : bad) {
    SCOPED_TRACE(date);
    EXPECT_EQ(vistrum::EdiQsoDay(date), -1);
  }
}

TEST(EdiQsoDay, APeriodChoosesTheCenturyThatPutsTheDateInOrNearIt) {
  struct Case {
    int periodYear;
    const char* date;
    int expectedYear;  // 0: the date does not exist in either century
  } cases[] = {
      {1970, "700506", 1970}, {1970, "760506", 1976}, {1970, "260506", 2026}, {1970, "690506", 2069},
      {1975, "750506", 1975}, {1975, "260506", 2026}, {1975, "990506", 1999}, {1975, "250506", 2025},
      {1976, "760506", 1976}, {1976, "260506", 2026}, {1976, "000229", 2000}, {1976, "960229", 1996},
      {2026, "260506", 2026}, {2026, "760506", 2076}, {2026, "750506", 2075}, {2026, "990506", 1999},
      {2026, "970229", 0},    {2026, "20260506", 2026}, {1975, "19760506", 1976},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.periodYear) + " " + c.date);
    const EdiPeriod period = Year(c.periodYear);
    const std::string date = c.date;
    const std::string mmdd = date.substr(date.size() - 4);
    const std::int64_t expected =
        c.expectedYear == 0 ? -1
                            : UtcMinute(c.expectedYear, std::stoi(mmdd.substr(0, 2)), std::stoi(mmdd.substr(2)), 0, 0);
    EXPECT_EQ(vistrum::EdiQsoDay(c.date, &period), expected);
  }
}

TEST(EdiQsoDay, TheNearerCenturyWins) {
  // 2035 lies 60 years from 1975 and 40 from 2075; 2015 the other way.
  const EdiPeriod p2035 = Year(2035);
  EXPECT_EQ(vistrum::EdiQsoDay("750506", &p2035), UtcMinute(2075, 5, 6, 0, 0));
  const EdiPeriod p2015 = Year(2015);
  EXPECT_EQ(vistrum::EdiQsoDay("750506", &p2015), UtcMinute(1975, 5, 6, 0, 0));
}

TEST(EdiTDatePeriod, OneDayOrTwo) {
  EdiPeriod p;
  ASSERT_TRUE(vistrum::EdiTDatePeriod("19750506;19750507", p));
  EXPECT_EQ(p.start, UtcMinute(1975, 5, 6, 0, 0));
  EXPECT_EQ(p.end, UtcMinute(1975, 5, 8, 0, 0));
  ASSERT_TRUE(vistrum::EdiTDatePeriod("20260506", p));
  EXPECT_EQ(p.end, UtcMinute(2026, 5, 7, 0, 0));
  EXPECT_FALSE(vistrum::EdiTDatePeriod("750506;750507", p));
  EXPECT_FALSE(vistrum::EdiTDatePeriod("20260507;20260506", p));
  EXPECT_FALSE(vistrum::EdiTDatePeriod("", p));
}

// A log of one contest day, TDate of `year`, with one QSO on `date`.
std::string DayLog(int year, const std::string& date) {
  const std::string y = std::to_string(year);
  return "[REG1TEST;1]\nTDate=" + y + "0506;" + y + "0507\nPCall=LZ1ABC\nPWWLo=KN12PQ\nPBand=144 MHz\n"
         "[QSORecords;1]\n" + date + ";1412;YO5KLD;1;59;001;59;017;;KN17UL;534;;N;;\n";
}

class Minutes final : public vistrum::ScoreSink {
 public:
  std::vector<std::int64_t> minutes;
  std::vector<vistrum::QsoVerdict> verdicts;
  void Qso(const vistrum::QsoScore& q) override {
    minutes.push_back(q.minute);
    verdicts.push_back(q.verdict);
  }
  void Problem(std::uint64_t, std::string) override {}
};

TEST(EdiQsoDates, TheCheckAndTheStationReaderReadThemAlike) {
  struct Case {
    int tdateYear;
    const char* date;
    int year;  // of the QSO as both read it
  } cases[] = {
      {1975, "750506", 1975}, {1970, "700506", 1970}, {1976, "760506", 1976},
      {2026, "260506", 2026}, {2026, "20260506", 2026}, {1975, "19750506", 1975},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tdateYear) + " " + c.date);
    const std::string log = DayLog(c.tdateYear, c.date);
    Minutes check;
    vistrum::LogScore score;
    vistrum::MemorySource scored(log, 0, "log.edi");
    ASSERT_TRUE(vistrum::ScoreEdiLog(scored, check, score));
    ASSERT_EQ(check.minutes.size(), 1u);
    EXPECT_EQ(check.minutes[0], UtcMinute(c.year, 5, 6, 14, 12));
    EXPECT_EQ(check.verdicts[0], vistrum::QsoVerdict::kCounts);

    testing_support::RecordingSink stations;
    vistrum::MemorySource read(log, 0, "log.edi");
    ASSERT_TRUE(vistrum::ReadEdiStations(read, stations).read);
    const std::string when = std::to_string(c.year) + "05061412";
    EXPECT_EQ(stations.got.back(), "L7 YO5KLD|KN17UL||" + when);
  }
}

TEST(EdiQsoDates, APeriodFrom1975ReadsA2026DateAsOneThatExists) {
  // 1926 lies before 1970: the QSO is of 2026, outside the period, not
  // on a date that does not exist.
  const std::string log = DayLog(1975, "260506");
  Minutes check;
  vistrum::LogScore score;
  vistrum::MemorySource scored(log, 0, "log.edi");
  ASSERT_TRUE(vistrum::ScoreEdiLog(scored, check, score));
  ASSERT_EQ(check.minutes.size(), 1u);
  EXPECT_EQ(check.minutes[0], UtcMinute(2026, 5, 6, 14, 12));
  EXPECT_EQ(check.verdicts[0], vistrum::QsoVerdict::kOutsidePeriod);
}

}  // namespace
