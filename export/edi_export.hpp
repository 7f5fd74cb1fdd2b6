// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// EDI (REG1TEST) contest logs written from the ADIF logs a general logger
// keeps (export/ holds this writer and the country prefix table its
// country claims count by, country_table.hpp; nothing else): the QSOs of a contest period, one log per band, every QSO's points
// and flags and every header claim computed by the contest rule that
// `vistrum-cli score` checks, so that the score of a written log agrees
// with each of its claims.
//
// What a written log holds:
//  - the header lines of the format in their usual order, TName to CODXC,
//    then [Remarks] and [QSORecords;N]; no [END; line (the format defines
//    none). Text in Windows-1252, lines ending in CR LF;
//  - the QSOs of the band inside the period (start included, end
//    excluded), ordered by time, QSOs of the same minute in input order;
//  - per QSO: date YYMMDD and time HHMM (QSO_DATE, TIME_ON), call, mode code
//    (ModeCode), RST sent and received, serials sent and received (STX and
//    SRX, or STX_STRING and SRX_STRING where they are numbers), received
//    exchange (SRX_STRING where it is not the serial), received locator
//    (GRIDSQUARE, in capitals, 8 and more characters cut to 6), the points
//    (floor(d) + 1) x the band multiplier, and the flags: N on the first
//    counting QSO of each received exchange, of each 4-character square
//    and of each country; D on a repeat of a call already worked on the
//    band (it scores 0);
//  - claims: CQSOs=counting QSOs;multiplier, CQSOP=points,
//    CWWLs=squares;0;1, CWWLB=0, CExcs=exchanges;0;1, CExcB=0,
//    CDXCs=countries;0;1, CDXCB=0 (countries empty when neither the ADIF
//    DXCC field nor a country table gave any), CToSc=CQSOP, and
//    CODXC=call;locator;km of the longest counting QSO (km is floor(d)).
// The points, new-square flags, duplicates and ODX are the contest check's
// own (ScoreEdiLog over the records written), not a second reckoning.
//
// A QSO that cannot be written whole is written as the check will judge
// it and named (ExportSink::Qso): no usable locator (points 0), a call that
// is no call sign (written as ERROR, points 0), no serial (the field empty,
// the QSO scored). A QSO without a date or time cannot be placed in the
// period and is named and left out; so is one whose own locator
// (MY_GRIDSQUARE) is given but no 6- or 8-character locator. QSOs whose
// own locator is another than PWWLo are left out and counted.
//
// Every header value, whatever gives it (the logs' STATION_CALLSIGN or
// OPERATOR, the request's call and header lines, the rules' name), is
// checked before any log is made: PCall must be a call sign by the station
// rules (CheckCallSign), no value may hold a control byte (0x00-0x1F,
// 0x7F), and no "Key=Value" line may be longer than the EDI reader reads
// (kEdiMaxLine bytes in Windows-1252). So is each record line. The first
// that fails is Build's failure, one line naming where the value comes
// from and its field; no log is made.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stations/adif_reader.hpp"
#include "contest/contest_rules.hpp"
#include "export/country_table.hpp"
#include "files/byte_source.hpp"
#include "files/file_result.hpp"

