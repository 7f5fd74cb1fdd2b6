// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-calldb build as a user runs it, on small files made here: call
// lists, call histories, ADIF and EDI logs and databases merged into one
// database, the rules of the output file, the exit statuses, and the
// window's query and vistrum-cli finding what was built. The tool's front
// (usage, options, help) is calldb_cli_test.cpp.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/build_command.hpp"
#include "calldb/call_file.hpp"
#include "query/query.hpp"
#include "query/text_form.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/calldb_run.hpp"
#include "text/text.hpp"

namespace {

using testing_files::Calldb;
using testing_files::FileStations;
using testing_files::FolderNames;
using testing_files::Lines;
using testing_files::ManyCalls;
using testing_files::OurDatabaseBytes;
using testing_files::ReadBytes;
using testing_files::RecordBytes;
using testing_files::RunResult;
using testing_files::TempDir;
using testing_files::Texts;
using testing_files::WriteBytes;
using vistrum::CallRecord;
using vistrum::MakeCallRecord;

// ------------------------------------------------------------------- build

TEST(CalldbBuild, BuildDumpBuildIsByteForByte) {
  TempDir dir;
  // The literal "\xC4" is closed before "1XX" because a hex escape takes in as many hex digits as
  // follow: written in one piece it would read \xC41, which does not fit a char.
  std::string list =
      "# a list with everything build accepts\r\n"
      "oz/dl9xyz/p , jo55ej , jo55hb\r\n"
      "DL1QXZ,JO62QM,JO50WC,portable\n"
      "G4ZQX,IO91WM50\n"
      "OH8ZZX,,KP37HM\n"
      "JW7QZQ,JQ68\n"
      "NOLOC1,\n"
      "BADLOC1,JO65FZ,XYZ\n"  // both locators left out: a station without any
      "\xC4" "1XX,JO62QM\n"  // skipped: not ASCII
      "DUP1,JO01AA\n"
      "DUP1,JO02AA\n"
      "\n";
  for (const std::string& call : ManyCalls(2000)) list += call + ",JO62QM\n";
  WriteBytes(dir.File("calls.txt"), list);

  const RunResult first = Calldb({"build", "-o", dir.File("a.dat"), dir.File("calls.txt")});
  // Status 1 means that the database was written but something in the input was left out. The
  // steps after this one need a.dat, hence ASSERT.
  ASSERT_EQ(first.status, 1) << first.err;  // lines skipped
  const RunResult dump = Calldb({"dump", dir.File("a.dat")});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.err, "");
  // A dump is itself a call list: it opens with a comment line, which build passes over when
  // dump.txt is read back.
  EXPECT_EQ(dump.out.rfind("# ", 0), 0u);
  WriteBytes(dir.File("dump.txt"), dump.out);
  const RunResult second = Calldb({"build", "-o", dir.File("b.dat"), dir.File("dump.txt")});
  // The dump holds only what the database kept, so the skipped line, the bad locators and the
  // duplicate are gone and the second build has nothing to report: status 0, not 1.
  ASSERT_EQ(second.status, 0) << second.err;
  const std::string a = ReadBytes(dir.File("a.dat"));
  // Eight stations of the hand-written lines remain, since the line that is not ASCII is skipped
  // and DUP1 is kept once. With the 2,000 made calls and the header as record 0 that is 2,009
  // records, or 76,342 bytes at 38 bytes a record.
  EXPECT_EQ(a.size(), (2000 + 8 + 1) * vistrum::kCallRecordSize);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary files.
  EXPECT_TRUE(a == ReadBytes(dir.File("b.dat")));
  EXPECT_EQ(Calldb({"dump", dir.File("b.dat")}).out, dump.out);
  EXPECT_EQ(Calldb({"check", dir.File("b.dat")}).status, 0);  // build stores no bad locator any more
}

// The tool runs inside the folder and gets bare file names, so its messages hold no temporary path
// and can be compared whole.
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
            "vistrum-calldb: calls.txt: call list, 6 lines, 2 stations (1 without a locator), 3 skipped, 2 locators left "
            "out, 1 warning\n"
            "vistrum-calldb: out.dat: 2 stations written\n");
  // A bad locator costs the station only that locator: B1B is stored with both places empty. Only
  // a bad call sign or a line without a separator costs the whole line.
  EXPECT_EQ(FileStations(dir.File("out.dat")), (std::vector<std::string>{"A1A|JO62QM|", "B1B||"}));
}

