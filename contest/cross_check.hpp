// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cross-checking the logs of one contest: each QSO held against the other
// side's log, band by band, judged on the evidence both logs give, as an
// experienced contest manager reads them.
//
// The logs are first scored one by one (contest/edi_score.hpp); each QSO
// is handed to a CrossCheck as it is scored, and each log when its score is
// complete; then Run() judges them all. Time and memory are linear in the
// QSOs: calls are interned once, QSOs meet their counterparts through hash
// tables (a hash join) and near calls through their NearKeys
// (contest/near_calls.hpp), never through a scan per QSO.
//
// Who takes part:
//  - A log is known by its band (LogScore::band) and PCall; when two logs
//    give the same band and PCall, the first one added is the station's
//    log, and the later one is not cross-checked (duplicateOf names the
//    first; its QSOs are kNotChecked and match nothing).
//  - A QSO is matchable when it has a call (not "ERROR"), a time that
//    exists, its log's band is listed, and it is no duplicate; it is
//    cross-checked when it also counts in its own log. Calls are compared
//    in capitals without surrounding blanks; with portable = lenient, by
//    their CallBase.
//  - Check logs (ContestRules::Section) are cross-checked as any log, and
//    confirm others' QSOs, but are never ranked.
//
// Matching a QSO of log A (PCall a) with call c on band b (tolerance T):
//  - An exact pair: a QSO of c's log with a. A candidate at any distance in
//    time.
//  - A near pair: a QSO of a log whose PCall is c or near c, with a or a
//    call near a, not both exact. A candidate only within T on
//    clock-corrected times, and when at least one serial is what the other
//    side sent (both when neither call is exact; a missing serial supports
//    nothing). It stands only when each side that wrote a near call is
//    judged a busted call on it (below).
//  - Candidates are taken best first, each QSO once: exact before near,
//    then serials agreeing both ways, then the received locators that are
//    the sender's PWWLo (two, one, none), then the nearest in time, then
//    the earlier QSOs.
//  - A log's PCall may be the one that is wrong: when at least three
//    partner logs, and more than half of those with a counterpart, wrote it
//    with the same suffix added or dropped (CallBase equal), serials as
//    sent both ways, their QSOs pair with this log as exact pairs and the
//    log's heardAs names the call they wrote (with strict portable rules
//    only; lenient rules pair them anyway, and heardAs still says so).
//
// Clock runs: a run of log A is A's exact pairs beyond T, serials agreeing
// both ways, whose offsets (the other time minus A's) lie within T of their
// median, with two or more different partners. A's clock was off for the
// run when more than half of those partners each match more than half of
// their other QSOs that have counterparts (exact pairs) within T: then A's
// QSOs in the run are kTime, and the partners' QSOs in those pairs are
// judged as if on time. A's other exact pairs beyond T whose offsets lie
// within T of the median, their serials not agreeing, join the run
// (however far apart in time; the clock was off for them too, a serial
// miscopied there is A's error, and the partner keeps its QSO). A near
// pair may meet on times corrected by the median for A's QSOs from the
// run's first minute less T to its last plus T (as logged or corrected,
// whichever is nearer); when A wrote the exact call and only the corrected
// times meet, A's QSO joins the run. A QSO that does not count in A's log
// bears a run out but is not one of its QSOs (run.qsos).
//
// The verdicts of a cross-checked QSO, from its own side:
//  - kConfirmed: matched in c's log, and A copied c's call, c's PWWLo (when
//    it is a 6-character locator) and the serial c sent (when c's log
//    gives one that can be read).
//  - kBustedCall: A wrote a near call: the counterpart is in the log of c'
//    near c, and the locator A received is c''s PWWLo and the serial A
//    received is what c' sent; or one of the two is, and c is no station of
//    its own (it sent no log for b, and no other log has it at the locator
//    A logged). Else no bust: the QSO is judged as one with c.
//  - kBustedLocator, kBustedSerial: matched, a copy differs from what was
//    sent. `errors` holds every error of the QSO (call, locator, serial);
//    the verdict is the first of them. 0 points, less `penalty` x points.
//  - kTime: an exact pair beyond T, not excused by a clock run of the
//    other log: 0 points for both sides.
//  - kNotInLog: c sent a log for b, and no QSO there, nor in a near call's
//    log, is a counterpart: 0 points.
//  - kUnique: c sent no log, is in no other log on b, and no near call's
//    log holds a counterpart: counted (unless unique = zero).
//  - kNoLog: c sent no log, another log on b has it: counted (unless
//    no-log = zero).
// A duplicate that claims points (kEdiPoints) takes dupePenalty x its
// claim off the log's total (it stays kNotChecked).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contest/contest_rules.hpp"
#include "contest/edi_score.hpp"

