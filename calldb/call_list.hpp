// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Call lists and the call database built from them, as vistrum-calldb
// builds, checks and dumps them.
//
// A call list is a text file of one station a line:
//     CALL,LOCATOR1[,LOCATOR2[,anything else, ignored]]
//  - Lines end in LF or CR LF. A line that is empty, holds only spaces, or
//    whose first character after leading spaces is "#" or "//" is skipped.
//  - Spaces (0x20 only) around each field are dropped; the small letters
//    a to z become capitals; every other byte is kept as written
//    (Windows-1252).
//  - A line must hold at least one comma: "DL1ABC" alone is an error (a
//    list written with another separator would otherwise turn into junk
//    call signs); "DL1ABC," is a station without locators.
//  - Errors (the line is not stored): an empty call sign, one over 14
//    characters, a locator field over 8 characters, a line without a comma.
//    A list without any station is an error too.
//  - Warnings (the line is stored): a locator field that is neither empty
//    nor a 4-, 6- or 8-character locator (it is stored as written, in
//    capitals); a call sign that comes again (the first line is kept, the
//    later ones dropped).
//
// The database is record 0, a header, followed by the stations in call-sign
// order (CompareCalls; lines of equal call signs keep their list order), all
// bytes of a field beyond its text and the five unused bytes 0.
//
// The header (record 0, never searched), laid out as a record so that any
// tool that shows records shows it as text:
//   bytes  0-14  Call field: length 14, "VISTRUM-CALLDB" (the magic)
//   bytes 15-23  WWL1 field: length 1, "1" (the format version), then 0s
//   bytes 24-32  WWL2 field: length 8, the number of station records
//                (CallCount - 1) as 8 hexadecimal digits in capitals,
//                "0000002A" for 42
//   bytes 33-37  0
// It depends on the station count alone (no time, no path), so building the
// dump of a database gives back the same file byte for byte.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "calldb/call_file.hpp"

namespace vistrum {

constexpr std::string_view kCallDbMagic = "VISTRUM-CALLDB";
constexpr std::string_view kCallDbFormat = "1";

// The most stations a database holds: CallCount, a 32-bit signed count,
// includes the header.
constexpr std::uint64_t kMaxStations = 2147483646;

// How many problems a run keeps (and shows) in full; the rest are only
// counted, so that a wrong file cannot flood the terminal or the memory.
constexpr std::size_t kProblemsKept = 100;

// The header record for a database of `stations` station records (cut to
// 0xFFFFFFFF; no database holds that many).
CallRecord MakeCallDbHeader(std::uint64_t stations);

// True when `record` is exactly a header as MakeCallDbHeader writes it, for
// some count; `stations` then holds the count. False for anything else, and
// `stations` is left alone.
bool ReadCallDbHeader(const CallRecord& record, std::uint64_t& stations);

// One problem found in a list or a database: a UTF-8 message of one line,
// without program name or file name. `line` is the list line (from 1) it
// concerns, or 0 when it concerns the file as a whole or a database (whose
// messages begin with "record N: " where they concern a record).
struct CallDbProblem {
  bool error = true;  // false: a warning
  std::uint64_t line = 0;
  std::string message;
};

// Reports how far a long run has got: `stage` ("reading", "sorting",
// "writing", "checking", "dumping") and `done` out of `total` units (bytes
// or records). Called often enough for a progress line, rarely enough to
// cost nothing; may be empty.
using CallDbProgress = std::function<void(std::string_view stage, std::uint64_t done, std::uint64_t total)>;

// The outcome of reading a call list.
struct CallListBuild {
  // The database: header and sorted stations; empty when errors > 0.
  std::vector<CallRecord> records;
  // The first kProblemsKept problems in line order (errors and warnings
  // mixed; a line's own problems in the order of its fields).
  std::vector<CallDbProblem> problems;
  // All problems found, kept or not.
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
};

// Reads the call list `text` as described at the top of this header and
// builds its database records. Never fails as such: problems come back in
// the result, and records stay empty when any of them is an error. Costs
// one pass over the text and one stable sort of the stations.
CallListBuild BuildCallList(std::string_view text, const CallDbProgress& progress = {});

// The outcome of checking or dumping a database file.
struct CallFileReport {
  // False when the file could not be opened or read; `ioError` then says
  // why in one line and the rest of the report covers what was read.
  bool readable = true;
  std::string ioError;
  std::uint64_t records = 0;  // whole records read, the header included
  // Faults about the file as a whole first, then the first kProblemsKept
  // record faults in record order. All are errors.
  std::vector<CallDbProblem> problems;
  std::uint64_t faults = 0;  // all faults found, kept or not
};

// Reads the database at `path` from start to end in large blocks (it need
// not fit in memory) and reports each of these faults:
//  - a size that is not a multiple of 38;
//  - fewer than 2 records (no station);
//  - a header of MakeCallDbHeader's form whose count is not the number of
//    station records;
//  - a length byte above its field's maximum (14, 8, 8);
//  - a record whose call sign sorts before that of the record before it,
//    and one whose call sign equals it (in a sorted file every duplicate is
//    next to its first; in an unsorted one the order faults show instead);
//  - a locator field that is neither empty nor a 4-, 6- or 8-character
//    locator (not tested for a field whose length byte is above 8).
// Record 0 is otherwise free: a file from another builder passes.
CallFileReport CheckCallFile(const std::string& path, const CallDbProgress& progress = {});

// Writes records 1 to CallCount - 1 of the database at `path` to `out` as a
// call list: first a "#" comment line, then "CALL,WWL1,WWL2" and LF for
// each record, in file order. The file is read in large blocks.
//
// A record whose texts a list cannot carry is left out and reported: a
// length byte above its field's maximum, an empty call sign, one that
// begins with "#" or "//" (it would read as a comment), or a field that
// holds a comma, a control byte (0x00-0x1F, 0x7F, CR and LF among them),
// a small letter a-z, or a space at either end.
//
// Faults are also reported when the list, built again, would give a file
// that differs from this one in any other byte: a record 0 that is not the
// header build writes, records out of call-sign order or with a call sign
// equal to the one before, bytes other than 0 after a field's text or in
// the unused bytes (one fault for all such records), a tail of fewer than
// 38 bytes, and no station at all (build refuses an empty list). So a
// report without faults promises that building the dump gives back the
// file byte for byte.
CallFileReport DumpCallFile(const std::string& path, std::ostream& out, const CallDbProgress& progress = {});

// Reads the whole file at `path` into `bytes`. False with a one-line reason
// in `error` (naming the path) when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

}  // namespace vistrum