TEST(CalldbBuild, ManyProblemsShowTheFirstHundredAndACount) {
  TempDir dir;
  std::string list;
  // Each line has one problem, the locator BAD, and a call sign of its own, so 130 lines give 130
  // problems and no warning for duplicates.
  for (int i = 0; i < 130; ++i) list += "A" + std::to_string(i) + ",BAD\n";
  WriteBytes(dir.File("calls.txt"), list);
  const RunResult r = Calldb({"build", "-o", "out.dat", "calls.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);  // every locator left out
  const std::vector<std::string> lines = Lines(r.err);
  // Besides the problems kept there are three lines: the count of those not shown, the input's
  // summary and the line for the output. The indexes below are written out for a limit of 100, so
  // they have to change together with kProblemsKept.
  ASSERT_EQ(lines.size(), vistrum::kProblemsKept + 3);
  EXPECT_EQ(lines[99], "vistrum-calldb: calls.txt:100: first locator \"BAD\" is not a locator; left out");
  // 130 problems less the 100 shown leave 30. The summary on the next line still counts all 130,
  // so the limit cuts the messages and not the counting.
  EXPECT_EQ(lines[100], "vistrum-calldb: calls.txt: and 30 more problems not shown");
  EXPECT_EQ(lines[101],
            "vistrum-calldb: calls.txt: call list, 130 lines, 130 stations (130 without a locator), 130 locators left out");
  EXPECT_EQ(lines[102], "vistrum-calldb: out.dat: 130 stations written");
}

TEST(CalldbBuild, CountsReadAlikeInBuildAndCheck) {
  // build grouped its counts and check did not ("1234 stations"): one
  // format wherever a person reads a count.
  TempDir dir;
  std::string list;
  // The numbers run from 1000 to 2233, which gives 1,234 different call signs of one length, from
  // A1000A to A2233A. A count needs four digits before grouping shows.
  for (int i = 0; i < 1234; ++i) list += "A" + std::to_string(1000 + i) + "A,JO62QM\n";
  WriteBytes(dir.File("calls.txt"), list);
  const RunResult built = Calldb({"build", "-o", "out.dat", "calls.txt"}, dir.path());
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.err,
            "vistrum-calldb: calls.txt: call list, 1,234 lines, 1,234 stations\n"
            "vistrum-calldb: out.dat: 1,234 stations written\n");
  const RunResult checked = Calldb({"check", "out.dat"}, dir.path());
  EXPECT_EQ(checked.status, 0) << checked.err;
  // check gives its result on standard output, while build reports on standard error; the count
  // has to read the same in both.
  EXPECT_EQ(checked.out, "out.dat: 1,234 stations, 0 faults\n");
}

TEST(CalldbBuild, WarningsStillWriteTheDatabase) {
  TempDir dir;
  // B1 comes before A1 to show that the output is sorted by call sign, and its second line has
  // another locator to show what becomes of a duplicate.
  WriteBytes(dir.File("calls.txt"), "B1,JO62QM\nA1,JO65FR\nB1,JO50WC\n");
  const RunResult r = Calldb({"build", "-o", "out.dat", "calls.txt"}, dir.path());
  // A duplicate is only a warning: no station is missing from the output, so the status stays 0.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "vistrum-calldb: calls.txt:3: duplicate call sign \"B1\", first on line 1; kept the first\n"
            "vistrum-calldb: calls.txt: call list, 3 lines, 2 stations, 1 warning\n"
            "vistrum-calldb: out.dat: 2 stations written\n");
  // The bytes of the whole file are compared, header record included. JO50WC from B1's second line
  // is dropped, not moved into the free second place: within one list the first line wins
  // entirely.
  EXPECT_EQ(ReadBytes(dir.File("out.dat")),
            OurDatabaseBytes({MakeCallRecord("A1", "JO65FR", ""), MakeCallRecord("B1", "JO62QM", "")}));
  EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"calls.txt", "out.dat"}));
}

