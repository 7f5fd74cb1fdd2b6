// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli rotate as a user runs it, against Hamlib's real rotctld with
// its dummy rotator, and against peers that refuse, stay silent or answer
// garbage.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "calldb/call_file.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/rotctld.hpp"

namespace {

using testing_files::Cli;
using testing_files::RunResult;
using testing_files::TempDir;
using testing_support::FakeRotctld;
using testing_support::Rotctld;

// Blocks the test thread for a fixed time. The tests use it to sample a turn that is still under
// way, or to see that a stopped rotator stays put.
void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The bearings below, from vistrum-cli qrb: JO64SA to JO62QM 184, JO65FR
// to JO66HA 18, JO65FR to JO64DX 187 (long path 7); the squares narrowed as
// qrb narrows them: JO65FR to JO68 (JO68FA) 0, to JO85 (JO85AS) 87.
TEST(CliRotate, TurnsTheDummyToTheBearingShown) {
  // Bearings run from 0 to 359, and the value sent is the same direction in the rotator's own
  // range. 184 does not fit -180..180, so 184 - 360 = -176 goes out; with 0..360 it goes out
  // unchanged. Where both fit, the one nearer the present azimuth is expected: from 0, -176 is 176
  // degrees away and 184 is 184.
  struct Case {
    const char* name;
    std::vector<std::string> conf;  // rotctld's
    std::vector<std::string> args;  // after "rotate"; the database: DL1ABC JO62QM, DL2ABC JO66HA, DL3ABC JO85
    std::string out;
    int sent;
    // True only for targets the dummy reaches in a few seconds. At 6 degrees a second, -176 would
    // take about 29 seconds, so the long turns are judged by their direction alone.
    bool waitForIt;  // else the dummy is seen turning the right way
  } cases[] = {
      {"a locator, -180..180", {"--set-conf=min_az=-180,max_az=180"}, {"--own", "JO64SA", "jo62qm"},
       "turning to 184\xC2\xB0 (sent -176) for JO62QM\n", -176, false},
      {"a call, 0..360", {"--set-conf=min_az=0,max_az=360"}, {"--own", "JO64SA", "dl1abc"},
       "turning to 184\xC2\xB0 (sent 184) for DL1ABC JO62QM\n", 184, false},
      {"a small turn to a call", {"--set-conf=min_az=0,max_az=360"}, {"--own", "JO65FR", "DL2ABC"},
       "turning to 18\xC2\xB0 (sent 18) for DL2ABC JO66HA\n", 18, true},
      {"a square, narrowed as the query does", {}, {"--own", "JO65FR", "JO68"},
       "turning to 0\xC2\xB0 (sent 0) for JO68, narrowed to JO68FA\n", 0, true},
      {"a call with a square record", {}, {"--own", "JO65FR", "DL3ABC"},
       "turning to 87\xC2\xB0 (sent 87) for DL3ABC JO85, narrowed to JO85AS\n", 87, false},
      {"the long path", {"--set-conf=min_az=0,max_az=360"}, {"--own", "JO65FR", "--long", "JO64DX"},
       "turning to 7\xC2\xB0 (sent 7) for JO64DX, the long path\n", 7, true},
      {"the dummy's overlap, the shorter way", {}, {"--own", "JO64SA", "JO62QM"},
       "turning to 184\xC2\xB0 (sent -176) for JO62QM\n", -176, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Folder, database and rotctld are made anew for each case, so that every turn starts from
    // azimuth 0. The sign check and the choice of the shorter way both rest on that start.
    TempDir dir;
    const std::string db = dir.File("calls.dat");
    testing_files::WriteDatabase(db, {vistrum::MakeCallRecord("DL1ABC", "JO62QM", ""),
                                      vistrum::MakeCallRecord("DL2ABC", "JO66HA", ""),
                                      vistrum::MakeCallRecord("DL3ABC", "JO85", "")});
    Rotctld rotctld(c.conf);
    std::vector<std::string> args = {"rotate", "--db", db, "--rotctld", rotctld.address()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Running in the case's own folder, which holds no VISTRUM.INI, leaves the own locator and the
    // rotctld address to the arguments.
    const RunResult r = Cli(args, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    if (c.waitForIt) {
      // The time limit is the turn at 6 degrees a second plus 3 seconds of slack: 18 degrees gets
      // 18 / 6 + 3 = 6 seconds.
      EXPECT_NEAR(rotctld.WaitForAzimuth(c.sent, 0.5, std::abs(c.sent) / 6.0 + 3), c.sent, 0.5);
    } else {
      // Two readings 600 ms apart show the turn. The first must lie on the target's side of 0, the
      // second farther out. At 6 degrees a second they come near 3.6 and 7.2 degrees, well short
      // of 87, the nearest target checked this way, so the dummy is still moving at both.
      Pause(600);
      const double first = rotctld.Azimuth();
      Pause(600);
      const double second = rotctld.Azimuth();
      EXPECT_EQ(first > 0, c.sent > 0) << first;
      EXPECT_GT(std::abs(second), std::abs(first)) << first << " then " << second;
    }
  }
}

// Own locator, database and rotctld from VISTRUM.INI, as the window has them.
TEST(CliRotate, DefaultsFromTheSettingsFile) {
  TempDir dir;
  testing_files::WriteDatabase(dir.File("calls.dat"), {vistrum::MakeCallRecord("DL2ABC", "JO66HA", "")});
  Rotctld rotctld;
  // The rotator line also checks the reading of the file: a key in small letters, blanks around
  // the equals sign, and a "!" remark that must not become part of the address. File= is a bare
  // name, found in the folder the program runs in.
  testing_files::WriteBytes(dir.File("VISTRUM.INI"), "File=calls.dat\r\nOwnWWL=JO65FR\r\nX=1\r\nY=1\r\n"
                                                     "rotator = " + rotctld.address() + " ! shack\r\n");
  const RunResult r = Cli({"rotate", "DL2ABC"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "turning to 18\xC2\xB0 (sent 18) for DL2ABC JO66HA\n");
  EXPECT_NEAR(rotctld.WaitForAzimuth(18, 0.5, 6), 18, 0.5);
  // --rotctld wins over the line.
  const std::string closed = "127.0.0.1:" + std::to_string(testing_support::ClosedPort());
  // The settings file still names a rotctld that answers, so a refused connection to the closed
  // port can only come from the command line's address.
  const RunResult over = Cli({"rotate", "--rotctld", closed, "DL2ABC"}, "", dir.path());
  EXPECT_EQ(over.status, 2);
  EXPECT_EQ(over.err, "vistrum-cli: rotate: cannot reach rotctld at " + closed + ": Connection refused\n");
}

TEST(CliRotate, StopsAndTellsWhere) {
  // The range 0..360 makes the bearing 184 go out as 184, so the azimuth grows from 0 and the
  // check for more than 1 degree below holds. With a range that allowed -176 it would fall below
  // 0.
  Rotctld rotctld({"--set-conf=min_az=0,max_az=360"});
  const RunResult at0 = Cli({"rotate", "--where", "--rotctld", rotctld.address()});
  EXPECT_EQ(at0.status, 0) << at0.err;
  EXPECT_EQ(at0.out, "0\n");
  // The command returns once the turn is accepted, not when it is finished, which leaves a moving
  // rotator to stop. ASSERT is used because without a turn the rest would prove nothing.
  ASSERT_EQ(Cli({"rotate", "--own", "JO64SA", "--rotctld", rotctld.address(), "JO62QM"}).status, 0);
  // One second is about 6 degrees of a turn that needs some 30 seconds, so the stop comes well
  // before the target.
  Pause(1000);
  const RunResult stop = Cli({"rotate", "--stop", "--rotctld", rotctld.address()});
  EXPECT_EQ(stop.status, 0) << stop.err;
  EXPECT_EQ(stop.out, "stopped\n");
  // Read through the test's own connection, not through the program, so that the --where below is
  // compared with an independent value.
  const double there = rotctld.Azimuth();
  EXPECT_GT(there, 1);
  // A rotator still turning would move about 3 degrees in this time, far beyond the 0.01 allowed
  // below.
  Pause(500);
  const RunResult where = Cli({"rotate", "--where", "--rotctld", rotctld.address()});
  EXPECT_EQ(where.status, 0) << where.err;
  EXPECT_NEAR(std::stod(where.out), there, 0.01) << where.out;
  // std::stod ignores what follows the number, so the line end needs a check of its own.
  EXPECT_EQ(where.out.back(), '\n');
}

// Each failure: nothing on standard output, one line on standard error,
// and the status of the rule (1 no bearing, out of range or
// refused; 2 usage or a rotctld that cannot be talked to).
TEST(CliRotate, EachFailureIsOneLineWithItsStatus) {
  // Neither 184 nor its equal -176 lies within -90..90, so this bearing has no form that could be
  // sent.
  Rotctld narrow({"--set-conf=min_az=-90,max_az=90"});
  // Its azimuth range is left alone, so -176 passes the program's range check and the refusal
  // comes from rotctld itself.
  Rotctld highElevation({"--set-conf=min_el=10"});  // refuses P with elevation 0
  // This peer and the garbled one each serve two cases, a turn and a --where or --stop, so they
  // must accept more than one connection.
  FakeRotctld silent("");
  FakeRotctld garbage("hello there\n");
  // Also given to the cases that must fail before any connection is made: if the program connected
  // first, they would end with status 2 and "Connection refused" in place of status 1 and their
  // own message.
  const std::string closed = "127.0.0.1:" + std::to_string(testing_support::ClosedPort());
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "rotate", in a folder with calls.dat
    int status;
    std::string err;  // after "vistrum-cli: rotate: "
  } cases[] = {
      {"a call not found", {"--own", "JO64SA", "--rotctld", closed, "DL9ZZZ"}, 1, "\"DL9ZZZ\": call not found"},
      {"a call without locator", {"--own", "JO64SA", "--rotctld", closed, "DL3ABC"}, 1, "DL3ABC has no first locator"},
      {"a call in the own square", {"--own", "JO62SA", "--rotctld", closed, "DL4ABC"}, 1,
       "DL4ABC's first locator JO62 is the own square: a sub-square narrowed from it lies at the own square's "
       "edge, no bearing to the station"},
      {"a square beside the own one", {"--own", "JO65FR", "--rotctld", closed, "JO66"}, 1,
       "JO66 borders the own square JO65: a sub-square narrowed from it lies at the own square's edge, no "
       "bearing to the station"},
      {"a call whose locator is none", {"--own", "JO64SA", "--rotctld", closed, "DL5ABC"}, 1,
       "DL5ABC's first locator \"JO6\" is not a locator"},
      {"too close for a bearing", {"--own", "JO65FR", "--rotctld", closed, "JO65FR"}, 1,
       "JO65FR lies closer than about 1.5 km to JO65FR: the window shows no bearing for it"},
      {"no own locator", {"--rotctld", closed, "JO62QM"}, 1,
       "no own locator (give --own LOCATOR or an OwnWWL line in VISTRUM.INI)"},
      {"a bad own locator", {"--own", "JO65FZ", "--rotctld", closed, "JO62QM"}, 1,
       "own locator \"JO65FZ\": the sixth character must be A to X"},
      {"outside the range", {"--own", "JO64SA", "--rotctld", narrow.address(), "JO62QM"}, 1,
       "bearing 184\xC2\xB0 lies outside the rotator's range -90\xC2\xB0 to 90\xC2\xB0"},
      {"refused", {"--own", "JO64SA", "--rotctld", highElevation.address(), "JO62QM"}, 1,
       "rotctld at " + highElevation.address() + " refused P -176 0: RPRT -1 (invalid parameter)"},
      {"a closed port", {"--own", "JO64SA", "--rotctld", closed, "JO62QM"}, 2,
       "cannot reach rotctld at " + closed + ": Connection refused"},
      {"a silent rotctld", {"--own", "JO64SA", "--rotctld", silent.address(), "JO62QM"}, 2,
       "rotctld at " + silent.address() + " did not answer \\dump_state within 2 s"},
      {"a garbled answer", {"--own", "JO64SA", "--rotctld", garbage.address(), "JO62QM"}, 2,
       "rotctld at " + garbage.address() + " answered \\dump_state with \"hello there\" in place of a protocol version"},
      {"--where, silent", {"--where", "--rotctld", silent.address()}, 2,
       "rotctld at " + silent.address() + " did not answer p within 2 s"},
      {"--stop, garbled", {"--stop", "--rotctld", garbage.address()}, 2,
       "rotctld at " + garbage.address() + " answered \"hello there\" to S, not RPRT and a code"},
      {"--stop, closed", {"--stop", "--rotctld", closed}, 2, "cannot reach rotctld at " + closed + ": Connection refused"},
  };
  TempDir dir;
  // One record for each way a found call can lack a bearing: no locator, a bare square equal to
  // the own one, and a text that is no locator. DL9ZZZ is left out so that its lookup fails.
  testing_files::WriteDatabase(dir.File("calls.dat"), {vistrum::MakeCallRecord("DL3ABC", "", ""),
                                                       vistrum::MakeCallRecord("DL4ABC", "JO62", ""),
                                                       vistrum::MakeCallRecord("DL5ABC", "JO6", "")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"rotate", "--db", "calls.dat"};
    // These two modes look up no target and run without --db. Reading args[0] requires every case
    // in this table to have at least one argument.
    if (c.args[0] == "--where" || c.args[0] == "--stop") args = {"rotate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = Cli(args, "", dir.path());
    // The limit is wide beside the 2 seconds allowed for an answer, so a slow machine passes while
    // a wait that is far too long does not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vistrum-cli: rotate: " + c.err + "\n");
  }
  // Checked after all cases: neither the bearing out of range nor the refused command has moved
  // its rotator.
  EXPECT_EQ(narrow.Azimuth(), 0);
  EXPECT_EQ(highElevation.Azimuth(), 0);
}

TEST(CliRotate, BadUsageIsStatusTwo) {
  // Ends every message about the arguments themselves. The failures of the test above and the bad
  // settings line of the test below come without it.
  const std::string hint = " (try 'vistrum-cli --help')\n";
  struct Case {
    std::vector<std::string> args;  // after "rotate"
    std::string err;                // after "vistrum-cli: rotate: "
  } cases[] = {
      {{}, "no TARGET given (a locator, a square or a call)"},
      {{"JO62QM", "JO62QN"}, "one TARGET only, not also \"JO62QN\""},
      {{"--stop", "--where"}, "--stop and --where cannot both be given"},
      {{"--stop", "JO62QM"}, "--stop takes no TARGET, not \"JO62QM\""},
      {{"--where", "--long"}, "--where takes no --long"},
      {{"--stop", "--own", "JO65FR"}, "--stop takes no --own"},
      {{"--rotctld", "host:0", "JO62QM"}, "\"host:0\" is no rotctld address HOST[:PORT]: the port must be a number from 1 to 65535"},
      {{"--rotctld", "", "--stop"}, "\"\" is no rotctld address HOST[:PORT]: no host"},
      {{"--rotctld"}, "--rotctld needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = {"rotate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // No case sets up a database, a settings file or a rotctld, so each must be turned down on its
    // arguments alone.
    const RunResult r = Cli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vistrum-cli: rotate: " + c.err + hint);
  }
}

TEST(CliRotate, ABadRotatorLineIsStatusTwo) {
  TempDir dir;
  // The own locator is valid and the target is a full locator, which leaves the blank in the host
  // as the only fault. The message must name the settings line and quote its whole value, so the
  // user knows what to correct.
  testing_files::WriteBytes(dir.File("VISTRUM.INI"), "OwnWWL=JO64SA\r\nROTATOR=shack pi:4533\r\n");
  const RunResult r = Cli({"rotate", "JO62QM"}, "", dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "vistrum-cli: rotate: VISTRUM.INI's ROTATOR line: \"shack pi:4533\" is no rotctld address HOST[:PORT]: "
            "the host holds \" \"\n");
}

}  // namespace
