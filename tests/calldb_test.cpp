// SPDX-License-Identifier: GPL-3.0-or-later
// Call databases as vistrum-calldb builds, checks and dumps them, on small
// files made here: call lists, call histories, ADIF and EDI logs and
// databases merged into one database, the rules of the output file, the
// exit statuses, and the window's query and vistrum-cli finding what was
// built.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calldb/build_command.hpp"
#include "calldb/builder.hpp"
#include "calldb/call_file.hpp"
#include "calldb/check.hpp"
#include "calldb/list_reader.hpp"
#include "files/byte_source.hpp"
#include "query/query.hpp"
#include "query/text_form.hpp"
#include "tests/support/test_files.hpp"

namespace {

using testing_files::ReadBytes;
using testing_files::RunResult;
using testing_files::TempDir;
using testing_files::WriteBytes;
using vistrum::CallRecord;
using vistrum::MakeCallRecord;

RunResult Calldb(std::vector<std::string> args, const std::string& cwd = "", const std::string& input = "") {
  args.insert(args.begin(), VISTRUM_CALLDB);
  return testing_files::Run(args, input, cwd);
}

// "CALL|WWL1|WWL2" of a record, for readable comparisons.
std::string Texts(const CallRecord& r) {
  return vistrum::CallText(r) + "|" + vistrum::Wwl1Text(r) + "|" + vistrum::Wwl2Text(r);
}

std::vector<std::string> StationTexts(const std::vector<CallRecord>& records) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < records.size(); ++i) out.push_back(Texts(records[i]));
  return out;
}

using testing_files::OurDatabaseBytes;
using testing_files::RecordBytes;

// The stations of a database file, "CALL|WWL1|WWL2" each.
std::vector<std::string> FileStations(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  std::vector<CallRecord> records(bytes.size() / vistrum::kCallRecordSize);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(records.size() * vistrum::kCallRecordSize),
            reinterpret_cast<char*>(records.data()));
  return StationTexts(records);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A problem as the tool shows it after the file name: "record 2: ..." for
// a record, the message alone otherwise.
std::string Shown(const vistrum::Problem& p) {
  return (p.where.record != 0 ? "record " + std::to_string(p.where.record) + ": " : std::string()) + p.message;
}

// Distinct call signs over the characters of real ones, "/" included, in
// a scrambled order; fixed, so that every run tests the same list.
std::vector<std::string> ManyCalls(std::size_t count) {
  const std::string chars = "/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::set<std::string> seen;
  std::vector<std::string> calls;
  std::uint32_t state = 12345;
  while (calls.size() < count) {
    state = state * 1103515245u + 12345u;
    std::string call;
    const std::size_t length = 1 + (state >> 8) % 14;
    for (std::size_t i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      call += chars[(state >> 16) % chars.size()];
    }
    if (call.rfind("//", 0) == 0) continue;  // a list line would read as a comment
    if (seen.insert(call).second) calls.push_back(call);
  }
  return calls;
}

// One call list built in memory as build builds it.
struct Built {
  std::vector<CallRecord> records;  // the header and the stations
  std::vector<vistrum::Problem> problems;
  std::uint64_t errors = 0, warnings = 0;
};

Built BuildList(const std::string& text) {
  vistrum::MemorySource source(text, 7);  // small blocks: lines cut anywhere
  vistrum::DatabaseBuilder builder;
  vistrum::ProblemList problems;
  builder.BeginInput(vistrum::InputKindOf(vistrum::StationFormat::kList), problems);
  EXPECT_TRUE(vistrum::ReadCallList(source, builder).read);
  builder.EndInput();
  Built built;
  built.records = builder.Records();
  built.problems = problems.Shown();
  built.errors = problems.Errors();
  built.warnings = problems.Warnings();
  return built;
}

// ---------------------------------------------------------------- the list

TEST(CallList, ReadsFieldsSkipsCommentsAndBlankLines) {
  struct Case {
    const char* name;
    std::string text;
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
      {"a single slash is no comment", "/P,JO62QM\n", {"/P|JO62QM|"}},
      {"comma alone: no locators", "A1A,\n", {"A1A||"}},
      // The first two locators there are: an empty field is none.
      {"empty first locator", "A1A,,JO50WC\n", {"A1A|JO50WC|"}},
      // A square under a 6-character locator of the call says nothing more.
      {"square and extended locator", "A1A,JO62QM12,JO62\n", {"A1A|JO62QM|"}},
      {"14 and 8 characters fit", "ABCDEFGHIJKLMN,JO62QM12,JO50WC34\n", {"ABCDEFGHIJKLMN|JO62QM|JO50WC"}},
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
    EXPECT_TRUE(built.problems.empty()) << built.problems.front().message;
    EXPECT_EQ(StationTexts(built.records), c.stations);
    ASSERT_FALSE(built.records.empty());
    std::uint64_t counted = 0;
    EXPECT_TRUE(vistrum::ReadCallDbHeader(built.records[0], counted));
    EXPECT_EQ(counted, c.stations.size());
  }
}

TEST(CallList, SortsInCallSignOrder) {
  // Byte order: "/" (47) before the digits before the capitals, and a call
  // sign before every longer one that begins with it; "~" (126) after all.
  const Built built = BuildList("ABC,JO62QM\nAB,JO62QM\nAC,\nA0,\nA/P,\n9Z,\n/X,\n0A,\nB,\nA,\nZ~,\n");
  ASSERT_EQ(built.errors, 0u);
  EXPECT_EQ(StationTexts(built.records),
            (std::vector<std::string>{"/X||", "0A||", "9Z||", "A||", "A/P||", "A0||", "AB|JO62QM|", "ABC|JO62QM|",
                                      "AC||", "B||", "Z~||"}));
  for (std::size_t i = 2; i < built.records.size(); ++i) {
    EXPECT_LT(vistrum::CompareCalls(vistrum::CallText(built.records[i - 1]), vistrum::CallText(built.records[i])), 0);
  }
}

