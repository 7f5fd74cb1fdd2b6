// SPDX-License-Identifier: GPL-3.0-or-later
// Cross-checking the logs of a contest: generated contests whose true QSOs
// are known, with faults injected, must give exactly those findings; and
// the matching, the evidence for a busted call, the penalties and the
// sections one by one on hand-made logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "contest/contest_rules.hpp"
#include "contest/cross_check.hpp"
#include "contest/edi_score.hpp"
#include "contest/near_calls.hpp"
#include "files/byte_source.hpp"
#include "tests/support/contest_generator.hpp"
#include "text/dates.hpp"
#include "text/text.hpp"

namespace {

using testing_support::Contest;
using testing_support::ContestQso;
using vistrum::ContestRules;
using vistrum::CrossCheck;
using vistrum::CrossVerdict;

// The scored QSOs of one log, their views' texts kept.
class Feed : public vistrum::ScoreSink {
 public:
  struct Row {
    vistrum::QsoScore q;
    std::string call, locator, claimed;
  };
  std::vector<Row> rows;
  void Qso(const vistrum::QsoScore& q) override {
    rows.push_back({q, std::string(q.call), std::string(q.locator), std::string(q.claimedPoints)});
  }
  void Problem(std::uint64_t, std::string) override {}
};

using Logs = std::vector<std::pair<std::string, std::string>>;

// Scores each log and feeds it to `cross`, then runs it; with `agreeing`,
// every log's claims must agree.
void CrossCheckLogs(const Logs& logs, CrossCheck& cross, bool agreeing = true) {
  for (const auto& [name, bytes] : logs) {
    Feed feed;
    vistrum::LogScore score;
    vistrum::MemorySource source(bytes, 0, name);
    const vistrum::FileResult read = vistrum::ScoreEdiLog(source, feed, score);
    ASSERT_TRUE(read) << read.reason();
    if (agreeing) {
      ASSERT_EQ(score.disagreements, 0u) << name;
    }
    for (Feed::Row& row : feed.rows) {
      row.q.call = row.call;
      row.q.locator = row.locator;
      row.q.claimedPoints = row.claimed;
      cross.AddQso(row.q);
    }
    cross.FinishLog(score, name);
  }
  cross.Run();
}

// Every finding but kConfirmed and kNotChecked, as "LOGGER CALL: verdict",
// the errors after a busted verdict's name when there are more than one.
std::vector<std::string> Findings(const CrossCheck& cross) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < cross.Qsos().size(); ++i) {
    const vistrum::CrossResult& r = cross.Results()[i];
    if (r.verdict == CrossVerdict::kConfirmed || r.verdict == CrossVerdict::kNotChecked) continue;
    const vistrum::CrossQso& q = cross.Qsos()[i];
    std::string finding = cross.Logs()[q.log].call + " " + std::string(cross.Call(q.call)) + ": " +
                          vistrum::CrossWordsOf(r.verdict).name;
    if ((r.errors & (r.errors - 1)) != 0) {
      for (const auto& [bit, name] : {std::pair<int, const char*>{vistrum::kCallError, " call"},
                                      {vistrum::kLocatorError, " locator"}, {vistrum::kSerialError, " serial"}}) {
        if (r.errors & bit) finding += name;
      }
    }
    if (r.run != vistrum::kCrossNone) finding += " (clock)";
    out.push_back(finding);
  }
  std::sort(out.begin(), out.end());
  return out;
}

Logs LogsOf(const Contest& c) {
  Logs logs;
  const std::vector<std::string> bytes = c.Logs();
  for (std::size_t s = 0; s < c.stations.size(); ++s) {
    if (c.stations[s].sendsLog) logs.emplace_back(c.FileName(s), bytes[s]);
  }
  return logs;
}

