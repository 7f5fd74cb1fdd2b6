// SPDX-License-Identifier: GPL-3.0-or-later
// Following a WSJT-X client: the locator chosen for a call and a grid, the
// labels the query shows for it, the settling of Status messages, the
// turns, the stations of decoded messages and the squares of logs. The
// distances and bearings expected are vistrum-cli qrb's from JO65FR, and
// the narrowed squares vistrum-cli nearest's.

#include "follow/follow.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "follow/decodes.hpp"
#include "query/text_form.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/test_files.hpp"
#include "tests/support/wsjtx_sender.hpp"
#include "wsjtx_udp/datagram.hpp"

namespace {

using follow::Clock;
using follow::Source;
using testing_files::TempDir;
using testing_files::WriteBytes;
using vistrum::MakeCallRecord;
using vistrum::ResultLabel;

constexpr char kOwn[] = "JO65FR";

// A database of five stations, sorted by call.
class FollowDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_files::WriteDatabase(dir_.File("calls.dat"), {MakeCallRecord("DL1ABC", "JO62QM", "JO62PL"),
                                                          MakeCallRecord("DL2XYZ", "JO62", ""),
                                                          MakeCallRecord("F5ABC", "JN18DU22", ""),
                                                          MakeCallRecord("G4XYZ", "", "IO91WM"),
                                                          MakeCallRecord("OK1ABC", "JN79AA", "JO60XX")});
    calls_.OpenCallFile(dir_.File("calls.dat"));
    ASSERT_TRUE(calls_.CallFileOpen());
  }
  TempDir dir_;
  vistrum::CallDatabase calls_;
};

TEST_F(FollowDatabase, LocatorChosen) {
  struct Case {
    std::string call, grid;
    std::string locator;
    Source source;
    std::string entry;  // what the window types
  };
  const Case cases[] = {
      // A DX grid of 6 or 8 characters as sent; the call typed when it is
      // the record's first locator.
      {"DL1ABC", "JO62QM", "JO62QM", Source::kDxGrid, "DL1ABC"},
      {"DL1ABC", "JO62QN", "JO62QN", Source::kDxGrid, "JO62QN"},
      {"DL1ABC", "JO62PL", "JO62PL", Source::kDxGrid, "JO62PL"},  // the second locator: typed
      {"DL1ABC", "JO62QM22", "JO62QM22", Source::kDxGrid, "JO62QM22"},
      {"NOCALL", "JO62QM", "JO62QM", Source::kDxGrid, "JO62QM"},
      // A square refined by the record's 6-character locator in it, first
      // field then second; else the square, for the query to narrow.
      {"DL1ABC", "JO62", "JO62QM", Source::kDatabase, "DL1ABC"},
      {"OK1ABC", "JO60", "JO60XX", Source::kDatabase, "JO60XX"},
      {"DL1ABC", "JO63", "JO63", Source::kSquare, "JO63"},
      {"DL2XYZ", "JO62", "JO62", Source::kSquare, "JO62"},  // a 4-character record refines nothing
      {"NOCALL", "JO62", "JO62", Source::kSquare, "JO62"},
      // No grid: the record's first locator.
      {"DL1ABC", "", "JO62QM", Source::kDatabase, "DL1ABC"},
      {"F5ABC", "", "JN18DU22", Source::kDatabase, "JN18DU22"},  // 8 characters: the call query shows no bearing
      {"DL2XYZ", "", "JO62", Source::kSquare, "JO62"},
      {"G4XYZ", "", "", Source::kNone, ""},  // a second locator alone is not used
      {"NOCALL", "", "", Source::kNone, ""},
      // A grid that is no locator counts as none.
      {"DL1ABC", "JO6", "JO62QM", Source::kDatabase, "DL1ABC"},
      {"NOCALL", "JO62Q", "", Source::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call + " " + c.grid);
    const follow::Choice choice = follow::ChooseLocator(c.call, c.grid, calls_);
    EXPECT_EQ(choice.call, c.call);
    EXPECT_EQ(choice.locator, c.locator);
    EXPECT_EQ(follow::SourceWord(choice.source), std::string(follow::SourceWord(c.source)));
    EXPECT_EQ(choice.Entry(), c.entry);
  }
}

