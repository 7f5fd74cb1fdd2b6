// SPDX-License-Identifier: GPL-3.0-or-later
// A contest's rules file: what it gives, and the line each error names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contest/contest_rules.hpp"
#include "files/byte_source.hpp"
#include "text/dates.hpp"

namespace {

using vistrum::ContestRules;
using vistrum::UtcMinute;

// Feeds rules text from memory through the reader and checks either the settings that come out or
// the exact message that refuses the text. One helper does the reading for the table-driven tests
// and hands back the filled rules together with the failure, where an empty failure means the read
// succeeded. The last test takes the other route and opens a real file through a file source.
// Tests that index into bands or sections first assert the failure and the sizes, so a bad read
// stops the test before an element is touched.
struct Read {
  ContestRules rules;
  std::string failure;
};

// Both outcomes come back in one value, so a caller can assert on the failure text without
// handling the source or the result type. Check `failure` before relying on `rules`.
Read ReadRules(const std::string& text, std::size_t blockSize = 0) {
  Read r;
  // The third argument is the name that the expected messages begin with, as in "rules.ini:2:
  // ...". Changing it breaks every row of ErrorsNameTheirLine.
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
      "no-log = count\r\n"
      "unique = count\r\n"
      "portable = strict\r\n"
      "penalty = 0\r\n"
      "dupe-penalty = 0\r\n"
      "\r\n"
      "[band 144 MHz]\r\n"
      "multiplier = 1\r\n"
      "# the 70 cm band counts double\r\n"
      "[ Band 70cm ]\r\n"
      "Multiplier\t=\t2\r\n"
      "[section Single operator]\r\n"
      "psect = SINGLE, SO, SINGLE-OP, SOSB\r\n"
      "[check logs]\r\n"
      "psect = CHECK, CHECKLOG, CHECK LOG\r\n";
  // The same text must give the same rules however the source cuts it up. A block size of 1 parts
  // each \r from its \n and each key from its value; 7 puts the cuts at shifting places inside
  // lines.
  for (const std::size_t block : {0u, 1u, 7u}) {
    SCOPED_TRACE(block);
    const Read r = ReadRules(text, block);
    // ASSERT rather than EXPECT: after a failed read the lists below could be empty, and indexing
    // them would be undefined behaviour.
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.rules.name, "IARU Region 1 VHF Contest 2016");
    EXPECT_TRUE(r.rules.hasPeriod);
    EXPECT_EQ(r.rules.start, UtcMinute(2016, 5, 7, 14, 0));
    // The difference of two UtcMinute values is a count of minutes: 14:00 to 14:00 the next day is
    // 24 * 60 = 1440.
    EXPECT_EQ(r.rules.end - r.rules.start, 24 * 60);
    EXPECT_EQ(r.rules.timeTolerance, 10);
    ASSERT_EQ(r.rules.bands.size(), 2u);
    EXPECT_EQ(r.rules.bands[0].name, "144 MHz");
    EXPECT_EQ(r.rules.bands[0].multiplier, 1);
    // The file writes "[ Band 70cm ]". Blanks inside the brackets and the case of the keyword
    // don't matter, and the wavelength is stored under the band's frequency name, which is also
    // the name the lookup below uses.
    EXPECT_EQ(r.rules.bands[1].name, "432 MHz");
    EXPECT_EQ(r.rules.bands[1].multiplier, 2);
    // Lines are counted from 1 with comments and blank lines included: the blank line is 12, [band
    // 144 MHz] is 13 and the # comment is 15, so this header is 16.
    EXPECT_EQ(r.rules.bands[1].line, 16u);
    ASSERT_EQ(r.rules.sections.size(), 1u);
    EXPECT_EQ(r.rules.sections[0].name, "Single operator");
    EXPECT_EQ(r.rules.sections[0].psects.size(), 4u);
    // Only commas separate the texts; the blank inside "CHECK LOG" is part of the text.
    EXPECT_EQ(r.rules.checkLogs.psects, (std::vector<std::string>{"CHECK", "CHECKLOG", "CHECK LOG"}));
    ASSERT_NE(r.rules.Band("432 MHz"), nullptr);
    EXPECT_EQ(r.rules.Band("432 MHz")->multiplier, 2);
    // A band the file doesn't list gives a null pointer, not a default entry, so callers must test
    // before dereferencing.
    EXPECT_EQ(r.rules.Band("1,3 GHz"), nullptr);
  }
}

