// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The call database: a file of fixed 38-byte records sorted by call sign,
// searched by bisection with one positioned read per probe from the file
// that stays open. Record 0 is never read (its content is free); records 1
// to CallCount - 1 are searched.
//
// The databases vistrum-calldb builds hold a header in record 0, laid out
// as a record so that any tool that shows records shows it as text:
//   bytes  0-14  Call field: length 14, "VISTRUM-CALLDB" (the magic)
//   bytes 15-23  WWL1 field: length 1, "1" (the format version), then 0s
//   bytes 24-32  WWL2 field: length 8, the number of station records
//                (CallCount - 1) as 8 hexadecimal digits in capitals,
//                "0000002A" for 42
//   bytes 33-37  0
// It depends on the station count alone (no time, no path), so building the
// dump of a database gives back the same file byte for byte.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/byte_source.hpp"
#include "files/file_result.hpp"

namespace vistrum {

constexpr std::size_t kCallRecordSize = 38;
constexpr std::size_t kCallMax = 14;  // characters of a call sign
constexpr std::size_t kWwlMax = 8;    // characters of a locator field

// One record as the file stores it: three length-prefixed texts, then five
// bytes that are never read. Bytes of a field beyond its length are not
// read either.
struct CallRecord {
  std::uint8_t Call[1 + kCallMax] = {};
  std::uint8_t WWL1[1 + kWwlMax] = {};
  std::uint8_t WWL2[1 + kWwlMax] = {};
  std::uint8_t Unused[5] = {};
};
static_assert(sizeof(CallRecord) == kCallRecordSize, "a record is 38 bytes without padding");

// The texts of a record's fields. A length byte above the field's maximum
// counts as the maximum (14 for the call sign, 8 for a locator).
std::string CallText(const CallRecord& record);
// The call sign in place, without a copy; valid as long as the record.
std::string_view CallView(const CallRecord& record);
std::string Wwl1Text(const CallRecord& record);
std::string Wwl2Text(const CallRecord& record);

// A record holding the three texts, each cut to its field's maximum; every
// other byte is 0.
CallRecord MakeCallRecord(std::string_view call, std::string_view wwl1, std::string_view wwl2);

// Call-sign order: bytes compared as unsigned values over the shorter length;
// the first difference decides, else the shorter text comes first. Returns a
// negative number, 0 or a positive number as a sorts before, equal to or
// after b. So "AB" < "ABC" < "AC", and "/" < "0" < "A".
int CompareCalls(std::string_view a, std::string_view b);

constexpr std::string_view kCallDbMagic = "VISTRUM-CALLDB";
constexpr std::string_view kCallDbFormat = "1";

// The most stations a database holds: CallCount, a 32-bit signed count,
// includes the header.
constexpr std::uint64_t kMaxStations = 2147483646;

// The header record for a database of `stations` station records (cut to
// 0xFFFFFFFF; no database holds that many).
CallRecord MakeCallDbHeader(std::uint64_t stations);

// True when `record` is exactly a header as MakeCallDbHeader writes it, for
// some count; `stations` then holds the count. False for anything else, and
// `stations` is left alone.
bool ReadCallDbHeader(const CallRecord& record, std::uint64_t& stations);

// Reports how far a long run over a file has got: `stage` ("reading",
// "checking", "dumping", "writing") and `done` out of `total` bytes (total
// 0 when unknown, as for standard input). Called often enough for a
// progress line, rarely enough to cost nothing; may be empty.
using CallDbProgress = std::function<void(std::string_view stage, std::uint64_t done, std::uint64_t total)>;

// The records of a database read in file order from a stream of bytes, in
// the stream's blocks: memory stays at one block whatever the file's size.
class RecordStream {
 public:
  // `source` must outlive the stream.
  explicit RecordStream(ByteSource& source) : source_(source) {}

  // The next whole record into `record`: true, or false at the end of the
  // input and after a read error (Error() then says why; the records before
  // it were all given).
  bool Next(CallRecord& record);

  // Whole records given so far (record numbers count from 0).
  std::uint64_t Count() const { return count_; }
  // After the end: the bytes after the last whole record (0 to 37).
  std::size_t TailBytes() const { return carried_; }
  // Bytes read so far, the tail included.
  std::uint64_t BytesRead() const { return bytesRead_; }
  const FileResult& Error() const { return error_; }

 private:
  ByteSource& source_;
  std::string_view block_;
  unsigned char carry_[kCallRecordSize] = {};
  std::size_t carried_ = 0;
  std::uint64_t count_ = 0, bytesRead_ = 0;
  bool end_ = false;
  FileResult error_;
};

// The station records of the database file at `path` as it is at this
// moment: records 1 to CallCount - 1 in file order, as FindCall would see
// them (record 0 is never given, a tail of fewer than 38 bytes is ignored,
// and at most 2^31 - 2 records are given), each passed to visit(record). The
// file is opened for this call alone and read through a RecordStream in
// blocks of FdSource::kBlockSize bytes: memory stays at one block, and a
// file replaced since the last call is read as it now is. `stations` counts
// the records given. A path that OpenRegularFile refuses, or a read that
// fails, is the failure it names; the records before a read error were all
// given.
FileResult ForEachStationRecord(const std::string& path, const std::function<void(const CallRecord&)>& visit,
                                std::uint64_t& stations);

// The state of a run's call database: closed when constructed,
// opened once at start-up, closed at exit. Failures are silent: a database
// that cannot be opened or read behaves as one without the call.
class CallDatabase {
 public:
  CallDatabase() = default;
  CallDatabase(const CallDatabase&) = delete;
  CallDatabase& operator=(const CallDatabase&) = delete;
  ~CallDatabase();

  // Opens `path` for reading when it names an existing regular file (the
  // window's path comes from the settings, which keep 80 characters of
  // it), by OpenRegularFileForReading (files/regular_file.hpp): a FIFO or
  // device is never opened. Anything else (empty, missing, a folder, a
  // FIFO, a device, no permission) leaves the database closed with no
  // records, and OpenFailure() says why. CallCount becomes the number of whole records
  // (size / 38, a tail ignored), saturated at the largest 32-bit value. A
  // database already open is closed first.
  void OpenCallFile(std::string_view path);

  // Why the last OpenCallFile left the database closed, for the tools'
  // messages: "the path is empty", or RegularFileOpening::Why(): what the
  // system says ("No such file or directory", "Permission denied") or what
  // the path is ("it is a folder, not a file", "it is a FIFO, not a
  // regular file", "it is a device, not a regular file"). Empty after an
  // open that succeeded.
  const std::string& OpenFailure() const { return openFailure_; }

  // Closes the database if it is open; otherwise does nothing.
  void CloseCallFile();

  // Bisection over records 1 to CallCount - 1 for a record whose call sign
  // equals `entry` byte for byte (an entry over 14 characters never
  // matches). True when found, and CallBuffer() then holds the record. At
  // most floor(log2(CallCount)) + 1 records are read; a positioning or read
  // that fails ends the search as not found.
  bool FindCall(std::string_view entry);

  std::int32_t CallCount() const { return callCount_; }
  bool CallFileOpen() const { return callFileOpen_; }
  // The record read last; it keeps its contents from one search to the next.
  const CallRecord& CallBuffer() const { return callBuffer_; }
  // How many records the last FindCall read (for tests and measurements).
  int LastReads() const { return lastReads_; }

 private:
  int callFile_ = -1;  // file descriptor, -1 when closed
  std::int32_t callCount_ = 0;
  bool callFileOpen_ = false;
  CallRecord callBuffer_;
  int lastReads_ = 0;
  std::string openFailure_;
};

}  // namespace vistrum