namespace vistrum {

// The verdicts, in the order of the table below.
enum class CrossVerdict : std::uint8_t {
  kConfirmed,
  kUnique,
  kNoLog,
  kNotInLog,
  kBustedCall,
  kBustedLocator,
  kBustedSerial,
  kTime,
  kNotChecked,  // the QSO does not count in its own log
};
constexpr std::size_t kCrossVerdicts = 9;

// A verdict as every output form writes it. Which verdicts keep their
// points is the judgement's: confirmed always, unique and no-log as the
// rules say (ContestRules::uniqueCounts, noLogCounts).
struct CrossVerdictWords {
  CrossVerdict verdict;
  const char* words;    // in text: "NIL", "busted call", "no log"
  const char* name;     // in TSV, and in JSON with "_" for "-": "not-in-log"
  const char* meaning;  // for a person: "not in the other log"
};

// The verdicts, one row each, in the enum's order: the totals of a log are
// written in this order, kNotChecked (the last) left out.
extern const CrossVerdictWords kCrossVerdictTable[kCrossVerdicts];
inline const CrossVerdictWords& CrossWordsOf(CrossVerdict v) {
  return kCrossVerdictTable[static_cast<std::size_t>(v)];
}

// The errors a matched QSO's copy can hold, in the order they are named.
enum CrossError : std::uint8_t { kCallError = 1, kLocatorError = 2, kSerialError = 4 };

// No QSO, no log.
constexpr std::uint32_t kCrossNone = 0xFFFFFFFFu;

// A log as the cross-check holds it.
struct CrossLog {
  std::string file;     // as given, for messages
  std::string call;     // PCall in capitals
  std::string locator;  // PWWLo in capitals
  std::string band;     // LogScore::band
  std::string psect;    // PSect as written
  // The section PSect puts it in (ContestRules::Section): its name, whether
  // it is a check log, and false when the rules declare sections and PSect
  // is in none of them.
  std::string section;
  bool checkLog = false, sectionDeclared = true;
  std::int64_t claimedPoints = -1;  // CQSOP when a whole number, else -1
  std::int64_t checkedPoints = 0;   // LogScore::points
  // After Run: the points kept less the penalties; may be below 0.
  std::int64_t crossPoints = 0;
  std::int64_t penalties = 0;       // after Run: the points the penalties take
  std::uint64_t qsos = 0;           // QSOs that count in the log
  std::uint64_t crossQsos = 0;      // of them, those that keep their points after Run
  // Of the log's cross-checked QSOs, how many got each verdict.
  std::uint64_t verdicts[kCrossVerdicts] = {};
  std::uint32_t duplicateOf = kCrossNone;  // the log of the same band and PCall added first
  std::uint32_t firstQso = 0, endQso = 0;  // its QSOs, [firstQso, endQso)
  // After Run: the call most partners wrote for this log's PCall, a suffix
  // added or dropped, when enough did (see above); empty otherwise; and how
  // many partner logs wrote it.
  std::string heardAs;
  std::uint32_t heardBy = 0;
};

// A QSO as the cross-check holds it.
struct CrossQso {
  std::uint32_t log = 0;
  std::uint32_t call = 0;         // interned: CrossCheck::Call
  std::uint64_t line = 0;
  std::int64_t minute = -1;       // UtcMinute
  std::int64_t points = 0;        // as scored in its log
  std::int32_t sentSerial = -1, receivedSerial = -1;
  char locator[6] = {};           // received, in capitals; all 0 when not a 6-character locator
  bool matchable = false, counts = false;
  bool duplicate = false;         // kDuplicate or kFlaggedDupe

