// SPDX-License-Identifier: GPL-3.0-or-later
#include "calldb/check.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "calldb/builder.hpp"
#include "calldb/station_rules.hpp"
#include "files/byte_source.hpp"
#include "radio/radio.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// Records between two progress reports.
constexpr std::uint64_t kProgressRecords = 1 << 16;
// Bytes of list text handed to the writer at once.
constexpr std::size_t kWriteChunk = std::size_t{1} << 22;

bool IsLocatorOrEmpty(std::string_view text) { return text.empty() || radio::IsLocator('S', text); }

// Reads the regular file at `path` record by record: record 0 into
// `header`, visit(n, record) for each record n from 1 on. Fills report.io
// and report.records, and returns the bytes after the last whole record.
template <typename Visit>
std::size_t ForEachRecord(const std::string& path, const char* stage, const CallDbProgress& progress,
                          CallFileReport& report, CallRecord& header, Visit visit) {
  std::unique_ptr<FdSource> source;
  if (report.io = OpenRegularFile(path, source); !report.io) return 0;
  std::uint64_t size = 0;
  struct stat st;
  if (::fstat(source->Fd(), &st) == 0) size = static_cast<std::uint64_t>(st.st_size);
  RecordStream stream(*source);
  CallRecord r;
  while (stream.Next(r)) {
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
  report.io = stream.Error();
  return stream.TailBytes();
}

InputPlace AtRecord(std::uint64_t number) {
  InputPlace place;
  place.record = number;
  return place;
}

// The faults of the file as a whole that check and dump share.
void FileLevelFaults(std::uint64_t records, std::size_t tail, ProblemList& faults) {
  if (tail != 0) faults.AddAboutFile(true, TailFault(records, tail));
  if (records < 2) {
    faults.AddAboutFile(true, records == 0
                                  ? std::string("no whole record; a database needs record 0 and at least one station")
                                  : std::string("only record 0; a database needs at least one station after it"));
  }
}

// Why a list line cannot carry `text` as it stands, or "" when it can.
std::string UnwritableReason(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ',') return "holds a comma";
    if (IsControlByte(byte)) {
      char hex[40];
      std::snprintf(hex, sizeof hex, "holds the control byte 0x%02X", byte);
      return hex;
    }
    if (c >= 'a' && c <= 'z') return "holds small letters";
  }
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return "begins or ends with a space";
  return {};
}

// Why `record` cannot be dumped, or "" when it can.
std::string DumpProblem(const CallRecord& record) {
  if (std::string fault = FirstLengthByteFault(record); !fault.empty()) return fault;
  const std::string call = CallText(record);
  if (call.empty()) return "empty call sign";
  if (call[0] == '#' || call.compare(0, 2, "//") == 0) return "call sign " + Quoted(call) + " would read as a comment";
  if (std::string why = UnwritableReason(call); !why.empty()) return "call sign " + Quoted(call) + " " + why;
  const std::string texts[2] = {Wwl1Text(record), Wwl2Text(record)};
  for (int i = 0; i < 2; ++i) {
    if (std::string why = UnwritableReason(texts[i]); !why.empty()) {
      return std::string(FieldName(i + 1)) + " " + Quoted(texts[i]) + " " + why;
    }
  }
  return {};
}

// How build, reading the dumped line of a record that a list can carry,
// would store it otherwise, or "" when it stores the same texts.
std::string RebuildFault(const CallRecord& record) {
  const std::string_view call = CallView(record);
  CheckedCall checkedCall;
  if (const FieldCheck check = CheckCallSign(call, checkedCall); !check) {
    return FieldProblem(FieldName(0), call, check) + "; a rebuilt file leaves the record out";
  }
  const std::string written[2] = {Wwl1Text(record), Wwl2Text(record)};
  CheckedLocator kept[2];
  std::string_view candidates[2];
  std::size_t count = 0;
  for (int i = 0; i < 2; ++i) {
    if (!CheckLocator(written[i], kept[i]) || kept[i].size == 0) continue;
    if (count == 1 && candidates[0] == kept[i].view()) continue;
    candidates[count++] = kept[i].view();
  }
  std::string wwl1, wwl2;
  ChooseLocators(candidates, count, wwl1, wwl2);
  if (wwl1 == written[0] && wwl2 == written[1]) return {};
  return "the locators " + Quoted(written[0]) + " and " + Quoted(written[1]) + " build back as " + Quoted(wwl1) +
         " and " + Quoted(wwl2);
}

