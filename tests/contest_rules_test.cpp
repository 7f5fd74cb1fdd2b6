// SPDX-License-Identifier: GPL-3.0-or-later
// A contest's rules file: what it gives, and the line each error names.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "contest/contest_rules.hpp"
#include "files/byte_source.hpp"
#include "text/dates.hpp"

namespace {

using vistrum::ContestRules;
using vistrum::UtcMinute;

struct Read {
  ContestRules rules;
  std::string failure;
};

Read ReadRules(const std::string& text, std::size_t blockSize = 0) {
  Read r;
  vistrum::MemorySource source(text, blockSize, "rules.ini");
  const vistrum::FileResult result = vistrum::ReadContestRules(source, r.rules);
  r.failure = result ? "" : result.reason();
  return r;
}

TEST(ContestRules, TheFullExample) {
  const std::string text =
      "; IARU Region 1 VHF contest\r\n"
      "[contest]\r\n"
      "name = IARU Region 1 VHF Contest 2016\r\n"
      "start = 2016-05-07 14:00        ; UTC\r\n"
      "end = 2016-05-08 14:00\r\n"
      "time-tolerance = 10             ; minutes, for the cross-check\r\n"
      "\r\n"
      "[band 144 MHz]\r\n"
      "multiplier = 1\r\n"
      "# the 70 cm band counts double\r\n"
      "[ Band 70cm ]\r\n"
      "Multiplier\t=\t2\r\n";
  for (const std::size_t block : {0u, 1u, 7u}) {
    SCOPED_TRACE(block);
    const Read r = ReadRules(text, block);
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.rules.name, "IARU Region 1 VHF Contest 2016");
    EXPECT_TRUE(r.rules.hasPeriod);
    EXPECT_EQ(r.rules.start, UtcMinute(2016, 5, 7, 14, 0));
    EXPECT_EQ(r.rules.end - r.rules.start, 24 * 60);
    EXPECT_EQ(r.rules.timeTolerance, 10);
    ASSERT_EQ(r.rules.bands.size(), 2u);
    EXPECT_EQ(r.rules.bands[0].name, "144 MHz");
    EXPECT_EQ(r.rules.bands[0].multiplier, 1);
    EXPECT_EQ(r.rules.bands[1].name, "432 MHz");
    EXPECT_EQ(r.rules.bands[1].multiplier, 2);
    EXPECT_EQ(r.rules.bands[1].line, 11u);
    ASSERT_NE(r.rules.Band("432 MHz"), nullptr);
    EXPECT_EQ(r.rules.Band("432 MHz")->multiplier, 2);
    EXPECT_EQ(r.rules.Band("1,3 GHz"), nullptr);
  }
}

TEST(ContestRules, WhatMayBeLeftOut) {
  struct Case {
    const char* what;
    std::string text;
    bool hasPeriod;
    std::int64_t tolerance;
    std::size_t bands;
    std::string name;
  } cases[] = {
      {"an empty file", "", false, 10, 0, ""},
      {"only comments", "; nothing\n  # nothing either\n", false, 10, 0, ""},
      {"a band without multiplier", "[band 2m]\n", false, 10, 1, ""},
      {"a ; inside a value is no comment", "[contest]\nname = R1;VHF #2\n", false, 10, 0, "R1;VHF"},
      {"tolerance 0", "[contest]\ntime-tolerance = 0\n", false, 0, 0, ""},
      {"tolerance at its greatest", "[contest]\ntime-tolerance = 1440\n", false, 1440, 0, ""},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF[contest]\nstart = 2024-03-02 14:00\nend = 2024-03-02 14:01\n", true,
       10, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = ReadRules(c.text);
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.rules.hasPeriod, c.hasPeriod);
    EXPECT_EQ(r.rules.timeTolerance, c.tolerance);
    EXPECT_EQ(r.rules.bands.size(), c.bands);
    EXPECT_EQ(r.rules.name, c.name);
  }
}