TEST(CallList, ErrorsNameTheirLineAndSkipOnlyIt) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t line;
    const char* message;
    std::vector<std::string> stations;
  };
  const Case cases[] = {
      {"call of 15 characters", "A,JO62QM\nABCDEFGHIJKLMNO,JO62QM\n", 2,
       "call sign \"ABCDEFGHIJKLMNO\" is longer than 14 characters; line skipped", {"A|JO62QM|"}},
      {"empty call", "\n,JO62QM\nA,\n", 2, "empty call sign; line skipped", {"A||"}},
      {"call of spaces only", "  ,JO62QM\nA,\n", 1, "empty call sign; line skipped", {"A||"}},
      {"first locator of 9", "# c\nA,jo62qm123\n", 2, "first locator \"jo62qm123\" is not a locator; left out", {"A||"}},
      {"second locator of 9", "A,JO62QM,JO62QM12X\n", 1,
       "second locator \"JO62QM12X\" is not a locator; left out", {"A|JO62QM|"}},
      {"no separator", "A,JO62QM\nB JO62QM\n", 2,
       "no comma, tab or semicolon after call sign \"B JO62QM\"; a station is CALL,LOCATOR1[,LOCATOR2]; line skipped",
       {"A|JO62QM|"}},
      {"lines counted over CR LF and blanks", "A,JO62QM\r\n\r\n# c\r\nABCDEFGHIJKLMNOP,Y\r\n", 4,
       "call sign \"ABCDEFGHIJKLMNOP\" is longer than 14 characters; line skipped", {"A|JO62QM|"}},
      {"long text cut in the message", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ,\nA,\n", 1,
       "call sign \"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN...\" is longer than 14 characters; line skipped", {"A||"}},
      // Call signs are ASCII without spaces: today's lists wrote these as
      // garbled or unsearchable records.
      {"space inside a call", "DL1 ABC,JO62QM\nA,\n", 1, "call sign \"DL1 ABC\" holds a space; line skipped", {"A||"}},
      {"accented letter", "\xC4" "1XX,JO62QM\nA,\n", 1,
       "call sign \"\\xC41XX\" holds a character that is not ASCII; line skipped", {"A||"}},
      {"control byte", "B\x1B[2J,JO62QM\nA,\n", 1, "call sign \"B\\x1B[2J\" holds the control byte 0x1B; line skipped",
       {"A||"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built built = BuildList(c.text);
    EXPECT_EQ(built.errors, 1u);
    ASSERT_EQ(built.problems.size(), 1u);
    EXPECT_TRUE(built.problems[0].error);
    EXPECT_EQ(built.problems[0].where.line, c.line);
    EXPECT_EQ(built.problems[0].message, c.message);
    EXPECT_EQ(StationTexts(built.records), c.stations);
  }
}

TEST(CallList, ReportsEveryErrorOfALineAndKeepsTheFirstHundred) {
  // A line whose call sign fails is skipped with that one problem; a line
  // whose two locators fail gives both, and the station.
  const Built skipped = BuildList(",JO62QM123,JO62QM12X\n");
  ASSERT_EQ(skipped.problems.size(), 1u);
  EXPECT_EQ(skipped.problems[0].message, "empty call sign; line skipped");
  const Built both = BuildList("A,JO62QM123,JO62QM12X\n");
  ASSERT_EQ(both.problems.size(), 2u);
  EXPECT_EQ(both.problems[0].message, "first locator \"JO62QM123\" is not a locator; left out");
  EXPECT_EQ(both.problems[1].message, "second locator \"JO62QM12X\" is not a locator; left out");
  EXPECT_EQ(StationTexts(both.records), std::vector<std::string>{"A||"});

  // 250 bad lines between good ones: all counted, the first 100 kept in
  // line order, and the good lines built.
  std::string text;
  for (int i = 0; i < 250; ++i) text += "GOOD" + std::to_string(i) + ",JO62QM\nTOOLONGCALLSIGN" + std::to_string(i) + ",\n";
  const Built many = BuildList(text);
  EXPECT_EQ(many.errors, 250u);
  ASSERT_EQ(many.problems.size(), vistrum::kProblemsKept);
  for (std::size_t i = 0; i < many.problems.size(); ++i) EXPECT_EQ(many.problems[i].where.line, 2 * i + 2);
  EXPECT_EQ(many.records.size(), 251u);
}

TEST(CallList, ListWithoutStationsBuildsNothing) {
  for (const char* text : {"", "\n\n", "# only a comment\n// and another\n"}) {
    SCOPED_TRACE(text);
    const Built built = BuildList(text);
    EXPECT_EQ(built.errors, 0u);
    EXPECT_EQ(built.records.size(), 1u);  // the header alone: build writes no such file
  }
  TempDir dir;
  WriteBytes(dir.File("calls.txt"), "# nothing\n");
  const RunResult r = Calldb({"build", "-o", "out.dat", "calls.txt"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Lines(r.err).back(), "vistrum-calldb: no stations in the inputs; out.dat not written");
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.dat")));
}

TEST(CallList, BadLocatorIsLeftOutAsAnError) {
  struct Case {
    std::string text;
    const char* message;
    const char* stored;
  };
  const Case cases[] = {
      {"A,JO65FZ\n", "first locator \"JO65FZ\" is not a locator; left out", "A||"},
      {"A,jo65fz\n", "first locator \"jo65fz\" is not a locator; left out", "A||"},
      {"A,JO62QM,SS99\n", "second locator \"SS99\" is not a locator; left out", "A|JO62QM|"},
      {"A,JO6\n", "first locator \"JO6\" is not a locator; left out", "A||"},
      {"A,JO62QM1\n", "first locator \"JO62QM1\" is not a locator; left out", "A||"},
      {"A,JO62QMA1\n", "first locator \"JO62QMA1\" is not a locator; left out", "A||"},
      // The second locator moves up when the first is left out.
      {"A,JO6,JO50WC\n", "first locator \"JO6\" is not a locator; left out", "A|JO50WC|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Built built = BuildList(c.text);
    EXPECT_EQ(built.errors, 1u);
    EXPECT_EQ(built.warnings, 0u);
    ASSERT_EQ(built.problems.size(), 1u);
    EXPECT_TRUE(built.problems[0].error);
    EXPECT_EQ(built.problems[0].where.line, 1u);
    EXPECT_EQ(built.problems[0].message, c.message);
    EXPECT_EQ(StationTexts(built.records), std::vector<std::string>{c.stored});
  }
}

TEST(CallList, DuplicateCallKeepsTheFirstLine) {
  const Built built = BuildList("B,JO62QM\nA,JO50WC\nB,JO01AA\n\nb,JO02AA\nA,JO62QM\n");
  EXPECT_EQ(built.errors, 0u);
  EXPECT_EQ(built.warnings, 3u);
  EXPECT_EQ(StationTexts(built.records), (std::vector<std::string>{"A|JO50WC|", "B|JO62QM|"}));
  std::uint64_t counted = 0;
  ASSERT_TRUE(vistrum::ReadCallDbHeader(built.records[0], counted));
  EXPECT_EQ(counted, 2u);
  struct Expected {
    std::uint64_t line;
    const char* message;
  };
  const Expected expected[] = {{3, "duplicate call sign \"B\", first on line 1; kept the first"},
                               {5, "duplicate call sign \"B\", first on line 1; kept the first"},
                               {6, "duplicate call sign \"A\", first on line 2; kept the first"}};
  ASSERT_EQ(built.problems.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].message);
    EXPECT_FALSE(built.problems[i].error);
    EXPECT_EQ(built.problems[i].where.line, expected[i].line);
    EXPECT_EQ(built.problems[i].message, expected[i].message);
  }
}

TEST(CallDbHeader, LayoutAndReadBack) {
  const std::string bytes = RecordBytes(vistrum::MakeCallDbHeader(42));
  EXPECT_EQ(bytes, std::string("\x0E" "VISTRUM-CALLDB" "\x01" "1" "\0\0\0\0\0\0\0" "\x08" "0000002A" "\0\0\0\0\0", 38));
  struct Case {
    std::uint64_t stations;
    const char* count;
  };
  for (const Case& c : {Case{0, "00000000"}, Case{1, "00000001"}, Case{2147483646, "7FFFFFFE"}}) {
    SCOPED_TRACE(c.count);
    const CallRecord header = vistrum::MakeCallDbHeader(c.stations);
    EXPECT_EQ(vistrum::Wwl2Text(header), c.count);
    std::uint64_t counted = 99;
    EXPECT_TRUE(vistrum::ReadCallDbHeader(header, counted));
    EXPECT_EQ(counted, c.stations);
  }
  // Anything else is not a header, and the count is left alone.
  CallRecord changed = vistrum::MakeCallDbHeader(42);
  changed.Unused[4] = 1;
  CallRecord smallHex = vistrum::MakeCallDbHeader(42);
  smallHex.WWL2[8] = 'a';
  for (const CallRecord& r : {changed, smallHex, MakeCallRecord("VISTRUM-CALLDB", "1", "0000002"),
                              MakeCallRecord("VISTRUM-CALLDB", "2", "0000002A"), MakeCallRecord("A", "", "")}) {
    SCOPED_TRACE(Texts(r));
    std::uint64_t counted = 99;
    EXPECT_FALSE(vistrum::ReadCallDbHeader(r, counted));
    EXPECT_EQ(counted, 99u);
  }
}

// --------------------------------------------------------------- the merge

// The builder alone, on sightings given by hand: which locators a call
// gets from candidates in every order.
TEST(DatabaseBuilder, ChoosesTheFirstTwoDistinctLocatorsNewestFirst) {
  struct Sighting {
    const char* loc1;
    const char* loc2;
    std::uint64_t when;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<Sighting>> inputs;  // command-line order
    const char* stored;                          // "WWL1|WWL2" of call X
  };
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
      {"only the first four count", {{{"JO62", "JO50", 0}, {"JN58", "JO01", 0}, {"JO62QM", "", 0}}}, "JO62|JO50"},
      {"eviction keeps the newest four", {{{"AA00", "", 1}, {"BB00", "", 2}, {"CC00", "", 3}, {"DD00", "", 4},
                                           {"EE00", "", 5}, {"AA00", "", 6}}},
       "AA00|EE00"},
      {"no locator", {{{"", "", 0}}}, "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vistrum::DatabaseBuilder builder;
    vistrum::ProblemList problems;
    for (const std::vector<Sighting>& input : c.inputs) {
      builder.BeginInput(vistrum::InputKindOf(vistrum::StationFormat::kDatabase), problems);
      for (const Sighting& s : input) builder.Sighting("X", s.loc1, s.loc2, s.when);
      builder.EndInput();
    }
    const std::vector<CallRecord> records = builder.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Texts(records[1]), std::string("X|") + c.stored);
    EXPECT_EQ(problems.Count(), 0u);
  }
}

