// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cross-checking the logs of one contest: each QSO held against the log of
// the station worked, band by band, as contest robots do.
//
// The logs are first scored one by one (contest/edi_score.hpp); each QSO
// is handed to a CrossCheck as it is scored, and each log when its score is
// complete; then Run() judges them all. Time and memory are linear in the
// QSOs: calls are interned once, and QSOs meet their counterparts through
// hash tables (a hash join), never through a scan per QSO.
//
// Who takes part:
//  - A log is known by its band (LogScore::band) and PCall; when two logs
//    give the same band and PCall, the first one added is the station's
//    log, and the later one is not cross-checked (duplicateOf names the
//    first; its QSOs are kNotChecked and match nothing).
//  - A QSO is matchable when it has a call (not "ERROR"), a time that
//    exists, its log's band is listed, and it is no duplicate; it is
//    cross-checked when it also counts in its own log. Calls are compared
//    in capitals, exactly: "/P" makes another station.
//
// The verdicts of a cross-checked QSO of log A with call C on band b
// (tolerance T minutes, from the rules or kDefaultTimeTolerance):
//  - kConfirmed: C's log on b has a matchable QSO with A's PCall, matched
//    to this one, within T, and what A received is what C sent: C's PWWLo
//    (when it is a 6-character locator) and C's sent serial (when C's log
//    gives one that can be read).
//  - kBustedLocator, kBustedSerial: matched within T, but the locator, else
//    the serial, that A received is not what C sent: 0 points.
//  - kTime: matched, but more than T minutes apart: 0 points for both
//    QSOs (neither clock can be trusted).
//  - kNotInLog: C sent a log for b, and no QSO of it with A is left to
//    match: 0 points.
//  - kBustedCall: C sent no log for b, but a station one edit away
//    (one character changed, added or left out) did, and has a QSO with A
//    within T not matched otherwise: 0 points; that QSO is matched to this
//    one and judged as any match (it copied right).
//  - kUnique: C sent no log for b, and no other log on b has C: counted.
//  - kNoLog: C sent no log for b, another log on b has C: counted.
// Matching is one to one: the matchable QSOs of A with C and of C with A
// pair off nearest in time first (the earlier lines first on equal
// distances), however far apart; what is left over is unmatched.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contest/edi_score.hpp"

namespace vistrum {

enum class CrossVerdict : std::uint8_t {
  kNotChecked,  // the QSO does not count in its own log
  kConfirmed,
  kBustedLocator,
  kBustedSerial,
  kTime,
  kNotInLog,
  kBustedCall,
  kUnique,
  kNoLog,
};
constexpr std::size_t kCrossVerdicts = 9;

// No QSO, no log.
constexpr std::uint32_t kCrossNone = 0xFFFFFFFFu;

// A log as the cross-check holds it.
struct CrossLog {
  std::string file;     // as given, for messages
  std::string call;     // PCall in capitals
  std::string locator;  // PWWLo in capitals
  std::string band;     // LogScore::band
  std::string section;  // PSect as written
  std::int64_t claimedPoints = -1;  // CQSOP when a whole number, else -1
  std::int64_t checkedPoints = 0;   // LogScore::points
  std::int64_t crossPoints = 0;     // after Run
  std::uint64_t qsos = 0;           // QSOs that count in the log
  std::uint64_t crossQsos = 0;      // of them, those that keep their points after Run
  // Of the log's cross-checked QSOs, how many got each verdict.
  std::uint64_t verdicts[kCrossVerdicts] = {};
  std::uint32_t duplicateOf = kCrossNone;  // the log of the same band and PCall added first
  std::uint32_t firstQso = 0, endQso = 0;  // its QSOs, [firstQso, endQso)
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
};

// What the cross-check found for a QSO.
struct CrossResult {
  CrossVerdict verdict = CrossVerdict::kNotChecked;
  // The QSO it is matched to (kCrossNone when none).
  std::uint32_t other = kCrossNone;
  // The log of the station worked: for kNotInLog, and for kBustedCall the
  // log of the right call (kCrossNone when C sent none).
  std::uint32_t otherLog = kCrossNone;
  std::int64_t minutes = 0;  // the other QSO's time minus this one's, when matched
  std::int64_t points = 0;   // after the cross-check
};

class CrossCheck {
 public:
  // `tolerance` in minutes, 0 ... kMaxTimeTolerance.
  explicit CrossCheck(std::int64_t tolerance);
  ~CrossCheck();  // out of line: Tables is complete only there
  CrossCheck(const CrossCheck&) = delete;
  CrossCheck& operator=(const CrossCheck&) = delete;

  // A QSO of the log being read, as scored. Throws std::bad_alloc when
  // memory runs out or more than 2^24 distinct calls or 2^16 bands come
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

  std::int64_t Tolerance() const { return tolerance_; }
  const std::vector<CrossLog>& Logs() const { return logs_; }
  const std::vector<CrossQso>& Qsos() const { return qsos_; }
  // After Run: the result of each QSO, by the index in Qsos().
  const std::vector<CrossResult>& Results() const { return results_; }
  // An interned call, in capitals.
  std::string_view Call(std::uint32_t id) const;

 private:
  struct Tables;
  std::int64_t tolerance_;
  std::vector<CrossLog> logs_;
  std::vector<CrossQso> qsos_;
  std::vector<CrossResult> results_;
  std::unique_ptr<Tables> tables_;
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

// After Run: the results tables, in order of band and section, each ranked
// by cross-checked points, then call, then the order the logs were added.
// A log that repeats another of its band and PCall is in none.
std::vector<Standing> Standings(const CrossCheck& cross);

// "kConfirmed" etc. as a word for TSV and JSON: "confirmed", "busted-locator",
// "busted-serial", "time", "not-in-log", "busted-call", "unique", "no-log",
// "not-checked".
const char* CrossVerdictName(CrossVerdict v);

}  // namespace vistrum