TEST(CalldbBuild, StrictBuildWithProblemsLeavesOutUntouched) {
  struct Case {
    const char* name;
    std::string list;
    const char* mentions;
  };
  const Case cases[] = {
      {"long call", "A1,JO62QM\nABCDEFGHIJKLMNO,\n", "calls.txt:2: call sign"},
      {"long locator", "A1,JO62QM,JO62QM123\n", "calls.txt:1: second locator"},
      {"empty call", "A1,JO62QM\n\n , JO62QM\n", "calls.txt:3: empty call sign"},
      {"a warning", "A1,JO62QM\nA1,JO62QM\n", "calls.txt:2: duplicate call sign"},
  };
  // The old file must be a database of the tool's own kind. Anything else would be refused for
  // want of --force, and the case would show nothing about --strict.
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
    // A strict build that stops must not leave a temporary file beside the old database either.
    EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"calls.txt", "out.dat"}));
  }
}

TEST(CalldbBuild, ReplacesOutKeepingItsModeAndFailsCleanlyWhenItCannot) {
  TempDir dir;
  WriteBytes(dir.File("calls.txt"), "A1,JO62QM\n");
  WriteBytes(dir.File("out.dat"), OurDatabaseBytes({MakeCallRecord("OLD", "", "")}));
  // 0640 differs from the 0644 that a new file gets under the common umask of 022, so finding it
  // again after the build shows that the mode was carried over to the new contents.
  ASSERT_EQ(::chmod(dir.File("out.dat").c_str(), 0640), 0);
  const RunResult r = Calldb({"build", "-o", "out.dat", "calls.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir.File("out.dat")), OurDatabaseBytes({MakeCallRecord("A1", "JO62QM", "")}));
  struct stat st;
  ASSERT_EQ(::stat(dir.File("out.dat").c_str(), &st), 0);
  // st_mode also holds the file type; the mask leaves the nine permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A database without any write bit is read-only, for root too.
  ASSERT_EQ(::chmod(dir.File("out.dat").c_str(), 0444), 0);
  const RunResult readOnly = Calldb({"build", "-o", "out.dat", "calls.txt"}, dir.path());
  EXPECT_EQ(readOnly.status, 2);
  EXPECT_EQ(Lines(readOnly.err).back(), "vistrum-calldb: cannot write out.dat: it is read-only");
  EXPECT_EQ(ReadBytes(dir.File("out.dat")), OurDatabaseBytes({MakeCallRecord("A1", "JO62QM", "")}));

  // A folder in OUT's place, or a folder that is not there: nothing written,
  // and found before any input is read (one line, no summary).
  std::filesystem::create_directory(dir.File("folder"));
  // One name is taken by a folder, the other lies in a folder that does not exist. The reason
  // after the second colon differs between them, so only the text up to it is compared.
  for (const char* out : {"folder", "missing/out.dat"}) {
    SCOPED_TRACE(out);
    const RunResult bad = Calldb({"build", "-o", out, "calls.txt"}, dir.path());
    EXPECT_EQ(bad.status, 2);
    const std::vector<std::string> lines = Lines(bad.err);
    ASSERT_EQ(lines.size(), 1u) << bad.err;
    EXPECT_EQ(lines[0].rfind(std::string("vistrum-calldb: cannot write ") + out + ": ", 0), 0u) << bad.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder")));
  }
  // After the refusals the folder holds just what the test and the first build put there: no
  // temporary file, and no folder "missing" made on the way.
  EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"calls.txt", "folder", "out.dat"}));
}

TEST(CalldbBuild, FindCallFindsEveryStation) {
  TempDir dir;
  const std::vector<std::string> calls = ManyCalls(3000);
  std::string list = "# many\n";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Stations at odd positions get a second locator, the others an empty field after the last
    // comma. The same test on i below gives the text to expect.
    list += calls[i] + ",JO62QM," + (i % 2 ? "JO50WC" : "") + "\n";
  }
  WriteBytes(dir.File("calls.txt"), list);
  const RunResult r = Calldb({"build", "-o", "calls.dat", "calls.txt"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;

  vistrum::CallDatabase db;
  db.OpenCallFile(dir.File("calls.dat"));
  // The count takes in record 0, the header: 3,000 stations and 1 make 3,001.
  ASSERT_EQ(db.CallCount(), 3001);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i]);
    // ASSERT, because CallBuffer is read next and holds this station only after a search that
    // found it. Going through the calls one by one shows that the order build writes is the order
    // FindCall searches by.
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

