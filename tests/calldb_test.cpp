// SPDX-License-Identifier: GPL-3.0-or-later
// Call lists, the databases built from them, and vistrum-calldb as a user
// runs it: build, check, dump, on small files made here.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "calldb/call_list.hpp"
#include "tests/support/test_files.hpp"

namespace {

using vistrum::CallRecord;
using vistrum::MakeCallRecord;
using testing_files::ReadBytes;
using testing_files::Run;
using testing_files::RunResult;
using testing_files::TempDir;
using testing_files::WriteBytes;

RunResult Calldb(std::vector<std::string> args, const std::string& cwd = "") {
  args.insert(args.begin(), VISTRUM_CALLDB);
  return Run(args, "", cwd);
}

// "CALL|WWL1|WWL2" of a record, for readable comparisons.
std::string Texts(const CallRecord& r) { return vistrum::CallText(r) + "|" + vistrum::Wwl1Text(r) + "|" + vistrum::Wwl2Text(r); }

std::vector<std::string> StationTexts(const std::vector<CallRecord>& records) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < records.size(); ++i) out.push_back(Texts(records[i]));
  return out;
}

std::string RecordBytes(const CallRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

// A database as build writes it: its header, then the records as given.
std::string OurDatabase(const std::vector<CallRecord>& stations) {
  std::string bytes = RecordBytes(vistrum::MakeCallDbHeader(stations.size()));
  for (const CallRecord& r : stations) bytes += RecordBytes(r);
  return bytes;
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
      {"small letters become capitals", "dl1abc/p,jo62qm,jo50wc22\n", {"DL1ABC/P|JO62QM|JO50WC22"}},
      {"spaces around fields dropped", "  DL1ABC ,  JO62QM ,   JO50WC   \n", {"DL1ABC|JO62QM|JO50WC"}},
      {"inner spaces and tabs kept", "DL1 ABC,JO62QM\nB\t,JO62QM\n", {"B\t|JO62QM|", "DL1 ABC|JO62QM|"}},
      {"CR LF line ends", "A1A,JO62QM\r\nB1B,JO50WC\r\n", {"A1A|JO62QM|", "B1B|JO50WC|"}},
      {"last line without a line end", "A1A,JO62QM\nB1B,JO50WC", {"A1A|JO62QM|", "B1B|JO50WC|"}},
      {"comments and blank lines",
       "# head\n\n   \n  # indented\n// slashes\n   // indented slashes\nA1A,JO62QM\n\r\n  \r\n",
       {"A1A|JO62QM|"}},
      {"a single slash is no comment", "/P,JO62QM\n", {"/P|JO62QM|"}},
      {"comma alone: no locators", "A1A,\n", {"A1A||"}},
      {"empty first locator", "A1A,,JO50WC\n", {"A1A||JO50WC"}},
      {"square and extended locator", "A1A,JO62QM12,JO62\n", {"A1A|JO62QM12|JO62"}},
      {"14 and 8 characters fit", "ABCDEFGHIJKLMN,JO62QM12,JO50WC34\n", {"ABCDEFGHIJKLMN|JO62QM12|JO50WC34"}},
      // Only a to z are small letters: the Windows-1252 \xE4 stays as it is.
      {"other bytes kept as written", "\xE4" "1a,jo62qm\n", {"\xE4" "1A|JO62QM|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vistrum::CallListBuild built = vistrum::BuildCallList(c.text);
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
  // sign before every longer one that begins with it.
  const vistrum::CallListBuild built =
      vistrum::BuildCallList("ABC,JO62QM\nAB,JO62QM\nAC,\nA0,\nA/P,\n9Z,\n/X,\n0A,\nB,\nA,\nZ\xC4,\n");
  ASSERT_EQ(built.errors, 0u);
  EXPECT_EQ(StationTexts(built.records),
            (std::vector<std::string>{"/X||", "0A||", "9Z||", "A||", "A/P||", "A0||", "AB|JO62QM|", "ABC|JO62QM|",
                                      "AC||", "B||", "Z\xC4||"}));
  for (std::size_t i = 2; i < built.records.size(); ++i) {
    EXPECT_LT(vistrum::CompareCalls(vistrum::CallText(built.records[i - 1]), vistrum::CallText(built.records[i])), 0);
  }
}

TEST(CallList, ErrorsNameTheirLine) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t line;
    const char* message;
  };
  const Case cases[] = {
      {"call of 15 characters", "A,JO62QM\nABCDEFGHIJKLMNO,JO62QM\n", 2,
       "call sign \"ABCDEFGHIJKLMNO\" is longer than 14 characters"},
      {"empty call", "\n,JO62QM\n", 2, "empty call sign"},
      {"call of spaces only", "  ,JO62QM\n", 1, "empty call sign"},
      {"first locator of 9", "# c\nA,jo62qm123\n", 2, "first locator \"JO62QM123\" is longer than 8 characters"},
      {"second locator of 9", "A,JO62QM,JO62QM12X\n", 1, "second locator \"JO62QM12X\" is longer than 8 characters"},
      {"no comma", "A,JO62QM\nB JO62QM\n", 2,
       "no comma after call sign \"B JO62QM\"; a station is CALL,LOCATOR1[,LOCATOR2]"},
      {"lines counted over CR LF and blanks", "A,JO62QM\r\n\r\n# c\r\nABCDEFGHIJKLMNOP,Y\r\n", 4,
       "call sign \"ABCDEFGHIJKLMNOP\" is longer than 14 characters"},
      {"long text cut in the message", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ,\n", 1,
       "call sign \"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN...\" is longer than 14 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vistrum::CallListBuild built = vistrum::BuildCallList(c.text);
    EXPECT_EQ(built.errors, 1u);
    EXPECT_TRUE(built.records.empty());
    ASSERT_EQ(built.problems.size(), 1u);
    EXPECT_TRUE(built.problems[0].error);
    EXPECT_EQ(built.problems[0].line, c.line);
    EXPECT_EQ(built.problems[0].message, c.message);
  }
}

TEST(CallList, ReportsEveryErrorOfALineAndKeepsTheFirstHundred) {
  const vistrum::CallListBuild both = vistrum::BuildCallList(",JO62QM123,JO62QM12X\n");
  ASSERT_EQ(both.problems.size(), 3u);
  EXPECT_EQ(both.problems[0].message, "empty call sign");
  EXPECT_EQ(both.problems[1].message, "first locator \"JO62QM123\" is longer than 8 characters");
  EXPECT_EQ(both.problems[2].message, "second locator \"JO62QM12X\" is longer than 8 characters");

  // 250 bad lines between good ones: all counted, the first 100 kept in
  // line order.
  std::string text;
  for (int i = 0; i < 250; ++i) text += "GOOD" + std::to_string(i) + ",JO62QM\nTOOLONGCALLSIGN" + std::to_string(i) + ",\n";
  const vistrum::CallListBuild many = vistrum::BuildCallList(text);
  EXPECT_EQ(many.errors, 250u);
  ASSERT_EQ(many.problems.size(), vistrum::kProblemsKept);
  for (std::size_t i = 0; i < many.problems.size(); ++i) EXPECT_EQ(many.problems[i].line, 2 * i + 2);
  EXPECT_TRUE(many.records.empty());
}

TEST(CallList, ListWithoutStationsIsAnError) {
  for (const char* text : {"", "\n\n", "# only a comment\n// and another\n"}) {
    SCOPED_TRACE(text);
    const vistrum::CallListBuild built = vistrum::BuildCallList(text);
    EXPECT_EQ(built.errors, 1u);
    ASSERT_EQ(built.problems.size(), 1u);
    EXPECT_EQ(built.problems[0].line, 0u);
    EXPECT_EQ(built.problems[0].message, "no stations in the list");
    EXPECT_TRUE(built.records.empty());
  }
}

TEST(CallList, BadLocatorWarnsAndIsStoredAsWritten) {
  struct Case {
    std::string text;
    const char* message;
    const char* stored;
  };
  const Case cases[] = {
      {"A,JO65FZ\n", "first locator \"JO65FZ\" is not a 4-, 6- or 8-character locator; stored as written", "A|JO65FZ|"},
      {"A,jo65fz\n", "first locator \"JO65FZ\" is not a 4-, 6- or 8-character locator; stored as written", "A|JO65FZ|"},
      {"A,JO62QM,SS99\n", "second locator \"SS99\" is not a 4-, 6- or 8-character locator; stored as written",
       "A|JO62QM|SS99"},
      {"A,JO6\n", "first locator \"JO6\" is not a 4-, 6- or 8-character locator; stored as written", "A|JO6|"},
      {"A,JO62QM1\n", "first locator \"JO62QM1\" is not a 4-, 6- or 8-character locator; stored as written",
       "A|JO62QM1|"},
      {"A,JO62QMA1\n", "first locator \"JO62QMA1\" is not a 4-, 6- or 8-character locator; stored as written",
       "A|JO62QMA1|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const vistrum::CallListBuild built = vistrum::BuildCallList(c.text);
    EXPECT_EQ(built.errors, 0u);
    EXPECT_EQ(built.warnings, 1u);
    ASSERT_EQ(built.problems.size(), 1u);
    EXPECT_FALSE(built.problems[0].error);
    EXPECT_EQ(built.problems[0].line, 1u);
    EXPECT_EQ(built.problems[0].message, c.message);
    EXPECT_EQ(StationTexts(built.records), std::vector<std::string>{c.stored});
  }
}

TEST(CallList, DuplicateCallKeepsTheFirstLine) {
  const vistrum::CallListBuild built = vistrum::BuildCallList("B,JO62QM\nA,JO50WC\nB,JO01AA\n\nb,JO02AA\nA,JO62QM\n");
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
    EXPECT_EQ(built.problems[i].line, expected[i].line);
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
      "BADLOC,JO65FZ,XYZ\n"  // warnings, stored as written
      "\xC4" "1XX,JO62QM\n"
      "DUP,JO01AA\n"
      "DUP,JO02AA\n"
      "\n";
  for (const std::string& call : ManyCalls(2000)) list += call + ",JO62QM\n";
  WriteBytes(dir.File("calls.txt"), list);

  const RunResult first = Calldb({"build", dir.File("calls.txt"), dir.File("a.dat")});
  ASSERT_EQ(first.status, 0) << first.err;
  const RunResult dump = Calldb({"dump", dir.File("a.dat")});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.err, "");
  EXPECT_EQ(dump.out.rfind("# ", 0), 0u);
  WriteBytes(dir.File("dump.txt"), dump.out);
  const RunResult second = Calldb({"build", dir.File("dump.txt"), dir.File("b.dat")});
  ASSERT_EQ(second.status, 0) << second.err;
  const std::string a = ReadBytes(dir.File("a.dat"));
  EXPECT_EQ(a.size(), (2000 + 9 + 1) * vistrum::kCallRecordSize);
  EXPECT_TRUE(a == ReadBytes(dir.File("b.dat")));
  EXPECT_EQ(Calldb({"dump", dir.File("b.dat")}).out, dump.out);
  EXPECT_EQ(Calldb({"check", dir.File("b.dat")}).status, 1);  // the planted bad locators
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
  const RunResult r = Calldb({"build", "calls.txt", "out.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "vistrum-calldb: calls.txt:2: call sign \"ABCDEFGHIJKLMNO\" is longer than 14 characters\n"
            "vistrum-calldb: calls.txt:3: empty call sign\n"
            "vistrum-calldb: calls.txt:4: first locator \"JO62QM123\" is longer than 8 characters\n"
            "vistrum-calldb: calls.txt:5: no comma after call sign \"C1C JO62QM\"; a station is "
            "CALL,LOCATOR1[,LOCATOR2]\n"
            "vistrum-calldb: calls.txt:6: first locator \"JO65FZ\" is not a 4-, 6- or 8-character locator; stored as "
            "written\n"
            "vistrum-calldb: calls.txt:6: duplicate call sign \"A1A\", first on line 1; kept the first\n"
            "vistrum-calldb: calls.txt: 4 errors; out.dat not written\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.dat")));
}

TEST(CalldbBuild, ManyProblemsShowTheFirstHundredAndACount) {
  TempDir dir;
  std::string list;
  for (int i = 0; i < 130; ++i) list += "A" + std::to_string(i) + ",BAD\n";
  WriteBytes(dir.File("calls.txt"), list);
  const RunResult r = Calldb({"build", "calls.txt", "out.dat"}, dir.path());
  EXPECT_EQ(r.status, 0);  // warnings only
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), vistrum::kProblemsKept + 1);
  EXPECT_EQ(lines[99],
            "vistrum-calldb: calls.txt:100: first locator \"BAD\" is not a 4-, 6- or 8-character locator; stored as "
            "written");
  EXPECT_EQ(lines[100], "vistrum-calldb: calls.txt: and 30 more problems not shown");
}

