// SPDX-License-Identifier: GPL-3.0-or-later
// The rotctld client against Hamlib's real rotctld (dummy rotator) and
// against small servers that are silent or answer garbage.

#include "rotator/rotator.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/rotctld.hpp"

namespace {

using rotator::AzimuthRange;
using rotator::RotatorFault;
using testing_support::FakeRotctld;
using testing_support::Rotctld;

// Checks the rotator client in three layers: reading an address, choosing an azimuth, and whole
// exchanges with a server. The first two need no server. The exchanges go either through a
// `Session`, where one connection carries several commands, or through `TurnTo`, `StopRotator` and
// `ReadPosition`, which take an address, and failures are mostly compared by fault and by exact
// reason text. Each case or test starts its own server, so a dummy rotator stands at azimuth 0
// when it begins. `At` makes the address for them; as it returns a value it cannot use ASSERT, so
// a bad text is recorded as a failure and yields an empty `Address`.
rotator::Address At(const std::string& text) {
  const auto address = rotator::ParseAddress(text);
  EXPECT_TRUE(address) << address.reason();
  return address ? address.value() : rotator::Address{};
}

// Gives failure messages a word in place of an enum number. The switch has no default, so a
// compiler that warns about unhandled enumerators can point out a new fault; the return after it
// serves values outside the enum.
const char* FaultName(RotatorFault fault) {
  switch (fault) {
    case RotatorFault::kNone: return "none";
    case RotatorFault::kBadAddress: return "bad address";
    case RotatorFault::kUnreachable: return "unreachable";
    case RotatorFault::kNoAnswer: return "no answer";
    case RotatorFault::kGarbled: return "garbled";
    case RotatorFault::kRefused: return "refused";
    case RotatorFault::kOutOfRange: return "out of range";
  }
  return "?";
}

// The host loses its brackets when read, and `Text()` puts them back round a host with colons, so
// what is shown can be read again. Upper case is kept, a missing port becomes 4533, and a leading
// zero in the port is dropped: "host:04533" shows as "host:4533".
TEST(RotatorAddress, ReadsHostAndPort) {
  struct Case {
    const char* text;
    const char* host;
    int port;
    const char* shown;
  } cases[] = {
      {"localhost", "localhost", 4533, "localhost:4533"},
      {"localhost:4533", "localhost", 4533, "localhost:4533"},
      {"shack-pi:1", "shack-pi", 1, "shack-pi:1"},
      {"SHACK-PI:65535", "SHACK-PI", 65535, "SHACK-PI:65535"},
      {"127.0.0.1:4534", "127.0.0.1", 4534, "127.0.0.1:4534"},
      {"[::1]:4533", "::1", 4533, "[::1]:4533"},
      {"[::1]", "::1", 4533, "[::1]:4533"},
      {"::1", "::1", 4533, "[::1]:4533"},  // two colons: all host
      {"fe80::1:2", "fe80::1:2", 4533, "[fe80::1:2]:4533"},
      {"host:04533", "host", 4533, "host:4533"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto address = rotator::ParseAddress(c.text);
    // ASSERT rather than EXPECT, because `value()` is used on the next lines. It leaves the whole
    // test, so the cases after a failing one do not run.
    ASSERT_TRUE(address) << address.reason();
    EXPECT_EQ(address.value().host, c.host);
    EXPECT_EQ(address.value().port, c.port);
    EXPECT_EQ(address.value().Text(), c.shown);
  }
}

TEST(RotatorAddress, RefusesWhatIsNoAddress) {
  // One character over the longest host accepted; the last line of this test takes 253, so the two
  // together pin the limit from both sides.
  const std::string longHost(254, 'a');
  struct Case {
    std::string text;
    // Only a label for the trace. The test compares the fault, and wants the reason free of line
    // feeds, but does not pin its wording.
    const char* why;
  } bad[] = {
      {"", "no host"},
      {":4533", "no host"},
      {"host:", "no port"},
      {"host:0", "port 0 is none"},
      {"host:65536", "beyond 16 bits"},
      {"host:99999999999", "far beyond"},
      {"host:45a", "not all digits"},
      {"host:+45", "a sign"},
      {"host:-1", "negative"},
      {"[::1", "unclosed"},
      {"[::1]x", "junk after ]"},
      {"[::1]:", "no port after ]"},
      {"[]:4533", "empty brackets"},
      {"my host:4533", "a space"},
      {"host\t:4533", "a tab"},
      {"a/b:4533", "a slash"},
      {longHost, "254 characters"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.why);
    const auto address = rotator::ParseAddress(c.text);
    ASSERT_FALSE(address);
    EXPECT_EQ(address.fault(), RotatorFault::kBadAddress);
    EXPECT_EQ(address.reason().find('\n'), std::string::npos);
  }
  EXPECT_TRUE(rotator::ParseAddress(std::string(253, 'a')));
}

// Where the expected azimuths come from: bearing + k * 360 inside the
// range, the rotator ranges rotctld's backends give (0..360, -180..180,
// 0..450, and the dummy's -180..450).
TEST(RotatorAzimuth, ChoosesInsideTheRangeAndTheShorterTurn) {
  // For bearing 184 in -180..450 the candidates are 184 - 360 = -176 and 184, while 184 + 360 =
  // 544 lies above the range. From position 3.99 the ways are 179.99 and 180.01 degrees, so -176
  // is chosen; from 4.01 they are 180.01 and 179.99, so 184 is. At exactly 4 both are 180, and the
  // azimuth inside 0..360 wins. The range of 1e300 shows that the list stays short, at most two
  // turns either way, however wide the range is.
  struct Case {
    int bearing;
    AzimuthRange range;
    double position;
    std::vector<int> azimuths;
    int chosen;  // -9999: none
  } cases[] = {
      {184, {0, 360}, 0, {184}, 184},
      {184, {-180, 180}, 0, {-176}, -176},
      {180, {-180, 180}, 10, {-180, 180}, 180},     // both ends: the nearer
      {180, {-180, 180}, -10, {-180, 180}, -180},
      {180, {-180, 180}, 0, {-180, 180}, 180},      // equal: the azimuth inside 0..360
      {0, {0, 360}, 100, {0, 360}, 0},
      {360, {0, 360}, 200, {0, 360}, 360},
      {0, {0, 360}, 180, {0, 360}, 0},              // equal, both inside: the first
      {20, {0, 450}, 0, {20, 380}, 20},
      {20, {0, 450}, 400, {20, 380}, 380},
      {20, {0, 450}, 200, {20, 380}, 20},           // 180 against 180: inside 0..360
      {20, {0, 450}, 200.5, {20, 380}, 380},
      {350, {-180, 450}, 0, {-10, 350}, -10},
      {184, {-180, 450}, 0, {-176, 184}, -176},
      {184, {-180, 450}, 4, {-176, 184}, 184},      // 180 against 180
      {184, {-180, 450}, 4.01, {-176, 184}, 184},
      {184, {-180, 450}, 3.99, {-176, 184}, -176},
      {90, {0, 90}, 0, {90}, 90},                   // the bound itself is inside
      {91, {0, 90}, 0, {}, -9999},
      {184, {-90, 90}, 0, {}, -9999},
      {184, {184.5, 185}, 0, {}, -9999},
      {0, {-1e300, 1e300}, 0, {-720, -360, 0, 360, 720}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bearing) + " in " + std::to_string(c.range.min) + ".." +
                 std::to_string(c.range.max) + " from " + std::to_string(c.position));
    const std::vector<std::int32_t> azimuths = rotator::AzimuthsFor(c.bearing, c.range);
    // The expected ints are converted one by one, so the comparison does not depend on `int32_t`
    // being the same type as `int`.
    EXPECT_EQ(azimuths, std::vector<std::int32_t>(c.azimuths.begin(), c.azimuths.end()));
    // With no azimuth inside the range there is nothing to choose from, so `NearestAzimuth` is not
    // called and the -9999 of those cases is never compared.
    if (!azimuths.empty()) {
      EXPECT_EQ(rotator::NearestAzimuth(azimuths, c.position), c.chosen);
    }
  }
}

// Runs `Rotctld::Ask` in a test's words: the answer without its line end.
std::string Line(const Rotctld& rotctld, const std::string& command) {
  std::string answer = rotctld.Ask(command);
  // Takes off one line end at most, so further lines of an answer would stay visible in a
  // comparison. The test for empty comes first because `back()` on an empty string is undefined.
  if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

TEST(RotatorRotctld, ReadsTheRangeOfDumpState) {
  struct Case {
    // Options for starting rotctld; with none, the dummy's own range of -180..450 is expected.
    std::vector<std::string> conf;
    AzimuthRange range;
  } cases[] = {
      {{}, {-180, 450}},
      {{"--set-conf=min_az=-180,max_az=180"}, {-180, 180}},
      {{"--set-conf=min_az=0,max_az=360"}, {0, 360}},
      {{"--set-conf=min_az=0,max_az=450"}, {0, 450}},
      {{"--set-conf=min_az=-0.5,max_az=359.5"}, {-0.5, 359.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conf.empty() ? "default" : c.conf[0]);
    Rotctld rotctld(c.conf);
    auto session = rotator::Session::Open(At(rotctld.address()));
    ASSERT_TRUE(session) << session.reason();
    const auto range = session.value().ReadRange();
    ASSERT_TRUE(range) << range.reason();
    // Exact comparison of doubles is fine here: the whole numbers and the halves -0.5 and 359.5
    // have exact binary forms.
    EXPECT_EQ(range.value().min, c.range.min);
    EXPECT_EQ(range.value().max, c.range.max);
    // The same connection goes on with the next command.
    const auto position = session.value().ReadPosition();
    ASSERT_TRUE(position) << position.reason();
    // Also shows that `ReadRange` took its answer to the end: a line left over on the connection
    // would be read as the start of the position.
    EXPECT_EQ(position.value().azimuth, 0);
  }
}

// The dummy turns about 6 degrees a second from 0: a small turn is waited
// for (its travel time and 3 s more), a long one is seen going the right
// way.
TEST(RotatorRotctld, TurnsTheDummy) {
  struct Case {
    const char* name;
    std::vector<std::string> conf;
    int bearing;
    // The azimuth that should go out, which may differ from the bearing by a full turn. With the
    // dummy's -180..450, bearing 351 can be -9 or 351, and from 0 the way to -9 is the shorter;
    // 184 becomes -176 in the same way, 176 degrees against 184.
    int sent;
    bool waitForIt;
  } cases[] = {
      {"a small turn", {"--set-conf=min_az=0,max_az=360"}, 18, 18, true},
      {"the dummy's overlap: the shorter way", {}, 351, -9, true},
      {"-180..180 gets 184 as -176", {"--set-conf=min_az=-180,max_az=180"}, 184, -176, false},
      {"0..360 gets 184 as it is", {"--set-conf=min_az=0,max_az=360"}, 184, 184, false},
      {"the dummy's overlap, long", {}, 184, -176, false},
      {"0..450 overlap, the way inside 0..360", {"--set-conf=min_az=0,max_az=450"}, 33, 33, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rotctld rotctld(c.conf);
    const auto turn = rotator::TurnTo(At(rotctld.address()), c.bearing);
    ASSERT_TRUE(turn) << turn.reason();
    EXPECT_EQ(turn.value().bearing, c.bearing);
    EXPECT_EQ(turn.value().sent, c.sent);
    if (c.waitForIt) {
      // For 18 degrees this is 18 / 6 + 3 = 6 seconds, for -9 it is 4.5. The absolute value keeps
      // a turn to the negative side from shortening the time.
      const double seconds = std::abs(c.sent) / 6.0 + 3;
      EXPECT_NEAR(rotctld.WaitForAzimuth(c.sent, 0.5, seconds), c.sent, 0.5);
    } else {
      // At about 6 degrees a second the dummy has moved some 3.6 degrees by the first look, well
      // past the 0.5 asked for below. A full turn to -176 would take about half a minute, so only
      // its direction and progress are checked.
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      const double first = rotctld.Azimuth();
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      const double second = rotctld.Azimuth();
      EXPECT_GT(std::abs(first), 0.5);
      // The sign tells the two ways round apart: 184 sent as -176 must take the azimuth below 0,
      // and 184 sent as it is must take it above.
      EXPECT_EQ(first > 0, c.sent > 0) << first;
      EXPECT_GT(std::abs(second), std::abs(first)) << first << " then " << second;
    }
  }
}

// Neither 184 nor 184 - 360 = -176 lies in -90..90, so the client itself has to refuse, with its
// own fault and not one passed on from rotctld.
TEST(RotatorRotctld, RefusesABearingOutsideTheRangeWithoutTurning) {
  Rotctld rotctld({"--set-conf=min_az=-90,max_az=90"});
  const auto turn = rotator::TurnTo(At(rotctld.address()), 184);
  ASSERT_FALSE(turn);
  EXPECT_EQ(turn.fault(), RotatorFault::kOutOfRange) << FaultName(turn.fault());
  // The two escaped bytes are the degree sign in UTF-8. A hex escape runs on over every hex digit
  // that follows, so the space or the closing quote after each one matters.
  EXPECT_EQ(turn.reason(), "bearing 184\xC2\xB0 lies outside the rotator's range -90\xC2\xB0 to 90\xC2\xB0");
  // Had a command gone out, the dummy would have moved about 3 degrees in this time; an azimuth
  // still at exactly 0 shows that none did.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(rotctld.Azimuth(), 0);
}

// rotctld's own range check, as the example has it, and the
// client's report of a refusal.
TEST(RotatorRotctld, PassesOnARefusal) {
  Rotctld rotctld({"--set-conf=min_az=-180,max_az=180"});
  EXPECT_EQ(Line(rotctld, "P 184 0"), "RPRT -1");
  EXPECT_EQ(Line(rotctld, "P -176 0"), "RPRT 0");
  auto session = rotator::Session::Open(At(rotctld.address()));
  ASSERT_TRUE(session) << session.reason();
  // `SetPosition` sends the azimuth as given. `TurnTo` would have turned 184 into -176 for this
  // range, and rotctld would have had nothing to refuse.
  const auto set = session.value().SetPosition(184, 0);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.fault(), RotatorFault::kRefused) << FaultName(set.fault());
  EXPECT_EQ(set.reason(), "rotctld at " + rotctld.address() + " refused P 184 0: RPRT -1 (invalid parameter)");
}

TEST(RotatorRotctld, StopsAndTellsWhere) {
  Rotctld rotctld({"--set-conf=min_az=0,max_az=360"});
  const rotator::Address address = At(rotctld.address());
  ASSERT_TRUE(rotator::TurnTo(address, 184));
  // Lets the dummy get under way, to about 6 degrees. The bounds of 1 and 30 below are wide to
  // allow for a slow machine, yet far from the 184 it was sent to.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const auto stopped = rotator::StopRotator(address);
  ASSERT_TRUE(stopped) << stopped.reason();
  const double there = rotctld.Azimuth();
  EXPECT_GT(there, 1);
  EXPECT_LT(there, 30);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Exact equality is meant: a dummy still turning would have gone on by about 3 degrees in the
  // half second.
  EXPECT_EQ(rotctld.Azimuth(), there);
  const auto where = rotator::ReadPosition(address);
  ASSERT_TRUE(where) << where.reason();
  EXPECT_EQ(where.value().azimuth, there);
  EXPECT_EQ(where.value().elevation, 0);
}

// Makes the endless answer below: 100 lines, past the 64 that the client accepts for one command.
std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Peers the real rotctld never is. Each failure is one line, and comes
// within the bounds of the header (connect and two answers), not a hang.
TEST(RotatorPeers, EachFailureIsOneLine) {
  // An answer that breaks off counts as no answer, while one that came but makes no sense is
  // garbled. "nan" is refused although common number parsers accept it, since comparisons with it
  // are false and no range check would hold. Control bytes and bytes beyond ASCII are shown
  // escaped and an overlong line is cut, which keeps the reason to one printable line.
  struct Case {
    const char* name;
    std::string reply;  // what the fake server answers to every line; "" silence
    RotatorFault fault;
    std::string reason;  // after "rotctld at ADDRESS "
  } cases[] = {
      {"silent", "", RotatorFault::kNoAnswer, "did not answer \\dump_state within 2 s"},
      {"garbage", "hello there\n", RotatorFault::kGarbled,
       "answered \\dump_state with \"hello there\" in place of a protocol version"},
      {"binary", std::string("\x01\xFF\x1B[2J\n", 7), RotatorFault::kGarbled,
       "answered \\dump_state with \"\\x01\\xFF\\x1B[2J\" in place of a protocol version"},
      {"no range", "1\n1\nmin_el=0\ndone\n", RotatorFault::kGarbled, "answered \\dump_state with no min_az"},
      {"a range of words", "1\n1\nmin_az=west\ndone\n", RotatorFault::kGarbled,
       "answered \\dump_state with \"min_az=west\", not a number of degrees"},
      {"a range upside down", "1\n1\nmin_az=10\nmax_az=-10\ndone\n", RotatorFault::kGarbled,
       "answered \\dump_state with min_az 10 above max_az -10"},
      {"not a number", "1\n1\nmin_az=nan\nmax_az=360\ndone\n", RotatorFault::kGarbled,
       "answered \\dump_state with \"min_az=nan\", not a number of degrees"},
      {"protocol 0, a line of words", "0\n1\n-180.000000\nnorth\n0.000000\n90.000000\n", RotatorFault::kGarbled,
       "answered \\dump_state with \"north\" as max_az (line 4), not a number of degrees"},
      {"protocol 0, control bytes", "0\n1\n\x1B[2J\n180\n0\n90\n", RotatorFault::kGarbled,
       "answered \\dump_state with \"\\x1B[2J\" as min_az (line 3), not a number of degrees"},
      {"refused", "RPRT -11\n", RotatorFault::kRefused,
       "refused \\dump_state: RPRT -11 (function not available)"},
      {"RPRT 0 without values", "RPRT 0\n", RotatorFault::kGarbled,
       "answered RPRT 0 to \\dump_state without its values"},
      {"a long line", std::string(300, 'x'), RotatorFault::kGarbled,
       "answered a line longer than 256 bytes to \\dump_state: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\""},
      {"endless lines", Repeated("1\n", 100), RotatorFault::kGarbled,
       "answered more than 64 lines to \\dump_state"},
      {"half an answer", "1\n1\nmin_az=0\n", RotatorFault::kNoAnswer,
       "did not finish its answer to \\dump_state within 2 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRotctld peer(c.reply);
    // Taken once the peer is up, so that starting it does not count, and from the steady clock,
    // which a change of the system time cannot move.
    const auto start = std::chrono::steady_clock::now();
    // Each expected reason names \dump_state: `TurnTo` asks for the range before it sends any
    // position, so these peers fail it at that first step.
    const auto turn = rotator::TurnTo(At(peer.address()), 184);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(turn);
    EXPECT_EQ(turn.fault(), c.fault) << FaultName(turn.fault());
    EXPECT_EQ(turn.reason(), "rotctld at " + peer.address() + " " + c.reason);
    // Room for the connect, three answer times and 5 seconds to spare for a busy machine. It is
    // there to catch a hang, not to measure speed.
    EXPECT_LT(took, std::chrono::seconds(rotator::kConnectMs / 1000 + 3 * rotator::kAnswerMs / 1000 + 5));
  }
}

// The peer gives the same reply to whatever it is asked, so a reason that names p or S shows that
// this command was the first one sent, with no \dump_state before it. Only RPRT with a negative
// code is a refusal, even when the code is unknown as -99 is; a positive code is garbled.
TEST(RotatorPeers, AnswersOfTheOtherCommands) {
  struct Case {
    const char* name;
    std::string reply;
    bool stop;  // S, else p
    RotatorFault fault;
    std::string reason;
  } cases[] = {
      {"p garbage", "north\n0\n", false, RotatorFault::kGarbled, "answered p with \"north\", not a number of degrees"},
      {"p half", "10\n", false, RotatorFault::kNoAnswer, "did not finish its answer to p within 2 s"},
      {"p refused", "RPRT -5\n", false, RotatorFault::kRefused, "refused p: RPRT -5 (communication timed out)"},
      {"S garbage", "OK\n", true, RotatorFault::kGarbled, "answered \"OK\" to S, not RPRT and a code"},
      {"S positive code", "RPRT 3\n", true, RotatorFault::kGarbled, "answered \"RPRT 3\" to S, not RPRT and a code"},
      {"S refused", "RPRT -4\n", true, RotatorFault::kRefused, "refused S: RPRT -4 (function not implemented)"},
      {"S unknown code", "RPRT -99\n", true, RotatorFault::kRefused, "refused S: RPRT -99 (unknown error)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRotctld peer(c.reply);
    const rotator::Address address = At(peer.address());
    // Filled in by both branches, so that the checks after them serve either command.
    RotatorFault fault;
    std::string reason;
    if (c.stop) {
      const auto stopped = rotator::StopRotator(address);
      fault = stopped.fault(), reason = stopped.reason();
    } else {
      const auto where = rotator::ReadPosition(address);
      fault = where.fault(), reason = where.reason();
    }
    EXPECT_EQ(fault, c.fault) << FaultName(fault);
    EXPECT_EQ(reason, "rotctld at " + peer.address() + " " + c.reason);
  }
  // The good answer to p: azimuth on the first line, elevation on the second, with a fraction and
  // a negative number to be read.
  FakeRotctld position("12.5\n-3\n");
  const auto where = rotator::ReadPosition(At(position.address()));
  ASSERT_TRUE(where) << where.reason();
  EXPECT_EQ(where.value().azimuth, 12.5);
  EXPECT_EQ(where.value().elevation, -3);
}

// Protocol 0, as rotctld of Hamlib 3 answers \dump_state: six lines.
TEST(RotatorPeers, ReadsProtocolZero) {
  // This answer has no closing "done" and no names: the third line is the lowest azimuth and the
  // fourth the highest. The reader must stop by count after the sixth line, as waiting for more
  // would end in a timeout.
  FakeRotctld peer("0\n1\n-180.000000\n180.000000\n0.000000\n90.000000\n");
  auto session = rotator::Session::Open(At(peer.address()));
  ASSERT_TRUE(session) << session.reason();
  const auto range = session.value().ReadRange();
  ASSERT_TRUE(range) << range.reason();
  EXPECT_EQ(range.value().min, -180);
  EXPECT_EQ(range.value().max, 180);
}

TEST(RotatorPeers, AClosedPortIsUnreachable) {
  // Nothing listens on this port, so loopback refuses the connection at once and the reason
  // carries the system's words for it.
  const std::string address = "127.0.0.1:" + std::to_string(testing_support::ClosedPort());
  const auto turn = rotator::TurnTo(At(address), 184);
  ASSERT_FALSE(turn);
  EXPECT_EQ(turn.fault(), RotatorFault::kUnreachable) << FaultName(turn.fault());
  EXPECT_EQ(turn.reason(), "cannot reach rotctld at " + address + ": Connection refused");
}

TEST(RotatorPeers, ANameThatDoesNotResolveIsUnreachable) {
  // .invalid never resolves (RFC 6761).
  const auto turn = rotator::TurnTo(At("rotator.invalid:4533"), 184);
  ASSERT_FALSE(turn);
  EXPECT_EQ(turn.fault(), RotatorFault::kUnreachable) << FaultName(turn.fault());
  // `rfind` from position 0 tests for a prefix. What follows is left open, because the resolver's
  // words differ between systems.
  EXPECT_EQ(turn.reason().rfind("cannot reach rotctld at rotator.invalid:4533: ", 0), 0u) << turn.reason();
}

// A peer that closes at once: the client sees the close, not a signal.
TEST(RotatorPeers, APeerThatClosesEndsTheAnswer) {
  const std::uint16_t port = testing_support::ClosedPort();
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  // Must come before `TurnTo`: without a listening socket the connect would be refused, and the
  // fault would be `kUnreachable`.
  ASSERT_EQ(::listen(listener, 1), 0);
  // `accept` blocks until the client connects, hence the thread; the accepted connection is closed
  // without a byte being sent.
  std::thread closer([&] { ::close(::accept(listener, nullptr, nullptr)); });
  const auto turn = rotator::TurnTo(At("127.0.0.1:" + std::to_string(port)), 184);
  // Joined before the listener is closed, as the thread uses it, and before the ASSERT below:
  // leaving the test with a thread still joinable would end the whole program.
  closer.join();
  ::close(listener);
  ASSERT_FALSE(turn);
  // The connection was made and then ended without a reply, so the fault is the one for a silent
  // peer, not the one for a peer out of reach.
  EXPECT_EQ(turn.fault(), RotatorFault::kNoAnswer) << FaultName(turn.fault());
}

}  // namespace