TEST(CrossCheck, AGeneratedContestGivesExactlyItsInjectedFaults) {
  Contest c = testing_support::GenerateContest(32, 0.5, 2016);
  const std::size_t missing = 30, unique = 31;
  const auto& st = c.stations;
  // The unique station worked by station 0 only, at 10:00 into the contest;
  // station 30 sends no log.
  c.stations[missing].sendsLog = false;
  c.stations[unique].sendsLog = false;
  c.qsos.erase(std::remove_if(c.qsos.begin(), c.qsos.end(),
                              [&](const ContestQso& q) { return q.a == unique || q.b == unique; }),
               c.qsos.end());
  ContestQso u;
  u.a = 0;
  u.b = unique;
  u.minuteA = u.minuteB = 600;
  u.callOfB = st[unique].call;
  u.locatorOfB = st[unique].locator;
  u.callOfA = st[0].call;
  u.locatorOfA = st[0].locator;
  u.sentByA = 999;
  u.receivedByA = 1;
  u.inB = false;
  c.qsos.push_back(u);

  // Six QSOs between stations that send logs, before 16:40 into the period
  // (so that a 15-minute shift stays inside it), each for one fault.
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < c.qsos.size() && picked.size() < 6; ++i) {
    const ContestQso& q = c.qsos[i];
    if (q.b < missing && q.a != 0 && q.minuteA < 1000) picked.push_back(i);
  }
  ASSERT_EQ(picked.size(), 6u);
  ContestQso& nil = c.qsos[picked[0]];
  ContestQso& call = c.qsos[picked[1]];
  ContestQso& locator = c.qsos[picked[2]];
  ContestQso& serial = c.qsos[picked[3]];
  ContestQso& late = c.qsos[picked[4]];
  ContestQso& near = c.qsos[picked[5]];
  nil.inB = false;
  std::string busted = call.callOfB;
  busted.back() = busted.back() == 'Z' ? 'Y' : static_cast<char>(busted.back() + 1);
  call.callOfB = busted;
  locator.locatorOfB[5] = locator.locatorOfB[5] == 'X' ? 'W' : static_cast<char>(locator.locatorOfB[5] + 1);
  serial.receivedByA += 10;
  late.minuteA += 11;  // past the 10 minutes
  near.minuteA += 10;  // at the tolerance: no finding

  std::vector<std::string> expected = {
      st[nil.a].call + " " + st[nil.b].call + ": not-in-log",
      st[call.a].call + " " + busted + ": busted-call",
      st[locator.a].call + " " + st[locator.b].call + ": busted-locator",
      st[serial.a].call + " " + st[serial.b].call + ": busted-serial",
      st[late.a].call + " " + st[late.b].call + ": time",
      st[late.b].call + " " + st[late.a].call + ": time",
      st[0].call + " " + st[unique].call + ": unique",
  };
  std::size_t noLog = 0;
  for (const ContestQso& q : c.qsos) {
    if (q.b == missing) expected.push_back(st[q.a].call + " " + st[missing].call + ": no-log"), ++noLog;
    if (q.a == missing) expected.push_back(st[q.b].call + " " + st[missing].call + ": no-log"), ++noLog;
  }
  ASSERT_GE(noLog, 2u);
  std::sort(expected.begin(), expected.end());

  CrossCheck cross{ContestRules{}};
  CrossCheckLogs(LogsOf(c), cross);
  EXPECT_EQ(Findings(cross), expected);

  // Every other QSO is confirmed, and the points lost are those of the
  // QSOs found at fault.
  std::size_t confirmed = 0, counting = 0;
  std::int64_t lost = 0;
  for (std::size_t i = 0; i < cross.Qsos().size(); ++i) {
    const vistrum::CrossResult& r = cross.Results()[i];
    counting += cross.Qsos()[i].counts;
    confirmed += r.verdict == CrossVerdict::kConfirmed;
    lost += cross.Qsos()[i].points - r.points;
  }
  EXPECT_EQ(confirmed + expected.size(), counting);
  std::int64_t checked = 0, crossed = 0;
  for (const vistrum::CrossLog& l : cross.Logs()) {
    checked += l.checkedPoints;
    crossed += l.crossPoints;
    EXPECT_EQ(l.claimedPoints, l.checkedPoints) << l.call;
  }
  EXPECT_EQ(checked - crossed, lost);
  EXPECT_GT(lost, 0);
  EXPECT_TRUE(cross.ClockRuns().empty());
}

// A generated contest to inject faults into: 30 stations that send logs,
// and room to add more.
class InjectedContest : public ::testing::Test {
 protected:
  InjectedContest() : c(testing_support::GenerateContest(30, 0.4, 2024)) {}

  // A station added with `call`, a locator of its own, sending a log.
  std::size_t AddStation(const std::string& call, const std::string& locator) {
    testing_support::ContestStation s;
    s.call = call;
    s.locator = locator;
    c.stations.push_back(s);
    return c.stations.size() - 1;
  }
  // The first QSO of station `a` (any from 10 when a is 0) with a station
  // from 10 to 29, before 21:40 into the contest, not picked before.
  std::size_t Pick(std::size_t a = 0) {
    for (std::size_t i = 0; i < c.qsos.size(); ++i) {
      const ContestQso& q = c.qsos[i];
      if (used.count(i) == 0 && (a == 0 ? q.a >= 10 : q.a == a) && q.b >= 10 && q.b < 30 && q.minuteA < 1300) {
        used.insert(i);
        return i;
      }
    }
    ADD_FAILURE() << "no QSO left to pick";
    return 0;
  }
  std::string Call(std::size_t s) const { return c.stations[s].call; }
  std::vector<std::string> Check(const ContestRules& rules = {}) {
    cross = std::make_unique<CrossCheck>(rules);
    CrossCheckLogs(LogsOf(c), *cross);
    return Findings(*cross);
  }

  Contest c;
  std::set<std::size_t> used;
  std::unique_ptr<CrossCheck> cross;
};