TEST(DatabaseBuilder, LogCallsWithoutLocatorsGetNoRecord) {
  vistrum::DatabaseBuilder builder;
  vistrum::ProblemList problems;
  builder.BeginInput(vistrum::InputKindOf(vistrum::StationFormat::kAdif), problems);
  builder.Sighting("NOGRID", "", "", 5);
  builder.Sighting("GRID", "JO62QM", "", 5);
  builder.Sighting("LATER", "", "", 5);
  builder.Sighting("NOGRID", "", "", 6);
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
    for (std::size_t i = 0; i < calls.size(); ++i) builder.Sighting(calls[i], input == 0 ? "JO62QM" : "JO50WC", "", 0);
    EXPECT_EQ(builder.EndInput().stations, calls.size());
  }
  EXPECT_EQ(builder.Calls(), calls.size());
  const std::vector<CallRecord> records = builder.Records();
  ASSERT_EQ(records.size(), calls.size() + 1);
  std::vector<std::string> sorted = calls;
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return vistrum::CompareCalls(a, b) < 0;
  });
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    ASSERT_EQ(Texts(records[i + 1]), sorted[i] + "|JO50WC|JO62QM");
  }
}

// ------------------------------------------------------------------- build

TEST(CalldbBuild, BuildDumpBuildIsByteForByte) {
  TempDir dir;
  std::string list =
      "# a list with everything build accepts\r\n"
      "oz/dl9xyz/p , jo55ej , jo55hb\r\n"
      "DL1QXZ,JO62QM,JO50WC,portable\n"
      "G4ZQX,IO91WM50\n"
      "OH8ZZX,,KP37HM\n"
      "JW7QZQ,JQ68\n"
      "NOLOC,\n"
      "BADLOC,JO65FZ,XYZ\n"  // both locators left out: a station without any
      "\xC4" "1XX,JO62QM\n"  // skipped: not ASCII
      "DUP,JO01AA\n"
      "DUP,JO02AA\n"
      "\n";
  for (const std::string& call : ManyCalls(2000)) list += call + ",JO62QM\n";
  WriteBytes(dir.File("calls.txt"), list);

  const RunResult first = Calldb({"build", "-o", dir.File("a.dat"), dir.File("calls.txt")});
  ASSERT_EQ(first.status, 1) << first.err;  // lines skipped
  const RunResult dump = Calldb({"dump", dir.File("a.dat")});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.err, "");
  EXPECT_EQ(dump.out.rfind("# ", 0), 0u);
  WriteBytes(dir.File("dump.txt"), dump.out);
  const RunResult second = Calldb({"build", "-o", dir.File("b.dat"), dir.File("dump.txt")});
  ASSERT_EQ(second.status, 0) << second.err;
  const std::string a = ReadBytes(dir.File("a.dat"));
  EXPECT_EQ(a.size(), (2000 + 8 + 1) * vistrum::kCallRecordSize);
  EXPECT_TRUE(a == ReadBytes(dir.File("b.dat")));
  EXPECT_EQ(Calldb({"dump", dir.File("b.dat")}).out, dump.out);
  EXPECT_EQ(Calldb({"check", dir.File("b.dat")}).status, 0);  // build stores no bad locator any more
}

TEST(CalldbBuild, MessagesNameFileAndLine) {
  TempDir dir;
  WriteBytes(dir.File("calls.txt"),
             "A1A,JO62QM\n"
             "ABCDEFGHIJKLMNO,JO62QM\n"
             ",JO62QM\n"
             "B1B,JO62QM123\n"
             "C1C JO62QM\n"
             "A1A,JO65FZ\n");
  const RunResult r = Calldb({"build", "-o", "out.dat", "calls.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "vistrum-calldb: calls.txt:2: call sign \"ABCDEFGHIJKLMNO\" is longer than 14 characters; line skipped\n"
            "vistrum-calldb: calls.txt:3: empty call sign; line skipped\n"
            "vistrum-calldb: calls.txt:4: first locator \"JO62QM123\" is not a locator; left out\n"
            "vistrum-calldb: calls.txt:5: no comma, tab or semicolon after call sign \"C1C JO62QM\"; a station is "
            "CALL,LOCATOR1[,LOCATOR2]; line skipped\n"
            "vistrum-calldb: calls.txt:6: first locator \"JO65FZ\" is not a locator; left out\n"
            "vistrum-calldb: calls.txt:6: duplicate call sign \"A1A\", first on line 1; kept the first\n"
            "vistrum-calldb: calls.txt: call list, 6 lines, 2 stations, 5 skipped, 1 warning\n"
            "vistrum-calldb: out.dat: 2 stations written\n");
  EXPECT_EQ(FileStations(dir.File("out.dat")), (std::vector<std::string>{"A1A|JO62QM|", "B1B||"}));
}

TEST(CalldbBuild, ManyProblemsShowTheFirstHundredAndACount) {
  TempDir dir;
  std::string list;
  for (int i = 0; i < 130; ++i) list += "A" + std::to_string(i) + ",BAD\n";
  WriteBytes(dir.File("calls.txt"), list);
  const RunResult r = Calldb({"build", "-o", "out.dat", "calls.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);  // every locator left out
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), vistrum::kProblemsKept + 3);
  EXPECT_EQ(lines[99], "vistrum-calldb: calls.txt:100: first locator \"BAD\" is not a locator; left out");
  EXPECT_EQ(lines[100], "vistrum-calldb: calls.txt: and 30 more problems not shown");
  EXPECT_EQ(lines[101], "vistrum-calldb: calls.txt: call list, 130 lines, 130 stations, 130 skipped");
  EXPECT_EQ(lines[102], "vistrum-calldb: out.dat: 130 stations written");
}

TEST(CalldbBuild, WarningsStillWriteTheDatabase) {
  TempDir dir;
  WriteBytes(dir.File("calls.txt"), "B,JO62QM\nA,JO65FR\nB,JO50WC\n");
  const RunResult r = Calldb({"build", "-o", "out.dat", "calls.txt"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "vistrum-calldb: calls.txt:3: duplicate call sign \"B\", first on line 1; kept the first\n"
            "vistrum-calldb: calls.txt: call list, 3 lines, 2 stations, 1 warning\n"
            "vistrum-calldb: out.dat: 2 stations written\n");
  EXPECT_EQ(ReadBytes(dir.File("out.dat")),
            OurDatabaseBytes({MakeCallRecord("A", "JO65FR", ""), MakeCallRecord("B", "JO62QM", "")}));
  EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"calls.txt", "out.dat"}));
}

TEST(CalldbBuild, StrictBuildWithProblemsLeavesOutUntouched) {
  struct Case {
    const char* name;
    std::string list;
    const char* mentions;
  };
  const Case cases[] = {
      {"long call", "A,JO62QM\nABCDEFGHIJKLMNO,\n", "calls.txt:2: call sign"},
      {"long locator", "A,JO62QM,JO62QM123\n", "calls.txt:1: second locator"},
      {"empty call", "A,JO62QM\n\n , JO62QM\n", "calls.txt:3: empty call sign"},
      {"a warning", "A,JO62QM\nA,JO62QM\n", "calls.txt:2: duplicate call sign"},
  };
  const std::string old = OurDatabaseBytes({MakeCallRecord("OLD", "JO62QM", "")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File("calls.txt"), c.list);
    WriteBytes(dir.File("out.dat"), old);
    const RunResult r = Calldb({"build", "--strict", "-o", "out.dat", "calls.txt"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err).back(), "vistrum-calldb: 1 problem in the inputs; out.dat not written (--strict)");
    EXPECT_TRUE(ReadBytes(dir.File("out.dat")) == old);
    EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"calls.txt", "out.dat"}));
  }
}

