// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checking an EDI contest log against the IARU Region 1 VHF rule: what each
// QSO scores, what the log as a whole gives, and which of the log's claims
// agree. The log is read once, as a stream (edi/edi_log.hpp); what is kept
// grows with the distinct call signs worked, never with the file.
//
// The rule (radio/iaru.hpp holds the arithmetic):
//  - A QSO counts unless its call is empty or "ERROR"; it repeats the call
//    of an earlier QSO of the log that counts (call signs compared in
//    capitals, exactly: LZ1ABC and LZ1ABC/P are two stations) - a duplicate
//    whether the log flags it D or not; its date or time does not exist or
//    lies outside the contest period; the own locator PWWLo is not a
//    6-character locator; or its received locator (kEdiReceivedWwl, any
//    case) is not one (a 4-character square is not enough, nor 5 or 8
//    characters). One log is one band. A D flag on a QSO whose call no
//    earlier counting QSO has is no duplicate: the QSO is judged as if
//    unflagged, and the log's dupeFlagOnFirst says so.
//  - Dates are YYMMDD (an 8-digit YYYYMMDD is read too, and noted), the
//    century the one that puts the year nearest the period's; times HHMM,
//    UTC. The period: the rules' (start included, end excluded); without
//    rules, from 00:00 of the first day of the header's TDate
//    ("YYYYMMDD;YYYYMMDD") to the end of its last day; with neither, no
//    QSO is outside it.
//  - A counting QSO scores (km + 1) x the band multiplier, km = floor(d),
//    d the distance in km by radio::IaruDistanceKm between PWWLo and the
//    received locator - except that d within kTieKm of a whole number n
//    gives km = n (loggers and checkers compute d in double; a distance
//    that is a whole number on the 111.2 km sphere may come out a hair
//    below it). A claim made with either reading agrees. Every other QSO
//    scores 0.
//  - The multiplier: with rules that list bands, the band's (a log of a
//    band they do not list is not scored: bandListed false, every QSO
//    kBandNotListed); otherwise the second part of CQSOs (EdiSubfield), 1
//    when it is missing or empty, and 1 with a warning when it is not a
//    whole number 1 ... 10000.
//  - The squares of a log are the distinct 4-character squares (the first
//    four characters of the received locator) of its counting QSOs; a
//    counting QSO is new-square when it is the first counting QSO in its
//    square, in file order.
//  - The ODX is the counting QSO of the greatest km, the first one in file
//    order when several share it.
//
// What is checked. Disagreements change the score or contradict it:
//  - each QSO's claimed points (kEdiPoints): a whole number equal to what
//    it scores; an empty field claims 0;
//  - CQSOs (first part): the number of counting QSOs; CQSOP: the sum of the
//    points, each tie read either way (points - k x multiplier, k from 0 to
//    the ties); CWWLs (first part): the number of squares; CExcs (first part):
//    the number of distinct received exchanges (kEdiReceivedExchange, in
//    capitals, not empty) of counting QSOs; with rules that list the band,
//    CQSOs's second part (when given): the band multiplier;
//  - CODXC "call;locator;km": a counting QSO with that call and locator
//    whose km is the ODX's, and km either that km or km + 1 (loggers write
//    the distance or its km points);
//  - a band the rules do not list.
// Notes are said but change nothing: new-square flags (kEdiNewWwl, "N" in
// any case, exactly on the new-square QSOs; not checked at all, one note,
// when the log writes no N flag), a D flag on a first contact, and the
// lenient readings (Leniency) - each kind of these counted once per log.
// A claim that is missing from the header, or whose (first) part is empty,
// is not checked. CDXCs needs a country table: it is shown, never judged.

#include <cstdint>
#include <string>
#include <string_view>

#include "edi/edi_log.hpp"
#include "contest/contest_rules.hpp"
#include "files/byte_source.hpp"
#include "files/file_result.hpp"