TEST(CalldbBuild, WarningsStillWriteTheDatabase) {
  TempDir dir;
  WriteBytes(dir.File("calls.txt"), "B,JO62QM\nA,JO65FZ\nB,JO50WC\n");
  const RunResult r = Calldb({"build", "calls.txt", "out.dat"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "vistrum-calldb: calls.txt:2: first locator \"JO65FZ\" is not a 4-, 6- or 8-character locator; stored as "
            "written\n"
            "vistrum-calldb: calls.txt:3: duplicate call sign \"B\", first on line 1; kept the first\n");
  EXPECT_EQ(ReadBytes(dir.File("out.dat")),
            OurDatabase({MakeCallRecord("A", "JO65FZ", ""), MakeCallRecord("B", "JO62QM", "")}));
  EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"calls.txt", "out.dat"}));
}

TEST(CalldbBuild, FailedBuildLeavesOutUntouched) {
  struct Case {
    const char* name;
    std::string list;
    const char* mentions;
  };
  const Case cases[] = {
      {"long call", "A,JO62QM\nABCDEFGHIJKLMNO,\n", "calls.txt:2: call sign"},
      {"long locator", "A,JO62QM,JO62QM123\n", "calls.txt:1: second locator"},
      {"empty call", "A,JO62QM\n\n , JO62QM\n", "calls.txt:3: empty call sign"},
      {"no stations", "# nothing\n", "calls.txt: no stations in the list"},
  };
  const std::string old = OurDatabase({MakeCallRecord("OLD", "JO62QM", "")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File("calls.txt"), c.list);
    WriteBytes(dir.File("out.dat"), old);
    const RunResult r = Calldb({"build", "calls.txt", "out.dat"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    EXPECT_TRUE(ReadBytes(dir.File("out.dat")) == old);
    EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"calls.txt", "out.dat"}));
  }
}