TEST(CalldbBuild, ReplacesOutKeepingItsModeAndFailsCleanlyWhenItCannot) {
  TempDir dir;
  WriteBytes(dir.File("calls.txt"), "A,JO62QM\n");
  WriteBytes(dir.File("out.dat"), OurDatabaseBytes({MakeCallRecord("OLD", "", "")}));
  ASSERT_EQ(::chmod(dir.File("out.dat").c_str(), 0640), 0);
  const RunResult r = Calldb({"build", "-o", "out.dat", "calls.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir.File("out.dat")), OurDatabaseBytes({MakeCallRecord("A", "JO62QM", "")}));
  struct stat st;
  ASSERT_EQ(::stat(dir.File("out.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A database without any write bit is read-only, for root too.
  ASSERT_EQ(::chmod(dir.File("out.dat").c_str(), 0444), 0);
  const RunResult readOnly = Calldb({"build", "-o", "out.dat", "calls.txt"}, dir.path());
  EXPECT_EQ(readOnly.status, 2);
  EXPECT_EQ(Lines(readOnly.err).back(), "vistrum-calldb: cannot write out.dat: it is read-only");
  EXPECT_EQ(ReadBytes(dir.File("out.dat")), OurDatabaseBytes({MakeCallRecord("A", "JO62QM", "")}));

  // A folder in OUT's place, or a folder that is not there: nothing written.
  std::filesystem::create_directory(dir.File("folder"));
  for (const char* out : {"folder", "missing/out.dat"}) {
    SCOPED_TRACE(out);
    const RunResult bad = Calldb({"build", "-o", out, "calls.txt"}, dir.path());
    EXPECT_EQ(bad.status, 2);
    const std::vector<std::string> lines = Lines(bad.err);
    ASSERT_EQ(lines.size(), 2u) << bad.err;  // the input's summary, then the failure
    EXPECT_EQ(lines[1].rfind(std::string("vistrum-calldb: cannot write ") + out + ": ", 0), 0u) << bad.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder")));
  }
  EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"calls.txt", "folder", "out.dat"}));
}

TEST(CalldbBuild, FindCallFindsEveryStation) {
  TempDir dir;
  const std::vector<std::string> calls = ManyCalls(3000);
  std::string list = "# many\n";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    list += calls[i] + ",JO62QM," + (i % 2 ? "JO50WC" : "") + "\n";
  }
  WriteBytes(dir.File("calls.txt"), list);
  const RunResult r = Calldb({"build", "-o", "calls.dat", "calls.txt"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;

  vistrum::CallDatabase db;
  db.OpenCallFile(dir.File("calls.dat"));
  ASSERT_EQ(db.CallCount(), 3001);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i]);
    ASSERT_TRUE(db.FindCall(calls[i]));
    EXPECT_EQ(Texts(db.CallBuffer()), calls[i] + "|JO62QM|" + (i % 2 ? "JO50WC" : ""));
  }
  EXPECT_FALSE(db.FindCall("VISTRUM-CALLDB"));  // record 0 is never searched
  EXPECT_FALSE(db.FindCall("NOT IN THE LIST"));
}

// ------------------------------------------------- inputs of every format

// Small inputs of each format, with the warts real files have. Every call
// sign is invented.
const char kWartyList[] =
    "\xEF\xBB\xBF# club list\r\n"
    "dl1qxz , jo62qm\r\n"
    "OZ1QZZ;JO65FR;JO55WR\r\n"
    "G4ZQX\tIO91WM50\r\n"
    "SM5XQZ,JO99AH,,,\r\n"
    "BAD\x07,JO62QM\r\n"
    "\r\n";

const char kWartyHistory[] =
    "# VHF group call history\n"
    "!!Order!!,Call,Name,Loc1,Loc2,UserText\n"
    "!!Version!!,2\n"
    "dl1qxz,Hans,jo62qm,JO62,\"worked \"\"portable\"\", 2023\"\n"
    "OZ1QZZ,\"Anne, Kim\",JO65FR,,x\n"
    "LA9QXQ,Ola,JO59JV,JP53EK\n"
    "OH2XQX,,KP2,KP20LE\n";

// No line end before <eoh>, small-letter tags, a record without a call, a
// GRIDSQUARE_EXT, a tag without its "<", a bad grid, MY_GRIDSQUARE.
const char kWartyAdif[] =
    "Log of OZ9QXZ, exported <adif_ver:5>3.1.4 <programid:7>TestLog<eoh>\n"
    "<call:6>DL1QXZ<qso_date:8>20240301<time_on:4>1200<gridsquare:6>JO50WC<my_gridsquare:6>JO65FR<eor>\n"
    "<CALL:6>DL1QXZ <QSO_DATE:8>20240302 <TIME_ON:6>120000 <GRIDSQUARE:6>jo62qm <EOR>\n"
    "<CALL:5>G4ZQX<GRIDSQUARE:8>IO91WM50<GRIDSQUARE_EXT:2>AB<QSO_DATE:8>20230101<EOR>\n"
    "<QSO_DATE:8>20240101<GRIDSQUARE:6>JO01AA<EOR>\n"
    "<CALL:6>SM5XQZ<GRIDSQUARE:3>JO6<EOR>\n"
    "<CALL:6>OH2XQX NAME:3>Ari <GRIDSQUARE:6>KP20LE<EOR>\n";

// CR LF, a record with a trailing ";", the call ERROR, no [END; line.
const char kWartyEdi[] =
    "[REG1TEST;1]\r\n"
    "TName=Test Contest\r\n"
    "TDate=20240302;20240303\r\n"
    "PCall=OZ9QXZ\r\n"
    "PWWLo=JO65FR\r\n"
    "[QSORecords;3]\r\n"
    "240302;1412;DL1QXZ;1;59;001;59;003;;JO62QM;103;;N;;\r\n"
    "240302;1415;ERROR;1;59;002;59;017;;JO01AA;550;;N;N\r\n"
    "240303;0900;SM7QZX;1;59;003;59;017;;JO65MO;550;;N;N;\r\n";

struct FormatCase {
  const char* name;
  const char* file;
  std::string bytes;
  int status;
  std::vector<std::string> stations;
  std::string summary;  // the input's summary line, after "vistrum-calldb: "
};

std::vector<FormatCase> FormatCases() {
  return {
      {"call list", "club.txt", kWartyList, 1,
       {"DL1QXZ|JO62QM|", "G4ZQX|IO91WM|", "OZ1QZZ|JO65FR|JO55WR", "SM5XQZ|JO99AH|"},
       "club.txt: call list, 5 lines, 4 stations, 1 skipped"},
      {"call history", "history.csv", kWartyHistory, 1,
       {"DL1QXZ|JO62QM|", "LA9QXQ|JO59JV|JP53EK", "OH2XQX|KP20LE|", "OZ1QZZ|JO65FR|"},
       "history.csv: call history, 4 rows, 4 stations, 1 skipped"},
      {"ADIF log", "log.adi", kWartyAdif, 1,
       {"DL1QXZ|JO62QM|JO50WC", "G4ZQX|IO91WM|", "OH2XQX|KP20LE|"},
       "log.adi: ADIF, 6 QSOs, 3 stations, 2 skipped, 1 warning"},
      {"EDI log", "contest.edi", kWartyEdi, 0,
       {"DL1QXZ|JO62QM|", "OZ9QXZ|JO65FR|", "SM7QZX|JO65MO|"},
       "contest.edi: EDI, 3 QSOs, 3 stations, 2 warnings"},
      {"database", "calls.dat",
       OurDatabaseBytes({MakeCallRecord("A1A", "JO62QM", "JO62"), MakeCallRecord("B1B", "", "JO50WC"),
                    MakeCallRecord("C1C", "JO62QM12", ""), MakeCallRecord("D 1", "JO62QM", "")}),
       1, {"A1A|JO62QM|", "B1B|JO50WC|", "C1C|JO62QM|"},
       "calls.dat: Vistrum database, 4 stations, 1 skipped"},
  };
}

TEST(CalldbBuild, ReadsEveryFormatWithItsWarts) {
  for (const FormatCase& c : FormatCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File(c.file), c.bytes);
    const RunResult r = Calldb({"build", "-o", "out.dat", c.file}, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(FileStations(dir.File("out.dat")), c.stations) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "vistrum-calldb: " + c.summary);
    EXPECT_EQ(lines.back(), "vistrum-calldb: out.dat: " + std::to_string(c.stations.size()) + " stations written");
    // Each problem names the file and its place.
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind(std::string("vistrum-calldb: ") + c.file + ":", 0), 0u) << lines[i];
    }
  }
}