TEST_F(FollowDatabase, LabelsAreTheQuerysOwn) {
  struct Case {
    std::string call, grid;
    std::string labelCall, wwl1, qrb1, qtf1, wwl2;
  };
  const Case cases[] = {
      // The call typed: the call query's labels, both locators.
      {"DL1ABC", "JO62", "DL1ABC", "JO62QM", "362 km", "170\xB0", "JO62PL"},
      // A locator typed: the locator query's, a square narrowed.
      {"DL1ABC", "JO62QN", "", "JO62QN", "358 km", "170\xB0", ""},
      {"DL1ABC", "JO63", "", "JO63FX", "195 km", "180\xB0", ""},
      {"DL2XYZ", "", "", "JO62FX", "306 km", "180\xB0", ""},
      {"OK1ABC", "JO60", "", "JO60XX", "538 km", "169\xB0", ""},
      {"F5ABC", "", "", "JN18DU22", "1033 km", "226\xB0", ""},
      {"NOCALL", "JO65FR", "", "JO65FR", "~", "~", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call + " " + c.grid);
    vistrum::TextForm form;
    form.entry = "left over";
    const follow::Choice choice = follow::ChooseLocator(c.call, c.grid, calls_);
    EXPECT_TRUE(follow::ShowChoice(choice, kOwn, calls_, form));
    EXPECT_EQ(form.Result(ResultLabel::lb_Call), c.labelCall);
    EXPECT_EQ(form.Result(ResultLabel::lb_WWL1), c.wwl1);
    EXPECT_EQ(form.Result(ResultLabel::lb_QRB1), c.qrb1);
    EXPECT_EQ(form.Result(ResultLabel::lb_QTF1), c.qtf1);
    EXPECT_EQ(form.Result(ResultLabel::lb_WWL2), c.wwl2);
    EXPECT_EQ(form.entry, "");  // emptied, as after a query that succeeded
  }
  // No locator: nothing is run, every label empty.
  vistrum::TextForm form;
  form.results[0] = "old";
  EXPECT_FALSE(follow::ShowChoice(follow::ChooseLocator("NOCALL", "", calls_), kOwn, calls_, form));
  for (const std::string& label : form.results) EXPECT_EQ(label, "");
  // No own locator: a locator shows nothing, a call its record without
  // figures, as in the window.
  EXPECT_FALSE(follow::ShowChoice(follow::ChooseLocator("DL1ABC", "JO62QN", calls_), "WWL", calls_, form));
  EXPECT_EQ(form.Result(ResultLabel::lb_WWL1), "");
  EXPECT_FALSE(follow::ShowChoice(follow::ChooseLocator("DL1ABC", "", calls_), "WWL", calls_, form));
  EXPECT_EQ(form.Result(ResultLabel::lb_WWL1), "JO62QM");
  EXPECT_EQ(form.Result(ResultLabel::lb_QRB1), "");
}

// ---- Settling -----------------------------------------------------------

// One step: a Status of the client at `ms` (or, with `check`, only a look
// for changes due at `ms`).
struct Step {
  int ms = 0;
  std::optional<std::string> call{}, grid{};
  std::string id = "WSJT-X";
};

// The changes due at each step's time, "ms:CALL/GRID" each, after the
// step's Status is taken.
std::vector<std::string> ChangesOf(follow::Follower& follower, const std::vector<Step>& steps) {
  std::vector<std::string> changes;
  const Clock::time_point start{};
  for (const Step& s : steps) {
    const Clock::time_point now = start + std::chrono::milliseconds(s.ms);
    if (s.call) {
      testing_support::StatusFields f;
      f.id = s.id;
      f.dxCall = s.call;
      f.dxGrid = s.grid;
      follower.Take(wsjtx_udp::ReadDatagram(testing_support::StatusDatagram(f)), now);
    }
    if (const auto change = follower.Due(now)) {
      changes.push_back(std::to_string(s.ms) + ":" + change->call + "/" + change->grid);
    }
  }
  return changes;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string text;
  for (const std::string& s : v) text += (text.empty() ? "" : " ") + s;
  return text;
}

constexpr std::nullopt_t kLook = std::nullopt;