// The "!!Order!!" line says which column holds what. Quoted fields may hold commas and doubled
// quotes: splitting "Anne, Kim" at its comma would shift JO65FR out of the Loc1 column. KP2 is no
// locator, so KP20LE moves up from Loc2 to the first place.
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

// One input file and what build should make of it. The name of the file matters as well as its
// bytes, since it appears in the messages.
struct FormatCase {
  const char* name;
  const char* file;
  std::string bytes;
  // 1 when a record, a station or a locator was left out as faulty, 0 when there were warnings at
  // most.
  int status;
  // Written CALL|LOCATOR1|LOCATOR2 in the order of the output file, with nothing after a bar whose
  // place is empty.
  std::vector<std::string> stations;
  std::string summary;  // the input's summary line, after "vistrum-calldb: "
  // The build's last line, after "vistrum-calldb: ", when it leaves out
  // locators seen once or rarely; empty when it leaves none out.
  std::string leftOutLine;
};

// Some rules behind the expected stations: eight-character locators are cut to six, a square such
// as JO62 is dropped beside JO62QM, and a lone second locator moves to the first place. SM5XQZ is
// missing from the ADIF result because a log's station without a usable locator is not stored. The
// EDI log's third station is its own, from PCall and PWWLo; the ERROR QSO still counts as a QSO
// but gives only a warning.
std::vector<FormatCase> FormatCases() {
  return {
      {"call list", "club.txt", kWartyList, 1,
       {"DL1QXZ|JO62QM|", "G4ZQX|IO91WM|", "OZ1QZZ|JO65FR|JO55WR", "SM5XQZ|JO99AH|"},
       "club.txt: call list, 5 lines, 4 stations, 1 skipped", ""},
      {"call history", "history.csv", kWartyHistory, 1,
       {"DL1QXZ|JO62QM|", "LA9QXQ|JO59JV|JP53EK", "OH2XQX|KP20LE|", "OZ1QZZ|JO65FR|"},
       "history.csv: call history, 4 rows, 4 stations, 1 locator left out", ""},
      {"ADIF log", "log.adi", kWartyAdif, 1,
       // DL1QXZ's JO50WC and JO62QM are seen once each: the newer alone.
       {"DL1QXZ|JO62QM|", "G4ZQX|IO91WM|", "OH2XQX|KP20LE|"},
       "log.adi: ADIF, 6 QSOs, 3 stations, 1 skipped, 1 locator left out, 1 warning",
       // The older QSO at DL1QXZ's other locator was its only one.
       "1 locator seen once or rarely left out; vistrum-calldb why CALL INPUT... tells"},
      {"EDI log", "contest.edi", kWartyEdi, 0,
       {"DL1QXZ|JO62QM|", "OZ9QXZ|JO65FR|", "SM7QZX|JO65MO|"},
       "contest.edi: EDI, 3 QSOs, 3 stations, 1 warning", ""},
      {"database", "calls.dat",
       OurDatabaseBytes({MakeCallRecord("A1A", "JO62QM", "JO62"), MakeCallRecord("B1B", "", "JO50WC"),
                    MakeCallRecord("C1C", "JO62QM12", ""), MakeCallRecord("D 1", "JO62QM", "")}),
       1, {"A1A|JO62QM|", "B1B|JO50WC|", "C1C|JO62QM|"},
       "calls.dat: Vistrum database, 4 stations, 1 skipped", ""},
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
    std::vector<std::string> lines = Lines(r.err);
    // The messages are taken apart from the end. The line on locators seen once or rarely comes
    // after the one for the output, so it is removed first, and the rest then has the same shape
    // for every format.
    if (!c.leftOutLine.empty()) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), "vistrum-calldb: " + c.leftOutLine);
      lines.pop_back();
    }
    // size() is unsigned: with fewer than two lines, size() - 2 would wrap round and index far
    // outside the vector. ASSERT ends the test before that.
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
  // The offset is taken from the text itself, so it follows a change to kWartyAdif: the length of
  // what comes before the record is its byte, counted from 0. GroupedNumber writes it in the
  // grouped form the message uses.
  EXPECT_NE(r.err.find("vistrum-calldb: log.adi: record 4 (byte " + vistrum::GroupedNumber(noCall.size()) + "): "),
            std::string::npos)
      << r.err;
  // Records are counted from 1 after the header, and the one without a call sign keeps its number,
  // so SM5XQZ's is record 5.
  EXPECT_NE(r.err.find("log.adi: record 5 (byte "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("GRIDSQUARE \"JO6\" is not a locator"), std::string::npos) << r.err;
}