TEST(CalldbBuild, ReplacesOutKeepingItsModeAndFailsCleanlyWhenItCannot) {
  TempDir dir;
  WriteBytes(dir.File("calls.txt"), "A,JO62QM\n");
  WriteBytes(dir.File("out.dat"), "old");
  ASSERT_EQ(::chmod(dir.File("out.dat").c_str(), 0640), 0);
  const RunResult r = Calldb({"build", "calls.txt", "out.dat"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir.File("out.dat")), OurDatabase({MakeCallRecord("A", "JO62QM", "")}));
  struct stat st;
  ASSERT_EQ(::stat(dir.File("out.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A folder in OUT's place, or a folder that is not there: nothing written.
  std::filesystem::create_directory(dir.File("folder"));
  for (const char* out : {"folder", "missing/out.dat"}) {
    SCOPED_TRACE(out);
    const RunResult bad = Calldb({"build", "calls.txt", out}, dir.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind(std::string("vistrum-calldb: cannot write ") + out + ": ", 0), 0u) << bad.err;
    EXPECT_EQ(Lines(bad.err).size(), 1u);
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
  const RunResult r = Calldb({"build", "calls.txt", "calls.dat"}, dir.path());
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
      {"clean", OurDatabase({a, MakeCallRecord("B", "", "JO62QM12"), c}), nullptr},
      {"record 0 from another builder", testing_files::DatabaseBytes({a, c}), nullptr},
      {"a tail", OurDatabase({a, c}) + "xyz",
       "size 117 bytes is not a multiple of 38: 3 bytes after the last whole record"},
      {"no record", "", "no whole record; a database needs record 0 and at least one station"},
      {"only a part record", std::string(37, '\0'), "size 37 bytes is not a multiple of 38: 37 bytes after"},
      {"only the header", OurDatabase({}), "only record 0; a database needs at least one station after it"},
      {"header count wrong", RecordBytes(vistrum::MakeCallDbHeader(5)) + RecordBytes(a) + RecordBytes(c),
       "record 0: the header counts 5 stations but the file holds 2"},
      {"unsorted", OurDatabase({a, c, MakeCallRecord("B", "", "")}), "record 3: \"B\" sorts before \"C\" of record 2"},
      {"longer before shorter", OurDatabase({MakeCallRecord("AB", "", ""), a}),
       "record 2: \"A\" sorts before \"AB\" of record 1"},
      {"duplicate", OurDatabase({a, MakeCallRecord("A", "JO01AA", "")}),
       "record 2: duplicate call sign \"A\" of record 1"},
      {"call length byte", OurDatabase({a, longCall, c}), "record 2: call sign length byte 15 is above 14"},
      {"first locator length byte", OurDatabase({a, longWwl1, c}), "record 2: first locator length byte 9 is above 8"},
      {"second locator length byte", OurDatabase({a, longWwl2, c}),
       "record 2: second locator length byte 255 is above 8"},
      {"bad first locator", OurDatabase({MakeCallRecord("A", "JO65FZ", "")}),
       "record 1: first locator \"JO65FZ\" is not a 4-, 6- or 8-character locator"},
      {"small letters in a locator", OurDatabase({a, MakeCallRecord("B", "JO62QM", "jo62qm")}),
       "record 2: second locator \"jo62qm\" is not a 4-, 6- or 8-character locator"},
      {"control byte shown escaped", OurDatabase({MakeCallRecord("A", "JO62\nQ", "")}),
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
  // More records than one read block (65536) holds, with an order fault
  // right at the first block boundary and one near the end, and a tail.
  std::vector<CallRecord> records;
  char call[16];
  for (int i = 1; i <= 70000; ++i) {
    std::snprintf(call, sizeof call, "C%07d", i == 65536 ? 1 : i);
    records.push_back(MakeCallRecord(call, "JO62QM", ""));
  }
  records[69998] = MakeCallRecord("C0000002", "JO62QM", "");  // record 69999
  std::string bytes = OurDatabase(records) + "12345";
  TempDir dir;
  WriteBytes(dir.File("big.dat"), bytes);
  const vistrum::CallFileReport report = vistrum::CheckCallFile(dir.File("big.dat"));
  EXPECT_TRUE(report.readable);
  EXPECT_EQ(report.records, 70001u);
  EXPECT_EQ(report.faults, 3u);
  ASSERT_EQ(report.problems.size(), 3u);
  EXPECT_EQ(report.problems[0].message,
            "size 2660043 bytes is not a multiple of 38: 5 bytes after the last whole record");
  EXPECT_EQ(report.problems[1].message, "record 65536: \"C0000001\" sorts before \"C0065535\" of record 65535");
  EXPECT_EQ(report.problems[2].message, "record 69999: \"C0000002\" sorts before \"C0069998\" of record 69998");

  // Descending records: every one after the first is out of order; the
  // first hundred are shown and the rest counted.
  std::vector<CallRecord> descending;
  for (int i = 300; i >= 1; --i) {
    std::snprintf(call, sizeof call, "D%03d", i);
    descending.push_back(MakeCallRecord(call, "", ""));
  }
  WriteBytes(dir.File("down.dat"), OurDatabase(descending));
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
  const CallRecord last = MakeCallRecord("ZZ", "", "JO50WC");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File("d.dat"), OurDatabase({first, c.record, last}));
    const RunResult r = Calldb({"dump", "d.dat"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("vistrum-calldb: d.dat: record 2: ") + c.fault + "; left out\n");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0].rfind("# ", 0), 0u);
    EXPECT_EQ(lines[1], "0A,JO62QM,");
    EXPECT_EQ(lines[2], "ZZ,,JO50WC");
  }
}

TEST(CalldbDump, ReportsWhereARebuiltFileWouldDiffer) {
  const CallRecord a = MakeCallRecord("A", "JO62QM", "");
  const CallRecord b = MakeCallRecord("B", "", "JO50WC");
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
      {"a database build wrote", OurDatabase({a, b}), nullptr, {"A,JO62QM,", "B,,JO50WC"}},
      {"record 0 from another builder", testing_files::DatabaseBytes({a, b}),
       "record 0 is not the header build writes; a rebuilt file differs there", {"A,JO62QM,", "B,,JO50WC"}},
      {"header with a wrong count", RecordBytes(vistrum::MakeCallDbHeader(3)) + RecordBytes(a) + RecordBytes(b),
       "record 0 is not the header build writes; a rebuilt file differs there", {"A,JO62QM,", "B,,JO50WC"}},
      {"unsorted", OurDatabase({b, a}), "record 2: \"A\" sorts before \"B\" written before it; a rebuilt file is sorted",
       {"B,,JO50WC", "A,JO62QM,"}},
      {"duplicate", OurDatabase({a, a}),
       "record 2: duplicate call sign \"A\"; a rebuilt file keeps only the first", {"A,JO62QM,", "A,JO62QM,"}},
      {"bytes after a text", OurDatabase({a, slack, unused}),
       "records holding bytes other than 0 after their texts: 2 (the first: record 2); a rebuilt file has 0 there",
       {"A,JO62QM,", "C,JO62QM,", "D,,"}},
      {"a tail", OurDatabase({a}) + "\n",
       "size 77 bytes is not a multiple of 38: 1 byte after the last whole record", {"A,JO62QM,"}},
      {"only the header", OurDatabase({}), "only record 0; a database needs at least one station after it", {}},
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
      ASSERT_EQ(Calldb({"build", "d.txt", "e.dat"}, dir.path()).status, 0);
      EXPECT_TRUE(ReadBytes(dir.File("e.dat")) == c.bytes);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("vistrum-calldb: d.dat: ") + c.fault + "\n");
  }
}

