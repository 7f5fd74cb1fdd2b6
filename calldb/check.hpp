// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checking a call database file, as vistrum-calldb check does, reading
// one record by record, and the wording of each record fault, which
// dumping a database and reading one as a build input share.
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

// Reads the database at `path` (a regular file, else report.io fails
// before any read) from start to end in blocks: record 0 into `header`,
// then visit(n, record) for each whole record n from 1 on, calling
// `progress` (when set) under `stage` every 65,536 records and at the end.
// Sets report.io (a failure to open or read; what was read was visited)
// and report.records, and returns the bytes after the last whole record.
using RecordVisit = std::function<void(std::uint64_t, const CallRecord&)>;
std::size_t ForEachRecord(const std::string& path, const char* stage, const CallDbProgress& progress,
                          CallFileReport& report, CallRecord& header, const RecordVisit& visit);

// Adds to `faults`, as about the file, the faults of a file of `records`
// whole records and `tail` bytes after them that check and dump share: a
// tail (TailFault), and fewer than 2 records.
void AddFileLevelFaults(std::uint64_t records, std::size_t tail, ProblemList& faults);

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