// A log without a header: its first record begins at byte 0, and its
// problems name that byte as any other.
TEST(CalldbBuild, AdifRecordAtTheFirstByteNamesByteZero) {
  TempDir dir;
  // The second record has a usable locator, so a station is left to write; a build that ends up
  // with none fails with status 2.
  WriteBytes(dir.File("log.adi"), "<CALL:5>DL1AB<GRIDSQUARE:3>JO6<EOR>\n<CALL:5>DL2CD<GRIDSQUARE:4>JO62<EOR>\n");
  const RunResult r = Calldb({"build", "-o", "out.dat", "log.adi"}, dir.path());
  EXPECT_NE(r.err.find("vistrum-calldb: log.adi: record 1 (byte 0): GRIDSQUARE \"JO6\" is not a locator"),
            std::string::npos)
      << r.err;
}

// A list, a log and a database merged: the later input on the command line
// comes first, the log's newest QSO first.
TEST(CalldbBuild, MergesInputsLaterFirstNewestFirst) {
  TempDir dir;
  // The three inputs disagree on the locators or their order for the calls they share, so the
  // output tells which input was put first.
  WriteBytes(dir.File("base.dat"), OurDatabaseBytes({MakeCallRecord("DL1QXZ", "JO01AA", ""),
                                                MakeCallRecord("OZ1QZZ", "JO55WR", "JO65FR"),
                                                MakeCallRecord("SM5XQZ", "JO99AH", "")}));
  WriteBytes(dir.File("list.txt"), "DL1QXZ,JO50WC\nG4ZQX,IO91WM\nOZ1QZZ,JO65FR,JO55WR\n");
  // The older QSOs first in the file: the dates decide, not the order.
  // Each of the log's two locators is seen twice, so confirmed.
  WriteBytes(dir.File("log.adi"),
             "<EOH>\n"
             "<CALL:6>DL1QXZ<QSO_DATE:8>20230101<TIME_ON:4>0800<GRIDSQUARE:6>JN58TD<EOR>\n"
             "<CALL:6>DL1QXZ<QSO_DATE:8>20230102<TIME_ON:4>0800<GRIDSQUARE:6>JN58TD<EOR>\n"
             "<CALL:6>DL1QXZ<QSO_DATE:8>20240301<TIME_ON:4>1200<GRIDSQUARE:4>JO62<EOR>\n"
             "<CALL:6>DL1QXZ<QSO_DATE:8>20240301<TIME_ON:4>1300<GRIDSQUARE:6>JO62QM<EOR>\n"
             "<CALL:6>DL1QXZ<QSO_DATE:8>20240302<TIME_ON:4>1200<GRIDSQUARE:6>JO62QM<EOR>\n"
             "<CALL:5>G4ZQX<QSO_DATE:8>20240302<TIME_ON:4>1300<EOR>\n");

  const RunResult r = Calldb({"build", "-o", "out.dat", "base.dat", "list.txt", "log.adi"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The log counts 6 QSOs but 1 station: G4ZQX appears in it without a locator and so does not
  // count.
  EXPECT_EQ(r.err,
            "vistrum-calldb: base.dat: Vistrum database, 3 stations\n"
            "vistrum-calldb: list.txt: call list, 3 lines, 3 stations\n"
            "vistrum-calldb: log.adi: ADIF, 6 QSOs, 1 station\n"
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
  // A record has room for two locators. DL1QXZ takes JO01AA from the database and JO50WC from the
  // list, and the log's JO62QM and JN58TD, now last in rank, find no place left.
  EXPECT_EQ(FileStations(dir.File("back.dat")),
            (std::vector<std::string>{"DL1QXZ|JO01AA|JO50WC", "G4ZQX|IO91WM|", "OZ1QZZ|JO55WR|JO65FR",
                                      "SM5XQZ|JO99AH|"}));
}

// A database as an input: what a list could not have given is skipped and
// named by its record; the faults of the file as a whole come at its end.
TEST(CalldbBuild, DatabaseInputNamesWhatItSkips) {
  CallRecord longCall = MakeCallRecord("LONG", "JO62QM", "");
  // Call[0] is the length byte before the characters of the call sign. 20 is more than the 14
  // characters a call sign may have, so the record cannot be read as a station.
  longCall.Call[0] = 20;
  TempDir dir;
  // A header and four stations make 5 records of 38 bytes, or 190; the 4 bytes of "tail" bring the
  // size to 194. The header claims 9 stations where 4 follow. These are the two faults of the file
  // as a whole, and they are counted as warnings.
  WriteBytes(dir.File("old.dat"), RecordBytes(vistrum::MakeCallDbHeader(9)) + RecordBytes(MakeCallRecord("A1A", "JO62QM", "")) +
                                      RecordBytes(longCall) + RecordBytes(MakeCallRecord("B1B", "JO65FZ", "JO50WC")) +
                                      RecordBytes(MakeCallRecord("#C", "JO62QM", "")) + "tail");
  const RunResult r = Calldb({"build", "-o", "out.dat", "old.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "vistrum-calldb: old.dat: record 2: call sign length byte 20 is above 14; record skipped\n"
            "vistrum-calldb: old.dat: record 3: first locator \"JO65FZ\" is not a locator; left out\n"
            "vistrum-calldb: old.dat: record 4: call sign \"#C\" holds a character other than letters, digits and "
            "\"/\"; record skipped\n"
            "vistrum-calldb: old.dat: size 194 bytes is not a multiple of 38: 4 bytes after the last whole record; "
            "ignored\n"
            "vistrum-calldb: old.dat: record 0: the header counts 9 stations but the file holds 4\n"
            "vistrum-calldb: old.dat: Vistrum database, 4 stations, 2 skipped, 1 locator left out, 2 warnings\n"
            "vistrum-calldb: out.dat: 2 stations written\n");
  // B1B keeps its place although its first locator is bad: the good second one, JO50WC, moves up.
  // LONG and #C are gone, as a bad call sign costs the whole record.
  EXPECT_EQ(FileStations(dir.File("out.dat")), (std::vector<std::string>{"A1A|JO62QM|", "B1B|JO50WC|"}));
}

TEST(CalldbBuild, FormatForcedForTheInputsAfterIt) {
  TempDir dir;
  // A list whose comment holds "<EOH>" reads as ADIF unless forced.
  WriteBytes(dir.File("list.txt"), "# exported after <EOH>\nDL1QXZ,JO62QM\n");
  // A database whose record 0 is another builder's reads as a list unless
  // forced.
  testing_files::WriteDatabase(dir.File("other.dat"), {MakeCallRecord("OZ1QZZ", "JO65FR", "")});

  // A --format holds for the inputs after it until the next one, so a single command can read
  // list.txt as a list and other.dat as a database. The option's two spellings, with a space and
  // with "=", are both used.
  const RunResult forced =
      Calldb({"build", "-o", "out.dat", "--format", "list", "list.txt", "--format=db", "other.dat"}, dir.path());
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(FileStations(dir.File("out.dat")), (std::vector<std::string>{"DL1QXZ|JO62QM|", "OZ1QZZ|JO65FR|"}));
  EXPECT_NE(forced.err.find("other.dat: Vistrum database, 1 station\n"), std::string::npos) << forced.err;

  // --format auto goes back to detection; list.txt is then an ADIF file
  // without records.
  const RunResult detected =
      Calldb({"build", "-o", "auto.dat", "--format", "db", "other.dat", "--format", "auto", "list.txt"}, dir.path());
  // Detection goes by the "<EOH>" in the comment, so the line with DL1QXZ is never read as a
  // station. The file adds nothing, and OZ1QZZ from the database is all that auto.dat holds.
  EXPECT_NE(detected.err.find("list.txt: ADIF, 0 QSOs"), std::string::npos) << detected.err;
  EXPECT_EQ(FileStations(dir.File("auto.dat")), (std::vector<std::string>{"OZ1QZZ|JO65FR|"}));
}

TEST(CalldbBuild, StandardInputAsAnInput) {
  TempDir dir;
  // Standard input has no file name to go by, so its format has to be found in the bytes; the
  // messages call it "standard input".
  const RunResult r = Calldb({"build", "-o", "out.dat", "-"}, dir.path(), kWartyEdi);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("vistrum-calldb: standard input: EDI, 3 QSOs, 3 stations"), std::string::npos) << r.err;
  EXPECT_EQ(FileStations(dir.File("out.dat")).size(), 3u);

  // A stream can be read only once, so a second "-" would find nothing left. The build is refused
  // instead, although the text given here is a good list.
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
  // Only a file with a whole header of the tool's own counts as its database. An empty file is
  // refused as well, and so are 37 of the header's 38 bytes.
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
    // calls.txt is without problems, so the old contents of mylog.adi are the one reason left for
    // a refusal. The forced run below differs only in --force and starts from the same bytes.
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
  // A symbolic link's target is resolved from the link's own folder, so the bare name is enough.
  // With the hard link there are now three names for one file.
  ASSERT_EQ(::symlink("same.txt", dir.File("link.txt").c_str()), 0);
  ASSERT_EQ(::link(dir.File("same.txt").c_str(), dir.File("hard.txt").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // The cases go from the missing --force to what --force does not lift. link.txt and hard.txt are
  // different names for one file, so the files must be compared, not their names. --format db does
  // not help either, as it leaves the contents a list.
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
    // Checked after each case: the next one works on the same file and needs its contents
    // unchanged.
    EXPECT_EQ(ReadBytes(dir.File("same.txt")), list);
  }

  // A database extended by a log, and read again from standard input.
  ASSERT_EQ(Calldb({"build", "-o", "calls.dat", "same.txt"}, dir.path()).status, 0);
  WriteBytes(dir.File("new.adi"), "<CALL:5>G4ZQX<GRIDSQUARE:6>IO91WM<EOR>\n");
  // calls.dat is read and replaced in one run, so its old stations must have been taken in before
  // the new file takes its place. G4ZQX's locator is seen only once, but no other competes with
  // it, so it is kept and the status is 0.
  const RunResult extended = Calldb({"build", "-o", "calls.dat", "calls.dat", "new.adi"}, dir.path());
  EXPECT_EQ(extended.status, 0) << extended.err;
  const std::vector<std::string> three = {"DL1QXZ|JO62QM|", "G4ZQX|IO91WM|", "OZ1QZZ|JO65FR|"};
  EXPECT_EQ(FileStations(dir.File("calls.dat")), three);
  // The file's bytes are read before the tool starts and are fed to it through standard input.
  // Building from them again must give the same three stations.
  const RunResult piped = Calldb({"build", "-o", "calls.dat", "-"}, dir.path(), ReadBytes(dir.File("calls.dat")));
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(FileStations(dir.File("calls.dat")), three);
}

TEST(CalldbBuild, UnreadableInputsAreEachOneLineAndNothingIsRead) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  // Nothing writes to this FIFO, so an ordinary open for reading would wait without end. Its kind
  // has to be found out before that.
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  WriteBytes(dir.File("good.txt"), "A,JO62QM\n");
  const RunResult r =
      Calldb({"build", "-o", "out.dat", "good.txt", "none.txt", "folder", "fifo", "/dev/null", "/dev/zero"}, dir.path());
  EXPECT_EQ(r.status, 2);
  // Five bad inputs give five lines, in the order of the command line. There is no summary for
  // good.txt although it comes first, so the inputs are looked at before the first one is read.
  EXPECT_EQ(r.err,
            "vistrum-calldb: cannot open none.txt: No such file or directory\n"
            "vistrum-calldb: folder is a folder, not a file\n"
            "vistrum-calldb: fifo is a FIFO, not a regular file\n"
            "vistrum-calldb: /dev/null is a device, not a regular file\n"
            "vistrum-calldb: /dev/zero is a device, not a regular file\n");
  EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"fifo", "folder", "good.txt"}));

  // A folder as standard input: a read error, not an empty input.
  const RunResult folder = testing_files::Run({"/bin/sh", "-c", "exec \"$0\" build -o out.dat - < folder", VISTRUM_CALLDB}, "",
                               dir.path());
  // The shell can open a folder for reading, so the failure comes only with the first read. Taken
  // for the end of the input, it would look like an empty file.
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
  // The rule behind the table: 0 is a database with nothing left out, 1 a database that lacks
  // something from the inputs, 2 no database. --strict turns both a skipped line and a mere
  // warning into 2.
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
    // A fresh folder for each case, so that an out.dat found at the end was written by this run
    // and not by an earlier one.
    TempDir dir;
    WriteBytes(dir.File("good.txt"), "A1,JO62QM\n");
    WriteBytes(dir.File("warned.txt"), "A1,JO62QM\nA1,JO50WC\n");
    // B1 is good and "BAD CALL" is skipped for the space in its call sign, so the file gives both
    // a station and a problem.
    WriteBytes(dir.File("skipped.txt"), "B1,JO62QM\nBAD CALL,JO62QM\n");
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
  // GTEST_SKIP returns from the test, so the rest is compiled but not run in such a build.
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  TempDir dir;
  // 1,000,000 distinct stations need about 80 MB; the limit gives 48.
  std::string list;
  char line[32];
  for (int i = 0; i < 1000000; ++i) {
    // Seven digits hold the numbers up to 999999 with leading zeros, so the call signs all differ
    // and none is dropped as a duplicate. A line is 16 characters, which fits the buffer of 32
    // with its final zero and makes a file of 16 MB.
    std::snprintf(line, sizeof line, "Q%07d,JO62QM\n", i);
    list += line;
  }
  WriteBytes(dir.File("calls.txt"), list);
  // ulimit -v counts in units of 1,024 bytes, so 49152 is 48 MiB. The limit is set in the shell
  // and stays in force through exec; "&&" keeps the tool from running without it if it cannot be
  // set.
  const RunResult r =
      testing_files::Run({"/bin/sh", "-c", "ulimit -v 49152 && exec \"$0\" build -o out.dat calls.txt", VISTRUM_CALLDB}, "",
          dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vistrum-calldb: out of memory; nothing written\n");
  // Running out of memory must not leave a partly written database under the output's name.
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.dat")));
}

// ------------------------------------------------- the window and the tools

// Stations built from a log are found by the window's query and by
// vistrum-cli query.
TEST(CalldbBuild, QueriesFindStationsBuiltFromALog) {
  TempDir dir;
  WriteBytes(dir.File("log.adi"), kWartyAdif);
  WriteBytes(dir.File("contest.edi"), kWartyEdi);
  // Status 1 is expected here, not 0: the ADIF log has a record without a call sign and a bad
  // locator. The database is written all the same.
  ASSERT_EQ(Calldb({"build", "-o", "calls.dat", "log.adi", "contest.edi"}, dir.path()).status, 1);

  vistrum::CallDatabase db;
  db.OpenCallFile(dir.File("calls.dat"));
  vistrum::TextForm form;
  // The form is both input and output: RunQuery reads own and entry, puts its answer into results
  // and leaves entry empty for the next call sign.
  form.own = "JO65FR";
  form.entry = "DL1QXZ";
  vistrum::RunQuery(form, db);
  EXPECT_EQ(form.results[0], "DL1QXZ");
  EXPECT_EQ(form.results[1], "JO62QM");
  // The distance between the form's own locator, JO65FR, and the JO62QM found in the database.
  EXPECT_EQ(form.results[2], "362 km");
  // The ADIF's older QSO gave JO50WC once, where JO62QM was seen twice
  // (once more in the EDI log): left out.
  EXPECT_EQ(form.results[4], "");
  EXPECT_EQ(form.entry, "");

  // SM7QZX comes from the EDI log and G4ZQX from the ADIF log, so both inputs must have reached
  // the database. This run is given no folder to work in, hence the path from dir.File.
  const RunResult cli = testing_files::Run({VISTRUM_CLI, "query", "--own", "JO65FR", "--db", dir.File("calls.dat"), "--tsv",
                             "SM7QZX", "G4ZQX"});
  EXPECT_EQ(cli.status, 0) << cli.err;
  const std::vector<std::string> lines = Lines(cli.out);
  ASSERT_EQ(lines.size(), 2u) << cli.out;
  // The answers come in the order asked, one line a call sign. Lines begin with a tab, as the
  // first field is empty here, and the text is compared only up to the locator.
  EXPECT_EQ(lines[0].rfind("\tSM7QZX\tJO65MO\t", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("\tG4ZQX\tIO91WM\t", 0), 0u) << lines[1];
}

}  // namespace