TEST(CalldbBuild, AdifProblemsNameRecordAndByte) {
  TempDir dir;
  WriteBytes(dir.File("log.adi"), kWartyAdif);
  const RunResult r = Calldb({"build", "-o", "out.dat", "log.adi"}, dir.path());
  // The record without a call begins right after the line end before it.
  const std::string noCall = std::string(kWartyAdif).substr(0, std::string(kWartyAdif).find("<QSO_DATE:8>20240101"));
  EXPECT_NE(r.err.find("vistrum-calldb: log.adi: record 4 (byte " + vistrum::GroupedNumber(noCall.size()) + "): "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("log.adi: record 5 (byte "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("GRIDSQUARE \"JO6\" is not a locator"), std::string::npos) << r.err;
}

// A list, a log and a database merged: the later input on the command line
// comes first, the log's newest QSO first.
TEST(CalldbBuild, MergesInputsLaterFirstNewestFirst) {
  TempDir dir;
  WriteBytes(dir.File("base.dat"), OurDatabaseBytes({MakeCallRecord("DL1QXZ", "JO01AA", ""),
                                                MakeCallRecord("OZ1QZZ", "JO55WR", "JO65FR"),
                                                MakeCallRecord("SM5XQZ", "JO99AH", "")}));
  WriteBytes(dir.File("list.txt"), "DL1QXZ,JO50WC\nG4ZQX,IO91WM\nOZ1QZZ,JO65FR,JO55WR\n");
  // The older QSOs first in the file: the dates decide, not the order.
  WriteBytes(dir.File("log.adi"),
             "<EOH>\n"
             "<CALL:6>DL1QXZ<QSO_DATE:8>20230101<TIME_ON:4>0800<GRIDSQUARE:6>JN58TD<EOR>\n"
             "<CALL:6>DL1QXZ<QSO_DATE:8>20240301<TIME_ON:4>1200<GRIDSQUARE:4>JO62<EOR>\n"
             "<CALL:6>DL1QXZ<QSO_DATE:8>20240302<TIME_ON:4>1200<GRIDSQUARE:6>JO62QM<EOR>\n"
             "<CALL:5>G4ZQX<QSO_DATE:8>20240302<TIME_ON:4>1300<EOR>\n");

  const RunResult r = Calldb({"build", "-o", "out.dat", "base.dat", "list.txt", "log.adi"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "vistrum-calldb: base.dat: Vistrum database, 3 stations\n"
            "vistrum-calldb: list.txt: call list, 3 lines, 3 stations\n"
            "vistrum-calldb: log.adi: ADIF, 4 QSOs, 1 station\n"
            "vistrum-calldb: out.dat: 4 stations written\n");
  // DL1QXZ: the log's JO62QM (newest), its square JO62 dropped, then its
  // JN58TD; the list's JO50WC and the database's JO01AA come after.
  // OZ1QZZ: the list's order over the database's. G4ZQX: the list's, as
  // the log gave no locator. SM5XQZ: the database's alone.
  EXPECT_EQ(FileStations(dir.File("out.dat")),
            (std::vector<std::string>{"DL1QXZ|JO62QM|JN58TD", "G4ZQX|IO91WM|", "OZ1QZZ|JO65FR|JO55WR",
                                      "SM5XQZ|JO99AH|"}));

  // The other way round, the database comes first.
  ASSERT_EQ(Calldb({"build", "-o", "back.dat", "log.adi", "list.txt", "base.dat"}, dir.path()).status, 0);
  EXPECT_EQ(FileStations(dir.File("back.dat")),
            (std::vector<std::string>{"DL1QXZ|JO01AA|JO50WC", "G4ZQX|IO91WM|", "OZ1QZZ|JO55WR|JO65FR",
                                      "SM5XQZ|JO99AH|"}));
}

// A database as an input: what a list could not have given is skipped and
// named by its record; the faults of the file as a whole come at its end.
TEST(CalldbBuild, DatabaseInputNamesWhatItSkips) {
  CallRecord longCall = MakeCallRecord("LONG", "JO62QM", "");
  longCall.Call[0] = 20;
  TempDir dir;
  WriteBytes(dir.File("old.dat"), RecordBytes(vistrum::MakeCallDbHeader(9)) + RecordBytes(MakeCallRecord("A1A", "JO62QM", "")) +
                                      RecordBytes(longCall) + RecordBytes(MakeCallRecord("B1B", "JO65FZ", "JO50WC")) +
                                      RecordBytes(MakeCallRecord("#C", "JO62QM", "")) + "tail");
  const RunResult r = Calldb({"build", "-o", "out.dat", "old.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "vistrum-calldb: old.dat: record 2: call sign length byte 20 is above 14; record skipped\n"
            "vistrum-calldb: old.dat: record 3: first locator \"JO65FZ\" is not a locator; left out\n"
            "vistrum-calldb: old.dat: record 4: call sign \"#C\" begins as a comment does (\"#\" or \"//\"); record "
            "skipped\n"
            "vistrum-calldb: old.dat: size 194 bytes is not a multiple of 38: 4 bytes after the last whole record; "
            "ignored\n"
            "vistrum-calldb: old.dat: record 0: the header counts 9 stations but the file holds 4\n"
            "vistrum-calldb: old.dat: Vistrum database, 4 stations, 3 skipped, 2 warnings\n"
            "vistrum-calldb: out.dat: 2 stations written\n");
  EXPECT_EQ(FileStations(dir.File("out.dat")), (std::vector<std::string>{"A1A|JO62QM|", "B1B|JO50WC|"}));
}

TEST(CalldbBuild, FormatForcedForTheInputsAfterIt) {
  TempDir dir;
  // A list whose comment holds "<EOH>" reads as ADIF unless forced.
  WriteBytes(dir.File("list.txt"), "# exported after <EOH>\nDL1QXZ,JO62QM\n");
  // A database whose record 0 is another builder's reads as a list unless
  // forced.
  testing_files::WriteDatabase(dir.File("other.dat"), {MakeCallRecord("OZ1QZZ", "JO65FR", "")});

  const RunResult forced =
      Calldb({"build", "-o", "out.dat", "--format", "list", "list.txt", "--format=db", "other.dat"}, dir.path());
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(FileStations(dir.File("out.dat")), (std::vector<std::string>{"DL1QXZ|JO62QM|", "OZ1QZZ|JO65FR|"}));
  EXPECT_NE(forced.err.find("other.dat: Vistrum database, 1 station\n"), std::string::npos) << forced.err;

  // --format auto goes back to detection; list.txt is then an ADIF file
  // without records.
  const RunResult detected =
      Calldb({"build", "-o", "auto.dat", "--format", "db", "other.dat", "--format", "auto", "list.txt"}, dir.path());
  EXPECT_NE(detected.err.find("list.txt: ADIF, 0 QSOs"), std::string::npos) << detected.err;
  EXPECT_EQ(FileStations(dir.File("auto.dat")), (std::vector<std::string>{"OZ1QZZ|JO65FR|"}));
}

TEST(CalldbBuild, StandardInputAsAnInput) {
  TempDir dir;
  const RunResult r = Calldb({"build", "-o", "out.dat", "-"}, dir.path(), kWartyEdi);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("vistrum-calldb: standard input: EDI, 3 QSOs, 3 stations"), std::string::npos) << r.err;
  EXPECT_EQ(FileStations(dir.File("out.dat")).size(), 3u);

  const RunResult twice = Calldb({"build", "-o", "twice.dat", "-", "-"}, dir.path(), "A,JO62QM\n");
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err, "vistrum-calldb: standard input is given twice\n");
}

// ---------------------------------------------------------- the output file

TEST(CalldbBuild, OutputThatIsNoDatabaseNeedsForce) {
  struct Case {
    const char* name;
    std::string old;
  };
  const Case cases[] = {
      {"a log", kWartyAdif},
      {"a list", "A,JO62QM\n"},
      {"an empty file", ""},
      {"a database of another builder", testing_files::DatabaseBytes({MakeCallRecord("A", "JO62QM", "")})},
      {"a part of a header", RecordBytes(vistrum::MakeCallDbHeader(1)).substr(0, 37)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File("calls.txt"), "DL1QXZ,JO62QM\n");
    WriteBytes(dir.File("mylog.adi"), c.old);
    const RunResult refused = Calldb({"build", "-o", "mylog.adi", "calls.txt"}, dir.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "vistrum-calldb: mylog.adi is not a Vistrum call database; it is replaced only with --force\n");
    EXPECT_TRUE(ReadBytes(dir.File("mylog.adi")) == c.old);

    const RunResult forced = Calldb({"build", "--force", "-o", "mylog.adi", "calls.txt"}, dir.path());
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(FileStations(dir.File("mylog.adi")), std::vector<std::string>{"DL1QXZ|JO62QM|"});
    EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"calls.txt", "mylog.adi"}));
  }
}

