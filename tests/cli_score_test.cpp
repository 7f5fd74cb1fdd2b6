// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli score as a user runs it: the disagreement and summary lines,
// TSV and JSON, exit statuses, files that are not EDI logs.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cli_run.hpp"
#include "tests/support/edi_fixture.hpp"
#include "tests/support/json_lines.hpp"
#include "tests/support/test_files.hpp"

namespace {

using testing_files::RunResult;
using testing_files::TempDir;
using testing_files::WriteBytes;

// Each test fills a temporary folder with small logs, runs the score command there through this
// helper, and compares the exit status, standard output and standard error with expected texts or
// parts of them. The helper puts the subcommand before the arguments and makes the folder the
// working directory, so tests pass bare file names and the messages repeat them without a path. In
// these tests status 0 means agreement, 1 a disagreement, and 2 a usage error or a file that could
// not be scored. Several tests share one small log whose claims hold.
RunResult Score(std::vector<std::string> args, const TempDir& dir, const std::string& input = "") {
  args.insert(args.begin(), "score");
  return testing_files::Cli(args, input, dir.path());
}

// A log whose every claim agrees: two QSOs from KN12PQ (534 and 194 points,
// see the fixture's distances).
const char kGoodLog[] =
    "[REG1TEST;1]\nPCall=LZ1ABC\nPWWLo=KN12PQ\nPBand=432 MHz\nCQSOs=2;1\nCQSOP=728\nCWWLs=2;0;1\n"
    "CODXC=YO5KLD;KN17UL;534\n[QSORecords;2]\n"
    "240302;1412;YO5KLD;1;59;001;59;017;;KN17UL;534;;N;;\n"
    "240302;1415;LZ2XYZ;1;59;002;59;003;;KN22TK;194;;N;;\n[END;test]\n";

// The misspelt header is reported on standard error, apart from the results, so the text run and
// the TSV run are held to the same string.
const char kFixtureWarnings[] =
    "vistrum-cli: LZ1ABC_144.edi:4: warning: \"[REGITEST;1]\" is misspelt: read as [REG1TEST\n";

TEST(CliScore, DisagreementsThenTheSummary) {
  TempDir dir;
  WriteBytes(dir.File("LZ1ABC_144.edi"), testing_files::WartyEdiLog());
  const RunResult r = Score({"LZ1ABC_144.edi"}, dir);
  EXPECT_EQ(r.status, 1);
  // The fixture's comment says which claims disagree and why.
  EXPECT_EQ(r.out,
            "LZ1ABC_144.edi:19: YO5KLD KN17UL claims 1,070, rule gives 1,068\n"
            "LZ1ABC_144.edi:21: LZ2XYZ KN22TK claims 388, rule gives 0 (duplicate of line 18)\n"
            "LZ1ABC_144.edi:10: CQSOs claims 5, the records give 4\n"
            "LZ1ABC_144.edi:25: note: LZ3CC KN22AA flagged N, rule gives no flag (KN22 first worked on line 18)\n"
            "LZ1ABC_144.edi: LZ1ABC KN12PQ 144 MHz x2 from the log's CQSOs; --rules checks it: 4 of 8 QSOs count "
            "(claimed 5), 2,294 points (claimed 2,294), 3 squares (claimed 3), ODX YO5KLD KN17UL 533 km (claimed 534: "
            "accepted), 3 countries claimed (not checked): 3 disagreements, 1 note\n");
  EXPECT_EQ(r.err, kFixtureWarnings);
}

TEST(CliScore, TsvAndJson) {
  TempDir dir;
  WriteBytes(dir.File("LZ1ABC_144.edi"), testing_files::WartyEdiLog());
  const RunResult tsv = Score({"--tsv", "LZ1ABC_144.edi"}, dir);
  EXPECT_EQ(tsv.status, 1);
  // Numbers lose the thousands separators of the text report (1070, not 1,070). A field with
  // nothing to say stays as an empty column: the CQSOs row has no call and no locator, yet keeps
  // the nine columns of the rows above it. The log row has its own 22 columns and is told apart by
  // its first word.
  EXPECT_EQ(tsv.out,
            "disagreement\tLZ1ABC_144.edi\t19\tpoints\tYO5KLD\tKN17UL\t1070\t1068\t\n"
            "disagreement\tLZ1ABC_144.edi\t21\tpoints\tLZ2XYZ\tKN22TK\t388\t0\tduplicate of line 18\n"
            "disagreement\tLZ1ABC_144.edi\t10\tCQSOs\t\t\t5\t4\t\n"
            "note\tLZ1ABC_144.edi\t25\tnew-square\tLZ3CC\tKN22AA\tN\t\tKN22 first worked on line 18\n"
            "log\tLZ1ABC_144.edi\tLZ1ABC\tKN12PQ\t144 MHz\t2\t8\t4\t5\t2294\t2294\t3\t3\tYO5KLD\tKN17UL\t533\t"
            "YO5KLD;KN17UL;534\t3;0;1\t3\t1\tlog\tlisted\n");
  EXPECT_EQ(tsv.err, kFixtureWarnings);

  // The option follows the file name here and precedes it in the TSV run, so both orders have to
  // be accepted.
  const RunResult json = Score({"LZ1ABC_144.edi", "--json"}, dir);
  EXPECT_EQ(json.status, 1);
  // In the log object the claims are strings ("claimed_points":"2294") while the computed results
  // are numbers ("points":2294): a claim is text from the log and need not be a number.
  EXPECT_EQ(json.out,
            "{\"type\":\"disagreement\",\"file\":\"LZ1ABC_144.edi\",\"line\":19,\"what\":\"points\",\"call\":\"YO5KLD\","
            "\"locator\":\"KN17UL\",\"claimed\":\"1070\",\"rule\":\"1068\",\"note\":\"\"}\n"
            "{\"type\":\"disagreement\",\"file\":\"LZ1ABC_144.edi\",\"line\":21,\"what\":\"points\",\"call\":\"LZ2XYZ\","
            "\"locator\":\"KN22TK\",\"claimed\":\"388\",\"rule\":\"0\",\"note\":\"duplicate of line 18\"}\n"
            "{\"type\":\"disagreement\",\"file\":\"LZ1ABC_144.edi\",\"line\":10,\"what\":\"CQSOs\",\"call\":\"\","
            "\"locator\":\"\",\"claimed\":\"5\",\"rule\":\"4\",\"note\":\"\"}\n"
            "{\"type\":\"note\",\"file\":\"LZ1ABC_144.edi\",\"line\":25,\"what\":\"new-square\",\"call\":\"LZ3CC\","
            "\"locator\":\"KN22AA\",\"claimed\":\"N\",\"rule\":\"\",\"note\":\"KN22 first worked on line 18\"}\n"
            "{\"type\":\"log\",\"file\":\"LZ1ABC_144.edi\",\"call\":\"LZ1ABC\",\"locator\":\"KN12PQ\",\"band\":\"144 MHz\","
            "\"multiplier\":2,\"records\":8,\"qsos\":4,\"claimed_qsos\":\"5\",\"points\":2294,\"claimed_points\":\"2294\","
            "\"squares\":3,\"claimed_squares\":\"3\",\"odx\":{\"call\":\"YO5KLD\",\"locator\":\"KN17UL\",\"km\":533,"
            "\"line\":19},\"claimed_odx\":\"YO5KLD;KN17UL;534\",\"claimed_dxcc\":\"3;0;1\",\"disagreements\":3,"
            "\"notes\":1,\"multiplier_from\":\"log\",\"band_listed\":true}\n");
  const auto objects = testing_support::JsonLines(json.out);
  // Three disagreements, one note and one log object make five. The check is fatal because the
  // lines below index element 4.
  ASSERT_EQ(objects.size(), 5u);
  EXPECT_EQ(objects[4]["odx"]["km"], 533);
  EXPECT_EQ(objects[4]["claimed_dxcc"], "3;0;1");
}

TEST(CliScore, ALogThatAgreesExitsZero) {
  TempDir dir;
  WriteBytes(dir.File("good.edi"), kGoodLog);
  const RunResult r = Score({"good.edi"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // A claimed ODX of 534 against 533 km is accepted and is not counted as a disagreement, so the
  // line still ends in agreement and the status is 0.
  EXPECT_EQ(r.out,
            "good.edi: LZ1ABC KN12PQ 432 MHz: 2 of 2 QSOs count (claimed 2), 728 points (claimed 728), 2 squares "
            "(claimed 2), ODX YO5KLD KN17UL 533 km (claimed 534: accepted): all claims agree\n");
  EXPECT_EQ(r.err, "");
  // The same log on standard input.
  const RunResult in = Score({"-"}, dir, kGoodLog);
  EXPECT_EQ(in.status, 0) << in.err;
  // The label that replaces the file name for "-" is 16 characters long, with its colon and space.
  EXPECT_EQ(in.out.substr(0, 16), "standard input: ");
}

TEST(CliScore, FilesThatAreNotReadAsEdiLogs) {
  TempDir dir;
  WriteBytes(dir.File("good.edi"), kGoodLog);
  WriteBytes(dir.File("calls.txt"), "LZ1ABC,KN12PQ\n");
  WriteBytes(dir.File("noown.edi"), "[REG1TEST;1]\nPCall=LZ1ABC\n[QSORecords;0]\n[END;x]\n");
  // The folder and the FIFO carry the .edi ending too, so the name cannot tell them from a log.
  ASSERT_EQ(::mkdir(dir.File("folder.edi").c_str(), 0755), 0);
  // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo(dir.File("fifo.edi").c_str(), 0644), 0);
  struct Case {
    const char* file;
    const char* err;
  } bad[] = {
      {"calls.txt", "vistrum-cli: calls.txt is not an EDI log: it has no [QSORecords line\n"},
      {"noown.edi", "vistrum-cli: noown.edi is not an EDI log: it has no PWWLo line before [QSORecords\n"},
      {"folder.edi", "vistrum-cli: folder.edi is a folder, not a file\n"},
      {"fifo.edi", "vistrum-cli: fifo.edi is a FIFO, not a regular file\n"},
      {"missing.edi", "vistrum-cli: cannot open missing.edi: No such file or directory\n"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.file);
    // Status 2, one line naming the file; the good log after it is still
    // checked.
    const RunResult r = Score({c.file, "good.edi"}, dir);
    // The good log alone would give 0, so the failure of the first file has to survive the success
    // of the second.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    // The first 10 characters must already be the good log's label, so a message about the bad
    // file on standard output would fail here.
    EXPECT_EQ(r.out.substr(0, 10), "good.edi: ");
  }
}

TEST(CliScore, UsageErrors) {
  TempDir dir;
  WriteBytes(dir.File("good.edi"), kGoodLog);
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } bad[] = {
      {{}, "vistrum-cli: score: no LOG.edi given (try 'vistrum-cli --help')\n"},
      {{"--tsv", "--json", "good.edi"}, "vistrum-cli: score: --tsv and --json exclude each other (try 'vistrum-cli --help')\n"},
      {{"--csv", "good.edi"}, "vistrum-cli: score: unknown option \"--csv\" (try 'vistrum-cli --help')\n"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.err);
    const RunResult r = Score(c.args, dir);
    EXPECT_EQ(r.status, 2);
    // Two of the cases name a valid log, so the empty output shows that the arguments are judged
    // before a log is scored.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // After "--" a name that begins with "-" is a file.
  WriteBytes(dir.File("-x.edi"), kGoodLog);
  const RunResult r = Score({"--", "-x.edi"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(CliScore, ControlBytesNeverReachTheTerminalRaw) {
  TempDir dir;
  // The last literal is split after \x1B because a hex escape takes in the hex digits that follow
  // it, and the 4 would become part of it. The escape byte sits in the own call, the worked call
  // and the points claim.
  WriteBytes(dir.File("esc.edi"),
             "[REG1TEST;1]\nPCall=LZ\x1B[31m\nPWWLo=KN12PQ\n[QSORecords;1]\n"
             "240302;1412;YO\x1B[2J;1;59;001;59;017;;KN17UL;5\x1B" "4;;N;;\n");
  const RunResult text = Score({"esc.edi"}, dir);
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out.find('\x1B'), std::string::npos) << text.out;
  EXPECT_EQ(text.err.find('\x1B'), std::string::npos) << text.err;
  // A claim of 5, ESC, 4 is no number: it is shown in quotes with the byte escaped, not read as
  // 54.
  EXPECT_NE(text.out.find("esc.edi:5: YO\\x1B[2J KN17UL claims \"5\\x1B4\", rule gives 534\n"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("esc.edi: LZ\\x1B[31m KN12PQ"), std::string::npos) << text.out;
  const RunResult json = Score({"--json", "esc.edi"}, dir);
  EXPECT_EQ(json.out.find('\x1B'), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"call\":\"LZ\\u001B[31m\""), std::string::npos) << json.out;
  for (const auto& o : testing_support::JsonLines(json.out)) EXPECT_TRUE(o.is_object()) << o.dump();
  const RunResult tsv = Score({"--tsv", "esc.edi"}, dir);
  EXPECT_EQ(tsv.out.find('\x1B'), std::string::npos) << tsv.out;
}

}  // namespace
