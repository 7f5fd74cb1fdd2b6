// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli query --partial as a user and a logger run it: the three
// output forms, the usage errors, and fragments from a pipe answered as
// each arrives, over a database and a MASTER.SCP list the test writes.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/call_db_files.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/interactive.hpp"
#include "tests/support/json_lines.hpp"
#include "tests/support/test_files.hpp"

namespace {

using testing_files::Cli;
using testing_files::RunResult;
using vistrum::MakeCallRecord;

// Distances from JO65FR as query_test has them (JO62QM 362 km 170 degrees,
// JO50WC 627 km 184 degrees).
class CliPartialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_files::WriteDatabase(db, {
                                         MakeCallRecord("DL1AAA", "JO62QM", "JO50WC"),
                                         MakeCallRecord("DL1ABA", "JO65FR", ""),
                                         MakeCallRecord("OZ/DL1AA", "JO62QM12", ""),
                                     });
    // The warts of a list as contest loggers share it: a comment header,
    // CR LF, a call already in the database, a line that is no call.
    testing_files::WriteBytes(scp, "#\r\n# Release 2026.12.01.00\r\n#\r\nDL1AAA\r\nDL1AAC\r\nDL1 AAD\r\n");
  }
  testing_files::TempDir dir;
  std::string db = dir.File("calls.dat"), scp = dir.File("MASTER.SCP");
};

TEST_F(CliPartialTest, TsvHumanAndJson) {
  const RunResult tsv = Cli({"query", "--partial", "--own", "jo65fr", "--db", db, "--scp", scp, "--tsv", "dl1a"});
  EXPECT_EQ(tsv.status, 0) << tsv.err;
  EXPECT_EQ(tsv.out,
            "DL1ABA\tprefix\tdb\tJO65FR\t~\t~\n"
            "DL1AAA\tprefix\tdb\tJO62QM\t362 km\t170\xC2\xB0\tJO50WC\t627 km\t184\xC2\xB0\n"
            "DL1AAC\tprefix\tscp\n"
            "OZ/DL1AA\tcontains\tdb\tJO62QM12\t363 km\t170\xC2\xB0\n");
  EXPECT_EQ(tsv.err, "vistrum-cli: query: " + scp + ":6: \"DL1 AAD\" is not a call (1 line skipped)\n");

  // Several fragments: each one's rows end with an empty line, a cut list
  // with a row of how many more fit; one that fits nothing gives none, and
  // the status 1.
  const RunResult two = Cli({"query", "--partial", "--own", "JO65FR", "--db", db, "--tsv", "--max", "1", "DL1A", "QQ9"});
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.out, "DL1ABA\tprefix\tdb\tJO65FR\t~\t~\nmore\t2\n\n\n");

  const RunResult human = Cli({"query", "--partial", "--own", "JO65FR", "--db", db, "--scp", scp, "DL1AB", "QQ9"});
  EXPECT_EQ(human.status, 1);
  EXPECT_EQ(human.out,
            "DL1AB  DL1ABA    prefix    db   JO65FR         ~     ~\n"
            "DL1AB  DL1AAA    one-edit  db   JO62QM    362 km  170\xC2\xB0  JO50WC  627 km  184\xC2\xB0\n"
            "DL1AB  OZ/DL1AA  one-edit  db   JO62QM12  363 km  170\xC2\xB0\n"
            "DL1AB  DL1AAC    one-edit  scp  no locator\n"
            "QQ9    no call fits\n");

  const RunResult json = Cli({"query", "--partial", "--own", "JO65FR", "--db", db, "--scp", scp, "--json", "/dl1", "qq9"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out,
            "{\"fragment\":\"/DL1\",\"candidates\":[{\"call\":\"OZ/DL1AA\",\"match\":\"contains\",\"source\":\"db\","
            "\"locators\":[{\"wwl\":\"JO62QM12\",\"narrowed\":null,\"qrb\":\"363 km\",\"qtf\":\"170\xC2\xB0\","
            "\"km\":363,\"deg\":170}]}],\"more\":0}\n"
            "{\"fragment\":\"QQ9\",\"candidates\":[],\"more\":0}\n");
  const auto objects = testing_support::JsonLines(json.out);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["candidates"][0]["locators"][0]["wwl"], "JO62QM12");
  EXPECT_TRUE(objects[1]["candidates"].empty());

  // Without a usable own locator the locators stay, the distances go, and
  // the order is call-sign order.
  const RunResult noOwn = Cli({"query", "--partial", "--own", "JO65", "--db", db, "--tsv", "DL1AA"});
  EXPECT_EQ(noOwn.status, 0);
  EXPECT_EQ(noOwn.out,
            "DL1AAA\tprefix\tdb\tJO62QM\t\t\tJO50WC\t\t\n"
            "OZ/DL1AA\tcontains\tdb\tJO62QM12\t\t\n"
            "DL1ABA\tone-edit\tdb\tJO65FR\t\t\n");
}