TEST(CalldbBuild, OnlyADatabaseMayBeInputAndOutput) {
  TempDir dir;
  const std::string list = "DL1QXZ,JO62QM\nOZ1QZZ,JO65FR\n";
  WriteBytes(dir.File("same.txt"), list);
  ASSERT_EQ(::symlink("same.txt", dir.File("link.txt").c_str()), 0);
  ASSERT_EQ(::link(dir.File("same.txt").c_str(), dir.File("hard.txt").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {{"build", "-o", "same.txt", "same.txt"},
       "vistrum-calldb: same.txt is not a Vistrum call database; it is replaced only with --force\n"},
      {{"build", "--force", "-o", "same.txt", "same.txt"},
       "vistrum-calldb: same.txt is the output too; only a Vistrum call database may be both\n"},
      {{"build", "--force", "-o", "link.txt", "hard.txt"},
       "vistrum-calldb: hard.txt is the output too; only a Vistrum call database may be both\n"},
      {{"build", "--force", "--format", "db", "-o", "same.txt", "same.txt"},
       "vistrum-calldb: same.txt is the output too; only a Vistrum call database may be both\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const RunResult r = Calldb(c.args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ReadBytes(dir.File("same.txt")), list);
  }

  // A database extended by a log, and read again from standard input.
  ASSERT_EQ(Calldb({"build", "-o", "calls.dat", "same.txt"}, dir.path()).status, 0);
  WriteBytes(dir.File("new.adi"), "<CALL:5>G4ZQX<GRIDSQUARE:6>IO91WM<EOR>\n");
  const RunResult extended = Calldb({"build", "-o", "calls.dat", "calls.dat", "new.adi"}, dir.path());
  EXPECT_EQ(extended.status, 0) << extended.err;
  const std::vector<std::string> three = {"DL1QXZ|JO62QM|", "G4ZQX|IO91WM|", "OZ1QZZ|JO65FR|"};
  EXPECT_EQ(FileStations(dir.File("calls.dat")), three);
  const RunResult piped = Calldb({"build", "-o", "calls.dat", "-"}, dir.path(), ReadBytes(dir.File("calls.dat")));
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(FileStations(dir.File("calls.dat")), three);
}

TEST(CalldbBuild, UnreadableInputsAreEachOneLineAndNothingIsRead) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  WriteBytes(dir.File("good.txt"), "A,JO62QM\n");
  const RunResult r =
      Calldb({"build", "-o", "out.dat", "good.txt", "none.txt", "folder", "fifo", "/dev/null", "/dev/zero"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "vistrum-calldb: cannot open none.txt: No such file or directory\n"
            "vistrum-calldb: folder is a folder, not a file\n"
            "vistrum-calldb: fifo is not a regular file\n"
            "vistrum-calldb: /dev/null is not a regular file\n"
            "vistrum-calldb: /dev/zero is not a regular file\n");
  EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"fifo", "folder", "good.txt"}));

  // A folder as standard input: a read error, not an empty input.
  const RunResult folder = testing_files::Run({"/bin/sh", "-c", "exec \"$0\" build -o out.dat - < folder", VISTRUM_CALLDB}, "",
                               dir.path());
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.err, "vistrum-calldb: cannot read standard input: Is a directory\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.dat")));
}

TEST(CalldbBuild, ExitStatusSaysWhatWasWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    bool written;
  };
  const Case cases[] = {
      {"clean", {"build", "-o", "out.dat", "good.txt"}, 0, true},
      {"a warning only", {"build", "-o", "out.dat", "warned.txt"}, 0, true},
      {"a line skipped", {"build", "-o", "out.dat", "good.txt", "skipped.txt"}, 1, true},
      {"strict with a line skipped", {"build", "--strict", "-o", "out.dat", "good.txt", "skipped.txt"}, 2, false},
      {"strict with a warning", {"build", "--strict", "-o", "out.dat", "warned.txt"}, 2, false},
      {"strict and clean", {"build", "--strict", "-o", "out.dat", "good.txt"}, 0, true},
      {"a missing input", {"build", "-o", "out.dat", "good.txt", "none.txt"}, 2, false},
      {"no station", {"build", "-o", "out.dat", "empty.txt"}, 2, false},
      {"no -o", {"build", "good.txt"}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File("good.txt"), "A,JO62QM\n");
    WriteBytes(dir.File("warned.txt"), "A,JO62QM\nA,JO50WC\n");
    WriteBytes(dir.File("skipped.txt"), "B,JO62QM\nBAD CALL,JO62QM\n");
    WriteBytes(dir.File("empty.txt"), "# nothing\n");
    const RunResult r = Calldb(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::filesystem::exists(dir.File("out.dat")), c.written);
  }
}

// Out of memory is a message and status 2, never an abort.
TEST(CalldbBuild, OutOfMemoryIsAMessage) {
#ifdef VISTRUM_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  TempDir dir;
  // 1,000,000 distinct stations need about 80 MB; the limit gives 48.
  std::string list;
  char line[32];
  for (int i = 0; i < 1000000; ++i) {
    std::snprintf(line, sizeof line, "Q%07d,JO62QM\n", i);
    list += line;
  }
  WriteBytes(dir.File("calls.txt"), list);
  const RunResult r =
      testing_files::Run({"/bin/sh", "-c", "ulimit -v 49152 && exec \"$0\" build -o out.dat calls.txt", VISTRUM_CALLDB}, "",
          dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vistrum-calldb: out of memory; nothing written\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.dat")));
}

// ------------------------------------------------- the window and the tools

// Stations built from a log are found by the window's query and by
// vistrum-cli query.
TEST(CalldbBuild, QueriesFindStationsBuiltFromALog) {
  TempDir dir;
  WriteBytes(dir.File("log.adi"), kWartyAdif);
  WriteBytes(dir.File("contest.edi"), kWartyEdi);
  ASSERT_EQ(Calldb({"build", "-o", "calls.dat", "log.adi", "contest.edi"}, dir.path()).status, 1);

  vistrum::CallDatabase db;
  db.OpenCallFile(dir.File("calls.dat"));
  vistrum::TextForm form;
  form.own = "JO65FR";
  form.entry = "DL1QXZ";
  vistrum::RunQuery(form, db);
  EXPECT_EQ(form.results[0], "DL1QXZ");
  EXPECT_EQ(form.results[1], "JO62QM");
  EXPECT_EQ(form.results[2], "362 km");
  EXPECT_EQ(form.results[4], "JO50WC");  // the ADIF's older QSO; the EDI log is later but gave JO62QM again
  EXPECT_EQ(form.entry, "");

  const RunResult cli = testing_files::Run({VISTRUM_CLI, "query", "--own", "JO65FR", "--db", dir.File("calls.dat"), "--tsv",
                             "SM7QZX", "G4ZQX"});
  EXPECT_EQ(cli.status, 0) << cli.err;
  const std::vector<std::string> lines = Lines(cli.out);
  ASSERT_EQ(lines.size(), 2u) << cli.out;
  EXPECT_EQ(lines[0].rfind("\tSM7QZX\tJO65MO\t", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("\tG4ZQX\tIO91WM\t", 0), 0u) << lines[1];
}

// ------------------------------------------------------------------- check

TEST(CalldbCheck, FindsEachPlantedFault) {
  CallRecord longCall = MakeCallRecord("B", "JO62QM", "");
  longCall.Call[0] = 15;
  CallRecord longWwl1 = MakeCallRecord("B", "JO62QM", "");
  longWwl1.WWL1[0] = 9;
  CallRecord longWwl2 = MakeCallRecord("B", "JO62QM", "");
  longWwl2.WWL2[0] = 255;
  const CallRecord a = MakeCallRecord("A", "JO62QM", "JO50WC");
  const CallRecord c = MakeCallRecord("C", "JO62", "");
  struct Case {
    const char* name;
    std::string bytes;
    const char* fault;  // nullptr: a clean file
  };
  const Case cases[] = {
      {"clean", OurDatabaseBytes({a, MakeCallRecord("B", "", "JO62QM12"), c}), nullptr},
      {"record 0 from another builder", testing_files::DatabaseBytes({a, c}), nullptr},
      {"a tail", OurDatabaseBytes({a, c}) + "xyz",
       "size 117 bytes is not a multiple of 38: 3 bytes after the last whole record"},
      {"no record", "", "no whole record; a database needs record 0 and at least one station"},
      {"only a part record", std::string(37, '\0'), "size 37 bytes is not a multiple of 38: 37 bytes after"},
      {"only the header", OurDatabaseBytes({}), "only record 0; a database needs at least one station after it"},
      {"header count wrong", RecordBytes(vistrum::MakeCallDbHeader(5)) + RecordBytes(a) + RecordBytes(c),
       "record 0: the header counts 5 stations but the file holds 2"},
      {"unsorted", OurDatabaseBytes({a, c, MakeCallRecord("B", "", "")}), "record 3: \"B\" sorts before \"C\" of record 2"},
      {"longer before shorter", OurDatabaseBytes({MakeCallRecord("AB", "", ""), a}),
       "record 2: \"A\" sorts before \"AB\" of record 1"},
      {"duplicate", OurDatabaseBytes({a, MakeCallRecord("A", "JO01AA", "")}),
       "record 2: duplicate call sign \"A\" of record 1"},
      {"call length byte", OurDatabaseBytes({a, longCall, c}), "record 2: call sign length byte 15 is above 14"},
      {"first locator length byte", OurDatabaseBytes({a, longWwl1, c}), "record 2: first locator length byte 9 is above 8"},
      {"second locator length byte", OurDatabaseBytes({a, longWwl2, c}),
       "record 2: second locator length byte 255 is above 8"},
      {"bad first locator", OurDatabaseBytes({MakeCallRecord("A", "JO65FZ", "")}),
       "record 1: first locator \"JO65FZ\" is not a 4-, 6- or 8-character locator"},
      {"small letters in a locator", OurDatabaseBytes({a, MakeCallRecord("B", "JO62QM", "jo62qm")}),
       "record 2: second locator \"jo62qm\" is not a 4-, 6- or 8-character locator"},
      {"control byte shown escaped", OurDatabaseBytes({MakeCallRecord("A", "JO62\nQ", "")}),
       "record 1: first locator \"JO62\\x0AQ\" is not a 4-, 6- or 8-character locator"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    WriteBytes(dir.File("f.dat"), k.bytes);
    const RunResult r = Calldb({"check", "f.dat"}, dir.path());
    const std::uint64_t records = k.bytes.size() / vistrum::kCallRecordSize;
    const std::uint64_t count = records == 0 ? 0 : records - 1;
    const std::string stations = std::to_string(count) + (count == 1 ? " station" : " stations");
    if (k.fault == nullptr) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, "f.dat: " + stations + ", 0 faults\n");
      continue;
    }
    EXPECT_EQ(r.status, 1);
    // A part record alone is also a file without records: two faults.
    const std::size_t faults = records == 0 && !k.bytes.empty() ? 2 : 1;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), faults) << r.err;
    EXPECT_EQ(lines[0].rfind(std::string("vistrum-calldb: f.dat: ") + k.fault, 0), 0u) << lines[0];
    EXPECT_EQ(r.out, "f.dat: " + stations + ", " + std::to_string(faults) + (faults == 1 ? " fault\n" : " faults\n"));
  }
}

