// SPDX-License-Identifier: GPL-3.0-or-later
// Cross-checking the logs of a contest: a generated contest whose true QSOs
// are known, with one fault of each kind injected, must give exactly those
// findings; and the matching's boundaries one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "contest/cross_check.hpp"
#include "contest/edi_score.hpp"
#include "files/byte_source.hpp"
#include "tests/support/contest_generator.hpp"
#include "text/text.hpp"

namespace {

using testing_support::Contest;
using testing_support::ContestQso;
using vistrum::CrossCheck;
using vistrum::CrossVerdict;

// The scored QSOs of one log, their views' texts kept.
class Feed : public vistrum::ScoreSink {
 public:
  // The three vectors share one index: calls[i] and locators[i] are the texts belonging to
  // rows[i]. The views inside rows must not be read after the log is scored until they are pointed
  // at these copies.
  std::vector<vistrum::QsoScore> rows;
  std::vector<std::string> calls, locators;  // the views' texts, kept
  void Qso(const vistrum::QsoScore& q) override {
    rows.push_back(q);
    calls.emplace_back(q.call);
    locators.emplace_back(q.locator);
  }
  // Problem texts are dropped; CrossCheckLogs looks at the number of disagreements in the LogScore
  // instead.
  void Problem(std::uint64_t, std::string) override {}
};

// Scores each log and feeds it to `cross`, then runs it; with `agreeing`,
// every log's claims must agree.
void CrossCheckLogs(const std::vector<std::pair<std::string, std::string>>& logs, CrossCheck& cross,
                    bool agreeing = true) {
  // For each log the order is score, add its QSOs, then FinishLog with that log's score and name.
  // A failed ASSERT returns from this function only, so the caller goes on with a cross-check that
  // was never run, and the test is already marked as failed.
  for (const auto& [name, bytes] : logs) {
    Feed feed;
    vistrum::LogScore score;
    vistrum::MemorySource source(bytes, 0, name);
    const vistrum::FileResult read = vistrum::ScoreEdiLog(source, feed, score);
    ASSERT_TRUE(read) << read.reason();
    if (agreeing) {
      ASSERT_EQ(score.disagreements, 0u) << name;
    }
    for (std::size_t i = 0; i < feed.rows.size(); ++i) {
      // The views are set only now that the log is read to its end. While calls and locators were
      // still growing, a reallocation could have moved short strings and left earlier views
      // dangling.
      vistrum::QsoScore q = feed.rows[i];
      q.call = feed.calls[i];
      q.locator = feed.locators[i];
      cross.AddQso(q);
    }
    cross.FinishLog(score, name);
  }
  // Run waits for the last log, because a QSO in the first log may find its partner in any later
  // one.
  cross.Run();
}

// Every finding but kConfirmed and kNotChecked, as "LOGGER CALL: verdict".
std::vector<std::string> Findings(const CrossCheck& cross) {
  // Qsos() and Results() run in parallel, one result for each QSO. A QSO's call is looked up
  // through cross.Call, and its log through cross.Logs().
  std::vector<std::string> out;
  for (std::size_t i = 0; i < cross.Qsos().size(); ++i) {
    const vistrum::CrossResult& r = cross.Results()[i];
    if (r.verdict == CrossVerdict::kConfirmed || r.verdict == CrossVerdict::kNotChecked) continue;
    const vistrum::CrossQso& q = cross.Qsos()[i];
    out.push_back(cross.Logs()[q.log].call + " " + std::string(cross.Call(q.call)) + ": " +
                  vistrum::CrossVerdictName(r.verdict));
  }
  // Sorting makes the comparison independent of the order of logs and QSOs; the expected list must
  // be sorted in the same way. Equal lines are kept, so the number of findings is compared too.
  std::sort(out.begin(), out.end());
  return out;
}

// The bytes are indexed by station, including those that send no log, so silent stations are
// skipped here rather than removed from the contest, which would shift the indexes.
std::vector<std::pair<std::string, std::string>> Logs(const Contest& c) {
  std::vector<std::pair<std::string, std::string>> logs;
  const std::vector<std::string> bytes = c.Logs();
  for (std::size_t s = 0; s < c.stations.size(); ++s) {
    if (c.stations[s].sendsLog) logs.emplace_back(c.FileName(s), bytes[s]);
  }
  return logs;
}

// The faults are put into the contest's data before Logs(c) writes it out, and the expected
// findings are built from the same records. Anything found beyond them is a false finding, and
// anything absent is a missed fault.
TEST(CrossCheck, AGeneratedContestGivesExactlyItsInjectedFaults) {
  Contest c = testing_support::GenerateContest(32, 0.5, 2016);
  // The last two of the 32 stations are taken, so that an index below 30 is a station that sends
  // its log.
  const std::size_t missing = 30, unique = 31;
  const auto& st = c.stations;
  // The unique station worked by station 0 only, at 10:00 into the contest;
  // station 30 sends no log.
  c.stations[missing].sendsLog = false;
  // Neither station 30 nor 31 sends a log. What separates no-log from unique is how many logs hold
  // the call, not whether the station sent one.
  c.stations[unique].sendsLog = false;
  // All generated QSOs of this station go first, so that the one added below is the only place its
  // call appears.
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
  // This must come before the references into c.qsos are taken below, since push_back may move the
  // elements.
  c.qsos.push_back(u);

  // Six QSOs between stations that send logs, before 16:40 into the period
  // (so that a 15-minute shift stays inside it), each for one fault.
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < c.qsos.size() && picked.size() < 6; ++i) {
    const ContestQso& q = c.qsos[i];
    if (q.b < missing && q.a != 0 && q.minuteA < 1000) picked.push_back(i);
  }
  // The six indexes are used without further checks, so a contest giving fewer must stop here.
  ASSERT_EQ(picked.size(), 6u);
  ContestQso& nil = c.qsos[picked[0]];
  ContestQso& call = c.qsos[picked[1]];
  ContestQso& locator = c.qsos[picked[2]];
  ContestQso& serial = c.qsos[picked[3]];
  ContestQso& late = c.qsos[picked[4]];
  ContestQso& near = c.qsos[picked[5]];
  // The QSO stays in A's log but is left out of B's, so A's copy has nothing to match.
  nil.inB = false;
  std::string busted = call.callOfB;
  // The last character moves up by one, or from Z back to Y: one edit, as a busted call needs. The
  // finding carries the call as A wrote it, so the expected list uses busted and not the station's
  // real call.
  busted.back() = busted.back() == 'Z' ? 'Y' : static_cast<char>(busted.back() + 1);
  call.callOfB = busted;
  // The sixth character of a locator ends at X, so X goes down to W and the locator stays valid
  // while still differing from the true one.
  locator.locatorOfB[5] = locator.locatorOfB[5] == 'X' ? 'W' : static_cast<char>(locator.locatorOfB[5] + 1);
  serial.receivedByA += 10;
  late.minuteA += 11;  // past the 10 minutes
  near.minuteA += 10;  // at the tolerance: no finding

