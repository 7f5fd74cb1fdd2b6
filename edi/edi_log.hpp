// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// EDI (REG1TEST) contest logs, the format VHF contests in IARU Region 1
// take their logs in, read line by line in bounded memory: the reader hands
// each header line and each QSO record to a visitor as views into its line
// buffer and keeps nothing of them, so a log of a million QSOs costs no more
// memory than one of ten.
//
// The layout, as logging programs write it:
//     [REG1TEST;1]
//     TName=...            header lines Key=Value: PCall, PWWLo, PBand, TDate,
//     PWWLo=KN12PQ         the claims CQSOs, CQSOP, CWWLs, CODXC, ...
//     [Remarks]
//     free text
//     [QSORecords;2]
//     240302;1412;LZ2XYZ;1;59;001;59;003;;KN22TK;103;;N;;
//     240302;1415;YO5KLD;1;59;002;59;017;;KN17UL;550;;N;N;
//     [END;logger name]
// A QSO record's 15 fields (EdiField below) are separated by ";".
//
// What real submitted logs hold and the reader takes:
//  - Lines end in LF, CR LF or a lone CR (LineReader).
//  - Anything before the first line beginning "[REG1TEST" is skipped when
//    it is not a Key=Value line: blank lines, mail headers ("From: ...",
//    "Content-Type: text/plain; charset=..." - a key is letters and digits
//    only, so these are never header lines), a UTF-8 byte-order mark.
//  - The first line misspelt "[REGITEST;1]" or "[REGlTEST;1]" (I or l for
//    the digit 1), any case: taken as "[REG1TEST;1]", with a warning; no
//    such line at all: a warning, and Key=Value lines are read from the
//    start of the file.
//  - Keys in any case ("pwwlo"); spaces around keys, values and record
//    fields (spaces and tabs are dropped; EdiQso::padded says where); blank fields; a record ending in
//    a ";" after its 15th field (the empty 16th is no field); fewer than
//    15 fields (the missing ones are empty, with a warning) or more (the
//    extra ones are dropped, with a warning).
//  - No "[END;" line (the format defines none, and most logs have none): no
//    warning; lines after an "[END;" line are not handed on, and a
//    second "[REG1TEST" line after it or inside the records (two logs in
//    one file) ends the reading with a warning.
//  - Values as written: small letters, a "," in place of ";" between the
//    parts of a value ("CQSOs=5,2"), 5-character or empty locators are for
//    the caller to judge; EdiSubfield and EdiBandName below help.
//  - Lines longer than kEdiMaxLine bytes are skipped with a warning.
// A file is not an EDI log only when it has no "[QSORecords" line, or no
// PWWLo line with a non-empty value before it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/byte_source.hpp"
#include "files/file_result.hpp"

namespace vistrum {

// The longest line read, in bytes; a QSO record is at most about 80.
constexpr std::size_t kEdiMaxLine = 4096;

// The fields of a QSO record, numbered from 0 (the format's field n is
// index n - 1).
enum EdiField : std::size_t {
  kEdiDate = 0,         // YYMMDD
  kEdiTime = 1,         // HHMM, UTC
  kEdiCall = 2,         // the worked station; "ERROR" for a QSO the logger could not log
  kEdiMode = 3,         // mode code 0-9
  kEdiSentRst = 4,
  kEdiSentNumber = 5,
  kEdiReceivedRst = 6,
  kEdiReceivedNumber = 7,
  kEdiReceivedExchange = 8,
  kEdiReceivedWwl = 9,  // the worked station's locator
  kEdiPoints = 10,      // claimed QSO points, band multiplier included
  kEdiNewExchange = 11,  // "N" on a new exchange
  kEdiNewWwl = 12,      // "N" on the first QSO in a new 4-character square
  kEdiNewDxcc = 13,     // "N" on a new country
  kEdiDupe = 14,        // "D" on a duplicate QSO
  kEdiFieldCount = 15,
};

// One QSO record as read. The views point into the reader's buffer and are
// valid only during the visitor's call.
struct EdiQso {
  std::uint64_t line = 0;  // its line in the file, from 1
  // Each field without the spaces and tabs around it; a field the line does
  // not hold is empty.
  std::array<std::string_view, kEdiFieldCount> fields{};
  // How many fields the line holds (a ";" after the 15th does not start one);
  // may be above kEdiFieldCount, the extra fields are not given.
  std::size_t fieldCount = 0;
  // Bit f set: field f (below kEdiFieldCount, not empty) had spaces or tabs
  // around it, dropped from `fields`.
  std::uint32_t padded = 0;

  std::string_view operator[](EdiField f) const { return fields[f]; }
  bool Padded(EdiField f) const { return (padded >> f) & 1u; }
};

// The receiver of one log's lines, in file order. Every view is valid only
// during the call.
class EdiVisitor {
 public:
  virtual ~EdiVisitor() = default;

  // A "Key=Value" line of the header (before "[QSORecords"): key and value
  // without the spaces and tabs around them, the key as written (compare it
  // with EdiKeyIs). A key that comes again is given again; the meaning of
  // repeats is the caller's. Remark lines are not given.
  virtual void Header(std::uint64_t line, std::string_view key, std::string_view value) = 0;