TEST_F(InjectedContest, NearCallsBlameTheSideThatMiscopied) {
  // Two neighbouring letters swapped, and a /P dropped: the side that wrote
  // it has a busted call, the other side is confirmed.
  const std::size_t swapped = Pick();
  const std::size_t portable = AddStation("QP7PPP/P", "JO41PP");
  for (std::size_t s = 10; s < 14; ++s) c.Add(portable, s, 100 + 20 * static_cast<int>(s));
  const std::size_t dropped = c.qsos.size() - 1;
  c.Number();
  std::string& written = c.qsos[swapped].callOfA;
  std::swap(written[1], written[2]);  // a letter and a digit: never alike
  c.qsos[dropped].callOfA = "QP7PPP";
  const std::string swappedFinding = Call(c.qsos[swapped].b) + " " + written + ": busted-call";
  std::vector<std::string> expected = {swappedFinding, Call(13) + " QP7PPP: busted-call"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Check(), expected);
  // Lenient rules: the /P makes no other station.
  ContestRules lenient;
  lenient.portableLenient = true;
  EXPECT_EQ(Check(lenient), (std::vector<std::string>{swappedFinding}));
}

TEST_F(InjectedContest, APCallWithoutTheSuffixItsPartnersHeard) {
  // The log says QM8MMM; its five partners all heard QM8MMM/P.
  const std::size_t m = AddStation("QM8MMM/P", "JO52MM");
  for (std::size_t s = 10; s < 15; ++s) c.Add(m, s, 200 + 30 * static_cast<int>(s));
  c.Number();
  c.stations[m].pcall = "QM8MMM";
  for (const ContestRules& rules : {ContestRules{}, [] {
         ContestRules r;
         r.portableLenient = true;
         return r;
       }()}) {
    SCOPED_TRACE(rules.portableLenient ? "lenient" : "strict");
    EXPECT_EQ(Check(rules), std::vector<std::string>{});
    const vistrum::CrossLog& log = cross->Logs()[m];
    EXPECT_EQ(log.call, "QM8MMM");
    EXPECT_EQ(log.heardAs, "QM8MMM/P");
    EXPECT_EQ(log.heardBy, 5u);
  }
  // Two partners are not enough: theirs are busted calls (strict rules).
  c.qsos.erase(c.qsos.end() - 3, c.qsos.end());
  c.Number();
  EXPECT_EQ(Check(), (std::vector<std::string>{Call(10) + " QM8MMM/P: busted-call",
                                                Call(11) + " QM8MMM/P: busted-call"}));
  EXPECT_EQ(cross->Logs()[m].heardAs, "");
}

TEST_F(InjectedContest, ADecoyThatIsAStationOfItsOwnIsNoBust) {
  // QD9DDE sends no log but is worked by three logs at its own locator; its
  // call is near that of QD9DDD, which sends one. Station 10's QSO with the
  // decoy coincides with a QSO QD9DDD claims with station 10 that 10 has
  // not logged, one serial alike: no busted call, the decoy's QSO is "no
  // log", QD9DDD's a NIL.
  const std::size_t decoy = AddStation("QD9DDE", "KN08DE");
  const std::size_t near = AddStation("QD9DDD", "JO10DD");
  const std::size_t withDecoy = c.Add(10, decoy, 700);
  c.Add(11, decoy, 710);
  c.Add(12, decoy, 720);
  const std::size_t claimed = c.Add(10, near, 700);
  c.Add(near, 13, 800);
  c.stations[decoy].sendsLog = false;
  c.Number();
  c.qsos[claimed].inA = false;
  c.qsos[claimed].sentByB = c.qsos[withDecoy].sentByB;  // QD9DDD's serial as the decoy's
  c.qsos[claimed].receivedByB = c.qsos[withDecoy].sentByA + 1;
  std::vector<std::string> expected = {Call(10) + " QD9DDE: no-log", Call(11) + " QD9DDE: no-log",
                                       Call(12) + " QD9DDE: no-log", "QD9DDD " + Call(10) + ": not-in-log"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Check(), expected);
}

TEST_F(InjectedContest, AnExactAndANearCandidateAtTheSameMinute) {
  // Station 20 works 21 at 12:00; QN21.. near 21's call logs 20 at the same
  // minute with the serials 20 and 21 exchanged: the exact pair wins, the
  // near log's QSO is a NIL.
  const std::size_t q = Pick();
  std::string nearCall = Call(c.qsos[q].b);
  nearCall.back() = nearCall.back() == 'Z' ? 'Y' : static_cast<char>(nearCall.back() + 1);
  const std::size_t n = AddStation(nearCall, "JO33NN");
  const std::size_t copy = c.Add(c.qsos[q].a, n, c.qsos[q].minuteA);
  c.Add(n, 11, 900);
  c.Number();
  c.qsos[copy].inA = false;
  c.qsos[copy].sentByB = c.qsos[q].sentByB;
  c.qsos[copy].receivedByB = c.qsos[q].sentByA;
  EXPECT_EQ(Check(), (std::vector<std::string>{nearCall + " " + Call(c.qsos[q].a) + ": not-in-log"}));
}