  // Six faults plus the unique give seven lines, though near adds none: a time fault shows in both
  // logs, as neither copy finds a partner. The other faults count against the one log that holds
  // the wrong or unmatched copy.
  std::vector<std::string> expected = {
      st[nil.a].call + " " + st[nil.b].call + ": not-in-log",
      st[call.a].call + " " + busted + ": busted-call",
      st[locator.a].call + " " + st[locator.b].call + ": busted-locator",
      st[serial.a].call + " " + st[serial.b].call + ": busted-serial",
      st[late.a].call + " " + st[late.b].call + ": time",
      st[late.b].call + " " + st[late.a].call + ": time",
      st[0].call + " " + st[unique].call + ": unique",
  };
  // How often station 30 was worked depends on the generated contest, so its findings are counted
  // from the data, whichever side of the QSO it is on.
  std::size_t noLog = 0;
  for (const ContestQso& q : c.qsos) {
    if (q.b == missing) expected.push_back(st[q.a].call + " " + st[missing].call + ": no-log"), ++noLog;
    if (q.a == missing) expected.push_back(st[q.b].call + " " + st[missing].call + ": no-log"), ++noLog;
  }
  // With a single QSO the station would be in one log only and would be judged unique, not no-log.
  ASSERT_GE(noLog, 2u);
  std::sort(expected.begin(), expected.end());

