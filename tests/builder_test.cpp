// SPDX-License-Identifier: GPL-3.0-or-later
// Call lists merged into a database as build merges them, and the merge of
// sightings by hand: which locators a call gets, problems named by line.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "calldb/problem_list.hpp"
#include "files/byte_source.hpp"
#include "stations/builder.hpp"
#include "stations/list_reader.hpp"
#include "stations/station_format.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/calldb_run.hpp"

namespace {

using testing_files::Calldb;
using testing_files::Lines;
using testing_files::ManyCalls;
using testing_files::RunResult;
using testing_files::StationTexts;
using testing_files::TempDir;
using testing_files::Texts;
using testing_files::WriteBytes;
using vistrum::CallRecord;

// One call list built in memory as build builds it.
struct Built {
  // The header sits at index 0, so stations start at index 1 and the size is the number of
  // stations plus one; a list without stations still gives a size of 1.
  std::vector<CallRecord> records;  // the header and the stations
  // Holds just the problems that ProblemList kept, in line order. With more than 100 problems it
  // is shorter than the counts below, so a test on totals must use errors and warnings, not the
  // size of this vector.
  std::vector<vistrum::Problem> problems;
  std::uint64_t errors = 0, warnings = 0;
};

// Runs one list through the real reader and builder, with the builder as the sink that
// ReadCallList gives its stations and problems to. BeginInput comes first because it names the
// input's kind and the list that takes its problems; EndInput closes the input before Records is
// asked for. Builder and problem list are local, so what the tests look at is copied into Built.
Built BuildList(const std::string& text) {
  // With 7-byte blocks "DL1ABC,JO62QM\n" arrives as "DL1ABC," and "JO62QM\n", and lines of other
  // lengths are cut inside a call sign or locator. A reader that expected a whole line within one
  // block would fail here.
  vistrum::MemorySource source(text, 7);  // small blocks: lines cut anywhere
  vistrum::DatabaseBuilder builder;
  vistrum::ProblemList problems;
  // The kind matters as well as the text: for a list the builder keeps a call's first line and
  // warns at later ones, and a call without locators still gets a record.
  builder.BeginInput(vistrum::InputKindOf(vistrum::StationFormat::kList), problems);
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
  // compile in a function that returns Built. After a failed read the function goes on and gives
  // what was built until then.
  EXPECT_TRUE(vistrum::ReadCallList(source, builder).read);
  builder.EndInput();
  Built built;
  built.records = builder.Records();
  built.problems = problems.Shown();
  built.errors = problems.Errors();
  built.warnings = problems.Warnings();
  return built;
}

// Forms of a line that must pass without error or warning. Each text is built on its own, so a
// case can be added anywhere without changing the others.
TEST(CallList, ReadsFieldsSkipsCommentsAndBlankLines) {
  struct Case {
    const char* name;
    std::string text;
    // Written as CALL|LOC1|LOC2, where a missing locator leaves its place empty but keeps the bar:
    // "A1A||" is a station without locators. The header record has no entry here.
    std::vector<std::string> stations;  // in call-sign order
  };
  const Case cases[] = {
      {"one locator", "DL1ABC,JO62QM\n", {"DL1ABC|JO62QM|"}},
      {"two locators", "DL1ABC,JO62QM,JO50WC\n", {"DL1ABC|JO62QM|JO50WC"}},
      {"further fields ignored", "DL1ABC,JO62QM,JO50WC,Berlin,x\n", {"DL1ABC|JO62QM|JO50WC"}},
      // An 8-character locator is stored as its first 6.
      {"small letters become capitals", "dl1abc/p,jo62qm,jo50wc22\n", {"DL1ABC/P|JO62QM|JO50WC"}},
      {"spaces around fields dropped", "  DL1ABC ,  JO62QM ,   JO50WC   \n", {"DL1ABC|JO62QM|JO50WC"}},
      {"CR LF line ends", "A1A,JO62QM\r\nB1B,JO50WC\r\n", {"A1A|JO62QM|", "B1B|JO50WC|"}},
      {"last line without a line end", "A1A,JO62QM\nB1B,JO50WC", {"A1A|JO62QM|", "B1B|JO50WC|"}},
      {"comments and blank lines",
       "# head\n\n   \n  # indented\n// slashes\n   // indented slashes\nA1A,JO62QM\n\r\n  \r\n",
       {"A1A|JO62QM|"}},
      {"a single slash is no comment", "/P1,JO62QM\n", {"/P1|JO62QM|"}},
      {"comma alone: no locators", "A1A,\n", {"A1A||"}},
      // The first two locators there are: an empty field is none.
      {"empty first locator", "A1A,,JO50WC\n", {"A1A|JO50WC|"}},
      // A square under a 6-character locator of the call says nothing more.
      {"square and extended locator", "A1A,JO62QM12,JO62\n", {"A1A|JO62QM|"}},
      {"14 and 8 characters fit", "ABCDEFGHIJKLM1,JO62QM12,JO50WC34\n", {"ABCDEFGHIJKLM1|JO62QM|JO50WC"}},
      {"the same locator twice", "A1A,JO62QM,jo62qm\n", {"A1A|JO62QM|"}},
      {"community list form", "DL1ABC,JO62QM,,,\n", {"DL1ABC|JO62QM|"}},
      {"tab or semicolon without a comma", "A1A\tJO62QM\nB1B;JO50WC;JO62\n", {"A1A|JO62QM|", "B1B|JO50WC|JO62"}},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" "A1A,JO62QM\n", {"A1A|JO62QM|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built built = BuildList(c.text);
    EXPECT_EQ(built.errors, 0u);
    EXPECT_EQ(built.warnings, 0u);
    // The streamed message is evaluated only when the expectation fails, which is when the vector
    // has a first element; on success front() is not called on the empty vector.
    EXPECT_TRUE(built.problems.empty()) << built.problems.front().message;
    EXPECT_EQ(StationTexts(built.records), c.stations);
    // Fatal, because records[0] is read next. The number stored in the header must agree with the
    // stations that follow it, which comparing the station texts alone would not show.
    ASSERT_FALSE(built.records.empty());
    std::uint64_t counted = 0;
    EXPECT_TRUE(vistrum::ReadCallDbHeader(built.records[0], counted));
    EXPECT_EQ(counted, c.stations.size());
  }
}

TEST(CallList, SortsInCallSignOrder) {
  // Byte order: "/" (47) before the digits before the capitals, and a call
  // sign before every longer one that begins with it.
  const Built built = BuildList("ABC1,JO62QM\nAB1,JO62QM\nAC1,\nA0A,\nA/P1,\n9Z,\n/X1,\n0A,\nB1,\nA1,\nZ9,\n");
  ASSERT_EQ(built.errors, 0u);
  EXPECT_EQ(StationTexts(built.records),
            (std::vector<std::string>{"/X1||", "0A||", "9Z||", "A/P1||", "A0A||", "A1||", "AB1|JO62QM|",
                                      "ABC1|JO62QM|", "AC1||", "B1||", "Z9||"}));
  // Starts at 2, since index 0 is the header and the first station has none before it. Strictly
  // less than 0 also rules out two equal neighbours. As an example, "AB1" comes before "ABC1"
  // because "1" (49) is below "C" (67) at the third character.
  for (std::size_t i = 2; i < built.records.size(); ++i) {
    EXPECT_LT(vistrum::CompareCalls(vistrum::CallText(built.records[i - 1]), vistrum::CallText(built.records[i])), 0);
  }
}

// Each text holds one bad line, most with a good line before or after it, so a case shows both the
// report and that reading goes on. A bad call sign costs the whole line; a bad locator costs just
// that field, and the station stays.
TEST(CallList, ErrorsNameTheirLineAndSkipOnlyIt) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t line;
    const char* message;
    std::vector<std::string> stations;
  };
  const Case cases[] = {
      {"call of 15 characters", "A1,JO62QM\nABCDEFGHIJKLMNO,JO62QM\n", 2,
       "call sign \"ABCDEFGHIJKLMNO\" is longer than 14 characters; line skipped", {"A1|JO62QM|"}},
      {"empty call", "\n,JO62QM\nA1,\n", 2, "empty call sign; line skipped", {"A1||"}},
      {"call of spaces only", "  ,JO62QM\nA1,\n", 1, "empty call sign; line skipped", {"A1||"}},
      {"first locator of 9", "# c\nA1,jo62qm123\n", 2, "first locator \"jo62qm123\" is not a locator; left out", {"A1||"}},
      {"second locator of 9", "A1,JO62QM,JO62QM12X\n", 1,
       "second locator \"JO62QM12X\" is not a locator; left out", {"A1|JO62QM|"}},
      {"no separator", "A1,JO62QM\nB JO62QM\n", 2,
       "no comma, tab or semicolon after call sign \"B JO62QM\"; a station is CALL,LOCATOR1[,LOCATOR2]; line skipped",
       {"A1|JO62QM|"}},
      {"lines counted over CR LF and blanks", "A1,JO62QM\r\n\r\n# c\r\nABCDEFGHIJKLMNOP,Y\r\n", 4,
       "call sign \"ABCDEFGHIJKLMNOP\" is longer than 14 characters; line skipped", {"A1|JO62QM|"}},
      {"long text cut in the message", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ,\nA1,\n", 1,
       "call sign \"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN...\" is longer than 14 characters; line skipped", {"A1||"}},
      // Call signs are ASCII without spaces: today's lists wrote these as
      // garbled or unsearchable records.
      {"space inside a call", "DL1 ABC,JO62QM\nA1,\n", 1, "call sign \"DL1 ABC\" holds a space; line skipped", {"A1||"}},
      {"accented letter", "\xC4" "1XX,JO62QM\nA1,\n", 1,
       "call sign \"\\xC41XX\" holds a character that is not ASCII; line skipped", {"A1||"}},
      {"control byte", "B1\x1B[2J,JO62QM\nA1,\n", 1, "call sign \"B1\\x1B[2J\" holds the control byte 0x1B; line skipped",
       {"A1||"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built built = BuildList(c.text);
    EXPECT_EQ(built.errors, 1u);
    // Fatal, so that problems[0] below exists.
    ASSERT_EQ(built.problems.size(), 1u);
    EXPECT_TRUE(built.problems[0].error);
    EXPECT_EQ(built.problems[0].where.line, c.line);
    // The message is compared whole and holds no line number; the place travels apart from it in
    // `where`.
    EXPECT_EQ(built.problems[0].message, c.message);
    EXPECT_EQ(StationTexts(built.records), c.stations);
  }
}

TEST(CallList, ReportsEveryErrorOfALineAndKeepsTheFirstHundred) {
  // A line whose call sign fails is skipped with that one problem; a line
  // whose two locators fail gives both, and the station.
  const Built skipped = BuildList(",JO62QM123,JO62QM12X\n");
  // One problem although both locators are too long as well: the call sign is judged first, and
  // its failure ends the work on the line.
  ASSERT_EQ(skipped.problems.size(), 1u);
  EXPECT_EQ(skipped.problems[0].message, "empty call sign; line skipped");
  const Built both = BuildList("A1,JO62QM123,JO62QM12X\n");
  ASSERT_EQ(both.problems.size(), 2u);
  EXPECT_EQ(both.problems[0].message, "first locator \"JO62QM123\" is not a locator; left out");
  EXPECT_EQ(both.problems[1].message, "second locator \"JO62QM12X\" is not a locator; left out");
  EXPECT_EQ(StationTexts(both.records), std::vector<std::string>{"A1||"});

  // 250 bad lines between good ones: all counted, the first 100 kept in
  // line order, and the good lines built.
  std::string text;
  for (int i = 0; i < 250; ++i) text += "GOOD" + std::to_string(i) + ",JO62QM\nTOOLONGCALLSIGN" + std::to_string(i) + ",\n";
  const Built many = BuildList(text);
  EXPECT_EQ(many.errors, 250u);
  // The count above goes on past the limit, while the kept problems stop at it.
  ASSERT_EQ(many.problems.size(), vistrum::kProblemsKept);
  for (std::size_t i = 0; i < many.problems.size(); ++i) EXPECT_EQ(many.problems[i].where.line, 2 * i + 2);
  // The header and the 250 good stations.
  EXPECT_EQ(many.records.size(), 251u);
}

TEST(CallList, ListWithoutStationsBuildsNothing) {
  for (const char* text : {"", "\n\n", "# only a comment\n// and another\n"}) {
    SCOPED_TRACE(text);
    const Built built = BuildList(text);
    EXPECT_EQ(built.errors, 0u);
    EXPECT_EQ(built.records.size(), 1u);  // the header alone: build writes no such file
  }
  // The same rule seen from the program: with no station at all, build ends with status 2 and
  // leaves no output file behind. The file names are relative and belong to the temporary folder,
  // where the last check looks for out.dat.
  TempDir dir;
  WriteBytes(dir.File("calls.txt"), "# nothing\n");
  const RunResult r = Calldb({"build", "-o", "out.dat", "calls.txt"}, dir.path());
  EXPECT_EQ(r.status, 2);
  // Compares the last line of the error output only, so lines printed before it do not break the
  // test.
  EXPECT_EQ(Lines(r.err).back(), "vistrum-calldb: no stations in the inputs; out.dat not written");
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.dat")));
}

// Texts that break the locator form in different ways: Z is beyond the subsquare letters A to X, S
// beyond the field letters A to R, "JO6" and "JO62QM1" have an odd length, and the fourth pair of
// "JO62QMA1" is not two digits. The message quotes the text as written, so "jo65fz" stays in small
// letters, and "first" or "second" names the field in the line, not the place where a locator is
// stored.
TEST(CallList, BadLocatorIsLeftOutAsAnError) {
  struct Case {
    std::string text;
    const char* message;
    const char* stored;
  };
  const Case cases[] = {
      {"A1,JO65FZ\n", "first locator \"JO65FZ\" is not a locator; left out", "A1||"},
      {"A1,jo65fz\n", "first locator \"jo65fz\" is not a locator; left out", "A1||"},
      {"A1,JO62QM,SS99\n", "second locator \"SS99\" is not a locator; left out", "A1|JO62QM|"},
      {"A1,JO6\n", "first locator \"JO6\" is not a locator; left out", "A1||"},
      {"A1,JO62QM1\n", "first locator \"JO62QM1\" is not a locator; left out", "A1||"},
      {"A1,JO62QMA1\n", "first locator \"JO62QMA1\" is not a locator; left out", "A1||"},
      // The second locator moves up when the first is left out.
      {"A1,JO6,JO50WC\n", "first locator \"JO6\" is not a locator; left out", "A1|JO50WC|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Built built = BuildList(c.text);
    // A locator left out counts as an error, not a warning, even though its station is built.
    EXPECT_EQ(built.errors, 1u);
    EXPECT_EQ(built.warnings, 0u);
    ASSERT_EQ(built.problems.size(), 1u);
    EXPECT_TRUE(built.problems[0].error);
    EXPECT_EQ(built.problems[0].where.line, 1u);
    EXPECT_EQ(built.problems[0].message, c.message);
    EXPECT_EQ(StationTexts(built.records), std::vector<std::string>{c.stored});
  }
}

// Of one list the first line wins whole: locators of later lines are not merged in, so JO01AA,
// JO02AA and the second line's rival JO62QM for A1 appear nowhere in the result. "b1" is the same
// call as "B1", since capitals are made before calls are compared.
TEST(CallList, DuplicateCallKeepsTheFirstLine) {
  const Built built = BuildList("B1,JO62QM\nA1,JO50WC\nB1,JO01AA\n\nb1,JO02AA\nA1,JO62QM\n");
  EXPECT_EQ(built.errors, 0u);
  EXPECT_EQ(built.warnings, 3u);
  EXPECT_EQ(StationTexts(built.records), (std::vector<std::string>{"A1|JO50WC|", "B1|JO62QM|"}));
  std::uint64_t counted = 0;
  ASSERT_TRUE(vistrum::ReadCallDbHeader(built.records[0], counted));
  // Counts stations and not lines: five station lines give two calls.
  EXPECT_EQ(counted, 2u);
  struct Expected {
    std::uint64_t line;
    const char* message;
  };
  const Expected expected[] = {{3, "duplicate call sign \"B1\", first on line 1; kept the first"},
                               {5, "duplicate call sign \"B1\", first on line 1; kept the first"},
                               {6, "duplicate call sign \"A1\", first on line 2; kept the first"}};
  ASSERT_EQ(built.problems.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].message);
    // A duplicate is a warning, since nothing in the line itself is wrong.
    EXPECT_FALSE(built.problems[i].error);
    EXPECT_EQ(built.problems[i].where.line, expected[i].line);
    EXPECT_EQ(built.problems[i].message, expected[i].message);
  }
}

