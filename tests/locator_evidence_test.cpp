// SPDX-License-Identifier: GPL-3.0-or-later
// Which locators a call gets when the evidence is weighed: small inputs,
// each showing one decision of the rule (stations/builder.hpp), read by
// the real readers and merged as build merges them; and what
// vistrum-calldb why says of them.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "calldb/problem_list.hpp"
#include "files/byte_source.hpp"
#include "stations/builder.hpp"
#include "stations/station_format.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/calldb_run.hpp"

namespace {

using testing_files::Calldb;
using testing_files::RunResult;
using testing_files::TempDir;
using testing_files::WriteBytes;
using vistrum::StationFormat;

struct Input {
  StationFormat format;
  std::string bytes;
};

// The "WWL1|WWL2" each call gets from `inputs`, in command-line order.
std::map<std::string, std::string> Merged(const std::vector<Input>& inputs) {
  vistrum::DatabaseBuilder builder;
  vistrum::ProblemList problems;
  for (const Input& input : inputs) {
    vistrum::MemorySource source(input.bytes);
    builder.BeginInput(vistrum::InputKindOf(input.format), problems);
    EXPECT_TRUE(vistrum::ReadStations(input.format, source, builder).read);
    builder.EndInput();
  }
  std::map<std::string, std::string> calls;
  const std::vector<vistrum::CallRecord> records = builder.Records();
  for (std::size_t i = 1; i < records.size(); ++i) {
    calls[vistrum::CallText(records[i])] = vistrum::Wwl1Text(records[i]) + "|" + vistrum::Wwl2Text(records[i]);
  }
  return calls;
}

// An ADIF log: each of `qsos` is "CALL LOCATOR YYYYMMDD HHMM"; a locator
// "-" gives the QSO no GRIDSQUARE, "vucc:A,B" gives it VUCC_GRIDS instead.
Input Adif(const std::vector<std::string>& qsos) {
  std::string log = "Log <ADIF_VER:5>3.1.4 <EOH>\n";
  for (const std::string& qso : qsos) {
    const std::size_t a = qso.find(' '), b = qso.find(' ', a + 1), c = qso.find(' ', b + 1);
    const std::string call = qso.substr(0, a), loc = qso.substr(a + 1, b - a - 1);
    const std::string date = qso.substr(b + 1, c - b - 1), time = qso.substr(c + 1);
    log += "<CALL:" + std::to_string(call.size()) + ">" + call + "<QSO_DATE:8>" + date + "<TIME_ON:4>" + time;
    if (loc.rfind("vucc:", 0) == 0) {
      log += "<VUCC_GRIDS:" + std::to_string(loc.size() - 5) + ">" + loc.substr(5);
    } else if (loc != "-") {
      log += "<GRIDSQUARE:" + std::to_string(loc.size()) + ">" + loc;
    }
    log += "<EOR>\n";
  }
  return {StationFormat::kAdif, log};
}

// `count` QSOs of `call` at `loc`, one a day from 2024-01-(first).
std::vector<std::string> Qsos(const std::string& call, const std::string& loc, int count, int first) {
  std::vector<std::string> qsos;
  for (int i = 0; i < count; ++i) {
    char date[9];
    std::snprintf(date, sizeof date, "202401%02d", first + i);
    qsos.push_back(call + " " + loc + " " + date + " 1200");
  }
  return qsos;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const char kEdi[] =
    "[REG1TEST;1]\r\nTDate=20240101;20240102\r\nPCall=OZ9QXZ\r\nPWWLo=JO65FR\r\n[QSORecords;1]\r\n"
    "240101;1200;DL1QXZ;1;59;001;59;003;;JO62QM;362;;N;;\r\n[END;OZ9QXZ]\r\n";

TEST(LocatorEvidence, EachDecisionOfTheRule) {
  struct Case {
    const char* name;
    std::vector<Input> inputs;
    std::string call;
    std::string stored;  // "WWL1|WWL2"
  };
  const Case cases[] = {
      // A typo beside a majority: seen once where the other was seen 10
      // times, it is not confirmed and never becomes the second locator.
      {"a typo beside a majority",
       {Adif(Joined(Qsos("YO5QXZ/P", "KN16NH", 10, 1), {"YO5QXZ/P KN17NH 20240120 1200"}))}, "YO5QXZ/P", "KN16NH|"},
      // A station that moved: the new place seen once stays out; seen twice
      // it is confirmed, and first as the newest.
      {"moved, new place seen once", {Adif(Joined(Qsos("DL1QXZ", "JO62QM", 5, 1), Qsos("DL1QXZ", "JO50WC", 1, 20)))},
       "DL1QXZ", "JO62QM|"},
      {"moved, new place seen twice", {Adif(Joined(Qsos("DL1QXZ", "JO62QM", 5, 1), Qsos("DL1QXZ", "JO50WC", 2, 20)))},
       "DL1QXZ", "JO50WC|JO62QM"},
      // Seen twice, but fewer than a tenth as often as the most-seen one.
      {"twice is not enough beside 30", {Adif(Joined(Qsos("DL1QXZ", "JO62QM", 30, 1), Qsos("DL1QXZ", "JO50WC", 2, 20)))},
       "DL1QXZ", "JO62QM|"},
      {"two regular places", {Adif(Joined(Qsos("SM5QXZ", "JO99AH", 10, 1), Qsos("SM5QXZ", "JP80AA", 8, 11)))},
       "SM5QXZ", "JP80AA|JO99AH"},
      // An asserted list locator beside log sightings, in both orders: both
      // confirmed, the later input's first.
      {"list then log", {{StationFormat::kList, "G4QXZ,IO91WM\n"}, Adif(Qsos("G4QXZ", "IO92AA", 10, 1))}, "G4QXZ",
       "IO92AA|IO91WM"},
      {"log then list", {Adif(Qsos("G4QXZ", "IO92AA", 10, 1)), {StationFormat::kList, "G4QXZ,IO91WM\n"}}, "G4QXZ",
       "IO91WM|IO92AA"},
      // An asserted list locator beside a log's single sighting elsewhere.
      {"a list beside one sighting", {{StationFormat::kList, "G4QXZ,IO91WM\n"}, Adif(Qsos("G4QXZ", "IO92AA", 1, 1))},
       "G4QXZ", "IO91WM|"},
      // Nothing confirmed: the first in order (the newest) alone.
      {"two sightings, two locators",
       {Adif({"LA9QXZ JP53EK 20240101 1200", "LA9QXZ JO59JV 20240102 1200"})}, "LA9QXZ", "JO59JV|"},
      // The square under a confirmed 6-character locator is dropped, even
      // though it was seen more often and more recently.
      {"square under a confirmed locator",
       {Adif(Joined(Qsos("OH2QXZ", "JO62QM", 2, 1), Qsos("OH2QXZ", "JO62", 5, 10)))}, "OH2QXZ", "JO62QM|"},
      {"square beside an unconfirmed locator",
       {Adif(Joined(Qsos("OH2QXZ", "JO62QM", 1, 1), Qsos("OH2QXZ", "JO62", 5, 10)))}, "OH2QXZ", "JO62|"},
      // An EDI log's own station is asserted: it stays beside a later log's
      // confirmed locator.
      {"the EDI own station", {{StationFormat::kEdi, kEdi}, Adif(Qsos("OZ9QXZ", "JO65FS", 3, 1))}, "OZ9QXZ",
       "JO65FS|JO65FR"},
      {"the EDI own station alone", {{StationFormat::kEdi, kEdi}, Adif(Qsos("OZ9QXZ", "JO65FS", 1, 1))}, "OZ9QXZ",
       "JO65FR|"},
      // A rover on a grid line: the first VUCC square, as a square.
      {"VUCC_GRIDS without GRIDSQUARE", {Adif({"W1QXZ vucc:FN20,FN30 20240101 1200"})}, "W1QXZ", "FN20|"},
      // Every pair counts, however many locators a call has: four squares
      // seen twice each, newest first, then an older locator seen twice
      // that drops the newest square.
      {"five locators",
       {Adif(Joined(Joined(Joined(Joined(Qsos("DL2QXZ", "JO62QM", 2, 1), Qsos("DL2QXZ", "JO65", 2, 3)),
                                  Qsos("DL2QXZ", "JO64", 2, 5)),
                           Qsos("DL2QXZ", "JO63", 2, 7)),
                    Qsos("DL2QXZ", "JO62", 2, 9)))},
       "DL2QXZ", "JO63|JO64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::map<std::string, std::string> merged = Merged(c.inputs);
    const auto it = merged.find(c.call);
    ASSERT_NE(it, merged.end());
    EXPECT_EQ(it->second, c.stored);
  }
}

TEST(LocatorEvidence, WhyTellsWhereEachLocatorCameFrom) {
  TempDir dir;
  std::string edi =
      "[REG1TEST;1]\r\nTDate=20160507;20160508\r\nPCall=YO5QXZ/P\r\nPWWLo=KN16NH\r\n[QSORecords;3]\r\n";
  for (int i = 1; i <= 3; ++i) edi += "160508;110" + std::to_string(i) + ";HA6QXZ;1;59;001;59;003;;KN08FB;362;;N;;\r\n";
  edi += "[END;YO5QXZ/P]\r\n";
  WriteBytes(dir.File("contest.edi"), edi);
  std::string log = "<EOH>\n";
  for (int i = 10; i < 50; ++i) {
    log += "<CALL:8>YO5QXZ/P<QSO_DATE:8>20160508<TIME_ON:4>10" + std::to_string(i) + "<GRIDSQUARE:6>KN16NH<EOR>\n";
  }
  log += "<CALL:8>YO5QXZ/P<QSO_DATE:8>20160508<TIME_ON:4>1102<GRIDSQUARE:6>KN17NH<EOR>\n";
  WriteBytes(dir.File("log.adi"), log);
  WriteBytes(dir.File("calls.txt"), "HA6QXZ,KN08FF\nG4QXZ,\n");

  const RunResult r = Calldb({"why", "yo5qxz/p,HA6QXZ,G4QXZ", "contest.edi", "log.adi", "calls.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "YO5QXZ/P KN17NH: 1 QSO (log.adi: record 41 (byte 3,086)): left out, seen once where KN16NH was seen 40 "
            "times\n"
            "YO5QXZ/P KN16NH: 40 QSOs, newest 160508 1049 (log.adi: record 40 (byte 3,009)), asserted (contest.edi:3): "
            "first locator\n"
            "YO5QXZ/P: the database gets KN16NH\n"
            "HA6QXZ KN08FF: asserted (calls.txt:1): first locator\n"
            "HA6QXZ KN08FB: 3 QSOs, newest 160508 1103 (contest.edi:8): second locator\n"
            "HA6QXZ: the database gets KN08FF and KN08FB\n"
            "G4QXZ: the database gets no locator\n");

  // A call in no input is one line, and the status 1.
  const RunResult missing = Calldb({"why", "YO5QXZ/P,G4XYZ", "log.adi"}, dir.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out.substr(missing.out.rfind("G4XYZ")), "G4XYZ: in no input\n");

  // Bad usage and an unreadable input: status 2, one line, nothing read.
  struct Bad {
    std::vector<std::string> args;
    const char* err;
  } bad[] = {
      {{"why"}, "vistrum-calldb: why needs a CALL and at least one INPUT (try 'vistrum-calldb --help')\n"},
      {{"why", "G4QXZ"}, "vistrum-calldb: why needs at least one INPUT after the CALL (try 'vistrum-calldb --help')\n"},
      {{"why", "G4QXZ", "none.txt"}, "vistrum-calldb: cannot open none.txt: No such file or directory\n"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.args.size());
    std::vector<std::string> args = b.args;
    const RunResult run = Calldb(args, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, b.err);
    EXPECT_EQ(run.out, "");
  }
}

// why says the problems of its inputs as build does: a QSO undated or a
// line skipped is part of why a call gets what it gets.
TEST(LocatorEvidence, WhyPassesOnTheProblemsOfItsInputs) {
  TempDir dir;
  WriteBytes(dir.File("contest.edi"),
             "[REG1TEST;1]\r\nPCall=YO5QXZ/P\r\nPWWLo=KN16NH\r\n[QSORecords;2]\r\n"
             "160508;1101;HA6QXZ;1;59;001;59;003;;KN08FB;362;;N;;\r\n"
             "1605;1102;HA6QXZ;1;59;002;59;004;;KN08FB;362;;;;\r\n");
  WriteBytes(dir.File("calls.txt"), "HA6QXZ,KN08FF\nHA-QXZ,KN08FF\n");
  const RunResult r = Calldb({"why", "HA6QXZ", "contest.edi", "calls.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "vistrum-calldb: contest.edi:6: date \"1605\" and time \"1102\" are not YYMMDD (or YYYYMMDD) and HHMM; "
            "the QSO is undated\n"
            "vistrum-calldb: calls.txt:2: call sign \"HA-QXZ\" holds a character other than letters, digits and "
            "\"/\"; line skipped\n");
  EXPECT_EQ(r.out.substr(r.out.rfind("HA6QXZ:")), "HA6QXZ: the database gets KN08FF and KN08FB\n");
}

TEST(LocatorEvidence, BuildCountsWhatItLeftOutUnconfirmed) {
  TempDir dir;
  std::string log = "<EOH>\n";
  for (int i = 10; i < 20; ++i) log += "<CALL:6>DL1QXZ<QSO_DATE:8>20240101<TIME_ON:4>12" + std::to_string(i) + "<GRIDSQUARE:6>JO62QM<EOR>\n";
  log += "<CALL:6>DL1QXZ<QSO_DATE:8>20240102<TIME_ON:4>1200<GRIDSQUARE:6>JO62QN<EOR>\n";
  log += "<CALL:6>DL1QXZ<QSO_DATE:8>20240103<TIME_ON:4>1200<GRIDSQUARE:6>JO63QM<EOR>\n";
  WriteBytes(dir.File("log.adi"), log);
  const RunResult r = Calldb({"build", "-o", "out.dat", "log.adi"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "vistrum-calldb: log.adi: ADIF, 12 QSOs, 1 station\n"
            "vistrum-calldb: out.dat: 1 station written\n"
            "vistrum-calldb: 2 locators seen once or rarely left out; vistrum-calldb why CALL INPUT... tells\n");
  EXPECT_EQ(testing_files::FileStations(dir.File("out.dat")), std::vector<std::string>{"DL1QXZ|JO62QM|"});
}

}  // namespace