TEST_F(InjectedContest, ClockRuns) {
  // Station 15 logs six QSOs an hour late (local time for UTC) against six
  // partners whose clocks agree with everyone else. In them, by minute, 15
  // writes a 4-character locator for the second (that QSO does not count in
  // its log), a near call for the third (a near pair only on the corrected
  // time), and miscopies the serial of the last; the fourth partner writes
  // a near call of 15. One clock run of four, 15's four QSOs score 0, 15's
  // near call and the fourth partner's are busted calls, the other
  // partners keep theirs.
  std::size_t late[] = {Pick(15), Pick(15), Pick(15), Pick(15), 0, 0};
  const auto byMinute = [&](std::size_t x, std::size_t y) { return c.qsos[x].minuteA < c.qsos[y].minuteA; };
  std::sort(std::begin(late), std::begin(late) + 4, byMinute);
  // Two more with stations 15 has not worked, between the first and the last.
  std::size_t fresh = 10;
  for (const std::size_t k : {4, 5}) {
    while (fresh == 15 || std::any_of(c.qsos.begin(), c.qsos.end(), [&](const ContestQso& q) {
             return (q.a == 15 && q.b == fresh) || (q.a == fresh && q.b == 15);
           })) {
      ++fresh;
    }
    ASSERT_LT(fresh, 30u);
    late[k] = c.Add(15, fresh, (c.qsos[late[0]].minuteA + c.qsos[late[3]].minuteA) / 2 + static_cast<int>(k));
  }
  std::sort(std::begin(late), std::end(late), byMinute);
  // A run of three whose partners no third log confirms: three stations
  // that work only station 16, 16 logging each 45 minutes early.
  std::vector<std::size_t> lonely;
  const char* calls[] = {"QL0AAA", "QL1BBB", "QL2CCC"};
  for (int k = 0; k < 3; ++k) lonely.push_back(c.Add(16, AddStation(calls[k], "JN50LL"), 300 + 100 * k));
  // A lone offset: station 17 logs one QSO 30 minutes late.
  const std::size_t lone = Pick(17);
  c.Number();
  for (const std::size_t i : late) c.qsos[i].minuteA += 60;
  const auto nearOf = [](std::string call) {
    call.back() = call.back() == 'Z' ? 'Y' : static_cast<char>(call.back() + 1);
    return call;
  };
  c.qsos[late[1]].locatorOfB.resize(4);
  c.qsos[late[2]].callOfB = nearOf(c.qsos[late[2]].callOfB);
  c.qsos[late[3]].callOfA = nearOf(c.qsos[late[3]].callOfA);
  c.qsos[late[5]].receivedByA += 5;
  for (const std::size_t i : lonely) c.qsos[i].minuteA -= 45;
  c.qsos[lone].minuteA += 30;
  std::vector<std::string> expected;
  for (const std::size_t i : {late[0], late[3], late[4], late[5]}) {
    expected.push_back(Call(15) + " " + Call(c.qsos[i].b) + ": time (clock)");
  }
  expected.push_back(Call(15) + " " + c.qsos[late[2]].callOfB + ": busted-call");
  expected.push_back(Call(c.qsos[late[3]].b) + " " + c.qsos[late[3]].callOfA + ": busted-call");
  for (const std::size_t i : lonely) {
    expected.push_back(Call(16) + " " + Call(c.qsos[i].b) + ": time");
    expected.push_back(Call(c.qsos[i].b) + " " + Call(16) + ": time");
  }
  expected.push_back(Call(17) + " " + Call(c.qsos[lone].b) + ": time");
  expected.push_back(Call(c.qsos[lone].b) + " " + Call(17) + ": time");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Check(), expected);
  ASSERT_EQ(cross->ClockRuns().size(), 1u);
  const vistrum::CrossClockRun& run = cross->ClockRuns()[0];
  EXPECT_EQ(run.log, 15u);
  EXPECT_EQ(run.minutes, -60);
  EXPECT_EQ(run.qsos, 4u);
  // The last QSO joined the run by its offset alone: the run ends with it.
  EXPECT_EQ(run.last, vistrum::UtcMinute(2024, 3, 2, 14, 0) + c.qsos[late[5]].minuteA);
}

TEST_F(InjectedContest, ARecordWithTwoErrors) {
  ContestQso& q = c.qsos[Pick()];
  q.locatorOfB[4] = q.locatorOfB[4] == 'A' ? 'B' : 'A';
  q.receivedByA += 7;
  EXPECT_EQ(Check(), (std::vector<std::string>{Call(q.a) + " " + Call(q.b) + ": busted-locator locator serial"}));
}

