// SPDX-License-Identifier: GPL-3.0-or-later
#include "calldb/check.hpp"

#include <sys/stat.h>

#include <memory>

#include "files/byte_source.hpp"
#include "radio/radio.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// Records between two progress reports.
constexpr std::uint64_t kProgressRecords = 1 << 16;

bool IsLocatorOrEmpty(std::string_view text) { return text.empty() || radio::IsLocator('S', text); }

}  // namespace

// The tail is returned rather than stored in the report. When the open fails it comes back as 0
// with report.records still 0, so a caller has to look at report.io before it draws anything from
// the two numbers.
std::size_t ForEachRecord(const std::string& path, const char* stage, const CallDbProgress& progress,
                          CallFileReport& report, CallRecord& header, const RecordVisit& visit) {
  std::unique_ptr<FdSource> source;
  if (report.io = OpenRegularFile(path, source); !report.io) return 0;
  // The size serves as the total for progress alone. If fstat fails it stays 0 and the reading
  // goes on unchanged.
  std::uint64_t size = 0;
  struct stat st;
  if (::fstat(source->Fd(), &st) == 0) size = static_cast<std::uint64_t>(st.st_size);
  RecordStream stream(*source);
  CallRecord r;
  while (stream.Next(r)) {
    // Count() already includes the record just read, so one less is its number: the first record
    // gives n = 0 and goes to `header` instead of to visit.
    const std::uint64_t n = stream.Count() - 1;
    if (progress && n % kProgressRecords == 0) progress(stage, stream.BytesRead(), size);
    if (n == 0) {
      header = r;
    } else {
      visit(n, r);
    }
  }
  if (progress) progress(stage, stream.BytesRead(), size);
  report.records = stream.Count();
  // The loop ends in the same way at the end of the file and at a read failure; this result tells
  // the two apart.
  report.io = stream.Error();
  return stream.TailBytes();
}

// Both faults can come from one file: 20 bytes give a tail of 20 and no whole record, while an
// empty file gives the second fault alone.
void AddFileLevelFaults(std::uint64_t records, std::size_t tail, ProblemList& faults) {
  if (tail != 0) faults.AddAboutFile(true, TailFault(records, tail));
  if (records < 2) {
    faults.AddAboutFile(true, records == 0
                                  ? std::string("no whole record; a database needs record 0 and at least one station")
                                  : std::string("only record 0; a database needs at least one station after it"));
  }
}

const char* FieldName(int field) {
  return field == 0 ? "call sign" : field == 1 ? "first locator" : "second locator";
}

std::string LengthByteFault(const CallRecord& record, int field) {
  const std::uint8_t length = field == 0 ? record.Call[0] : field == 1 ? record.WWL1[0] : record.WWL2[0];
  const std::size_t max = field == 0 ? kCallMax : kWwlMax;
  if (length <= max) return {};
  return std::string(FieldName(field)) + " length byte " + std::to_string(length) + " is above " + std::to_string(max);
}

std::string TailFault(std::uint64_t records, std::size_t tail) {
  if (tail == 0) return {};
  // The size is rebuilt from what was read, not taken from the file system: 3 records and a tail
  // of 3 give 3 * 38 + 3 = 117 bytes.
  return "size " + Counted(records * kCallRecordSize + tail, "byte") + " is not a multiple of 38: " +
         Counted(tail, "byte") + " after the last whole record";
}

std::string HeaderCountFault(std::uint64_t counted, std::uint64_t held) {
  if (counted == held) return {};
  return "record 0: the header counts " + GroupedNumber(counted) + " stations but the file holds " +
         GroupedNumber(held);
}

std::string FirstLengthByteFault(const CallRecord& record) {
  for (int field = 0; field < 3; ++field) {
    if (std::string fault = LengthByteFault(record, field); !fault.empty()) return fault;
  }
  return {};
}

std::string OrderFault(std::string_view call, std::string_view previous, std::uint64_t previousRecord) {
  const int order = CompareCalls(call, previous);
  if (order > 0) return {};
  const std::string of = " of record " + std::to_string(previousRecord);
  if (order == 0) return "duplicate call sign " + Quoted(call) + of;
  return Quoted(call) + " sorts before " + Quoted(previous) + of;
}

CallFileReport CheckCallFile(const std::string& path, const CallDbProgress& progress) {
  CallFileReport report;
  CallRecord header, previous;
  const std::size_t tail = ForEachRecord(path, "checking", progress, report, header, [&](std::uint64_t n, const CallRecord& r) {
    const InputPlace at = AtRecord(n);
    for (int field = 0; field < 3; ++field) {
      std::string fault = LengthByteFault(r, field);
      if (!fault.empty()) {
        // A field with a bad length byte is reported for that alone; its text is not tested as a
        // locator, so one bad byte does not give two faults.
        report.faults.Add(at, true, std::move(fault));
      } else if (field > 0) {
        const std::string text = field == 1 ? Wwl1Text(r) : Wwl2Text(r);
        if (!IsLocatorOrEmpty(text)) {
          report.faults.Add(at, true,
                            std::string(FieldName(field)) + " " + Quoted(text) +
                                " is not a 4-, 6- or 8-character locator");
        }
      }
    }
    // Record 1 has no station before it: `previous` is still unset there, and record 0 is a header
    // that takes no part in the order.
    if (n >= 2) {
      if (std::string fault = OrderFault(CallView(r), CallView(previous), n - 1); !fault.empty()) {
        report.faults.Add(at, true, std::move(fault));
      }
    }
    // This is done for a misplaced record too, so the comparison is between neighbours. Calls A,
    // C, B, D give one fault, B after C; D is then compared with B and passes.
    previous = r;
  });
  // After a failed read the record count covers just a part of the file, so faults about its size
  // or its header count would be misleading.
  if (!report.io) return report;
  AddFileLevelFaults(report.records, tail, report.faults);
  std::uint64_t counted = 0;
  // A record 0 that ReadCallDbHeader does not recognise is no fault here. With 3 records in the
  // file, a header counting 5 is compared with 3 - 1 = 2 stations.
  if (report.records >= 1 && ReadCallDbHeader(header, counted) && counted != report.records - 1) {
    report.faults.AddAboutFile(true, HeaderCountFault(counted, report.records - 1));
  }
  return report;
}

}  // namespace vistrum