  // The received locator as text: its 6 characters, or empty when none.
  std::string_view Locator() const { return {locator, locator[0] == 0 ? 0u : 6u}; }
};

// What the cross-check found for a QSO.
struct CrossResult {
  CrossVerdict verdict = CrossVerdict::kNotChecked;
  std::uint8_t errors = 0;  // CrossError bits
  // The QSO it is matched to (kCrossNone when none).
  std::uint32_t other = kCrossNone;
  // The log of the station worked: for kNotInLog c's log, for a match the
  // other QSO's log (kCrossNone otherwise).
  std::uint32_t otherLog = kCrossNone;
  // The clock run of its own log (ClockRuns()) it lies in, kCrossNone when
  // none.
  std::uint32_t run = kCrossNone;
  std::int64_t minutes = 0;  // the other QSO's time minus this one's, when matched
  std::int64_t points = 0;   // kept after the cross-check: the QSO's points or 0
  std::int64_t penalty = 0;  // taken off its log's total besides (0 or more)
};

// A duplicate that claims points (kEdiPoints a whole number above 0), for
// the dupe penalty.
struct CrossDuplicate {
  std::uint32_t qso = 0;          // its index in Qsos()
  std::uint64_t duplicateOf = 0;  // QsoScore::duplicateOf: 0 when it is flagged D
  std::int64_t claimed = 0;
};

// A run of a log's QSOs whose clock was off (see above).
struct CrossClockRun {
  std::uint32_t log = 0;
  std::int64_t minutes = 0;          // the median offset: the partners' time minus this log's
  std::int64_t first = 0, last = 0;  // UtcMinute of the log's first and last QSO in the run
  std::uint64_t firstLine = 0;       // the line of the first
  std::uint32_t qsos = 0;
};

class CrossCheck {
 public:
  // Judges by `rules`: the time tolerance (minutes, 0 ...
  // kMaxTimeTolerance), no-log, unique, portable, the penalties and the
  // sections.
  explicit CrossCheck(const ContestRules& rules);
  ~CrossCheck();  // out of line: Tables is complete only there
  CrossCheck(const CrossCheck&) = delete;
  CrossCheck& operator=(const CrossCheck&) = delete;

  // A QSO of the log being read, as scored. Throws std::bad_alloc when
  // memory runs out or more than 2^24 distinct calls or 2^15 bands come
  // (as do FinishLog and Run).
  void AddQso(const QsoScore& q);
  // The log whose QSOs were added since the last FinishLog, scored as
  // `score`, read from `file`.
  void FinishLog(const LogScore& score, std::string file);
  // Forgets the QSOs added since the last FinishLog (a log that failed).
  void DropLog();
  // Judges every log finished (QSOs added after the last FinishLog are
  // dropped); call once.
  void Run();

  std::int64_t Tolerance() const;
  const ContestRules& Rules() const;
  const std::vector<CrossLog>& Logs() const;
  const std::vector<CrossQso>& Qsos() const;
  // After Run: the result of each QSO, by the index in Qsos().
  const std::vector<CrossResult>& Results() const;
  // After Run: the clock runs, by log, then by offset.
  const std::vector<CrossClockRun>& ClockRuns() const;
  // The duplicates that claim points, in the order of Qsos().
  const std::vector<CrossDuplicate>& Duplicates() const;
  // An interned call, in capitals.
  std::string_view Call(std::uint32_t id) const;

 private:
  // The logs, the QSOs, the tables that join them and the phases of Run.
  struct State;
  std::unique_ptr<State> state_;
};

// One results table of a contest: the logs of one band and section (as
// their PBand and PSect name them), best first.
struct Standing {
  std::string band, section;
  struct Entry {
    std::uint32_t log;   // index in Logs()
    std::size_t place;   // from 1; logs of equal points share a place
  };
  std::vector<Entry> entries;
};

// After Run: the results tables, in order of band and section (as
// CrossLog::section names it), each ranked by cross-checked points, then
// call, then the order the logs were added. Check logs and a log that
// repeats another of its band and PCall are in none.
std::vector<Standing> Standings(const CrossCheck& cross);

}  // namespace vistrum
