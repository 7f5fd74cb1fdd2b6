// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ADIF logs (.adi), read in one pass over the input's blocks in bounded
// memory: a data specifier or a value may be cut at any block boundary,
// and nothing is kept of a record but the few values read from it.
//
// The format, as the ADIF format defines it and logging programs
// write it:
//     Exported by some logger <ADIF_VER:5>3.1.4 <EOH>
//     <CALL:6>DL1ABC <QSO_DATE:8>20240302 <TIME_ON:4>1412
//     <GRIDSQUARE:6>JO62QM <MY_GRIDSQUARE:6>JO65FR <EOR>
//  - A data specifier is <NAME:LENGTH> or <NAME:LENGTH:TYPE>: the NAME in
//    any case (printable ASCII but for , : < > { }), LENGTH the number of
//    bytes of the value that follows the ">" (decimal digits), TYPE a few
//    letters, not read. <EOR> ends a record, <EOH> the header.
//  - A header is there unless the first character of the file (after a
//    UTF-8 byte-order mark and white space) is "<"; it is free text and
//    specifiers, ending at <EOH> (which may follow text on the same line).
//    A file that begins with "<" and whose first <EOR> comes after an <EOH>
//    had a header of specifiers only: they are not a record.
//  - Text between specifiers is ignored.
// Per record: CALL, the worked station's GRIDSQUARE (MY_GRIDSQUARE is the
// own one and is not read), GRIDSQUARE_EXT (the characters 9 to 10 or 9 to
// 12 of a longer locator, after an 8-character GRIDSQUARE), VUCC_GRIDS
// (the squares of a rover on a grid line or corner: without a GRIDSQUARE,
// the first one is the QSO's locator, as a 4-character square), QSO_DATE
// (YYYYMMDD) and TIME_ON (HHMM or HHMMSS, UTC) for the sighting's `when`.
// Every other field's value is skipped by its length, however long.
//
// What real exports hold, and what the reader does (each problem is placed
// by the record's number, from 1, and the byte offset where it begins):
//  - lower-case names, <eoh> or <eor> in any case: read as any other;
//  - fields the reader does not know: skipped;
//  - a record without CALL: an error, the record skipped;
//  - CALL and GRIDSQUARE are checked by the station rules
//    (stations/station_rules.hpp): a control byte in either, or a call sign
//    that fails, skips the record; a locator that fails is left out; a
//    GRIDSQUARE_EXT that does not make a 10- or 12-character locator is
//    ignored with a warning; a value is read up to kAdifMaxValue bytes,
//    which is enough for every rule to judge it;
//  - a field given twice in a record: the first counts, a warning;
//  - a QSO_DATE that is not a date, or a TIME_ON that is not a time: a
//    warning, the sighting undated (or dated by its day alone);
//  - something that begins with "<" but is not a specifier (no length, a
//    space in the name, a length over 18 digits): an error in a record (a
//    field may be lost), a warning in the header; reading goes on with the
//    byte that broke it;
//  - text holding ">" between the fields of a record, as a specifier
//    missing its "<" leaves behind: a warning (the field is not guessed);
//  - at the end of the input, a record without <EOR>, a specifier cut off
//    or a value whose LENGTH runs past the end: an error, the record
//    skipped; a header without <EOH>: an error, no records.
// Records are never searched for or resynchronised: each byte is read once
// and the reader never goes back.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/byte_source.hpp"
#include "stations/station_source.hpp"

namespace vistrum {

// The bytes of a value that a record's read fields keep; the rest of a
// longer value is skipped.
constexpr std::size_t kAdifMaxValue = 64;

// The most fields a caller may ask of each record.
constexpr std::size_t kAdifMaxFields = 32;

// The names of the fields a caller reads, in capitals, each 1 to 32
// characters; at most kAdifMaxFields. A record's values come in this order.
using AdifFieldSet = std::vector<std::string_view>;

// One record as read: for field i of the set, values[i] is its value (the
// first kAdifMaxValue bytes, spaces around it kept) and given[i] whether the
// record holds the field; both valid during the sink's call only.
struct AdifRecord {
  InputPlace where;  // its record number (from 1) and the byte where it begins
  const std::string* values = nullptr;
  const bool* given = nullptr;
};

// The receiver of the records of one ADIF log, in file order.
class AdifRecordSink {
 public:
  virtual ~AdifRecordSink() = default;
  // A record ended by <EOR>. A field given twice in it has been warned about
  // and its first value kept.
  virtual void Record(const AdifRecord& record) = 0;
  // A problem of the format (the list below), `error` true when a record or
  // a field may be lost; one line of text, words quoted.
  virtual void Problem(const InputPlace& where, bool error, std::string message) = 0;
};

struct AdifReadSummary {
  std::uint64_t records = 0;  // ended by <EOR>, and one cut off by the end of the input
  FileResult read;            // fails when the source does, after every record before it
};

// Reads the ADIF log from `source` to its end in one pass, handing each
// record's values of `fields` and each problem of the format to `sink`.
// Record is not called for the record cut off by the end of the input.
AdifReadSummary ReadAdifRecords(ByteSource& source, const AdifFieldSet& fields, AdifRecordSink& sink);

// The `when` YYYYMMDDHHMM of an ADIF QSO_DATE (YYYYMMDD) and TIME_ON (HHMM
// or HHMMSS, the seconds not counted): 0 when the date is not one
// (DayWhen); the day at 0000 when the time is empty or not a time.
std::uint64_t AdifWhen(std::string_view date, std::string_view time);

// True for a TIME_ON of 4 or 6 digits naming a time of day.
bool AdifTimeIsSound(std::string_view time);

// Reads the ADIF log from `source` to its end, handing one sighting per
// record with a sound call sign, and each problem, to `sink`. `items`
// counts the records (ended by <EOR>, and one cut off by the end of the
// input); `read` fails when the source does, after every record before the
// failure has been given.
ReaderSummary ReadAdifLog(ByteSource& source, StationSink& sink);

// A reader of ADIF records in one form or the other (ReadAdifRecords,
// ReadAdxRecords in stations/adx_reader.hpp), or one that reads more
// fields through them (the map reads each QSO's BAND too).
using AdifRecordReader =
    std::function<AdifReadSummary(ByteSource& source, const AdifFieldSet& fields, AdifRecordSink& sink)>;

// The station reader of ReadAdifLog over the records `read` gives.
ReaderSummary ReadAdifStations(ByteSource& source, const AdifRecordReader& read, StationSink& sink);

}  // namespace vistrum