TEST(ContestRules, ErrorsNameTheirLine) {
  struct Case {
    std::string text;
    const char* failure;
  } bad[] = {
      {"[contest]\nnmae = x\n",
       "rules.ini:2: unknown key \"nmae\" in [contest]: its keys are name, start, end and time-tolerance"},
      {"[band 144 MHz]\nmultiplier = 1\npoints = 2\n",
       "rules.ini:3: unknown key \"points\" in [band 144 MHz]: its key is multiplier"},
      {"[contest]\n[bands]\n", "rules.ini:2: unknown section \"[bands]\": sections are [contest] and [band NAME]"},
      {"multiplier = 2\n", "rules.ini:1: key \"multiplier\" before any [contest] or [band ...] section"},
      {"[contest]\njust words\n", "rules.ini:2: \"just words\" is not a [section] or a key = value line"},
      {"[contest]\n= 3\n", "rules.ini:2: a value without a key"},
      {"[contest\n", "rules.ini:1: \"[contest\" does not end in ]"},
      {"[contest]\n[contest]\n", "rules.ini:2: [contest] given again (first on line 1)"},
      {"[contest]\nname = a\nname = b\n", "rules.ini:3: name given again (first on line 2)"},
      {"[band 144 MHz]\n[band 2m]\n", "rules.ini:2: [band 144 MHz] given again (first on line 1)"},
      {"[band 144 MHz]\nmultiplier = 1\nmultiplier = 2\n", "rules.ini:3: multiplier given again in [band 144 MHz]"},
      {"[band 145 kHz]\n", "rules.ini:1: \"145 kHz\" is not a Region 1 band"},
      {"[band 114 MHz]\n", "rules.ini:1: \"114 MHz\" is not a Region 1 band"},
      {"[band]\n", "rules.ini:1: unknown section \"[band]\": sections are [contest] and [band NAME]"},
      {"[band 2m]\nmultiplier = 0\n", "rules.ini:2: multiplier \"0\" is not a whole number 1 to 10000"},
      {"[band 2m]\nmultiplier = 10001\n", "rules.ini:2: multiplier \"10001\" is not a whole number 1 to 10000"},
      {"[band 2m]\nmultiplier = 2.5\n", "rules.ini:2: multiplier \"2.5\" is not a whole number 1 to 10000"},
      {"[contest]\ntime-tolerance = 1441\n",
       "rules.ini:2: time-tolerance \"1441\" is not a whole number of minutes 0 to 1440"},
      {"[contest]\ntime-tolerance = -1\n",
       "rules.ini:2: time-tolerance \"-1\" is not a whole number of minutes 0 to 1440"},
      {"[contest]\nstart = 2016-05-07\n", "rules.ini:2: start \"2016-05-07\" is not a time YYYY-MM-DD HH:MM (UTC)"},
      {"[contest]\nstart = 2016-02-30 14:00\n",
       "rules.ini:2: start \"2016-02-30 14:00\" is not a time YYYY-MM-DD HH:MM (UTC)"},
      {"[contest]\nstart = 2016-05-07 24:00\n",
       "rules.ini:2: start \"2016-05-07 24:00\" is not a time YYYY-MM-DD HH:MM (UTC)"},
      {"[contest]\nstart = 2016-05-07T14:00\n",
       "rules.ini:2: start \"2016-05-07T14:00\" is not a time YYYY-MM-DD HH:MM (UTC)"},
      {"[contest]\nstart = 2016-05-07 14:00\n", "rules.ini:2: start without end"},
      {"[contest]\nend = 2016-05-07 14:00\n", "rules.ini:2: end without start"},
      {"[contest]\nstart = 2016-05-07 14:00\nend = 2016-05-07 14:00\n", "rules.ini:3: end is not after start"},
      {"[contest]\nname = " + std::string(2000, 'x') + "\n", "rules.ini:2: line longer than 1024 bytes"},
      // The first error is the one reported.
      {"[contest]\nfoo = 1\nbar = 2\n",
       "rules.ini:2: unknown key \"foo\" in [contest]: its keys are name, start, end and time-tolerance"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(ReadRules(c.text).failure, c.failure);
  }
}

TEST(ContestRules, TheShippedExampleReadsWithMultiplierOne) {
  std::unique_ptr<vistrum::FdSource> source;
  ASSERT_TRUE(vistrum::OpenRegularFile(VISTRUM_EXAMPLE_RULES, source));
  ContestRules rules;
  const vistrum::FileResult read = vistrum::ReadContestRules(*source, rules);
  ASSERT_TRUE(read) << read.reason();
  EXPECT_TRUE(rules.hasPeriod);
  EXPECT_FALSE(rules.bands.empty());
  for (const vistrum::ContestBand& b : rules.bands) EXPECT_EQ(b.multiplier, 1) << b.name;
}

}  // namespace
