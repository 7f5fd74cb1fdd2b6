// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/dump.hpp"

#include <cstring>
#include <utility>

#include "calldb/check.hpp"
#include "stations/builder.hpp"
#include "stations/station_rules.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// Bytes of list text handed to the writer at once.
constexpr std::size_t kWriteChunk = std::size_t{1} << 22;

// Why a list line cannot carry `text` as it stands, or "" when it can.
std::string UnwritableReason(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ',') return "holds a comma";
    if (IsControlByte(byte)) return "holds " + ControlByteName(byte);
    if (c >= 'a' && c <= 'z') return "holds small letters";
  }
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return "begins or ends with a space";
  return {};
}

// Why `record` cannot be dumped at all, or "" when it can: only its call
// sign decides.
std::string CallProblem(const CallRecord& record) {
  if (std::string fault = LengthByteFault(record, 0); !fault.empty()) return fault;
  const std::string call = CallText(record);
  if (call.empty()) return "empty call sign";
  if (call[0] == '#' || call.compare(0, 2, "//") == 0) return "call sign " + Quoted(call) + " would read as a comment";
  if (std::string why = UnwritableReason(call); !why.empty()) return "call sign " + Quoted(call) + " " + why;
  return {};
}

// Why locator field `field` (1 or 2) of `record` cannot be dumped, or ""
// when it can.
std::string LocatorProblem(const CallRecord& record, int field) {
  if (std::string fault = LengthByteFault(record, field); !fault.empty()) return fault;
  const std::string text = field == 1 ? Wwl1Text(record) : Wwl2Text(record);
  if (std::string why = UnwritableReason(text); !why.empty()) return std::string(FieldName(field)) + " " + Quoted(text) + " " + why;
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
    if (std::string why = CallProblem(r); !why.empty()) {
      report.faults.Add(at, true, why + "; left out");
      return;
    }
    // An unusable locator costs the station nothing but that field.
    std::string texts[2] = {Wwl1Text(r), Wwl2Text(r)};
    bool fieldLeftOut = false;
    for (int field = 1; field <= 2; ++field) {
      if (std::string why = LocatorProblem(r, field); !why.empty()) {
        report.faults.Add(at, true, why + "; left out");
        texts[field - 1].clear();
        fieldLeftOut = true;
      }
    }
    // The second moves up for the first left out, as build would move it.
    if (fieldLeftOut && texts[0].empty() && LocatorProblem(r, 1).size() != 0) std::swap(texts[0], texts[1]);
    const std::string call = CallText(r);
    if (previousRecord != 0) {
      if (std::string fault = OrderFault(call, previous, previousRecord); !fault.empty()) {
        report.faults.Add(at, true, std::move(fault));
      }
    }
    if (std::string fault = RebuildFault(fieldLeftOut ? MakeCallRecord(call, texts[0], texts[1]) : r); !fault.empty()) {
      report.faults.Add(at, true, std::move(fault));
    }
    if (!fieldLeftOut && !SlackIsZero(r) && slackRecords++ == 0) firstSlack = n;
    buffer += call;
    buffer += ',';
    buffer += texts[0];
    buffer += ',';
    buffer += texts[1];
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

  AddFileLevelFaults(report.records, tail, report.faults);
  const CallRecord rebuiltHeader = MakeCallDbHeader(report.records == 0 ? 0 : report.records - 1);
  if (report.records >= 1 && std::memcmp(&header, &rebuiltHeader, kCallRecordSize) != 0) {
    report.faults.AddAboutFile(true, "record 0 is not the header build writes; a rebuilt file differs there");
  }
  if (slackRecords != 0) {
    report.faults.AddAboutFile(true, "records holding bytes other than 0 after their texts: " +
                                         GroupedNumber(slackRecords) + " (the first: record " +
                                         std::to_string(firstSlack) + "); a rebuilt file has 0 there");
  }
  return report;
}

}  // namespace vistrum