  // The "[QSORecords;N]" line: the header is complete, PWWLo is among it.
  // `count` is the N as written (trimmed; empty when there is none).
  virtual void RecordsBegin(std::uint64_t line, std::string_view count) { (void)line, (void)count; }

  // One QSO record (a line of the records section that is not blank).
  virtual void Qso(const EdiQso& qso) = 0;

  // A warning about a line (or, with line 0, the file): one line of text
  // without file name or place, words quoted with Quoted (text/text.hpp).
  // What is sound of the line has been given, or the line was skipped as
  // the message says.
  virtual void Problem(std::uint64_t line, std::string message) = 0;
};

// Reads the EDI log from `source` to its "[END;" line or its end, calling
// `visitor` as it goes. Fails with one line naming the input when a read
// fails ("cannot read log.edi: ...": what was read before has been given)
// or when the input is not an EDI log ("log.edi is not an EDI log: it has
// no [QSORecords line" / "... no PWWLo line before [QSORecords"); Qso is
// never called for an input that is not an EDI log.
FileResult ReadEdiLog(ByteSource& source, EdiVisitor& visitor);

// True when `key` is `name` up to the case of ASCII letters ("pwwlo" is
// "PWWLo").
bool EdiKeyIs(std::string_view key, std::string_view name);

// True for the first line of a log, spaces before it dropped: "[REG1TEST"
// in any case, or its misspelt forms with I or L for the 1, for which
// `misspelt` (when given) is set. Telling the format by content and reading
// the log go by this one test.
bool IsEdiStartLine(std::string_view line, bool* misspelt = nullptr);

// Part `index` (from 0) of a header value made of parts separated by ";"
// ("CQSOs=52;2", "CODXC=YO5KLD;KN17UL;550"), or by "," when the value holds
// no ";" at all ("CQSOs=52,2"); without the spaces and tabs around it;
// empty when the value has fewer parts.
std::string_view EdiSubfield(std::string_view value, std::size_t index);

// The band of a PBand value, by the Region 1 band names: "50 MHz",
// "70 MHz", "144 MHz", "432 MHz", "1,3 GHz", "2,3 GHz", "3,4 GHz",
// "5,7 GHz", "10 GHz", "24 GHz", "47 GHz", "76 GHz", "122 GHz", "134 GHz",
// "241 GHz". The value is read as a number (a "," or "." as its decimal
// point) and a unit MHz or GHz (any case, spaces or none between), and
// named by the band whose amateur allocation holds that frequency: "145 MHz"
// and "144,300MHz" are "144 MHz", "435 MHz" and "430 MHz" are "432 MHz",
// "1296 MHz" and "1.3 GHz" are "1,3 GHz". A wavelength (2m, 70cm, 23cm, and
// ADIF's band names down to 1mm, any case) names its band too. Anything else comes back as written, trimmed;
// an empty value gives "".
std::string EdiBandName(std::string_view pband);

// The place of a band named as EdiBandName names it in the order of
// frequency, from 0 for "50 MHz"; a name that is no Region 1 band comes
// after them all.
std::size_t EdiBandRank(std::string_view name);

// True when `name` is one of the Region 1 band names EdiBandName gives
// ("144 MHz", "1,3 GHz"), exactly as it writes them.
bool EdiIsRegion1Band(std::string_view name);

// A contest period in minutes since 1970-01-01 00:00 UTC (UtcMinute),
// start included, end excluded (end > start).
struct EdiPeriod {
  std::int64_t start = 0, end = 0;
};

// The day of a QSO record's date (field kEdiDate), YYMMDD or YYYYMMDD, as
// the UtcMinute of its 0000; -1 when the field is neither (exactly 6 or 8
// ASCII digits) or names a day that does not exist or lies outside
// 1970 ... 2099 (UtcMinute's range). The century of YYMMDD: with a
// `period`, of 19YY and 20YY (those within 1970 ... 2099 whose day exists)
// the one whose day lies in the period or nearest to it (the later on a
// tie), so a date that exists is never read as one that does not; without
// one, 19YY for YY 70-99 and 20YY for 00-69. Build and score both read
// QSO dates through this one reader.
std::int64_t EdiQsoDay(std::string_view date, const EdiPeriod* period = nullptr);

// The period of a TDate value "YYYYMMDD;YYYYMMDD" (or one day alone): from
// 0000 of the first day to the end of the last; false when the first is no
// date that exists or the last comes before it.
bool EdiTDatePeriod(std::string_view tdate, EdiPeriod& period);

// The date and time of a QSO record (fields kEdiDate, read by EdiQsoDay,
// and kEdiTime "HHMM") as the number YYYYMMDDHHMM; 0 when the date is none
// EdiQsoDay reads or the time is not exactly 4 digits naming an hour
// 00-23 and a minute 00-59.
std::uint64_t EdiQsoWhen(std::string_view date, std::string_view time, const EdiPeriod* period = nullptr);

}  // namespace vistrum