// --------------------------------------------------------------- the merge

// The builder alone, on assertions given by hand (every one confirmed):
// which locators a call gets from candidates in every order.
TEST(DatabaseBuilder, ChoosesTheFirstTwoDistinctLocatorsNewestFirst) {
  struct Sighting {
    const char* loc1;
    const char* loc2;
    std::uint64_t when;
  };
  struct Case {
    const char* name;
    // The outer vector is the inputs, the inner one the sightings of call X in the order they are
    // given.
    std::vector<std::vector<Sighting>> inputs;  // command-line order
    const char* stored;                          // "WWL1|WWL2" of call X
  };
  // Candidates are ranked by input, the last one first, then by `when`, newest first, then by
  // order given. A square is dropped if a 6-character locator inside it is anywhere among the
  // candidates, and the first two distinct ones left are stored. With JO62 at 9, JO50WC at 5 and
  // JO62QM at 1, JO62 goes, but JO62QM keeps its own late place, which gives JO50WC|JO62QM.
  const Case cases[] = {
      {"file order", {{{"JO62QM", "", 0}, {"JO50WC", "", 0}, {"JN58TD", "", 0}}}, "JO62QM|JO50WC"},
      {"newest first", {{{"JO62QM", "", 202301010000}, {"JO50WC", "", 202403021200}}}, "JO50WC|JO62QM"},
      {"equal times: file order", {{{"JO62QM", "", 5}, {"JO50WC", "", 5}, {"JN58TD", "", 9}}}, "JN58TD|JO62QM"},
      {"a newer sighting moves a locator up", {{{"JO62QM", "", 1}, {"JO50WC", "", 2}, {"JO62QM", "", 3}}},
       "JO62QM|JO50WC"},
      {"an older one does not", {{{"JO62QM", "", 3}, {"JO50WC", "", 2}, {"JO62QM", "", 1}}}, "JO62QM|JO50WC"},
      {"loc1 before loc2", {{{"JO62QM", "JO50WC", 0}}}, "JO62QM|JO50WC"},
      {"later input first", {{{"JO62QM", "", 0}}, {{"JO50WC", "", 0}}}, "JO50WC|JO62QM"},
      {"later input first, whatever its times", {{{"JO62QM", "", 209912312359}}, {{"JO50WC", "", 1}}},
       "JO50WC|JO62QM"},
      {"a locator of an earlier input moves up", {{{"JO62QM", "JO50WC", 0}}, {{"JO50WC", "", 0}}}, "JO50WC|JO62QM"},
      {"square dropped under its locator", {{{"JO62", "", 0}, {"JO62QM", "", 0}, {"JO50WC", "", 0}}},
       "JO62QM|JO50WC"},
      {"square dropped when its locator is older", {{{"JO62", "", 9}, {"JO50WC", "", 5}, {"JO62QM", "", 1}}},
       "JO50WC|JO62QM"},
      {"square dropped across inputs", {{{"JO62QM", "", 0}}, {{"JO62", "", 0}}}, "JO62QM|"},
      {"two squares dropped", {{{"JO62", "JO50", 0}, {"JO62QM", "JO50WC", 0}}}, "JO62QM|JO50WC"},
      {"a square of another locator stays", {{{"JO62QM", "JO50", 0}}}, "JO62QM|JO50"},
      // Every candidate counts: the fifth still drops the first.
      {"every candidate counts", {{{"JO62", "JO50", 0}, {"JN58", "JO01", 0}, {"JO62QM", "", 0}}}, "JO50|JN58"},
      {"four squares newest first and an older locator",
       {{{"JO62", "", 5}, {"JO63", "", 4}, {"JO64", "", 3}, {"JO65", "", 2}, {"JO62QM", "", 1}}}, "JO63|JO64"},
      {"eviction keeps the newest four", {{{"AA00", "", 1}, {"BB00", "", 2}, {"CC00", "", 3}, {"DD00", "", 4},
                                           {"EE00", "", 5}, {"AA00", "", 6}}},
       "AA00|EE00"},
      {"no locator", {{{"", "", 0}}}, "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new builder for each case, because one builder gathers candidates over all its inputs.
    vistrum::DatabaseBuilder builder;
    vistrum::ProblemList problems;
    for (const std::vector<Sighting>& input : c.inputs) {
      builder.BeginInput(vistrum::InputKindOf(vistrum::StationFormat::kDatabase), problems);
      for (const Sighting& s : input) builder.Asserted("X", s.loc1, s.loc2, s.when);
      builder.EndInput();
    }
    const std::vector<CallRecord> records = builder.Records();
    // The header and X: however many sightings and inputs a case has, they end in one record.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Texts(records[1]), std::string("X|") + c.stored);
    // Sightings of the same call in one input are merged without a warning here, unlike the
    // repeated lines of a call list.
    EXPECT_EQ(problems.Count(), 0u);
  }
}

// A call that a log shows without a locator gets no record from that alone. NOGRID is seen twice
// and stays out; LATER is also seen without one, but gets a record once a list holds it.
TEST(DatabaseBuilder, LogCallsWithoutLocatorsGetNoRecord) {
  vistrum::DatabaseBuilder builder;
  vistrum::ProblemList problems;
  builder.BeginInput(vistrum::InputKindOf(vistrum::StationFormat::kAdif), problems);
  builder.Sighting("NOGRID", "", "", 5);
  builder.Sighting("GRID", "JO62QM", "", 5);
  builder.Sighting("LATER", "", "", 5);
  builder.Sighting("NOGRID", "", "", 6);
  // Four sightings of three calls, of which GRID alone counts as a station of this input.
  EXPECT_EQ(builder.EndInput().stations, 1u);
  builder.BeginInput(vistrum::InputKindOf(vistrum::StationFormat::kList), problems);
  builder.Sighting("LATER", "", "", 0);  // a list lists it
  builder.EndInput();
  EXPECT_EQ(StationTexts(builder.Records()), (std::vector<std::string>{"GRID|JO62QM|", "LATER||"}));
}

TEST(DatabaseBuilder, ManyCallsAcrossBlocksAndGrowth) {
  // More calls than one block of entries holds, each seen in two inputs.
  const std::vector<std::string> calls = ManyCalls(70000);
  vistrum::DatabaseBuilder builder;
  vistrum::ProblemList problems;
  for (int input = 0; input < 2; ++input) {
    builder.BeginInput(vistrum::InputKindOf(vistrum::StationFormat::kHistory), problems);
    for (std::size_t i = 0; i < calls.size(); ++i) builder.Asserted(calls[i], input == 0 ? "JO62QM" : "JO50WC", "", 0);
    EXPECT_EQ(builder.EndInput().stations, calls.size());
  }
  // The second input finds the calls of the first again, so the total stays at 70000 and does not
  // double.
  EXPECT_EQ(builder.Calls(), calls.size());
  const std::vector<CallRecord> records = builder.Records();
  ASSERT_EQ(records.size(), calls.size() + 1);
  // Sorted with the same comparison that orders the database, so the test does not depend on the
  // order in which ManyCalls gives its calls.
  std::vector<std::string> sorted = calls;
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return vistrum::CompareCalls(a, b) < 0;
  });
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // Index i + 1 steps over the header. JO50WC comes first because the later input ranks higher.
    // Fatal, so that one shifted record does not print a failure for each of the thousands after
    // it.
    ASSERT_EQ(Texts(records[i + 1]), sorted[i] + "|JO50WC|JO62QM");
  }
}

}  // namespace