namespace vistrum {

// A distance within this many km of a whole number n has km = n.
constexpr double kTieKm = 1e-9;

// Why a QSO scores what it scores.
enum class QsoVerdict {
  kCounts,          // scores (km + 1) x multiplier
  kNoCall,          // empty call field
  kErrorCall,       // the call "ERROR"
  kFlaggedDupe,     // flagged D, and an earlier counting QSO has the same call
  kBadDate,         // the date is no YYMMDD (or YYYYMMDD) that exists
  kBadTime,         // the time is no HHMM that exists (0000 ... 2359)
  kOutsidePeriod,   // before the period's start or at or after its end
  kBadLocator,      // the received locator is not a 6-character locator
  kBadOwnLocator,   // PWWLo is not a 6-character locator
  kDuplicate,       // unflagged, an earlier counting QSO has the same call
  kBandNotListed,   // the rules do not list the log's band
};

// The readings the check makes of fields that are not as the format
// writes them, where the reading is certain; each kind is a note.
enum Leniency : std::size_t {
  kEightDigitDate = 0,  // "20160508": read as 160508
  kPaddedField,         // a date, time or serial with blanks around it
  kSerialWithMark,      // "011/": the serial 11, the marks after it dropped
  kReportAndSerial,     // "59011" in a report field, its serial field empty: 59 and 011
  kLeniencies,
};

// How often a log needed a reading, and where first.
struct LeniencyCount {
  std::uint64_t count = 0;
  std::uint64_t firstLine = 0;
};

// One QSO as the rule scores it. Views are valid during the sink's call.
struct QsoScore {
  std::uint64_t line = 0;
  std::string_view call;     // kEdiCall as written
  std::string_view locator;  // kEdiReceivedWwl as written
  QsoVerdict verdict = QsoVerdict::kCounts;
  std::uint64_t duplicateOf = 0;  // kDuplicate: the line of the counting QSO it repeats
  std::int64_t km = -1;           // kCounts: floor(d) or the tie's n, 0 ... 20016; -1 otherwise
  // kCounts: floor(d), below km by 1 when d lies a hair under a whole number.
  std::int64_t floorKm = -1;
  std::int64_t points = 0;        // (km + 1) x multiplier for kCounts, else 0
  std::string_view claimedPoints;  // kEdiPoints as written
  bool pointsAgree = true;
  // The claim is km x multiplier: floor(d) without the +1 (a disagreement).
  bool claimsWithoutPlusOne = false;
  // The QSO's time in minutes since 1970-01-01 00:00 UTC (UtcMinute), -1
  // when its date or time does not exist.
  std::int64_t minute = -1;
  std::string_view date, time;  // kEdiDate and kEdiTime as written
  // Serial numbers as read (leading zeros dropped), -1 when a field holds
  // none that can be read.
  std::int64_t sentSerial = -1, receivedSerial = -1;
  // kBadLocator with an empty locator field: the field that holds a
  // 6-character locator instead (kEdiFieldCount when none does) and its text.
  std::size_t locatorField = kEdiFieldCount;
  std::string_view locatorFieldText;
  bool dupeFlagOnFirst = false;  // flagged D, yet no earlier counting QSO has its call
  bool newSquare = false;   // the rule's new-square QSO
  // The line of the first counting QSO in its square, for a counting QSO
  // that is new-square (its own line) or flagged N (0 otherwise).
  std::uint64_t squareLine = 0;
  bool flaggedNew = false;  // kEdiNewWwl is "N"
};

// A header claim as written, and whether it agrees.
struct ClaimCheck {
  bool present = false;   // the header holds it, its (first) part not empty
  std::uint64_t line = 0;  // its header line
  // The claim as written: the first part of CQSOs and CWWLs, the whole
  // value of CQSOP and CODXC.
  std::string text;
  bool agrees = true;     // always true when not present
};

// What the whole log gives and claims.
struct LogScore {
  std::string call;          // PCall as written
  std::string ownLocator;    // PWWLo as written
  std::string band;          // PBand named by EdiBandName
  std::string section;       // PSect as written
  std::int64_t multiplier = 1;
  // Where the multiplier comes from: the rules' band, or the log's CQSOs.
  bool multiplierFromRules = false;
  bool bandListed = true;    // false: the rules list bands, not this one
  // The period QSOs are judged against (UtcMinute, start included, end
  // excluded), and where it comes from.
  bool hasPeriod = false, periodFromRules = false;
  std::int64_t periodStart = 0, periodEnd = 0;
  std::uint64_t tdateLine = 0;  // the TDate line, 0 when none
  std::string tdate;            // as written
  std::uint64_t records = 0;  // QSO records read
  std::uint64_t valid = 0;    // counting QSOs
  std::int64_t points = 0;    // the sum of every QSO's points
  std::uint64_t ties = 0;     // counting QSOs whose km is above floor(d)
  std::uint64_t squares = 0;
  // The ODX, when some QSO counts.
  bool hasOdx = false;
  std::uint64_t odxLine = 0;
  std::string odxCall, odxLocator;  // as written
  std::int64_t odxKm = 0;           // km
  std::int64_t odxFloorKm = 0;      // floor(d)
  ClaimCheck claimedQsos, claimedPoints, claimedSquares, claimedOdx;
  std::uint64_t exchanges = 0;  // distinct received exchanges of counting QSOs
  ClaimCheck claimedExchanges;  // CExcs's first part
  // With rules that list the band: CQSOs's second part, against the band's.
  ClaimCheck claimedMultiplier;
  std::string claimedDxcc;  // CDXCs as written, shown only
  std::string contestName;  // TName as written, shown only
  // Disagreements in all: QSO points, header claims, a band not listed.
  std::uint64_t disagreements = 0;
  std::uint64_t pointsDisagreements = 0;  // of them, QSO points
  std::uint64_t withoutPlusOne = 0;       // of those, claims of floor(d) without the +1
  // Notes in all: new-square flags, D flags on first contacts, leniencies.
  std::uint64_t notes = 0;
  std::uint64_t flaggedNew = 0;        // QSOs flagged N
  bool newSquareFlagsChecked = true;   // false: the log writes no N flag, and some QSO counts
  std::uint64_t flagDisagreements = 0;  // new-square flags that disagree (when checked)
  LeniencyCount dupeFlagOnFirst;        // D flags on first contacts
  LeniencyCount leniency[kLeniencies];
};

// The receiver of a log's QSOs, in file order, and of warnings.
class ScoreSink {
 public:
  virtual ~ScoreSink() = default;
  // Every QSO record, scored.
  virtual void Qso(const QsoScore& qso) = 0;
  // A warning of the reader (edi/edi_log.hpp) or of the check (an own
  // locator the rule cannot use, a multiplier out of range, a header claim
  // given twice, a record count that differs from [QSORecords;N]): line 0
  // for the file as a whole; one line of text, words quoted.
  virtual void Problem(std::uint64_t line, std::string message) = 0;
};

// Reads the EDI log from `source`, hands each QSO and warning to `sink` and
// fills `score`, by the contest's `rules` when given (nullptr: none).
// Fails, as ReadEdiLog does, for an input that cannot be read or is not an
// EDI log; `score` then holds what was read before.
FileResult ScoreEdiLog(ByteSource& source, ScoreSink& sink, LogScore& score, const ContestRules* rules = nullptr);

}  // namespace vistrum