TEST_F(InjectedContest, SectionsInSeveralSpellingsAndACheckLog) {
  const char* spellings[] = {"SINGLE", "single", "Single-Op", "SOSB", "MULTI", "Multi"};
  for (std::size_t s = 0; s < 6; ++s) c.stations[s].psect = spellings[s];
  c.stations[6].psect = "CHECK LOG";
  c.stations[7].psect = "CHECKLOG";
  c.stations[8].psect = "ROOKIE";
  ContestRules rules;
  rules.sections = {{"Single operator", {"SINGLE", "SINGLE-OP", "SOSB"}, 1}, {"Multi operator", {"MULTI"}, 2}};
  rules.hasCheckLogs = true;
  rules.checkLogs.psects = {"CHECK LOG", "CHECKLOG"};
  // The check logs confirm others' QSOs: no finding at all.
  EXPECT_EQ(Check(rules), std::vector<std::string>{});
  const std::vector<vistrum::Standing> tables = vistrum::Standings(*cross);
  std::vector<std::string> names;
  std::size_t ranked = 0;
  for (const vistrum::Standing& t : tables) {
    names.push_back(t.section);
    ranked += t.entries.size();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Multi operator", "ROOKIE", "Single operator"}));
  EXPECT_EQ(ranked, 28u);
  EXPECT_FALSE(cross->Logs()[8].sectionDeclared);
  EXPECT_TRUE(cross->Logs()[6].checkLog);
  // Without section blocks, spellings fold (case, "-" and "_" as blanks)
  // and a text holding CHECK is a check log.
  Check();
  names.clear();
  for (const vistrum::Standing& t : vistrum::Standings(*cross)) names.push_back(t.section);
  EXPECT_EQ(names, (std::vector<std::string>{"MULTI", "ROOKIE", "SINGLE", "SINGLE OP", "SOSB"}));
}

// Two or three hand-made logs of 144 MHz, their QSOs at 2024-03-02 hh:mm.
std::string Log(const std::string& call, const std::string& locator, const std::vector<std::string>& records) {
  // TDate covers both days of the contest, so that a QSO just after midnight still lies in the
  // period. The record count in the section head is taken from the list.
  std::string log = "[REG1TEST;1]\nTDate=20240302;20240303\nPCall=" + call + "\nPWWLo=" + locator +
                    "\nPBand=144 MHz\n[QSORecords;" + std::to_string(records.size()) + "]\n";
  for (const std::string& r : records) log += r + "\n";
  return log;
}

// A record at `time` with `call`, `locator`, sent and received serials and
// claimed points (empty: the claims are not what is tested).
std::string Rec(const std::string& time, const std::string& call, const std::string& locator, const std::string& sent,
                const std::string& received, const std::string& points = "") {
  return "240302;" + time + ";" + call + ";1;59;" + sent + ";59;" + received + ";;" + locator + ";" + points + ";;;;";
}

struct Outcome {
  std::vector<std::string> findings;
  std::vector<CrossVerdict> verdicts;
  std::vector<std::int64_t> minutes, points;
  std::vector<vistrum::CrossLog> logs;
};

Outcome CrossRun(const Logs& logs, const ContestRules& rules = {}) {
  CrossCheck cross(rules);
  Outcome o;
  CrossCheckLogs(logs, cross, false);
  o.findings = Findings(cross);
  for (const vistrum::CrossResult& r : cross.Results()) {
    o.verdicts.push_back(r.verdict);
    o.minutes.push_back(r.minutes);
  }
  for (const vistrum::CrossQso& q : cross.Qsos()) o.points.push_back(q.points);
  o.logs = cross.Logs();
  return o;
}

TEST(CrossCheck, MatchingOneByOne) {
  using V = CrossVerdict;
  const std::string a = "QA1AAA", b = "QB2BBB", la = "JN18AA", lb = "JO20BB";
  struct Case {
    const char* what;
    std::vector<std::string> logA, logB;
    std::vector<V> verdicts;  // A's QSOs, then B's
  } cases[] = {
      {"both right", {Rec("1400", b, lb, "001", "005")}, {Rec("1400", a, la, "005", "001")},
       {V::kConfirmed, V::kConfirmed}},
      {"case and blanks do not matter", {Rec("1400", " qb2bbb ", "jo20bb", "001", "005")},
       {Rec("1400", a, la, "005", "1")}, {V::kConfirmed, V::kConfirmed}},
      // Formerly "/P is another station": a unique and a NIL.
      {"a /P added is a busted call", {Rec("1400", b + "/P", lb, "001", "005")}, {Rec("1400", a, la, "005", "001")},
       {V::kBustedCall, V::kConfirmed}},
      {"10 minutes apart is within", {Rec("1400", b, lb, "001", "005")}, {Rec("1410", a, la, "005", "001")},
       {V::kConfirmed, V::kConfirmed}},
      {"11 minutes apart is not", {Rec("1400", b, lb, "001", "005")}, {Rec("1411", a, la, "005", "001")},
       {V::kTime, V::kTime}},
      {"across midnight", {"240302;2355;" + b + ";1;59;001;59;005;;" + lb + ";;;;;"},
       {"240303;0003;" + a + ";1;59;005;59;001;;" + la + ";;;;;"}, {V::kConfirmed, V::kConfirmed}},
      {"a serial B did not send", {Rec("1400", b, lb, "001", "006")}, {Rec("1400", a, la, "005", "001")},
       {V::kBustedSerial, V::kConfirmed}},
      {"B gives no sent serial: not judged", {Rec("1400", b, lb, "001", "006")}, {Rec("1400", a, la, "", "001")},
       {V::kConfirmed, V::kConfirmed}},
      {"no serial received", {Rec("1400", b, lb, "001", "")}, {Rec("1400", a, la, "005", "001")},
       {V::kBustedSerial, V::kConfirmed}},
      {"the locator is named before the serial", {Rec("1400", b, "JO20BC", "001", "006")},
       {Rec("1400", a, la, "005", "001")}, {V::kBustedLocator, V::kConfirmed}},
      {"B's first QSO with A does not count: the nearer one matches",
       {Rec("1400", b, lb, "001", "005")}, {Rec("1200", a, "JN18", "003", "001"), Rec("1402", a, la, "005", "001")},
       {V::kConfirmed, V::kNotChecked, V::kConfirmed}},
      {"serials agreeing outrank the nearer time",
       {Rec("1400", b, lb, "001", "005")}, {Rec("1400", a, "JN18", "009", "009"), Rec("1405", a, la, "005", "001")},
       {V::kConfirmed, V::kNotChecked, V::kConfirmed}},
      {"one to one: A's later QSO with B is a duplicate and matches nothing",
       {Rec("1400", b, lb, "001", "005"), Rec("1500", b, lb, "002", "005")}, {Rec("1400", a, la, "005", "001")},
       {V::kConfirmed, V::kNotChecked, V::kConfirmed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = CrossRun({{"a.edi", Log(a, la, c.logA)}, {"b.edi", Log(b, lb, c.logB)}});
    EXPECT_EQ(o.verdicts, c.verdicts);
  }
}

TEST(CrossCheck, BustedCallsAreNearCalls) {
  using V = CrossVerdict;
  const std::string a = "QA1AAA", la = "JN18AA", lb = "JO20BB";
  struct Case {
    const char* what;
    std::string written, sender;  // A's copy of B's call; B's PCall
    V verdictA, verdictB;
  } cases[] = {
      {"one changed", "QB2BBC", "QB2BBB", V::kBustedCall, V::kConfirmed},
      {"one added", "QB2BBBB", "QB2BBB", V::kBustedCall, V::kConfirmed},
      {"one left out", "QB2BB", "QB2BBB", V::kBustedCall, V::kConfirmed},
      {"the / left out", "QB2BBB", "QB2BBB/", V::kBustedCall, V::kConfirmed},
      {"the /P left out", "QB2BBB", "QB2BBB/P", V::kBustedCall, V::kConfirmed},
      {"/M for /P", "QB2BBB/M", "QB2BBB/P", V::kBustedCall, V::kConfirmed},
      {"/MM for /P", "QB2BBB/MM", "QB2BBB/P", V::kBustedCall, V::kConfirmed},
      {"/3 added", "QB2BBB/3", "QB2BBB", V::kBustedCall, V::kConfirmed},
      // Formerly "two characters swapped are two edits": a unique and a NIL.
      {"two neighbouring characters swapped", "Q2BBBB", "QB2BBB", V::kBustedCall, V::kConfirmed},
      {"two changed: a unique and a NIL", "QB2BCC", "QB2BBB", V::kUnique, V::kNotInLog},
      {"two characters apart swapped: a unique and a NIL", "QBBB2B", "QB2BBB", V::kUnique, V::kNotInLog},
      {"/QRP is no suffix", "QB2BBB/QRP", "QB2BBB", V::kUnique, V::kNotInLog},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = CrossRun({{"a.edi", Log(a, la, {Rec("1400", c.written, lb, "001", "005")})},
                                {"b.edi", Log(c.sender, lb, {Rec("1403", a, la, "005", "001")})}});
    EXPECT_EQ(o.verdicts, (std::vector<V>{c.verdictA, c.verdictB}));
  }
  // Beyond the tolerance a near call is no busted call.
  const Outcome late = CrossRun({{"a.edi", Log(a, la, {Rec("1400", "QB2BBC", lb, "001", "005")})},
                                 {"b.edi", Log("QB2BBB", lb, {Rec("1411", a, la, "005", "001")})}});
  EXPECT_EQ(late.verdicts, (std::vector<V>{V::kUnique, V::kNotInLog}));
}

TEST(CrossCheck, TheExchangeDecidesABust) {
  using V = CrossVerdict;
  // A writes QB2BBC for QB2BBB at 14:00; B's QSO with A is at 14:02. C, a
  // third log, may have worked QB2BBC.
  const std::string a = "QA1AAA", la = "JN18AA", lb = "JO20BB";
  struct Case {
    const char* what;
    std::string aGot;            // A's record of QB2BBC: locator;received serial
    std::string bSent, bGot;     // B's serials in its record of A
    std::vector<std::string> c;  // C's records (C is QC3CCC at JO30CC)
    bool cSendsLog, bcLog;       // C's log is given; QB2BBC itself sends a log (empty)
    std::vector<V> verdicts;     // A's, B's, then C's and QB2BBC's
  } cases[] = {
      {"locator and serial as B sent", "JO20BB;005", "005", "001", {}, false, false, {V::kBustedCall, V::kConfirmed}},
      {"only the serial, QB2BBC no station: a bust, the locator named too", "KO11AA;005", "005", "001", {}, false,
       false, {V::kBustedCall, V::kConfirmed}},
      {"only the locator, QB2BBC no station", "JO20BB;007", "005", "001", {}, false, false,
       {V::kBustedCall, V::kConfirmed}},
      {"only the serial, but QB2BBC sent a log: no bust", "KO11AA;005", "005", "001", {}, false, true,
       {V::kNotInLog, V::kNotInLog}},
      {"only the serial, but C has QB2BBC at A's locator: no bust", "KO11AA;005", "005", "001",
       {Rec("1300", "QB2BBC", "KO11AA", "001", "001")}, true, false, {V::kNoLog, V::kNotInLog, V::kNoLog}},
      {"C has QB2BBC elsewhere: a bust", "KO11AA;005", "005", "001", {Rec("1300", "QB2BBC", "KO11AB", "001", "001")},
       true, false, {V::kBustedCall, V::kConfirmed, V::kNoLog}},
      {"neither, and no serial of A's as B got it: no candidate", "KO11AA;007", "005", "002", {}, false, false,
       {V::kUnique, V::kNotInLog}},
      {"a missing serial supports nothing", "KO11AA;", "", "", {}, false, false, {V::kUnique, V::kNotInLog}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string locator = c.aGot.substr(0, 6), serial = c.aGot.substr(7);
    Logs logs = {{"a.edi", Log(a, la, {Rec("1400", "QB2BBC", locator, "001", serial)})},
                 {"b.edi", Log("QB2BBB", lb, {Rec("1402", a, la, c.bSent, c.bGot)})}};
    if (c.cSendsLog) logs.emplace_back("c.edi", Log("QC3CCC", "JO30CC", c.c));
    if (c.bcLog) logs.emplace_back("bc.edi", Log("QB2BBC", "KO11AA", {}));
    EXPECT_EQ(CrossRun(logs).verdicts, c.verdicts);
  }
  // The locator named beside the bust.
  const Outcome both = CrossRun({{"a.edi", Log(a, la, {Rec("1400", "QB2BBC", "KO11AA", "001", "005")})},
                                 {"b.edi", Log("QB2BBB", lb, {Rec("1402", a, la, "005", "001")})}});
  EXPECT_EQ(both.findings, (std::vector<std::string>{"QA1AAA QB2BBC: busted-call call locator"}));
  // Both sides near: both serials must agree, and both are busts.
  struct Both {
    const char* what;
    std::string bGot;
    std::vector<V> verdicts;
  } near[] = {
      {"both serials", "001", {V::kBustedCall, V::kBustedCall}},
      {"one serial", "002", {V::kUnique, V::kUnique}},
  };
  for (const Both& c : near) {
    SCOPED_TRACE(c.what);
    const Outcome o = CrossRun({{"a.edi", Log(a, la, {Rec("1400", "QB2BBC", lb, "001", "005")})},
                                {"b.edi", Log("QB2BBB", lb, {Rec("1402", "QA1AAB", la, "005", c.bGot)})}});
    EXPECT_EQ(o.verdicts, c.verdicts);
  }
}

TEST(CrossCheck, NearCandidatesRanked) {
  using V = CrossVerdict;
  // A wrote QB2BBX. QB2BBB and QB2BBY both logged A: QB2BBY nearer in time
  // with one serial, QB2BBB with both. The serials win.
  const Outcome o = CrossRun({{"a.edi", Log("QA1AAA", "JN18AA", {Rec("1400", "QB2BBX", "JO20BB", "001", "005")})},
                              {"b.edi", Log("QB2BBB", "JO20BB", {Rec("1405", "QA1AAA", "JN18AA", "005", "001")})},
                              {"y.edi", Log("QB2BBY", "JO20BB", {Rec("1400", "QA1AAA", "JN18AA", "005", "009")})}});
  EXPECT_EQ(o.verdicts, (std::vector<V>{V::kBustedCall, V::kConfirmed, V::kNotInLog}));
}

TEST(CrossCheck, NearCalls) {
  struct Case {
    const char* a;
    const char* b;
    bool near;
  } cases[] = {
      {"QB2BBB", "QB2BBC", true},     {"QB2BBB", "QB2BB", true},      {"QB2BBB", "XQB2BBB", true},
      {"QB2BBB", "Q2BBBB", true},     {"QB2BBB", "QBBB2B", false},    {"QB2BBB", "QB2BBB", false},
      {"QB2BBB", "QB2BBB/P", true},   {"QB2BBB/P", "QB2BBB/AM", true}, {"QB2BBB/P", "QB2BBB/QRP", false},
      {"QB2BBB/MM", "QB2BBB", true},  {"QB2BBB/9", "QB2BBB", true},   {"QB2BBB/12", "QB2BBB", false},
      {"QB2BBB", "QB2B", false},      {"/P", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(vistrum::NearCalls(c.a, c.b), c.near);
    EXPECT_EQ(vistrum::NearCalls(c.b, c.a), c.near);
    // Near calls share a key.
    std::vector<std::uint64_t> ka, kb;
    vistrum::NearKeys(c.a, 3, ka);
    vistrum::NearKeys(c.b, 3, kb);
    const bool shared = std::any_of(ka.begin(), ka.end(),
                                    [&](std::uint64_t k) { return std::find(kb.begin(), kb.end(), k) != kb.end(); });
    if (c.near) {
      EXPECT_TRUE(shared);
    }
  }
  EXPECT_EQ(vistrum::CallBase("OE/QB2BBB/P"), "OE/QB2BBB");
  EXPECT_EQ(vistrum::CallBase("/P"), "/P");
}

// Equal texts are zero edits apart and give false, the two empty ones included. A character may be
// added on either side, so both orders of QB2BBB and QB2BB are listed.
TEST(CrossCheck, OneEditApart) {
  struct Case {
    const char* a;
    const char* b;
    bool apart;
  } cases[] = {
      {"QB2BBB", "QB2BBC", true},  {"QB2BBB", "QB2BB", true},   {"QB2BB", "QB2BBB", true},
      {"QB2BBB", "XQB2BBB", true}, {"QB2BBB", "QB2BBB", false}, {"QB2BBB", "Q2BBBB", false},
      {"QB2BBB", "QB2B", false},   {"", "Q", true},             {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(vistrum::OneEditApart(c.a, c.b), c.apart);
  }
}

TEST(CrossCheck, NoLogAndUnique) {
  using V = CrossVerdict;
  // C sends no log; A and B both work it: no log for both. D is worked by
  // A only: unique.
  const Logs logs = {{"a.edi", Log("QA1AAA", "JN18AA", {Rec("1400", "QC3CCC", "JO30CC", "001", "001", "1"),
                                                        Rec("1410", "QD4DDD", "JO40DD", "002", "001")})},
                     {"b.edi", Log("QB2BBB", "JO20BB", {Rec("1500", "QC3CCC", "JO30CC", "001", "002")})}};
  const Outcome o = CrossRun(logs);
  EXPECT_EQ(o.verdicts, (std::vector<V>{V::kNoLog, V::kUnique, V::kNoLog}));
  EXPECT_EQ(o.logs[0].crossPoints, o.logs[0].checkedPoints);
  // The rules may count them 0.
  struct Case {
    const char* what;
    bool noLog, unique;
  } cases[] = {{"no-log = zero", false, true}, {"unique = zero", true, false}, {"both zero", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContestRules rules;
    rules.noLogCounts = c.noLog;
    rules.uniqueCounts = c.unique;
    const Outcome z = CrossRun(logs, rules);
    EXPECT_EQ(z.verdicts, o.verdicts);
    EXPECT_EQ(z.logs[0].crossPoints, (c.noLog ? o.points[0] : 0) + (c.unique ? o.points[1] : 0));
    EXPECT_EQ(z.logs[1].crossPoints, c.noLog ? o.points[2] : 0);
  }
}

TEST(CrossCheck, Penalties) {
  // A busts B's locator (penalty 2: twice its points off) and claims a
  // duplicate for 100 points (dupe-penalty 10: 1000 off).
  ContestRules rules;
  rules.penalty = 2;
  rules.dupePenalty = 10;
  const Logs logs = {{"a.edi", Log("QA1AAA", "JN18AA", {Rec("1400", "QB2BBB", "JO20BC", "001", "005"),
                                                        Rec("1500", "QB2BBB", "JO20BC", "002", "006", "100"),
                                                        Rec("1600", "QB2BBB", "JO20BC", "003", "007", "0")})},
                     {"b.edi", Log("QB2BBB", "JO20BB", {Rec("1400", "QA1AAA", "JN18AA", "005", "001")})}};
  CrossCheck cross(rules);
  CrossCheckLogs(logs, cross, false);
  const std::int64_t points = cross.Qsos()[0].points;
  ASSERT_GT(points, 0);
  EXPECT_EQ(cross.Results()[0].penalty, 2 * points);
  EXPECT_EQ(cross.Results()[1].penalty, 1000);
  EXPECT_EQ(cross.Results()[2].penalty, 0);
  EXPECT_EQ(cross.Logs()[0].penalties, 2 * points + 1000);
  EXPECT_EQ(cross.Logs()[0].crossPoints, -2 * points - 1000);
  EXPECT_EQ(cross.Logs()[1].penalties, 0);
}

TEST(CrossCheck, ALogSentTwiceIsCheckedOnce) {
  using V = CrossVerdict;
  const std::string a = "QA1AAA", b = "QB2BBB", la = "JN18AA", lb = "JO20BB";
  const Outcome o = CrossRun({{"a.edi", Log(a, la, {Rec("1400", b, lb, "001", "005")})},
                              {"b.edi", Log(b, lb, {Rec("1400", a, la, "005", "001")})},
                              {"b2.edi", Log(b, lb, {Rec("1400", a, la, "005", "001")})}});
  EXPECT_EQ(o.verdicts, (std::vector<V>{V::kConfirmed, V::kConfirmed, V::kNotChecked}));
}

TEST(CrossCheck, TheVerdictTableNamesEachVerdictOnce) {
  std::set<std::string> words, names;
  for (std::size_t v = 0; v < vistrum::kCrossVerdicts; ++v) {
    const vistrum::CrossVerdictWords& row = vistrum::kCrossVerdictTable[v];
    EXPECT_EQ(static_cast<std::size_t>(row.verdict), v);
    EXPECT_TRUE(words.insert(row.words).second) << row.words;
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_NE(std::string(row.meaning), "");
  }
}

}  // namespace
