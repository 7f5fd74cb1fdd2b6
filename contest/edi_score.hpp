// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checking an EDI contest log against the IARU Region 1 VHF rule: what each
// QSO scores, what the log as a whole gives, and which of the log's claims
// agree. The log is read once, as a stream (edi/edi_log.hpp); what is kept
// grows with the distinct call signs worked, never with the file.
//
// The rule (radio/iaru.hpp holds the arithmetic):
//  - A QSO counts unless its call is empty or "ERROR", its dupe field
//    (kEdiDupe) is "D", its received locator (kEdiReceivedWwl, any case) is
//    not a 6-character locator (a 4-character square is not enough, nor 5
//    or 8 characters), the own locator PWWLo is not one, or an earlier
//    QSO of the log that counts has the same call (call signs compared in
//    capitals, exactly: LZ1ABC and LZ1ABC/P are two stations) - a
//    duplicate whether the log flags it or not. One log is one band.
//  - A counting QSO scores (floor(d) + 1) x the band multiplier, d the
//    distance in km by radio::IaruDistanceKm between PWWLo and the received
//    locator; every other QSO scores 0. The multiplier is the second part of
//    CQSOs (EdiSubfield); 1 when it is missing or empty, and 1 with a warning
//    when it is not a whole number 1 ... 10000.
//  - The squares of a log are the distinct 4-character squares (the first
//    four characters of the received locator) of its counting QSOs; a
//    counting QSO is new-square when it is the first counting QSO in its
//    square, in file order.
//  - The ODX is the counting QSO of the greatest floor(d), the first one in
//    file order when several share it.
//
// What is checked, each a disagreement when it fails:
//  - each QSO's claimed points (kEdiPoints): a whole number equal to what
//    it scores; an empty field claims 0;
//  - each QSO's new-square flag (kEdiNewWwl): "N" (any case) exactly on
//    the new-square QSOs;
//  - CQSOs (first part): the number of counting QSOs; CQSOP: the sum of the
//    points; CWWLs (first part): the number of squares;
//  - CODXC "call;locator;km": a counting QSO with that call and locator
//    whose floor(d) is the ODX's, and km either that floor(d) or floor(d) + 1
//    (loggers write the distance or its km points).
// A claim that is missing from the header, or whose (first) part is empty,
// is not checked. CDXCs needs a country table: it is shown, never judged.

#include <cstdint>
#include <string>
#include <string_view>

#include "contest/contest_rules.hpp"
#include "files/byte_source.hpp"
#include "files/file_result.hpp"

namespace vistrum {

// Why a QSO scores what it scores.
enum class QsoVerdict {
  kCounts,          // scores (floor(d) + 1) x multiplier
  kNoCall,          // empty call field
  kErrorCall,       // the call "ERROR"
  kFlaggedDupe,     // the dupe field is "D"
  kBadLocator,      // the received locator is not a 6-character locator
  kBadOwnLocator,   // PWWLo is not a 6-character locator
  kDuplicate,       // an earlier counting QSO has the same call
};

// One QSO as the rule scores it. Views are valid during the sink's call.
struct QsoScore {
  std::uint64_t line = 0;
  std::string_view call;     // kEdiCall as written
  std::string_view locator;  // kEdiReceivedWwl as written
  QsoVerdict verdict = QsoVerdict::kCounts;
  std::uint64_t duplicateOf = 0;  // kDuplicate: the line of the counting QSO it repeats
  std::int64_t km = -1;           // kCounts: floor(d), 0 ... 20016; -1 otherwise
  std::int64_t points = 0;        // (km + 1) x multiplier for kCounts, else 0
  std::string_view claimedPoints;  // kEdiPoints as written
  bool pointsAgree = true;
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
  std::int64_t multiplier = 1;
  std::uint64_t records = 0;  // QSO records read
  std::uint64_t valid = 0;    // counting QSOs
  std::int64_t points = 0;    // the sum of every QSO's points
  std::uint64_t squares = 0;
  // The ODX, when some QSO counts.
  bool hasOdx = false;
  std::uint64_t odxLine = 0;
  std::string odxCall, odxLocator;  // as written
  std::int64_t odxKm = 0;           // floor(d)
  ClaimCheck claimedQsos, claimedPoints, claimedSquares, claimedOdx;
  std::string claimedDxcc;  // CDXCs as written, shown only
  // Disagreements in all: QSO points, new-square flags and header claims.
  std::uint64_t disagreements = 0;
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
// fills `score`. Fails, as ReadEdiLog does, for an input that cannot be read
// or is not an EDI log; `score` then holds what was read before.
FileResult ScoreEdiLog(ByteSource& source, ScoreSink& sink, LogScore& score);

}  // namespace vistrum
