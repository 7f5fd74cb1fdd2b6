// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli as a user runs it: output forms, batch streams, errors.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/cli_run.hpp"

namespace {

using testing_files::Cli;
using testing_files::Run;
using testing_files::RunResult;

// Runs the qrb, nearest and query commands of vistrum-cli and compares exit status, standard
// output and standard error with literal texts. Status 0 means everything asked was answered, 1
// that some entry or batch line failed while the rest was still printed, and 2 that the command
// could not run. The query tests first write a small call database, and some a VISTRUM.INI, into a
// temporary directory. Expected outputs are exact, so a changed tab, blank or rounding breaks
// them.
TEST(CliQrb, DisplayForms) {
  // The first locator is the own one; the others each get a line, in the order given. The square
  // jo66 is narrowed to JO66FA, and the own locator itself prints "~" instead of 0 km.
  const RunResult r = Cli({"qrb", "JO65FR", "JN58TD", "jo66", "JO65FR", "FN31PR", "JO66AB12"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "JN58TD\t846 km\t184\xC2\xB0\n"
            "JO66FA\t32 km\t0\xC2\xB0\n"
            "JO65FR\t~\t~\n"
            "FN31PR\t6040 km\t293\xC2\xB0\n"
            "JO66AB12\t46 km\t322\xC2\xB0\n");
  EXPECT_EQ(r.err, "");
}

TEST(CliNearest, PrintsNarrowedLocator) {
  const RunResult r = Cli({"nearest", "jo64", "jo65wa"});
  EXPECT_EQ(r.status, 0) << r.err;
  // JO65WA borders JO64WX directly to its south, yet the expected answer is JO64XX: the command
  // reports where its walk ends, not the closest sub-square.
  EXPECT_EQ(r.out, "JO64XX\n");
}

TEST(CliErrors, BadWordsNamedExit2) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  // Quoted entries check that the message repeats the offending word as typed. JO65 is refused
  // only in the own position; as the other locator or the square, four characters are accepted.
  const Case cases[] = {
      {{}, "no command"},
      {{"frobnicate"}, "\"frobnicate\""},
      {{"qrb", "JO65"}, "needs OWN"},
      {{"qrb", "JO65", "JN58TD"}, "\"JO65\""},            // own must be 6 or 8 characters
      {{"nearest", "JO6", "JO65FR"}, "\"JO6\""},
      {{"nearest", "JO66", "JO65"}, "\"JO65\""},
      {{"nearest", "JO66"}, "needs SQUARE and OWN"},
      {{"query", "--own"}, "--own needs a value"},
      {{"query", "--bogus", "X"}, "\"--bogus\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mentions);
    const RunResult r = Cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    // The first newline must also be the last character. With empty output both sides would be
    // npos and match, so the check above is what rules out silence.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

TEST(CliHelpVersion, ExitZero) {
  const RunResult help = Cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("\n  qrb "), std::string::npos) << help.out;
  EXPECT_NE(Cli({"qrb", "--help"}).out.find("vistrum-cli qrb OWN OTHER"), std::string::npos);
  const RunResult version = Cli({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 can match only at the start, so this is a "begins with" test.
  EXPECT_EQ(version.out.rfind("vistrum-cli ", 0), 0u);
}

TEST(CliBatch, OneLinePerLineErrorsInPlace) {
  const RunResult q = Cli({"qrb", "--batch"},
                          "JO65FR JN58TD\n"
                          "JO65FR JO65FR\r\n"
                          "jo65fr22\tjo65fr23\n"
                          "JO65FR JO66\n"
                          "garbage\n"
                          "\n"
                          "JO65FR JO66FW");
  EXPECT_EQ(q.status, 1);
  // A square is narrowed as in the argument form (JO66 -> JO66FA, 32 km).
  EXPECT_EQ(q.out,
            "846 184\n0 0\n0 0\n"
            "32 0\n"
            "error: line 5: expected two locators \"OWN OTHER\"\n"
            "error: line 6: expected two locators \"OWN OTHER\"\n"
            "135 360\n");

  const RunResult n = Cli({"nearest", "--batch"}, "JO66 JO65FR\nNR93 NR92BC\nJO66 JO65\n");
  EXPECT_EQ(n.status, 1);
  EXPECT_EQ(n.out, "JO66FA\nNR93CA\nerror: line 3: own locator \"JO65\" has 4 characters, not 6 or 8\n");

  // A run without bad lines gives 0, which ties the 1 above to the failing lines.
  const RunResult clean = Cli({"qrb", "--batch"}, "JO65FR JN58TD\n");
  EXPECT_EQ(clean.status, 0);
}

TEST(CliQuery, TsvAndHumanOutput) {
  testing_files::TempDir dir;
  const std::string db = dir.File("calls.dat");
  // The byte C5 is Windows-1252 in the database and on the command line, but comes out as UTF-8 C3
  // 85.
  testing_files::WriteDatabase(db, {vistrum::MakeCallRecord("DL1AAA", "JO62QM", "JO50WC"),
                                    vistrum::MakeCallRecord("SM0\xC5Z", "JO89", "")});
  const RunResult tsv = Cli({"query", "--own", "jo65fr", "--db", db, "--tsv", "--", "dl1aaa", "JO66", "NOPE",
                             "SM0\xC5Z"});
  EXPECT_EQ(tsv.status, 1);  // one entry failed
  // Each row has eight fields, so seven tabs even when empty. The first field holds the entry only
  // if it failed. The stored square JO89 is shown as it is, without a distance, while the typed
  // JO66 is narrowed.
  EXPECT_EQ(tsv.out,
            "\tDL1AAA\tJO62QM\t362 km\t170\xC2\xB0\tJO50WC\t627 km\t184\xC2\xB0\n"
            "\t\tJO66FA\t32 km\t0\xC2\xB0\t\t\t\n"
            "NOPE\tCall not found\t\t\t\t\t\t\n"
            "\tSM0\xC3\x85Z\tJO89\t\t\t\t\t\n");

  const RunResult human = Cli({"query", "--own=JO65FR", "--db=" + db, "DL1AAA", "JO66"});
  EXPECT_EQ(human.status, 0) << human.err;
  // Here the entry is always shown first, columns are padded to the widest cell, and distances and
  // bearings align right.
  EXPECT_EQ(human.out,
            "DL1AAA  DL1AAA  JO62QM  362 km  170\xC2\xB0  JO50WC  627 km  184\xC2\xB0\n"
            "JO66            JO66FA   32 km    0\xC2\xB0\n");

  const RunResult noDb = Cli({"query", "--own", "JO65FR", "--tsv", "DL1AAA"});
  EXPECT_EQ(noDb.out, "DL1AAA\tCall not found\t\t\t\t\t\t\n");

  const RunResult badOwn = Cli({"query", "--own", "WWL", "--tsv", "JO66"});
  EXPECT_EQ(badOwn.status, 1);
  EXPECT_EQ(badOwn.out, "JO66\t\t\t\t\t\t\t\n");
  EXPECT_NE(badOwn.err.find("\"WWL\""), std::string::npos);

  // A missing database named by --db ends the command with 2; one named in VISTRUM.INI only causes
  // a warning.
  const RunResult missingDb = Cli({"query", "--own", "JO65FR", "--db", dir.File("none.dat"), "X"});
  EXPECT_EQ(missingDb.status, 2);
}

}  // namespace

namespace {

TEST(CliQuery, DefaultsFromSettingsFile) {
  testing_files::TempDir dir;
  testing_files::WriteDatabase(dir.File("Calls.dat"), {vistrum::MakeCallRecord("DL1AAA", "JO62QM", "")});
  // The path keeps its case; the own locator is made capitals.
  testing_files::WriteBytes(dir.File("VISTRUM.INI"), "File=Calls.dat\r\nOwnWWL=jo65fr\r\nX=5\r\n");
  const RunResult r = Cli({"query", "--tsv", "DL1AAA"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\tDL1AAA\tJO62QM\t362 km\t170\xC2\xB0\t\t\t\n");

  // Options win over the file.
  const RunResult own = Cli({"query", "--tsv", "--own", "JN58TD", "JO65FR"}, "", dir.path());
  // JO65FR is also the file's own locator, so 846 km can only come from --own. The bearing 4 is
  // the way back of the 184 seen from JO65FR.
  EXPECT_EQ(own.out, "\t\tJO65FR\t846 km\t4\xC2\xB0\t\t\t\n");

  // A database named in the file that is not there: a warning, and calls
  // are not found, as in the window.
  testing_files::WriteBytes(dir.File("VISTRUM.INI"), "File=gone.dat\r\nOwnWWL=JO65FR\r\n");
  const RunResult gone = Cli({"query", "--tsv", "DL1AAA"}, "", dir.path());
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.out, "DL1AAA\tCall not found\t\t\t\t\t\t\n");
  EXPECT_NE(gone.err.find("gone.dat"), std::string::npos);

  // No own locator anywhere: one warning, and the calls and their
  // locators are still shown, without distances.
  testing_files::TempDir empty;
  testing_files::WriteDatabase(empty.File("calls.dat"), {vistrum::MakeCallRecord("DL1AAA", "JO62QM", "")});
  const RunResult none = Cli({"query", "--tsv", "--db", "calls.dat", "DL1AAA"}, "", empty.path());
  EXPECT_EQ(none.status, 1);  // the query stops before the distance, as the window's does
  EXPECT_EQ(none.out, "DL1AAA\tDL1AAA\tJO62QM\t\t\t\t\t\n");
  EXPECT_NE(none.err.find("no own locator"), std::string::npos);
  EXPECT_EQ(none.err.find('\n'), none.err.size() - 1) << "one line: " << none.err;

  // A VISTRUM.INI that is there but cannot be read is named as the cause,
  // not only the own locator it did not give.
  testing_files::TempDir fifo;
  testing_files::WriteDatabase(fifo.File("calls.dat"), {vistrum::MakeCallRecord("DL1AAA", "JO62QM", "")});
  // A FIFO exists but is no regular file, and a plain blocking open for reading would wait for a
  // writer, hanging the test.
  ASSERT_EQ(::mkfifo(fifo.File("VISTRUM.INI").c_str(), 0644), 0);
  const RunResult unread = Cli({"query", "--tsv", "--db", "calls.dat", "DL1AAA"}, "", fifo.path());
  EXPECT_EQ(unread.status, 1);
  EXPECT_EQ(unread.out, "DL1AAA\tDL1AAA\tJO62QM\t\t\t\t\t\n");
  // The cause comes first, then its consequence; with no VISTRUM.INI at all, only one line is
  // expected.
  EXPECT_EQ(unread.err,
            "vistrum-cli: query: VISTRUM.INI could not be read, so no own locator or database comes from it: "
            "VISTRUM.INI is a FIFO, not a regular file\n"
            "vistrum-cli: query: no own locator (give --own LOCATOR or an OwnWWL line in VISTRUM.INI); no distances\n");
}

}  // namespace