// True when every byte after the fields' texts, and the unused bytes, are 0
// (as build writes them). Only for records whose length bytes are in range.
bool SlackIsZero(const CallRecord& record) {
  const CallRecord rebuilt = MakeCallRecord(CallText(record), Wwl1Text(record), Wwl2Text(record));
  return std::memcmp(&rebuilt, &record, kCallRecordSize) == 0;
}

}  // namespace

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
  return "size " + std::to_string(records * kCallRecordSize + tail) + " bytes is not a multiple of 38: " +
         std::to_string(tail) + (tail == 1 ? " byte" : " bytes") + " after the last whole record";
}

std::string HeaderCountFault(std::uint64_t counted, std::uint64_t held) {
  if (counted == held) return {};
  return "record 0: the header counts " + std::to_string(counted) + " stations but the file holds " +
         std::to_string(held);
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
    if (n >= 2) {
      if (std::string fault = OrderFault(CallView(r), CallView(previous), n - 1); !fault.empty()) {
        report.faults.Add(at, true, std::move(fault));
      }
    }
    previous = r;
  });
  if (!report.io) return report;
  FileLevelFaults(report.records, tail, report.faults);
  std::uint64_t counted = 0;
  if (report.records >= 1 && ReadCallDbHeader(header, counted) && counted != report.records - 1) {
    report.faults.AddAboutFile(true, HeaderCountFault(counted, report.records - 1));
  }
  return report;
}

CallFileReport DumpCallFile(const std::string& path, const std::function<void(std::string_view)>& write,
                            const CallDbProgress& progress) {
  CallFileReport report;
  CallRecord header;
  std::string previous;  // call sign of the last record written
  std::uint64_t previousRecord = 0;
  std::uint64_t slackRecords = 0, firstSlack = 0;
  std::string buffer = "# call sign,first locator,second locator - written by vistrum-calldb dump\n";
  const std::size_t tail = ForEachRecord(path, "dumping", progress, report, header, [&](std::uint64_t n, const CallRecord& r) {
    const InputPlace at = AtRecord(n);
    if (std::string why = DumpProblem(r); !why.empty()) {
      report.faults.Add(at, true, why + "; left out");
      return;
    }
    const std::string call = CallText(r);
    if (previousRecord != 0) {
      if (std::string fault = OrderFault(call, previous, previousRecord); !fault.empty()) {
        report.faults.Add(at, true, std::move(fault));
      }
    }
    if (std::string fault = RebuildFault(r); !fault.empty()) report.faults.Add(at, true, std::move(fault));
    if (!SlackIsZero(r) && slackRecords++ == 0) firstSlack = n;
    buffer += call;
    buffer += ',';
    buffer += Wwl1Text(r);
    buffer += ',';
    buffer += Wwl2Text(r);
    buffer += '\n';
    if (buffer.size() >= kWriteChunk) {
      write(buffer);
      buffer.clear();
    }
    previous = call;
    previousRecord = n;
  });
  // A file that could not be read at all gets no output, not even the comment.
  if (report.io || report.records != 0) write(buffer);
  if (!report.io) return report;

  FileLevelFaults(report.records, tail, report.faults);
  const CallRecord rebuiltHeader = MakeCallDbHeader(report.records == 0 ? 0 : report.records - 1);
  if (report.records >= 1 && std::memcmp(&header, &rebuiltHeader, kCallRecordSize) != 0) {
    report.faults.AddAboutFile(true, "record 0 is not the header build writes; a rebuilt file differs there");
  }
  if (slackRecords != 0) {
    report.faults.AddAboutFile(true, "records holding bytes other than 0 after their texts: " +
                                         std::to_string(slackRecords) + " (the first: record " +
                                         std::to_string(firstSlack) + "); a rebuilt file has 0 there");
  }
  return report;
}

}  // namespace vistrum
