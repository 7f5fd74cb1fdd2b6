// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checking a call database file and dumping it back to a call list, as
// vistrum-calldb check and dump do, and the one wording of each record
// fault, which reading a database as a build input shares.
//
// Both read only regular files (a device, a FIFO or a folder is refused
// before any read, so that nothing can run forever), from start to end in
// blocks: a file of any size costs one block of memory.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "calldb/call_file.hpp"
#include "calldb/problem_list.hpp"
#include "files/file_result.hpp"

namespace vistrum {

// The outcome of checking or dumping a database file.
struct CallFileReport {
  // A failure when the file could not be opened or read to its end; the
  // rest of the report then covers what was read.
  FileResult io;
  std::uint64_t records = 0;  // whole records read, the header included
  // Every fault is an error: those of the file as a whole (size, header)
  // first, then the first kProblemsKept record faults in record order,
  // each at its record (InputPlace::record).
  ProblemList faults;
};

// Reads the database at `path` and reports each of these faults:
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

// Writes records 1 to CallCount - 1 of the database at `path` through
// `write` as a call list: first a "#" comment line, then "CALL,WWL1,WWL2"
// and LF for each record, in file order, in pieces of up to 4 MiB. Nothing
// is written when the file cannot be opened.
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
// equal to the one written before, bytes other than 0 after a field's text
// or in the unused bytes (one fault for all such records), a tail of fewer
// than 38 bytes, no station at all, and a record that build would store
// otherwise (a call sign it does not take; locators it would cut, leave
// out, reorder or drop as a square under the other). So a report without
// faults promises that building the dump gives back the file byte for
// byte.
CallFileReport DumpCallFile(const std::string& path, const std::function<void(std::string_view)>& write,
                            const CallDbProgress& progress = {});

// ---- The wording of record faults -------------------------------------

// "call sign", "first locator", "second locator" for fields 0, 1, 2.
const char* FieldName(int field);

// The fault of a length byte above its field's maximum, "call sign length
// byte 15 is above 14", for field 0 (call sign), 1 (WWL1) or 2 (WWL2); an
// empty text when the length byte is within the field.
std::string LengthByteFault(const CallRecord& record, int field);
// The first of the three, or an empty text.
std::string FirstLengthByteFault(const CallRecord& record);

// The fault of a file of `records` whole records and `tail` bytes after
// them: "size 117 bytes is not a multiple of 38: 3 bytes after the last
// whole record"; an empty text for no tail.
std::string TailFault(std::uint64_t records, std::size_t tail);

// The fault of a header that counts `counted` stations in a file of `held`:
// "record 0: the header counts 5 stations but the file holds 2"; an empty
// text when they agree.
std::string HeaderCountFault(std::uint64_t counted, std::uint64_t held);

// The fault of a call sign `call` after `previous` of record
// `previousRecord`: "\"B\" sorts before \"C\" of record 2" or "duplicate
// call sign \"A\" of record 1"; an empty text when `call` sorts after it.
std::string OrderFault(std::string_view call, std::string_view previous, std::uint64_t previousRecord);

}  // namespace vistrum