TEST(CalldbDump, WritesToAStreamDirectly) {
  TempDir dir;
  WriteBytes(dir.File("d.dat"), OurDatabase({MakeCallRecord("A", "JO62QM", "JO50WC")}));
  std::ostringstream out;
  const vistrum::CallFileReport report = vistrum::DumpCallFile(dir.File("d.dat"), out);
  EXPECT_TRUE(report.readable);
  EXPECT_EQ(report.records, 2u);
  EXPECT_EQ(report.faults, 0u);
  EXPECT_EQ(Lines(out.str()).back(), "A,JO62QM,JO50WC");

  const vistrum::CallFileReport missing = vistrum::DumpCallFile(dir.File("none.dat"), out);
  EXPECT_FALSE(missing.readable);
  EXPECT_EQ(missing.ioError.rfind("cannot open " + dir.File("none.dat") + ": ", 0), 0u) << missing.ioError;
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
      {{"build"}, "build needs LIST and OUT"},
      {{"build", "calls.txt"}, "build needs LIST and OUT"},
      {{"build", "a", "b", "c"}, "build needs LIST and OUT"},
      {{"check"}, "check needs one FILE"},
      {{"check", "a", "b"}, "check needs one FILE"},
      {{"dump"}, "dump needs one FILE"},
      {{"build", "--force", "a", "b"}, "unknown option \"--force\""},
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
      {{"build", "none.txt", "out.dat"}, "vistrum-calldb: cannot open none.txt: No such file or directory\n"},
      {{"check", "folder"}, "vistrum-calldb: cannot read folder: it is a folder\n"},
      {{"build", "folder", "out.dat"}, "vistrum-calldb: cannot read folder: it is a folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult r = Calldb(c.args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{"folder"});
}

TEST(CalldbCli, HelpAndVersion) {
  const RunResult help = Calldb({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("vistrum-calldb build LIST OUT"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const RunResult version = Calldb({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vistrum-calldb ", 0), 0u);
  EXPECT_EQ(Lines(version.out).size(), 1u);
}

}  // namespace