TEST(CalldbCheck, StreamsAcrossBlocksAndCountsEveryFault) {
  // More records than one read block (65536 bytes) holds, with an order
  // fault right at record 65536 and one near the end, and a tail.
  std::vector<CallRecord> records;
  char call[16];
  for (int i = 1; i <= 70000; ++i) {
    std::snprintf(call, sizeof call, "C%07d", i == 65536 ? 1 : i);
    records.push_back(MakeCallRecord(call, "JO62QM", ""));
  }
  records[69998] = MakeCallRecord("C0000002", "JO62QM", "");  // record 69999
  std::string bytes = OurDatabaseBytes(records) + "12345";
  TempDir dir;
  WriteBytes(dir.File("big.dat"), bytes);
  const vistrum::CallFileReport report = vistrum::CheckCallFile(dir.File("big.dat"));
  EXPECT_TRUE(report.io);
  EXPECT_EQ(report.records, 70001u);
  EXPECT_EQ(report.faults.Count(), 3u);
  const std::vector<vistrum::Problem> shown = report.faults.Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(Shown(shown[0]), "size 2660043 bytes is not a multiple of 38: 5 bytes after the last whole record");
  EXPECT_EQ(Shown(shown[1]), "record 65536: \"C0000001\" sorts before \"C0065535\" of record 65535");
  EXPECT_EQ(Shown(shown[2]), "record 69999: \"C0000002\" sorts before \"C0069998\" of record 69998");

  // Descending records: every one after the first is out of order; the
  // first hundred are shown and the rest counted.
  std::vector<CallRecord> descending;
  for (int i = 300; i >= 1; --i) {
    std::snprintf(call, sizeof call, "D%03d", i);
    descending.push_back(MakeCallRecord(call, "", ""));
  }
  WriteBytes(dir.File("down.dat"), OurDatabaseBytes(descending));
  const RunResult r = Calldb({"check", "down.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), vistrum::kProblemsKept + 1);
  EXPECT_EQ(lines[0], "vistrum-calldb: down.dat: record 2: \"D299\" sorts before \"D300\" of record 1");
  EXPECT_EQ(lines[100], "vistrum-calldb: down.dat: and 199 more faults not shown");
  EXPECT_EQ(r.out, "down.dat: 300 stations, 299 faults\n");
}

// -------------------------------------------------------------------- dump

TEST(CalldbDump, LeavesOutRecordsAListCannotCarry) {
  const auto withLength = [](int field, int length) {
    CallRecord r = MakeCallRecord("M", "JO62QM", "JO50WC");
    (field == 0 ? r.Call : field == 1 ? r.WWL1 : r.WWL2)[0] = static_cast<std::uint8_t>(length);
    return r;
  };
  struct Case {
    const char* name;
    CallRecord record;
    const char* fault;
  };
  const Case cases[] = {
      {"comma in the call", MakeCallRecord("M,X", "", ""), "call sign \"M,X\" holds a comma"},
      {"comma in a locator", MakeCallRecord("M", "JO,62", ""), "first locator \"JO,62\" holds a comma"},
      {"small letters in the call", MakeCallRecord("Mx", "", ""), "call sign \"Mx\" holds small letters"},
      {"small letters in a locator", MakeCallRecord("M", "JO62QM", "jo50wc"),
       "second locator \"jo50wc\" holds small letters"},
      {"space at the start", MakeCallRecord(" M", "", ""), "call sign \" M\" begins or ends with a space"},
      {"space at the end", MakeCallRecord("M", "JO62 ", ""), "first locator \"JO62 \" begins or ends with a space"},
      {"line feed", MakeCallRecord("M\nX", "", ""), "call sign \"M\\x0AX\" holds the control byte 0x0A"},
      {"carriage return", MakeCallRecord("M", "", "JO62\r"), "second locator \"JO62\\x0D\" holds the control byte 0x0D"},
      {"tab", MakeCallRecord("M\t", "", ""), "call sign \"M\\x09\" holds the control byte 0x09"},
      {"zero byte", MakeCallRecord(std::string("M\0X", 3), "", ""), "call sign \"M\\x00X\" holds the control byte 0x00"},
      {"delete", MakeCallRecord("M\x7F", "", ""), "call sign \"M\\x7F\" holds the control byte 0x7F"},
      {"reads as a comment", MakeCallRecord("#M", "", ""), "call sign \"#M\" would read as a comment"},
      {"reads as a // comment", MakeCallRecord("//M", "", ""), "call sign \"//M\" would read as a comment"},
      {"empty call", MakeCallRecord("", "JO62QM", ""), "empty call sign"},
      {"call length byte", withLength(0, 20), "call sign length byte 20 is above 14"},
      {"first locator length byte", withLength(1, 9), "first locator length byte 9 is above 8"},
      {"second locator length byte", withLength(2, 200), "second locator length byte 200 is above 8"},
  };
  const CallRecord first = MakeCallRecord("0A", "JO62QM", "");
  const CallRecord last = MakeCallRecord("ZZ", "JO50WC", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File("d.dat"), OurDatabaseBytes({first, c.record, last}));
    const RunResult r = Calldb({"dump", "d.dat"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("vistrum-calldb: d.dat: record 2: ") + c.fault + "; left out\n");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0].rfind("# ", 0), 0u);
    EXPECT_EQ(lines[1], "0A,JO62QM,");
    EXPECT_EQ(lines[2], "ZZ,JO50WC,");
  }
}