TEST_F(CliPartialTest, SquaresNarrowedCutListsAndCallOrder) {
  // From JO65FR: a square record is narrowed as the window narrows a typed
  // square (JO43 to JO43XX, 252 km, 220 degrees: the figures query_test's
  // aim gives); the own square and its neighbours show "~" and come first.
  testing_files::WriteDatabase(db, {
                                       MakeCallRecord("LZ1KSC", "KN22", ""),
                                       MakeCallRecord("LZ2KSC", "JO43", ""),
                                       MakeCallRecord("LZ3KSC", "JO66", ""),
                                       MakeCallRecord("LZ/KSC", "", ""),
                                   });
  const RunResult human = Cli({"query", "--partial", "--own", "JO65FR", "--db", db, "--max", "2", "LZ?KSC"});
  EXPECT_EQ(human.status, 0) << human.err;
  EXPECT_EQ(human.out,
            "LZ?KSC  LZ3KSC  prefix  db  JO66              ~     ~\n"
            "LZ?KSC  LZ2KSC  prefix  db  JO43\xE2\x86\x92JO43XX  252 km  220\xC2\xB0\n"
            "LZ?KSC  and 2 more\n");
  const RunResult json = Cli({"query", "--partial", "--own", "JO65FR", "--db", db, "--max", "2", "--json", "LZ2KSC"});
  const auto objects = testing_support::JsonLines(json.out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]["candidates"][0]["locators"][0]["wwl"], "JO43");
  EXPECT_EQ(objects[0]["candidates"][0]["locators"][0]["narrowed"], "JO43XX");
  EXPECT_EQ(objects[0]["candidates"][0]["locators"][0]["km"], 252);
  EXPECT_EQ(objects[0]["more"], 2);  // of LZ1KSC, LZ3KSC and LZ/KSC, one edit away
  // Byte order on request.
  const RunResult byCall =
      Cli({"query", "--partial", "--own", "JO65FR", "--db", db, "--order", "call", "--tsv", "LZ?KSC"});
  EXPECT_EQ(byCall.out,
            "LZ/KSC\tprefix\tdb\n"
            "LZ1KSC\tprefix\tdb\tKN22\t1644 km\t145\xC2\xB0\n"
            "LZ2KSC\tprefix\tdb\tJO43\t252 km\t220\xC2\xB0\n"
            "LZ3KSC\tprefix\tdb\tJO66\t~\t~\n");
}

TEST_F(CliPartialTest, UsageErrorsAndSourcesThatCannotBeRead) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"query", "--partial", "--db", db, "DL1", "G"},
       "vistrum-cli: query: \"G\" is too short: a partial call has at least 2 characters (try 'vistrum-cli --help')\n"},
      {{"query", "--partial", "--db", db, "DL-1"},
       "vistrum-cli: query: \"DL-1\": its character 3 is not a letter, a digit, \"/\" or \"?\" (try 'vistrum-cli --help')\n"},
      {{"query", "--partial", "--db", db, "--order", "distance", "DL1"},
       "vistrum-cli: query: --order \"distance\" is neither nearest nor call (try 'vistrum-cli --help')\n"},
      {{"query", "--partial", "--db", db, "--max", "0", "DL1"},
       "vistrum-cli: query: --max \"0\" is not a whole number from 1 to 10000 (try 'vistrum-cli --help')\n"},
      {{"query", "--partial", "--db", db, "--max", "10001", "DL1"},
       "vistrum-cli: query: --max \"10001\" is not a whole number from 1 to 10000 (try 'vistrum-cli --help')\n"},
      {{"query", "--partial", "--db", db, "--max", "-3", "DL1"},
       "vistrum-cli: query: --max \"-3\" is not a whole number from 1 to 10000 (try 'vistrum-cli --help')\n"},
      {{"query", "--scp", scp, "DL1AAA"},
       "vistrum-cli: query: --scp, --max and --order go with --partial (try 'vistrum-cli --help')\n"},
      {{"query", "--partial", "--own", "JO65FR", "--db", db, "--scp", dir.File("none.scp"), "DL1"},
       "vistrum-cli: query: cannot open " + dir.File("none.scp") + ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const RunResult r = Cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(CliPartialTest, DefaultsFromSettingsFile) {
  testing_files::WriteBytes(dir.File("VISTRUM.INI"), "File=calls.dat\r\nOwnWWL=jo65fr\r\n");
  const RunResult r = Cli({"query", "--partial", "--tsv", "DL1AB"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "DL1ABA\tprefix\tdb\tJO65FR\t~\t~");
}

TEST_F(CliPartialTest, FragmentsFromAPipeAnsweredAsEachArrives) {
  testing_files::Interactive cli({VISTRUM_CLI, "query", "--partial", "--own", "JO65FR", "--db", db, "--tsv", "-"});
  std::string line;
  cli.Write("oz/dl1\n");
  ASSERT_TRUE(cli.ReadLine(line)) << "no answer while the input is open";
  EXPECT_EQ(line, "OZ/DL1AA\tprefix\tdb\tJO62QM12\t363 km\t170\xC2\xB0");
  ASSERT_TRUE(cli.ReadLine(line));
  EXPECT_EQ(line, "");  // the end of this fragment's rows

  // The database is read as it is when each fragment comes.
  const std::string next = dir.File("calls.new");
  testing_files::WriteDatabase(next, {MakeCallRecord("OZ/DL1NEW", "JO65FR", "")});
  ASSERT_EQ(std::rename(next.c_str(), db.c_str()), 0);
  cli.Write("oz/dl1\n");
  ASSERT_TRUE(cli.ReadLine(line));
  EXPECT_EQ(line, "OZ/DL1NEW\tprefix\tdb\tJO65FR\t~\t~");
  ASSERT_TRUE(cli.ReadLine(line));
  EXPECT_EQ(line, "");

  // A line that is no fragment is named and answered with no row.
  cli.Write("x\n");
  ASSERT_TRUE(cli.ReadLine(line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(cli.Wait(), 1);
  EXPECT_EQ(cli.Err(), "vistrum-cli: query: standard input:3: \"x\" is too short: a partial call has at least 2 characters\n");
}

}  // namespace