TEST(ContestRules, HowTheCrossCheckJudges) {
  const Read r = ReadRules(
      "[contest]\nno-log = Zero\nunique = zero\nportable = LENIENT\npenalty = 2\ndupe-penalty = 10\n"
      "[section Single operator]\npsect = SINGLE, SO , single-op\n[section MULTI]\n"
      "[check logs]\npsect = CHECKLOG, CHECK LOG\n");
  ASSERT_EQ(r.failure, "");
  EXPECT_FALSE(r.rules.noLogCounts);
  EXPECT_FALSE(r.rules.uniqueCounts);
  EXPECT_TRUE(r.rules.portableLenient);
  EXPECT_EQ(r.rules.penalty, 2);
  EXPECT_EQ(r.rules.dupePenalty, 10);
  ASSERT_EQ(r.rules.sections.size(), 2u);
  // Texts are stored trimmed and in capitals: "single-op" becomes "SINGLE-OP", with its hyphen
  // kept.
  EXPECT_EQ(r.rules.sections[0].psects, (std::vector<std::string>{"SINGLE", "SO", "SINGLE-OP"}));
  // [section MULTI] has no psect line, so its own name serves as its single text.
  EXPECT_EQ(r.rules.sections[1].psects, (std::vector<std::string>{"MULTI"}));
  EXPECT_TRUE(r.rules.hasCheckLogs);
  // A named copy, because the table below keeps its address and uses it until the loop ends.
  const ContestRules none = ReadRules("").rules;
  EXPECT_TRUE(none.noLogCounts && none.uniqueCounts);
  EXPECT_FALSE(none.portableLenient);
  // One sum covers both values, since the reader accepts neither penalty below 0.
  EXPECT_EQ(none.penalty + none.dupePenalty, 0);

  // The section of a PSect, with the sections above and without any.
  struct Case {
    const char* psect;
    const ContestRules* rules;
    const char* section;
    // With sections given, `declared` tells whether the file lists the text: "sosb" is unlisted
    // and comes back as "SOSB", undeclared. Without any sections, even an empty text counts as
    // declared, and runs of punctuation turn into one blank, so "  multi__op -" becomes "MULTI
    // OP".
    bool checkLog, declared;
  } cases[] = {
      {" single ", &r.rules, "Single operator", false, true},
      {"Single-Op", &r.rules, "Single operator", false, true},
      {"multi", &r.rules, "MULTI", false, true},
      {"CheckLog", &r.rules, "CHECKLOG", true, true},
      {"check", &r.rules, "CHECK", false, false},  // [check logs] given: only its texts
      {"sosb", &r.rules, "SOSB", false, false},
      {"", &r.rules, "", false, false},
      {"SINGLE-OP", &none, "SINGLE OP", false, true},
      {"  multi__op -", &none, "MULTI OP", false, true},
      {"Check Log", &none, "CHECK LOG", true, true},
      {"", &none, "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.psect);
    const vistrum::SectionOf of = c.rules->Section(c.psect);
    EXPECT_EQ(of.name, c.section);
    EXPECT_EQ(of.checkLog, c.checkLog);
    EXPECT_EQ(of.declared, c.declared);
  }
}

TEST(ContestRules, WhatMayBeLeftOut) {
  struct Case {
    const char* what;
    std::string text;
    bool hasPeriod;
    // 10 is the default when the file sets no time-tolerance; the rows with 0 and 1440 are the two
    // ends of the accepted range.
    std::int64_t tolerance;
    std::size_t bands;
    // In "R1;VHF #2" the ; follows a letter directly and stays in the value, while the # follows a
    // blank and starts a comment, which leaves "R1;VHF".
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
    // A failure here leaves the whole test, so the rows after it go unchecked in that run.
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.rules.hasPeriod, c.hasPeriod);
    EXPECT_EQ(r.rules.timeTolerance, c.tolerance);
    EXPECT_EQ(r.rules.bands.size(), c.bands);
    EXPECT_EQ(r.rules.name, c.name);
  }
}