  // The shifts of 10 and 11 minutes above are written for this default; if it changes, they must
  // change with it.
  CrossCheck cross(vistrum::kDefaultTimeTolerance);
  CrossCheckLogs(Logs(c), cross);
  EXPECT_EQ(Findings(cross), expected);

  // Every other QSO is confirmed, and the points lost are those of the
  // QSOs found at fault.
  std::size_t confirmed = 0, counting = 0;
  std::int64_t lost = 0;
  for (std::size_t i = 0; i < cross.Qsos().size(); ++i) {
    const vistrum::CrossResult& r = cross.Results()[i];
    // Counts only the QSOs that take part in the cross-check, and is the total that confirmed and
    // findings must add up to.
    counting += cross.Qsos()[i].counts;
    confirmed += r.verdict == CrossVerdict::kConfirmed;
    lost += cross.Qsos()[i].points - r.points;
  }
  // Each counting QSO is either confirmed or one of the expected findings, which also shows that
  // the QSO shifted by exactly 10 minutes was confirmed.
  EXPECT_EQ(confirmed + expected.size(), counting);
  std::int64_t checked = 0, crossed = 0;
  for (const vistrum::CrossLog& l : cross.Logs()) {
    checked += l.checkedPoints;
    crossed += l.crossPoints;
    // The generated claims agree with the scoring, so the difference between checked and crossed
    // points comes from the cross-check alone.
    EXPECT_EQ(l.claimedPoints, l.checkedPoints) << l.call;
  }
  EXPECT_EQ(checked - crossed, lost);
  // Without this, a cross-check that never took points away would pass the equality above as 0
  // equals 0.
  EXPECT_GT(lost, 0);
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

// A record at `time` with `call`, `locator`, sent and received serials;
// points left empty (the claims are not what is tested here).
std::string Rec(const std::string& time, const std::string& call, const std::string& locator, const std::string& sent,
                const std::string& received) {
  // Rec("1400", "QB2BBB", "JO20BB", "001", "005") gives
  // "240302;1400;QB2BBB;1;59;001;59;005;;JO20BB;;;;;". The date is fixed, so a QSO on the second
  // day has to be written out by hand.
  return "240302;" + time + ";" + call + ";1;59;" + sent + ";59;" + received + ";;" + locator + ";;;;;";
}

// The verdicts and minutes follow the order in which the QSOs were added: log by log, and within a
// log as recorded. Unlike findings, verdicts also hold the confirmed and not-checked QSOs.
struct Outcome {
  std::vector<std::string> findings;
  std::vector<CrossVerdict> verdicts;
  std::vector<std::int64_t> minutes;
};

Outcome CrossRun(const std::vector<std::pair<std::string, std::string>>& logs) {
  CrossCheck cross(vistrum::kDefaultTimeTolerance);
  Outcome o;
  // The records leave their points empty, so the claims are not required to agree with the scoring
  // here.
  CrossCheckLogs(logs, cross, false);
  o.findings = Findings(cross);
  for (const vistrum::CrossResult& r : cross.Results()) {
    o.verdicts.push_back(r.verdict);
    o.minutes.push_back(r.minutes);
  }
  return o;
}

// A's copying faults cost A alone, while a time fault costs both. With QB2BBB/P no log was sent
// under that call and only A has it, so it is unique; being two characters longer than QB2BBB it
// is no busted call either, and B's QSO with A is left without a partner. In the case with B's two
// QSOs, the one at 12:00 does not count, and A's at 14:00 matches the one at 14:02.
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
      {"/P is another station", {Rec("1400", b + "/P", lb, "001", "005")}, {Rec("1400", a, la, "005", "001")},
       {V::kUnique, V::kNotInLog}},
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
      {"the locator is checked before the serial", {Rec("1400", b, "JO20BC", "001", "006")},
       {Rec("1400", a, la, "005", "001")}, {V::kBustedLocator, V::kConfirmed}},
      {"B's first QSO with A does not count: the nearer one matches",
       {Rec("1400", b, lb, "001", "005")}, {Rec("1200", a, "JN18", "003", "001"), Rec("1402", a, la, "005", "001")},
       {V::kConfirmed, V::kNotChecked, V::kConfirmed}},
      {"one to one: A's later QSO with B is a duplicate and matches nothing",
       {Rec("1400", b, lb, "001", "005"), Rec("1500", b, lb, "002", "005")}, {Rec("1400", a, la, "005", "001")},
       {V::kConfirmed, V::kNotChecked, V::kConfirmed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file order fixes the order of the expected verdicts: all of A's QSOs, then B's.
    const Outcome o = CrossRun({{"a.edi", Log(a, la, c.logA)}, {"b.edi", Log(b, lb, c.logB)}});
    EXPECT_EQ(o.verdicts, c.verdicts);
  }
}

// B's copy is at 14:03, inside the tolerance, so only the spelling decides. With one edit A gets
// the busted call and B is still confirmed, as the two QSOs are paired. With two edits they are
// not paired: A's call is in no other log, and B's QSO is not in A's. Q2BBBB against QB2BBB
// differs in the second and third characters, hence two edits.
TEST(CrossCheck, BustedCallsAreOneEditAway) {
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
      {"the /P left out", "QB2BBB", "QB2BBB/", V::kBustedCall, V::kConfirmed},
      {"two changed: a unique and a NIL", "QB2BCC", "QB2BBB", V::kUnique, V::kNotInLog},
      {"two characters swapped are two edits", "Q2BBBB", "QB2BBB", V::kUnique, V::kNotInLog},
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
  // The verdict is not time on either side: that one needs the calls to match exactly, and here
  // only a near call is 11 minutes away.
  EXPECT_EQ(late.verdicts, (std::vector<V>{V::kUnique, V::kNotInLog}));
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

// The two QSOs with QC3CCC are an hour apart and in different logs: for no-log it is enough that a
// second log has the call, at whatever time.
TEST(CrossCheck, NoLogAndUnique) {
  using V = CrossVerdict;
  // C sends no log; A and B both work it: no log for both. D is worked by
  // A only: unique.
  const Outcome o = CrossRun({{"a.edi", Log("QA1AAA", "JN18AA", {Rec("1400", "QC3CCC", "JO30CC", "001", "001"),
                                                             Rec("1410", "QD4DDD", "JO40DD", "002", "001")})},
                         {"b.edi", Log("QB2BBB", "JO20BB", {Rec("1500", "QC3CCC", "JO30CC", "001", "002")})}});
  EXPECT_EQ(o.verdicts, (std::vector<V>{V::kNoLog, V::kUnique, V::kNoLog}));
}

TEST(CrossCheck, ALogSentTwiceIsCheckedOnce) {
  using V = CrossVerdict;
  const std::string a = "QA1AAA", b = "QB2BBB", la = "JN18AA", lb = "JO20BB";
  const Outcome o = CrossRun({{"a.edi", Log(a, la, {Rec("1400", b, lb, "001", "005")})},
                         {"b.edi", Log(b, lb, {Rec("1400", a, la, "005", "001")})},
                         {"b2.edi", Log(b, lb, {Rec("1400", a, la, "005", "001")})}});
  // The first file under a call is the one that is checked. The QSO in b2.edi is not checked, and
  // it neither disturbs the pair already made nor counts as a fault.
  EXPECT_EQ(o.verdicts, (std::vector<V>{V::kConfirmed, V::kConfirmed, V::kNotChecked}));
}

}  // namespace