TEST(CalldbDump, ReportsWhereARebuiltFileWouldDiffer) {
  const CallRecord a = MakeCallRecord("A", "JO62QM", "");
  const CallRecord b = MakeCallRecord("B", "JO50WC", "");
  CallRecord slack = MakeCallRecord("C", "JO62QM", "");
  slack.Call[5] = 'X';  // after the text "C"
  CallRecord unused = MakeCallRecord("D", "", "");
  unused.Unused[0] = 1;
  struct Case {
    const char* name;
    std::string bytes;
    const char* fault;  // nullptr: the dump rebuilds the file
    std::vector<std::string> dumped;
  };
  const Case cases[] = {
      {"a database build wrote", OurDatabaseBytes({a, b, MakeCallRecord("E", "JO62QM", "JO50")}), nullptr,
       {"A,JO62QM,", "B,JO50WC,", "E,JO62QM,JO50"}},
      {"record 0 from another builder", testing_files::DatabaseBytes({a, b}),
       "record 0 is not the header build writes; a rebuilt file differs there", {"A,JO62QM,", "B,JO50WC,"}},
      {"header with a wrong count", RecordBytes(vistrum::MakeCallDbHeader(3)) + RecordBytes(a) + RecordBytes(b),
       "record 0 is not the header build writes; a rebuilt file differs there", {"A,JO62QM,", "B,JO50WC,"}},
      {"unsorted", OurDatabaseBytes({b, a}), "record 2: \"A\" sorts before \"B\" of record 1", {"B,JO50WC,", "A,JO62QM,"}},
      {"duplicate", OurDatabaseBytes({a, a}), "record 2: duplicate call sign \"A\" of record 1", {"A,JO62QM,", "A,JO62QM,"}},
      {"bytes after a text", OurDatabaseBytes({a, slack, unused}),
       "records holding bytes other than 0 after their texts: 2 (the first: record 2); a rebuilt file has 0 there",
       {"A,JO62QM,", "C,JO62QM,", "D,,"}},
      {"a tail", OurDatabaseBytes({a}) + "\n",
       "size 77 bytes is not a multiple of 38: 1 byte after the last whole record", {"A,JO62QM,"}},
      {"only the header", OurDatabaseBytes({}), "only record 0; a database needs at least one station after it", {}},
      // Records that today's build no longer writes.
      {"empty first locator", OurDatabaseBytes({MakeCallRecord("A", "", "JO50WC")}),
       "record 1: the locators \"\" and \"JO50WC\" build back as \"JO50WC\" and \"\"", {"A,,JO50WC"}},
      {"square under the first", OurDatabaseBytes({MakeCallRecord("A", "JO62QM", "JO62")}),
       "record 1: the locators \"JO62QM\" and \"JO62\" build back as \"JO62QM\" and \"\"", {"A,JO62QM,JO62"}},
      {"8 characters", OurDatabaseBytes({MakeCallRecord("A", "JO62QM12", "")}),
       "record 1: the locators \"JO62QM12\" and \"\" build back as \"JO62QM\" and \"\"", {"A,JO62QM12,"}},
      {"the same twice", OurDatabaseBytes({MakeCallRecord("A", "JO62QM", "JO62QM")}),
       "record 1: the locators \"JO62QM\" and \"JO62QM\" build back as \"JO62QM\" and \"\"", {"A,JO62QM,JO62QM"}},
      {"no locator", OurDatabaseBytes({MakeCallRecord("A", "JO65FZ", "")}),
       "record 1: the locators \"JO65FZ\" and \"\" build back as \"\" and \"\"", {"A,JO65FZ,"}},
      {"a space in the call", OurDatabaseBytes({MakeCallRecord("A B", "JO62QM", "")}),
       "record 1: call sign \"A B\" holds a space; a rebuilt file leaves the record out", {"A B,JO62QM,"}},
      {"not ASCII", OurDatabaseBytes({MakeCallRecord("\xC4", "", "")}),
       "record 1: call sign \"\\xC4\" holds a character that is not ASCII; a rebuilt file leaves the record out",
       {"\xC4,,"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File("d.dat"), c.bytes);
    const RunResult r = Calldb({"dump", "d.dat"}, dir.path());
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.dumped);
    if (c.fault == nullptr) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      // The promise behind a clean dump: it builds back to the same bytes.
      WriteBytes(dir.File("d.txt"), r.out);
      ASSERT_EQ(Calldb({"build", "-o", "e.dat", "d.txt"}, dir.path()).status, 0);
      EXPECT_TRUE(ReadBytes(dir.File("e.dat")) == c.bytes);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("vistrum-calldb: d.dat: ") + c.fault + "\n");
  }
}

TEST(CalldbDump, WritesThroughTheGivenWriter) {
  TempDir dir;
  WriteBytes(dir.File("d.dat"), OurDatabaseBytes({MakeCallRecord("A", "JO62QM", "JO50WC")}));
  std::string out;
  const auto write = [&out](std::string_view text) { out.append(text); };
  const vistrum::CallFileReport report = vistrum::DumpCallFile(dir.File("d.dat"), write);
  EXPECT_TRUE(report.io);
  EXPECT_EQ(report.records, 2u);
  EXPECT_EQ(report.faults.Count(), 0u);
  EXPECT_EQ(Lines(out).back(), "A,JO62QM,JO50WC");

  out.clear();
  const vistrum::CallFileReport missing = vistrum::DumpCallFile(dir.File("none.dat"), write);
  EXPECT_FALSE(missing.io);
  EXPECT_EQ(missing.io.reason().rfind("cannot open " + dir.File("none.dat") + ": ", 0), 0u) << missing.io.reason();
  EXPECT_EQ(out, "");
}

// ------------------------------------------------------------- the command

TEST(CalldbCli, BadUsageExits2WithOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
      {{"build"}, "build needs -o OUTPUT"},
      {{"build", "calls.txt"}, "build needs -o OUTPUT"},
      {{"build", "calls.txt", "calls.dat"},
       "build needs -o OUTPUT; the form 'build LIST OUT' is gone: write 'build -o calls.dat calls.txt'"},
      {{"build", "-o", "out.dat"}, "build needs at least one INPUT"},
      {{"build", "-o"}, "-o needs a value"},
      {{"build", "-o", "-", "c.txt"}, "-o needs a file name (the database is no stream)"},
      {{"build", "-o", "a.dat", "-o", "b.dat", "c.txt"}, "-o is given twice"},
      {{"build", "-o", "a.dat", "--format", "csv", "c.txt"},
       "unknown format \"csv\"; the formats are list, history, adif, edi, db and auto"},
      {{"build", "--force=yes", "-o", "a.dat", "c.txt"}, "--force takes no value"},
      {{"build", "-x", "-o", "a.dat", "c.txt"}, "unknown option \"-x\""},
      {{"check"}, "check needs one FILE"},
      {{"check", "a", "b"}, "check needs one FILE"},
      {{"dump"}, "dump needs one FILE"},
      {{"check", "-x"}, "unknown option \"-x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mentions);
    const RunResult r = Calldb(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("vistrum-calldb: ") + c.mentions + " (try 'vistrum-calldb --help')\n");
  }
}

TEST(CalldbCli, OptionsAnywhereAndTheEndOfOptions) {
  TempDir dir;
  WriteBytes(dir.File("-o"), "DL1QXZ,JO62QM\n");
  WriteBytes(dir.File("b.txt"), "OZ1QZZ,JO65FR\n");
  const RunResult r = Calldb({"build", "b.txt", "--output=out.dat", "--strict", "--", "-o"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FileStations(dir.File("out.dat")), (std::vector<std::string>{"DL1QXZ|JO62QM|", "OZ1QZZ|JO65FR|"}));
  EXPECT_EQ(Calldb({"check", "--", "out.dat"}, dir.path()).status, 0);
  EXPECT_EQ(Calldb({"--", "check", "out.dat"}, dir.path()).status, 0);
}

TEST(CalldbCli, UnreadableFilesExit2) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {{"check", "none.dat"}, "vistrum-calldb: cannot open none.dat: No such file or directory\n"},
      {{"dump", "none.dat"}, "vistrum-calldb: cannot open none.dat: No such file or directory\n"},
      {{"build", "-o", "out.dat", "none.txt"}, "vistrum-calldb: cannot open none.txt: No such file or directory\n"},
      {{"check", "folder"}, "vistrum-calldb: folder is a folder, not a file\n"},
      {{"build", "-o", "out.dat", "folder"}, "vistrum-calldb: folder is a folder, not a file\n"},
      // Only regular files: these would never end.
      {{"check", "/dev/zero"}, "vistrum-calldb: /dev/zero is not a regular file\n"},
      {{"dump", "/dev/zero"}, "vistrum-calldb: /dev/zero is not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const RunResult r = Calldb(c.args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{"folder"});
}

TEST(CalldbCli, CheckAndDumpOutputIsCheckedWriting) {
  TempDir dir;
  WriteBytes(dir.File("d.dat"), OurDatabaseBytes({MakeCallRecord("A", "JO62QM", "")}));
  for (const char* command : {"check", "dump"}) {
    SCOPED_TRACE(command);
    const RunResult full =
        testing_files::Run({"/bin/sh", "-c", "exec \"$0\" \"$1\" d.dat > /dev/full", VISTRUM_CALLDB, command}, "", dir.path());
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "vistrum-calldb: cannot write the standard output: No space left on device\n");
    const RunResult closed =
        testing_files::Run({"/bin/sh", "-c", "exec \"$0\" \"$1\" d.dat >&-", VISTRUM_CALLDB, command}, "", dir.path());
    EXPECT_EQ(closed.status, 2);
    EXPECT_EQ(closed.err.rfind("vistrum-calldb: cannot write the standard output: ", 0), 0u) << closed.err;
  }
}

TEST(CalldbCli, HelpAndVersion) {
  const RunResult help = Calldb({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("vistrum-calldb build -o OUTPUT"), std::string::npos);
  EXPECT_NE(help.out.find("The form 'build LIST OUT' is gone"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const RunResult buildHelp = Calldb({"build", "--help"});
  EXPECT_EQ(buildHelp.status, 0);
  EXPECT_EQ(buildHelp.out.rfind("Usage:\n  vistrum-calldb build -o OUTPUT", 0), 0u) << buildHelp.out;
  EXPECT_EQ(buildHelp.out.find("vistrum-calldb check"), std::string::npos);
  const RunResult version = Calldb({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vistrum-calldb ", 0), 0u);
  EXPECT_EQ(Lines(version.out).size(), 1u);
}

}  // namespace