TEST(Follower, Settling) {
  struct Case {
    std::string what;
    int settleMs;
    std::vector<Step> steps;
    std::string changes;
  };
  const Case cases[] = {
      {"a call typed key by key, then its grid",
       500,
       {{0, "D", ""}, {100, "DL", ""}, {200, "DL1", ""}, {300, "DL1A", ""}, {400, "DL1AB", ""},
        {500, "DL1ABC", ""}, {999, kLook}, {1000, kLook}, {1200, "DL1ABC", "J"}, {1300, "DL1ABC", "JO"},
        {1400, "DL1ABC", "JO6"}, {1500, "DL1ABC", "JO62"}, {1600, "DL1ABC", "JO62Q"}, {1700, "DL1ABC", "JO62QM"},
        {2199, kLook}, {2200, kLook}, {5000, kLook}},
       "1000:DL1ABC/ 2200:DL1ABC/JO62QM"},
      {"every key at once with --settle 0",
       0,
       {{0, "D", ""}, {100, "DL", ""}, {200, "DL", ""}, {300, "DL", "JO62"}},
       "0:D/ 100:DL/ 300:DL/JO62"},
      {"a repeated Status keeps its time and is one change",
       500,
       {{0, "DL1ABC", "JO62"}, {300, "DL1ABC", "JO62"}, {500, "DL1ABC", "JO62"}, {800, "DL1ABC", "JO62"}},
       "500:DL1ABC/JO62"},
      {"an empty call is no change; the same station again neither",
       0,
       {{0, "DL1ABC", "JO62"}, {100, "", ""}, {200, "DL1ABC", "JO62"}},
       "0:DL1ABC/JO62"},
      {"a call typed again over the old grid: the database decides",
       0,
       {{0, "DL1ABC", "JO62"}, {100, "", "JO62"}, {200, "DL1ABC", "JO62"}},
       "0:DL1ABC/JO62 200:DL1ABC/"},
      {"a null call is an empty one",
       0,
       {{0, std::nullopt, kLook}, {0, kLook}},
       ""},
      {"the old grid does not count for a new call, a new grid does",
       0,
       {{0, "DL1ABC", "JO62QM"}, {100, "SM5XYZ", "JO62QM"}, {200, "SM5XYZ", "JO89"}, {300, "DL1ABC", "JO89"}},
       "0:DL1ABC/JO62QM 100:SM5XYZ/ 200:SM5XYZ/JO89 300:DL1ABC/"},
      {"a grid set with the new call counts (a decode double-clicked)",
       0,
       {{0, "DL1ABC", "JO62"}, {100, "SM5XYZ", "JO89"}},
       "0:DL1ABC/JO62 100:SM5XYZ/JO89"},
      {"small letters upper-cased",
       0,
       {{0, "dl1abc", "jo62qm"}, {100, "DL1ABC", "JO62QM"}},
       "0:DL1ABC/JO62QM"},
      {"another client is passed over",
       0,
       {{0, "DL1ABC", "JO62", "WSJT-X"}, {100, "SM5XYZ", "JO89", "JTDX"}, {200, "OK1ABC", "", "WSJT-X"}},
       "0:DL1ABC/JO62 200:OK1ABC/"},
      {"a candidate replaced before it settled is never a change",
       500,
       {{0, "DL1ABC", ""}, {400, "SM5XYZ", ""}, {899, kLook}, {900, kLook}},
       "900:SM5XYZ/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    follow::Follower follower(std::nullopt, std::chrono::milliseconds(c.settleMs));
    EXPECT_EQ(Joined(ChangesOf(follower, c.steps)), c.changes);
  }
}

TEST(Follower, DeadlineAndClient) {
  follow::Follower follower("JTDX", std::chrono::milliseconds(500));
  EXPECT_FALSE(follower.Deadline());
  EXPECT_EQ(Joined(ChangesOf(follower, {{0, "DL1ABC", "", "WSJT-X"}, {100, "SM5XYZ", "", "JTDX"}})), "");
  EXPECT_EQ(follower.Followed(), std::optional<std::string>("JTDX"));
  ASSERT_TRUE(follower.Deadline());
  EXPECT_EQ(*follower.Deadline(), Clock::time_point{} + std::chrono::milliseconds(600));
  EXPECT_EQ(follower.DialHz(), std::optional<std::uint64_t>(144174000));
  ASSERT_TRUE(follower.Due(*follower.Deadline()));
  EXPECT_FALSE(follower.Deadline());  // the change is made: nothing waits

  // A Close of the client followed is its message; another's is not; a
  // malformed datagram is counted and is no one's.
  const Clock::time_point now{};
  EXPECT_TRUE(follower.Take(wsjtx_udp::ReadDatagram(testing_support::CloseDatagram("JTDX")), now));
  EXPECT_FALSE(follower.Take(wsjtx_udp::ReadDatagram(testing_support::CloseDatagram("WSJT-X")), now));
  EXPECT_FALSE(follower.Take(wsjtx_udp::ReadDatagram("garbage"), now));
  EXPECT_FALSE(follower.Take(wsjtx_udp::ReadDatagram(testing_support::WsjtxWriter().Header(3, 3, "JTDX").bytes()), now));
  EXPECT_EQ(follower.Malformed(), 1u);

  // Without --id, the first client heard by any message it reads.
  follow::Follower first;
  EXPECT_TRUE(first.Take(wsjtx_udp::ReadDatagram(testing_support::HeartbeatDatagram("MSHV")), now));
  EXPECT_FALSE(first.Take(wsjtx_udp::ReadDatagram(testing_support::CloseDatagram("WSJT-X")), now));
  EXPECT_EQ(first.Followed(), std::optional<std::string>("MSHV"));
}

TEST(TurnSchedule, HoldAndTwoDegrees) {
  using std::chrono::milliseconds;
  follow::TurnSchedule turns(milliseconds(2000));
  const Clock::time_point t0{};
  EXPECT_FALSE(turns.Due(t0));
  turns.Changed(170, t0);
  EXPECT_EQ(turns.Deadline(), t0 + milliseconds(2000));
  EXPECT_FALSE(turns.Due(t0 + milliseconds(1999)));
  EXPECT_EQ(turns.Due(t0 + milliseconds(2000)), std::optional<std::int32_t>(170));
  EXPECT_FALSE(turns.Due(t0 + milliseconds(3000)));  // once
  turns.Sent(170);

  struct Case {
    std::int32_t bearing;
    bool turns;
  };
  // Just within, at and just beyond 2 degrees of 170, and across north
  // from 359.
  for (const Case& c : {Case{172, false}, Case{168, false}, Case{173, true}, Case{167, true}}) {
    SCOPED_TRACE(c.bearing);
    turns.Changed(c.bearing, t0);
    EXPECT_EQ(turns.Due(t0 + milliseconds(2000)).has_value(), c.turns);
  }
  turns.Sent(359);
  turns.Changed(1, t0);
  EXPECT_FALSE(turns.Due(t0 + milliseconds(2000)));
  turns.Changed(2, t0);
  EXPECT_EQ(turns.Due(Clock::time_point::max()), std::optional<std::int32_t>(2));  // without the hold

  // A change replaces the turn waiting; one with no bearing cancels it.
  turns.Changed(90, t0);
  turns.Changed(std::nullopt, t0 + milliseconds(1000));
  EXPECT_FALSE(turns.Deadline());
  EXPECT_FALSE(turns.Due(t0 + milliseconds(5000)));
  EXPECT_EQ(follow::BearingDifference(0, 360), 0);
  EXPECT_EQ(follow::BearingDifference(10, 350), 20);
  EXPECT_EQ(follow::BearingDifference(0, 180), 180);
}

// ---- Decodes ------------------------------------------------------------

TEST(StationOfDecode, MessageTexts) {
  struct Case {
    std::string message;
    std::string station;  // "CALL SQUARE", or empty for none
  };
  const Case cases[] = {
      {"CQ DL1ABC JO62", "DL1ABC JO62"},
      {"CQ EU DL1ABC JO62", "DL1ABC JO62"},
      {"CQ TEST DL1ABC JO62", "DL1ABC JO62"},
      {"OZ1OWN DL1ABC JO62", "DL1ABC JO62"},
      {"OZ1OWN DL1ABC R JO62", "DL1ABC JO62"},
      {"CQ DL1ABC/P JO62", "DL1ABC/P JO62"},
      {"CQ <PJ4/K1ABC> FK52", "PJ4/K1ABC FK52"},
      {"<OZ1OWN> DL1ABC JO62", "DL1ABC JO62"},
      {"CQ DL1ABC JO62   ", "DL1ABC JO62"},
      {"CQ DL1ABC JO62 a3", "DL1ABC JO62"},
      {"CQ DL1ABC JO62 ?", "DL1ABC JO62"},
      {"CQ DL1ABC JO62  q0 ", "DL1ABC JO62"},
      // No grid at the end, or none that counts.
      {"OZ1OWN DL1ABC -12", ""},
      {"OZ1OWN DL1ABC R-12", ""},
      {"OZ1OWN DL1ABC RR73", ""},
      {"OZ1OWN DL1ABC RRR", ""},
      {"OZ1OWN DL1ABC 73", ""},
      {"CQ DL1ABC JO62 a0", ""},
      {"CQ DL1ABC JO62 a3 ?", ""},  // one mark only
      {"CQ DL1ABC JO62QM", ""},
      {"cq dl1abc jo62", ""},
      {"CQ JO62", ""},
      {"JO62", ""},
      {"<...> JO62", ""},
      {"TNX 73 GL", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.message + "\"");
    const auto decoded = follow::StationOfDecode(c.message);
    EXPECT_EQ(decoded ? decoded->call + " " + decoded->square : "", c.station);
  }
}

TEST(WorkedSquares, BandsOfFrequencies) {
  struct Case {
    std::uint64_t hz;
    std::string band;
  };
  const Case cases[] = {{144174000, "144 MHz"}, {50313000, "50 MHz"},       {70154000, "70 MHz"},
                        {432065000, "432 MHz"}, {1296065000, "1,3 GHz"},    {10368100000ull, "10 GHz"},
                        {14074000, ""},         {149000000, ""},           {0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(follow::BandOfHz(c.hz), c.band);
  }
}

TEST(WorkedSquares, FromLogs) {
  TempDir dir;
  WriteBytes(dir.File("log.adi"),
             "WSJT-X ADIF Export<eoh>\n"
             "<call:6>DL1ABC <gridsquare:6>jo62qm <band:2>2m <eor>\n"
             "<call:6>SM5XYZ <gridsquare:4>JO89 <freq:7>432.174 <eor>\n"
             "<call:5>W1ABC <vucc_grids:9>FN31,FN41 <band:2>6M <eor>\n"
             "<call:6>EA8ABC <gridsquare:4>IL18 <band:3>20m <eor>\n"
             "<call:6>OK1ABC <gridsquare:3>JO7 <band:2>2m <eor>\n");
  WriteBytes(dir.File("contest.edi"),
             "[REG1TEST;1]\nPCall=OZ1OWN\nPWWLo=JO65FR\nPBand=1296 MHz\n[QSORecords;1]\n"
             "240302;1412;LZ2XYZ;1;59;001;59;003;;KN22TK;103;;N;;\n");
  WriteBytes(dir.File("calls.txt"), "DL1ABC,JO62QM\n");
  follow::WorkedSquares worked;
  ASSERT_TRUE(worked.ReadLog(dir.File("log.adi")));
  ASSERT_TRUE(worked.ReadLog(dir.File("contest.edi")));
  struct Case {
    std::optional<std::string> band;
    std::string square;
    bool worked;
  };
  const Case cases[] = {
      {"144 MHz", "JO62", true},  {"432 MHz", "JO62", false}, {std::nullopt, "JO62", true},
      {"432 MHz", "JO89", true},  {"50 MHz", "FN31", true},   {"50 MHz", "FN41", true},
      {"", "IL18", true},         {"144 MHz", "IL18", false}, {"1,3 GHz", "KN22", true},
      {"144 MHz", "KN22", false}, {std::nullopt, "JO70", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.band.value_or("any band") + " " + c.square);
    EXPECT_EQ(worked.Worked(c.band, c.square), c.worked);
  }
  EXPECT_EQ(worked.Size(), 6u);

  const vistrum::FileResult list = worked.ReadLog(dir.File("calls.txt"));
  EXPECT_EQ(list.reason(), dir.File("calls.txt") + " is a call list, not an ADIF, ADX or EDI log");
  const vistrum::FileResult missing = worked.ReadLog(dir.File("none.adi"));
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.reason().find("none.adi"), std::string::npos);
}

}  // namespace
