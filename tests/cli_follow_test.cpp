// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli follow as a user runs it: WSJT-X's datagrams, written byte for
// byte by the tests' own sender, sent to the running command, which ends at
// --count, a Close or a signal; --rotate against Hamlib's real rotctld;
// --decodes with and without --worked logs. Figures are vistrum-cli qrb's
// from JO65FR: JO62QM 362 km 170, JO62QN 358 km 170, JO62QM22 363 km 170,
// JO63FX 195 km 180, JO62FX 306 km 180, JO89AA 425 km 29, JO70AX 539 km 168,
// JO67FA 144 km 0 (the squares narrowed as vistrum-cli nearest narrows them).

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "calldb/call_file.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/interactive.hpp"
#include "tests/support/json_lines.hpp"
#include "tests/support/rotctld.hpp"
#include "tests/support/wsjtx_sender.hpp"

namespace {

using testing_files::Interactive;
using testing_files::TempDir;
using testing_support::CloseDatagram;
using testing_support::DecodeDatagram;
using testing_support::DecodeFields;
using testing_support::StatusDatagram;
using testing_support::StatusFields;
using testing_support::WsjtxWriter;

// A Status of WSJT-X with this DX call and grid.
std::string Status(const std::optional<std::string>& call, const std::optional<std::string>& grid,
                   std::uint32_t schema = 3, std::uint64_t dialHz = 144174000, const std::string& id = "WSJT-X") {
  StatusFields f;
  f.schema = schema;
  f.id = id;
  f.dxCall = call;
  f.dxGrid = grid;
  f.dialHz = dialHz;
  return StatusDatagram(f);
}

// vistrum-cli follow running on a free port of 127.0.0.1, with JO65FR and a
// database of DL1ABC (JO62QM, JO62PL) and DL2XYZ (JO62), ready for
// datagrams.
class Follow {
 public:
  explicit Follow(const std::vector<std::string>& extra, const std::string& own = "JO65FR")
      : port_(testing_support::FreeUdpPort()) {
    testing_files::WriteDatabase(dir_.File("calls.dat"), {vistrum::MakeCallRecord("DL1ABC", "JO62QM", "JO62PL"),
                                                          vistrum::MakeCallRecord("DL2XYZ", "JO62", "")});
    std::vector<std::string> argv = {VISTRUM_CLI, "follow", "--udp", "127.0.0.1:" + std::to_string(port_),
                                     "--own",     own,      "--db",  dir_.File("calls.dat")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    program_ = std::make_unique<Interactive>(argv);
    ready_ = testing_support::WaitForUdpPort(port_);
  }

  bool Ready() const { return ready_; }
  std::uint16_t Port() const { return port_; }
  Interactive& Program() { return *program_; }
  void Send(const std::string& datagram) const { testing_support::SendDatagram(datagram, port_); }
  // The next line of output, or "(none)" when none comes within 10 s.
  std::string Line() {
    std::string line;
    return program_->ReadLine(line, 10) ? line : "(none)";
  }
  // Every line until the end, and the exit status.
  std::vector<std::string> Rest(int& status) {
    std::vector<std::string> lines;
    std::string line;
    while (program_->ReadLine(line, 20)) lines.push_back(line);
    status = program_->Wait(10);
    return lines;
  }

 private:
  TempDir dir_;
  std::uint16_t port_;
  std::unique_ptr<Interactive> program_;
  bool ready_ = false;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(CliFollow, ChangesEndToEnd) {
  StatusFields over;
  over.dxCall = "DL1ABC";
  over.dxGrid = std::string(257, 'J');
  const std::string truncated = Status("DL1ABC", "JO62QM").substr(0, 40);
  struct Case {
    std::string what;
    std::vector<std::string> datagrams;
    std::string out;  // --tsv rows
    std::string err;
  };
  const Case cases[] = {
      {"schema 2, a 6-character grid", {Status("DL1ABC", "JO62QM", 2)}, "WSJT-X\tDL1ABC\tJO62QM\t362\t170\tdx-grid\n", ""},
      {"schema 3, an 8-character grid", {Status("DL1ABC", "JO62QM22")}, "WSJT-X\tDL1ABC\tJO62QM22\t363\t170\tdx-grid\n", ""},
      {"a square refined by the database", {Status("DL1ABC", "JO62")}, "WSJT-X\tDL1ABC\tJO62QM\t362\t170\tdatabase\n", ""},
      {"a square narrowed", {Status("DL1ABC", "JO63")}, "WSJT-X\tDL1ABC\tJO63FX\t195\t180\tsquare\n", ""},
      {"an empty grid, the call's square in the database", {Status("DL2XYZ", "")},
       "WSJT-X\tDL2XYZ\tJO62FX\t306\t180\tsquare\n", ""},
      {"a null grid, the call's locator in the database", {Status("DL1ABC", std::nullopt)},
       "WSJT-X\tDL1ABC\tJO62QM\t362\t170\tdatabase\n", ""},
      {"a call in no database", {Status("SM5XYZ", "")}, "WSJT-X\tSM5XYZ\t\t\t\tnone\n", ""},
      {"a repeated Status, then the next station",
       {Status("DL1ABC", "JO62QM"), Status("DL1ABC", "JO62QM"), Status("DL1ABC", "JO62QM"), Status("DL2XYZ", "JO62")},
       "WSJT-X\tDL1ABC\tJO62QM\t362\t170\tdx-grid\nWSJT-X\tDL2XYZ\tJO62FX\t306\t180\tsquare\n", ""},
      {"an empty call, then the grid kept for a new call",
       {Status("", ""), Status("DL1ABC", "JO63"), Status("", "JO63"), Status("DL2XYZ", "JO63")},
       "WSJT-X\tDL1ABC\tJO63FX\t195\t180\tsquare\nWSJT-X\tDL2XYZ\tJO62FX\t306\t180\tsquare\n", ""},
      {"truncated and oversized datagrams, another type",
       {truncated, StatusDatagram(over), WsjtxWriter().Header(3, 3, "WSJT-X").U8(0).bytes(), "x",
        Status("DL1ABC", "JO62QM")},
       "WSJT-X\tDL1ABC\tJO62QM\t362\t170\tdx-grid\n", "vistrum-cli: follow: 3 malformed datagrams passed over\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t rows = testing_files::Lines(c.out).size();
    Follow follow({"--settle", "0", "--tsv", "--count", std::to_string(rows)});
    ASSERT_TRUE(follow.Ready());
    for (const std::string& d : c.datagrams) follow.Send(d);
    int status = -1;
    EXPECT_EQ(Joined(follow.Rest(status)), c.out);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(follow.Program().Err(), c.err);
  }
}

TEST(CliFollow, CallTypedKeyByKeySettles) {
  Follow follow({"--settle", "0.3", "--tsv", "--count", "1"});
  ASSERT_TRUE(follow.Ready());
  for (const char* call : {"D", "DL", "DL1", "DL1A", "DL1AB", "DL1ABC"}) follow.Send(Status(call, "JO33"));
  for (const char* grid : {"J", "JO", "JO6", "JO62", "JO62Q", "JO62QM"}) follow.Send(Status("DL1ABC", grid));
  int status = -1;
  EXPECT_EQ(Joined(follow.Rest(status)), "WSJT-X\tDL1ABC\tJO62QM\t362\t170\tdx-grid\n");
  EXPECT_EQ(status, 0);
}

TEST(CliFollow, TextAndJsonLines) {
  struct Case {
    std::string form;
    std::string status;
    std::string line;
    std::string own = "JO65FR";
  };
  const Case cases[] = {
      {"", Status("DL1ABC", "JO62QM"), "DL1ABC  JO62QM  362 km  170\xC2\xB0  (DX grid)"},
      // No own locator: no figures, and a square stays one.
      {"", Status("DL1ABC", "JO62QM"), "DL1ABC  JO62QM  (DX grid)", ""},
      {"", Status("DL2XYZ", ""), "DL2XYZ  JO62  (square)", ""},
      {"", Status("DL2XYZ", ""), "DL2XYZ  JO62FX  306 km  180\xC2\xB0  (JO62 narrowed)"},
      {"", Status("DL1ABC", ""), "DL1ABC  JO62QM  362 km  170\xC2\xB0  (database)"},
      {"", Status("SM5XYZ", ""), "SM5XYZ  (no locator)"},
      {"", Status("OZ1ABC", "JO65FR"), "OZ1ABC  JO65FR  ~  ~  (DX grid)"},
      // A square at the own square or beside it: the window's figures, and
      // why it is never turned to.
      {"", Status("OZ1ABC", "JO66"),
       "OZ1ABC  JO66FA  32 km  0\xC2\xB0  (JO66 narrowed; never turned to: JO66 borders the own square JO65: a "
       "sub-square narrowed from it lies at the own square's edge, no bearing to the station)"},
      {"--json", Status("OZ1ABC", "JO65"),
       R"({"id":"WSJT-X","call":"OZ1ABC","locator":"JO65AR","qrb":26,"qtf":270,"source":"square"})"},
      {"--json", Status("DL1ABC", "JO62QM"),
       R"({"id":"WSJT-X","call":"DL1ABC","locator":"JO62QM","qrb":362,"qtf":170,"source":"dx-grid"})"},
      {"--json", Status("OZ1ABC", "JO65FR"),
       R"({"id":"WSJT-X","call":"OZ1ABC","locator":"JO65FR","qrb":0,"qtf":null,"source":"dx-grid"})"},
      {"--json", Status("SM5XYZ", ""),
       R"({"id":"WSJT-X","call":"SM5XYZ","locator":"","qrb":null,"qtf":null,"source":"none"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> args = {"--settle", "0", "--count", "1"};
    if (!c.form.empty()) args.push_back(c.form);
    Follow follow(args, c.own);
    ASSERT_TRUE(follow.Ready());
    follow.Send(c.status);
    const std::string line = follow.Line();
    EXPECT_EQ(line, c.line);
    if (c.form == "--json") {
      EXPECT_EQ(testing_support::JsonLines(line + "\n").size(), 1u);
    }
    EXPECT_EQ(follow.Program().Wait(10), 0);
  }
}

TEST(CliFollow, EndsAtCloseAndSignalsAtOnce) {
  // A Close of the client followed ends it; another client's does not.
  {
    Follow follow({"--id", "JTDX", "--tsv"});
    ASSERT_TRUE(follow.Ready());
    follow.Send(CloseDatagram("WSJT-X"));
    follow.Send(Status("DL1ABC", "JO62QM", 3, 144174000, "JTDX"));
    EXPECT_EQ(follow.Line(), "JTDX\tDL1ABC\tJO62QM\t362\t170\tdx-grid");
    follow.Send(CloseDatagram("JTDX"));
    int status = -1;
    EXPECT_EQ(Joined(follow.Rest(status)), "");
    EXPECT_EQ(status, 0);
  }
  // SIGINT and SIGTERM with nothing coming in, and with a settle pending.
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    Follow follow({"--settle", "60"});
    ASSERT_TRUE(follow.Ready());
    follow.Send(Status("DL1ABC", "JO62QM"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    follow.Program().Signal(signal);
    EXPECT_EQ(follow.Program().Wait(10), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(follow.Program().Err(), "");
  }
}

TEST(CliFollow, PortsAndUsage) {
  // A unicast port in use: one line naming the multicast way, status 2.
  Follow first({});
  ASSERT_TRUE(first.Ready());
  const std::string address = "127.0.0.1:" + std::to_string(first.Port());
  const testing_files::RunResult taken = testing_files::Cli({"follow", "--udp", address, "--own", "JO65FR", "--db", ""});
  EXPECT_EQ(taken.status, 2);
  EXPECT_EQ(taken.err, "vistrum-cli: follow: cannot listen on " + address +
                           ": Address already in use (another program has it; to listen beside it, set WSJT-X's "
                           "UDP Server to a multicast group such as 239.255.0.1 and follow that)\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--udp", "localhost:2237"},
       "follow: --udp: \"localhost:2237\" is not A.B.C.D:PORT, an IPv4 address (such as 127.0.0.1, or a multicast "
       "group such as 239.255.0.1) and a port 1..65535"},
      {{"--settle", "0.5s"}, "follow: --settle: \"0.5s\" is not 0 to 3600 seconds (such as 0.5)"},
      {{"--rotate", "--hold", "3601"}, "follow: --hold: \"3601\" is not 0 to 3600 seconds (such as 0.5)"},
      {{"--hold", "2"}, "follow: --hold goes with --rotate"},
      {{"--worked", "log.adi"}, "follow: --worked goes with --decodes"},
      {{"--count", "0"}, "follow: --count: \"0\" is not a number 1..999999999"},
      {{"--tsv", "--json"}, "follow: --tsv and --json cannot both be given"},
      {{"extra"}, "follow: takes no words, not \"extra\""},
      {{"--rotate", "--rotctld", "host:99999"}, "follow: --rotctld: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = {"follow", "--own", "JO65FR", "--db", ""};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing_files::RunResult r = testing_files::Cli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("vistrum-cli: " + c.err, 0), 0u) << r.err;
  }
  // A log of --worked that is none.
  const testing_files::RunResult log =
      testing_files::Cli({"follow", "--own", "JO65FR", "--db", "", "--decodes", "--worked", "/nonexistent.adi"});
  EXPECT_EQ(log.status, 2);
  EXPECT_NE(log.err.find("/nonexistent.adi"), std::string::npos) << log.err;
}

TEST(CliFollow, RotatesTheRealDummy) {
  testing_support::Rotctld rotctld;
  // The first change turns once it has held; a change within 2 degrees
  // does not; the last one turns before the end, without waiting.
  Follow follow({"--settle", "0", "--rotate", "--hold", "0.3", "--rotctld", rotctld.address(), "--count", "3"});
  ASSERT_TRUE(follow.Ready());
  follow.Send(Status("DL1ABC", "JO62QM"));
  EXPECT_EQ(follow.Line(), "DL1ABC  JO62QM  362 km  170\xC2\xB0  (DX grid)");
  EXPECT_EQ(follow.Line(), "turning to 170\xC2\xB0");
  follow.Send(Status("DL1ABC", "JO62QN"));
  EXPECT_EQ(follow.Line(), "DL1ABC  JO62QN  358 km  170\xC2\xB0  (DX grid)");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  follow.Send(Status("SM5XYZ", "JO89"));
  int status = -1;
  EXPECT_EQ(Joined(follow.Rest(status)), "SM5XYZ  JO89AA  425 km  29\xC2\xB0  (JO89 narrowed)\nturning to 29\xC2\xB0\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(follow.Program().Err(), "");
  // The dummy, which starts at 0, is seen turning: towards 29 at last.
  const double azimuth = rotctld.WaitForAzimuth(29, 28, 10);
  EXPECT_TRUE(azimuth >= 1 && azimuth <= 57) << azimuth;
}

// A square at the own square or beside it gives no bearing: no turn is
// made for it, as rotate makes none; the next station turns as before.
TEST(CliFollow, NoTurnToASquareBesideTheOwn) {
  testing_support::Rotctld rotctld;
  Follow follow({"--settle", "0", "--rotate", "--hold", "0", "--rotctld", rotctld.address(), "--count", "2", "--tsv"});
  ASSERT_TRUE(follow.Ready());
  follow.Send(Status("OZ1ABC", "JO64"));
  EXPECT_EQ(follow.Line(), "WSJT-X\tOZ1ABC\tJO64FX\t83\t180\tsquare");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  follow.Send(Status("DL1ABC", "JO62QM"));
  int status = -1;
  EXPECT_EQ(Joined(follow.Rest(status)), "WSJT-X\tDL1ABC\tJO62QM\t362\t170\tdx-grid\nturn\t170\t170\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(follow.Program().Err(), "");
}

TEST(CliFollow, RotatorErrorIsOneLineAndFollowingGoesOn) {
  const std::string closed = "127.0.0.1:" + std::to_string(testing_support::ClosedPort());
  Follow follow({"--settle", "0", "--rotate", "--hold", "0", "--rotctld", closed, "--count", "2", "--tsv"});
  ASSERT_TRUE(follow.Ready());
  follow.Send(Status("DL1ABC", "JO62QM"));
  EXPECT_EQ(follow.Line(), "WSJT-X\tDL1ABC\tJO62QM\t362\t170\tdx-grid");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  follow.Send(Status("SM5XYZ", "JO89"));
  int status = -1;
  EXPECT_EQ(Joined(follow.Rest(status)), "WSJT-X\tSM5XYZ\tJO89AA\t425\t29\tsquare\n");
  EXPECT_EQ(status, 0);
  const std::string& err = follow.Program().Err();
  ASSERT_EQ(testing_files::Lines(err).size(), 2u) << err;
  EXPECT_EQ(err.rfind("vistrum-cli: follow: cannot reach rotctld at " + closed + ": ", 0), 0u) << err;
}

// A rotctld that never answers holds a turn for its 2 s; SIGTERM ends the
// run at once all the same.
TEST(CliFollow, ASignalDoesNotWaitForATurn) {
  testing_support::FakeRotctld silent("");
  Follow follow({"--settle", "0", "--rotate", "--hold", "0", "--rotctld", silent.address(), "--tsv"});
  ASSERT_TRUE(follow.Ready());
  follow.Send(Status("DL1ABC", "JO62QM"));
  EXPECT_EQ(follow.Line(), "WSJT-X\tDL1ABC\tJO62QM\t362\t170\tdx-grid");
  for (int waited = 0; waited < 5000 && silent.LinesRead() == 0; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(silent.LinesRead(), 1);  // \dump_state sent, no answer coming
  const auto start = std::chrono::steady_clock::now();
  follow.Program().Signal(SIGTERM);
  EXPECT_EQ(follow.Program().Wait(10), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(follow.Program().Err(), "");
}

TEST(CliFollow, Decodes) {
  TempDir dir;
  // Two logs after one --worked, as "--worked LOG..." reads.
  testing_files::WriteBytes(dir.File("2m.adi"),
                            "<adif_ver:5>3.1.4<eoh>\n<call:6>OK1ABC <gridsquare:4>JO70 <band:2>2m <eor>\n");
  testing_files::WriteBytes(dir.File("70cm.adi"),
                            "<adif_ver:5>3.1.4<eoh>\n<call:6>SM6ABC <gridsquare:6>JO67AA <band:4>70cm <eor>\n");
  struct Case {
    std::string message;
    std::string row;  // after "decode\t120000\t-12\t"; empty for none
    std::string rowWorked;
  };
  const Case cases[] = {
      {"CQ DL1ABC JO62", "DL1ABC\tJO62QM\t362\t170\tnew", "DL1ABC\tJO62QM\t362\t170\tnew"},
      {"CQ EU OK1ABC JO70", "OK1ABC\tJO70AX\t539\t168\tnew", "OK1ABC\tJO70AX\t539\t168\t"},
      {"OZ1OWN SM6ABC JO67 a2", "SM6ABC\tJO67FA\t144\t0\tnew", "SM6ABC\tJO67FA\t144\t0\tnew"},  // worked on 70 cm only
      {"OZ1OWN DL2XYZ R JO62", "DL2XYZ\tJO62FX\t306\t180\tnew", "DL2XYZ\tJO62FX\t306\t180\tnew"},
      {"CQ DL1ABC/P JO62", "DL1ABC/P\tJO62FX\t306\t180\tnew", "DL1ABC/P\tJO62FX\t306\t180\tnew"},
      {"CQ OZ1ABC JO66", "OZ1ABC\tJO66FA\t32\t0\tnew", "OZ1ABC\tJO66FA\t32\t0\tnew"},  // beside the own square, as the window shows it
      {"OZ1OWN DL1ABC -12", "", ""},
      {"OZ1OWN DL1ABC RR73", "", ""},
      {"TNX 73 GL", "", ""},
  };
  for (const bool withLog : {false, true}) {
    SCOPED_TRACE(withLog ? "with --worked" : "without --worked");
    std::vector<std::string> args = {"--decodes", "--tsv"};
    if (withLog) args.insert(args.end(), {"--worked", dir.File("2m.adi"), dir.File("70cm.adi")});
    Follow follow(args);
    ASSERT_TRUE(follow.Ready());
    follow.Send(Status("", ""));  // the dial frequency: 144.174 MHz
    std::string expected;
    for (const Case& c : cases) {
      DecodeFields d;
      d.timeMs = 43200000;
      d.snr = -12;
      d.message = c.message;
      follow.Send(DecodeDatagram(d));
      const std::string& row = withLog ? c.rowWorked : c.row;
      if (!row.empty()) expected += "decode\t120000\t-12\t" + row + "\n";
    }
    // A QSO logged makes its square worked on its band.
    follow.Send(testing_support::QsoLoggedDatagram("DL1ABC", "JO62QM", 144174000));
    DecodeFields again;
    again.message = "CQ DL1ABC JO62";
    follow.Send(DecodeDatagram(again));
    expected += "decode\t000000\t-10\tDL1ABC\tJO62QM\t362\t170\t\n";
    follow.Send(CloseDatagram());
    int status = -1;
    EXPECT_EQ(Joined(follow.Rest(status)), expected);
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