TEST(ContestRules, ErrorsNameTheirLine) {
  struct Case {
    // A std::string and not a char pointer, because the row for the overlong line builds its text
    // at run time.
    std::string text;
    const char* failure;
  } bad[] = {
      {"[contest]\nnmae = x\n",
       "rules.ini:2: unknown key \"nmae\" in [contest]: its keys are name, start, end, time-tolerance, no-log, unique, portable, penalty and "
       "dupe-penalty"},
      {"[band 144 MHz]\nmultiplier = 1\npoints = 2\n",
       "rules.ini:3: unknown key \"points\" in [band 144 MHz]: its key is multiplier"},
      {"[contest]\n[bands]\n", "rules.ini:2: unknown section \"[bands]\": sections are [contest], [band NAME], [section NAME] and [check logs]"},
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
      {"[band]\n", "rules.ini:1: unknown section \"[band]\": sections are [contest], [band NAME], [section NAME] and [check logs]"},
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
      {"[contest]\nno-log = keep\n", "rules.ini:2: no-log \"keep\" is not count or zero"},
      {"[contest]\nunique = 0\n", "rules.ini:2: unique \"0\" is not count or zero"},
      {"[contest]\nunique = zero\nunique = count\n", "rules.ini:3: unique given again (first on line 2)"},
      {"[contest]\nportable = loose\n", "rules.ini:2: portable \"loose\" is not strict or lenient"},
      {"[contest]\npenalty = 1001\n", "rules.ini:2: penalty \"1001\" is not a whole number 0 to 1000"},
      {"[contest]\ndupe-penalty = -10\n", "rules.ini:2: dupe-penalty \"-10\" is not a whole number 0 to 1000"},
      {"[section SO]\nmultiplier = 1\n", "rules.ini:2: unknown key \"multiplier\" in [section SO]: its key is psect"},
      {"[section SO]\npsect = SINGLE\npsect = SO\n", "rules.ini:3: psect given again in [section SO]"},
      {"[section SO]\npsect = SINGLE,,SO\n", "rules.ini:2: psect \"SINGLE,,SO\" holds an empty text"},
      {"[section SO]\n[section so]\n", "rules.ini:2: [section so] given again (first on line 1)"},
      {"[check logs]\npsect = CHECK\n[Check  Logs]\n", "rules.ini:3: [check logs] given again (first on line 1)"},
      {"[check logs]\n", "rules.ini:1: [check logs] without psect"},
      {"[section]\n", "rules.ini:1: unknown section \"[section]\": sections are [contest], [band NAME], [section NAME] "
                     "and [check logs]"},
      // A text in two sections: the later section's line.
      {"[section SO]\npsect = single, SO\n[section MO]\npsect = MULTI, Single \n",
       "rules.ini:3: PSect \"SINGLE\" is in [section MO] and in [section SO] (line 1)"},
      {"[section SO]\npsect = SO, so\n", "rules.ini:1: PSect \"SO\" given twice in [section SO]"},
      {"[section CHECK]\n[check logs]\npsect = check\n",
       "rules.ini:2: PSect \"CHECK\" is in [check logs] and in [section CHECK] (line 1)"},
      // The first error is the one reported.
      {"[contest]\nfoo = 1\nbar = 2\n",
       "rules.ini:2: unknown key \"foo\" in [contest]: its keys are name, start, end, time-tolerance, no-log, unique, portable, penalty and "
       "dupe-penalty"},
  };
  for (const Case& c : bad) {
    // Cut to 60 characters because one row holds a name of 2000 letters, which would swamp the
    // trace.
    SCOPED_TRACE(c.text.substr(0, 60));
    // The whole message is compared, so a text that is wrongly accepted fails too: its failure
    // would be "".
    EXPECT_EQ(ReadRules(c.text).failure, c.failure);
  }
}

TEST(ContestRules, TheShippedExampleReadsWithMultiplierOne) {
  std::unique_ptr<vistrum::FdSource> source;
  // Must hold before `source` is dereferenced below; the pointer starts out null.
  ASSERT_TRUE(vistrum::OpenRegularFile(VISTRUM_EXAMPLE_RULES, source));
  ContestRules rules;
  const vistrum::FileResult read = vistrum::ReadContestRules(*source, rules);
  ASSERT_TRUE(read) << read.reason();
  EXPECT_TRUE(rules.hasPeriod);
  // Without this check an example file with no bands would pass, as the loop below would have
  // nothing to test.
  EXPECT_FALSE(rules.bands.empty());
  for (const vistrum::ContestBand& b : rules.bands) EXPECT_EQ(b.multiplier, 1) << b.name;
}

}  // namespace