namespace vistrum {

// What to write.
struct EdiExportRequest {
  // The contest's rules: its name, period and bands with multipliers. With
  // bands listed, QSOs on other bands are left out and each band's
  // multiplier is the rules'; otherwise every multiplier is 1.
  const ContestRules* rules = nullptr;
  // The period in UtcMinute, start included, end excluded, when hasPeriod;
  // it takes the place of the rules' period. Without either, every QSO.
  bool hasPeriod = false;
  std::int64_t from = 0, to = 0;
  // A band as EdiBandName names it ("144 MHz"); empty for every band.
  std::string band;
  // PCall and PWWLo; empty: the most frequent STATION_CALLSIGN (else
  // OPERATOR) and MY_GRIDSQUARE of the QSOs taken. The caller checks a
  // PWWLo it gives; `callSource` names where a PCall given comes from, for
  // the message that refuses it ("--call", "--set PCall").
  std::string call, wwl;
  std::string callSource = "--call";
  // Further header lines, key as EdiHeaderKey gives it, in the order given
  // (by --set, as messages name them).
  std::vector<std::pair<std::string, std::string>> header;
  // Where the rules come from ("contest.ini"), for a message about the
  // contest name they give.
  std::string rulesSource;
  // The prefix table for QSOs without DXCC; may be null.
  const CountryTable* countries = nullptr;
};

// One band's log, ready to be written.
struct EdiBandLog {
  std::string band;      // "144 MHz", "1,3 GHz"
  std::string fileWord;  // the band for a file name: "144MHz", "1.3GHz"
  std::string bytes;     // the whole file
  std::uint64_t qsos = 0, counting = 0;
  std::int64_t points = 0;
  std::uint64_t squares = 0;
  std::string odx;  // "OY9JD IP62OA 1301 km", or empty
};

// Where the export's findings go.
class ExportSink {
 public:
  virtual ~ExportSink() = default;
  // A QSO that could not be written whole (or was left out), by its input
  // and its place there (ADIF: record and byte; ADX: line); `message` one
  // line, words quoted.
  virtual void Qso(const std::string& input, const InputPlace& where, std::string message) = 0;
  // A problem of an input's format, as the ADIF reader reports it.
  virtual void Format(const std::string& input, const InputPlace& where, bool error, std::string message) = 0;
  // One line about the export as a whole (QSOs left out by period, band or
  // own locator, a mode without a code, characters Windows-1252 lacks).
  virtual void Note(std::string message) = 0;
};

class EdiExport {
 public:
  explicit EdiExport(const EdiExportRequest& request);

  // Reads the QSOs of one ADIF log, or with `adx` of one ADX log (its
  // records place problems by line). Fails when the input cannot be read
  // (the records before the failure are kept).
  FileResult AddLog(ByteSource& source, bool adx, ExportSink& sink);

  // The logs, one per band that has a QSO to write, in band order. Fails
  // with one line when there is no own call or own locator to write, when
  // a header value or a record may not be written (above), or when the
  // contest check does not read a record written (naming its QSO); `logs`
  // is then empty or partial, and nothing may be written.
  FileResult Build(std::vector<EdiBandLog>& logs, ExportSink& sink);

 private:
  struct Qso {
    std::string input;
    InputPlace where;
    std::int64_t minute = -1;  // UtcMinute of QSO_DATE and TIME_ON, -1 when not both
    std::string band;          // EdiBandName of BAND or FREQ
    std::string call, mode, submode, rstSent, rstReceived;
    std::string serialSent, serialReceived, stxString, srxString;
    std::string locator, stationCall, operatorCall;
    std::string ownLocatorGiven;  // MY_GRIDSQUARE, spaces around it dropped
    bool ownLocatorSound = true;  // it is empty or a 6- or 8-character locator
    std::string ownLocator;       // its 6 characters in capitals when sound and given
    int dxcc = 0;
  };
  class Reader;
  class Building;

  EdiExportRequest request_;
  std::vector<Qso> qsos_;
};

// The REG1TEST header key `key` names (any case), in the format's spelling
// ("psect" gives "PSect"), or empty when it names none. `computed` is set
// for the keys the export computes (TDate, PBand, the claims), which a
// caller may not set.
std::string EdiHeaderKey(std::string_view key, bool& computed);

// The EDI mode code of an ADIF MODE and SUBMODE (any case): 1 SSB (also
// USB, LSB), 2 CW, 5 AM, 6 FM, 7 RTTY, 8 SSTV, 9 ATV; 0 for any other.
int ModeCode(std::string_view mode, std::string_view submode);

// A band name for a file name: spaces dropped, "," made "." ("1,3 GHz"
// gives "1.3GHz"); any byte but letters, digits and "." becomes "_".
std::string BandFileWord(std::string_view band);

}  // namespace vistrum
