// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/db_reader.hpp"

#include "calldb/call_file.hpp"
#include "calldb/check.hpp"
#include "stations/station_rules.hpp"

namespace vistrum {

// Pulls records from the stream one at a time, sets the first aside and offers the others as
// asserted, undated evidence; the tail and the header's count are judged after the loop, when the
// totals are known.
ReaderSummary ReadCallDatabase(ByteSource& source, StationSink& sink) {
  ReaderSummary summary;
  StationOutput out(sink, summary, "record");
  RecordStream stream(source);
  CallRecord r, header;
  while (stream.Next(r)) {
    const std::uint64_t n = stream.Count() - 1;
    if (n == 0) {
      header = r;
      continue;
    }
    // A record skipped below is counted too, so the header's count is compared with all records
    // after the first.
    ++summary.items;
    const InputPlace at = AtRecord(n);
    if (std::string fault = FirstLengthByteFault(r); !fault.empty()) {
      out.Error(at, fault + "; record skipped");
      continue;
    }
    out.Offer(at, {FieldName(0), CallView(r)}, {FieldName(1), Wwl1Text(r)}, {FieldName(2), Wwl2Text(r)}, 0, Evidence::kAsserted);
  }
  summary.read = stream.Error();
  // After a failed read the totals cover only part of the file, so the checks below would prove
  // nothing.
  if (!summary.read) return summary;
  if (const std::size_t tail = stream.TailBytes(); tail != 0) {
    out.Warning(InputPlace{}, TailFault(stream.Count(), tail) + "; ignored");
  }
  std::uint64_t counted = 0;
  if (stream.Count() >= 1 && ReadCallDbHeader(header, counted) && counted != summary.items) {
    out.Warning(InputPlace{}, HeaderCountFault(counted, summary.items));
  }
  return summary;
}

}  // namespace vistrum
