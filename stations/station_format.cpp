// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/station_format.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "calldb/call_file.hpp"
#include "edi/edi_log.hpp"
#include "stations/adif_reader.hpp"
#include "stations/adx_reader.hpp"
#include "stations/db_reader.hpp"
#include "stations/edi_stations.hpp"
#include "stations/history_reader.hpp"
#include "stations/list_reader.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// Tells the format of an input from its first bytes and hands the input to the matching reader.
// PeekedSource gathers those bytes and gives them out again, so the reader misses nothing,
// provided Peek comes before the first Next. DetectStationFormat tries the marks in a fixed order
// and ends at the call list, which has no mark of its own. MarklessUtf16Order decodes a head on
// trial and asks DetectStationFormat what the text is. A new format needs a row in this table as
// well as a case in ReadStations.
constexpr struct {
  StationFormat format;
  const char* word;
  const char* name;
  const char* items;
} kFormats[] = {
    {StationFormat::kList, "list", "call list", "lines"},
    {StationFormat::kHistory, "history", "call history", "rows"},
    {StationFormat::kAdif, "adif", "ADIF", "QSOs"},
    {StationFormat::kEdi, "edi", "EDI", "QSOs"},
    {StationFormat::kDatabase, "db", "Vistrum database", "stations"},
    {StationFormat::kAdx, "adx", "ADX", "QSOs"},
};

// Records after record 0 looked at for a database's shape.
constexpr std::size_t kShapeRecords = 64;

// True when `tag` ("<EOH>") stands in `head`, in any case.
bool HasTag(std::string_view head, std::string_view tag) {
  for (std::size_t at = head.find('<'); at != std::string_view::npos; at = head.find('<', at + 1)) {
    if (StartsWithNoCase(head.substr(at), tag)) return true;
  }
  return false;
}

// The lines of `head`, each without its line end and the spaces and tabs
// before it, to `visit`; stops when visit returns false.
template <typename Visit>
void EachLine(std::string_view head, Visit visit) {
  while (!head.empty()) {
    // CR LF ends two lines here, the second one empty, so a visitor must cope with empty lines
    // that the input does not have.
    const std::size_t end = head.find_first_of("\r\n");
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    const std::size_t start = line.find_first_not_of(" \t");
    if (!visit(start == std::string_view::npos ? std::string_view() : line.substr(start))) return;
  }
}

}  // namespace

const char* StationFormatName(StationFormat format) {
  for (const auto& f : kFormats) {
    if (f.format == format) return f.name;
  }
  return "";
}

const char* StationItemsName(StationFormat format) {
  for (const auto& f : kFormats) {
    if (f.format == format) return f.items;
  }
  return "";
}

bool ParseStationFormat(std::string_view word, StationFormat& format) {
  for (const auto& f : kFormats) {
    // Compared exactly, capitals included: "adif" is found, "ADIF" is not.
    if (word == f.word) {
      format = f.format;
      return true;
    }
  }
  return false;
}

bool IsLogFormat(StationFormat format) {
  return format == StationFormat::kAdif || format == StationFormat::kAdx || format == StationFormat::kEdi;
}

bool LooksLikeDatabase(std::string_view head, std::uint64_t size) {
  // A head shorter than kDetectBytes is the whole input, so its own length replaces the size
  // passed in, known or not.
  if (head.size() < kDetectBytes) size = head.size();
  if (head.size() >= kCallRecordSize) {
    CallRecord record;
    std::memcpy(&record, head.data(), kCallRecordSize);
    std::uint64_t stations = 0;
    if (ReadCallDbHeader(record, stations)) return true;
  }
  if (size != kUnknownSize && size % kCallRecordSize != 0) return false;
  // Record 0 is free and proves nothing, so a second one is needed. A head of 114 bytes holds 3
  // records, and bytes 38 to 113 are looked at; a long head stops at 65 records.
  const std::size_t records = std::min(head.size() / kCallRecordSize, kShapeRecords + 1);
  if (records < 2) return false;
  const std::string_view looked = head.substr(kCallRecordSize, (records - 1) * kCallRecordSize);
  if (looked.find('\0') == std::string_view::npos) return false;
  for (std::size_t n = 1; n < records; ++n) {
    CallRecord r;
    std::memcpy(&r, head.data() + n * kCallRecordSize, kCallRecordSize);
    if (r.Call[0] > kCallMax || r.WWL1[0] > kWwlMax || r.WWL2[0] > kWwlMax) return false;
    // Only the bytes that the length byte covers are searched, so zeros that fill up a short call
    // sign do no harm, and an empty call sign passes.
    if (std::memchr(r.Call + 1, 0, r.Call[0]) != nullptr) return false;
  }
  return true;
}

bool StartsWithUtf16Mark(std::string_view head) {
  return head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF";
}

Utf16Order MarklessUtf16Order(std::string_view head, bool anyText) {
  const std::size_t units = std::min(head.size() / 2, kUtf16LookedUnits);
  if (units < 2) return Utf16Order::kNone;
  for (const bool big : {false, true}) {
    bool latin1 = true;
    for (std::size_t i = 0; i < units && latin1; ++i) {
      // The high byte comes second in little-endian text: "<?" is 3C 00 3F 00. As the high byte
      // must be 0 and the low one must not, at most one of the two orders can fit.
      const char high = head[2 * i + (big ? 0 : 1)], low = head[2 * i + (big ? 1 : 0)];
      latin1 = high == '\0' && low != '\0';
    }
    if (!latin1) continue;
    const Utf16Order order = big ? Utf16Order::kBigEndian : Utf16Order::kLittleEndian;
    if (anyText) return order;
    std::string text;
    Utf16Decoder decoder(big);
    // The whole head is decoded, not just the units looked at, because a mark such as "<EOH>" may
    // stand far behind them.
    decoder.Feed(head, text);
    if (text.compare(0, 5, "<?xml") == 0) return order;
    const StationFormat format = DetectStationFormat(text);
    return format == StationFormat::kAdif || format == StationFormat::kAdx ? order : Utf16Order::kNone;
  }
  return Utf16Order::kNone;
}

bool LooksBinary(std::string_view head) { return head.find('\0') != std::string_view::npos; }

StationFormat DetectStationFormat(std::string_view head, std::uint64_t size) {
  if (LooksLikeDatabase(head, size)) return StationFormat::kDatabase;
  std::string_view text = head;
  text = DropByteOrderMark(text);

  // Stays empty when the head holds only blank lines and comments.
  std::string_view first;
  EachLine(text, [&](std::string_view line) {
    if (line.empty() || line.front() == '#') return true;
    first = line;
    return false;
  });
  if (StartsWithNoCase(first, "!!ORDER!!")) return StationFormat::kHistory;
  if (IsEdiStartLine(first)) return StationFormat::kEdi;

  // White space here includes line ends, so the mark may follow empty lines. ADX is tested before
  // ADIF because its text begins with "<" too and would be taken for ADIF.
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  const std::string_view xml = text.substr(0, kXmlDetectBytes);
  if ((start != std::string_view::npos && StartsWithNoCase(text.substr(start), "<?xml")) || HasTag(xml, "<ADX>")) {
    return StationFormat::kAdx;
  }
  if ((start != std::string_view::npos && text[start] == '<') || HasTag(text, "<EOH>")) return StationFormat::kAdif;

  bool edi = false;
  // Reached only when no tag was found. An empty input gets this far as well and is read as a call
  // list without stations.
  EachLine(text, [&](std::string_view line) {
    edi = IsEdiStartLine(line);
    return !edi;
  });
  return edi ? StationFormat::kEdi : StationFormat::kList;
}

PeekedSource::PeekedSource(ByteSource& inner) : inner_(inner) {}

FileResult PeekedSource::Peek() {
  // A second call gives the stored result and reads nothing more from the inner source.
  if (peeked_) return failure_;
  peeked_ = true;
  while (head_.size() < kDetectBytes) {
    std::string_view block;
    failure_ = inner_.Next(block);
    if (!failure_ || block.empty()) {
      // Set at the end and on a failure alike, so that Next does not ask the inner source again
      // after either.
      innerEnded_ = true;
      break;
    }
    // A block may run past kDetectBytes: the head keeps it whole, as it is
    // handed out again as it came.
    head_.append(block);
  }
  return failure_;
}

FileResult PeekedSource::Next(std::string_view& block) {
  block = {};
  // Without a peek the blocks pass straight through and nothing is kept in memory.
  if (!peeked_) return inner_.Next(block);
  if (!headGiven_) {
    headGiven_ = true;
    if (!head_.empty()) {
      // The block is a view into head_, which does not change any more once the peek is done.
      block = head_;
      return {};
    }
  }
  // A failure met while peeking is given once, after the bytes read before it; later calls return
  // success with an empty block, which means the end.
  if (innerEnded_) return std::exchange(failure_, FileResult());
  return inner_.Next(block);
}

ReaderSummary ReadStations(StationFormat format, ByteSource& source, StationSink& sink) {
  // There is no default label, so a compiler that checks switches over enums can point out a
  // format without a case.
  switch (format) {
    case StationFormat::kHistory:
      return ReadCallHistory(source, sink);
    case StationFormat::kAdif:
      return ReadAdifLog(source, sink);
    case StationFormat::kAdx:
      return ReadAdxLog(source, sink);
    case StationFormat::kEdi:
      return ReadEdiStations(source, sink);
    case StationFormat::kDatabase:
      return ReadCallDatabase(source, sink);
    case StationFormat::kList:
      break;
  }
  return ReadCallList(source, sink);
}

InputKind InputKindOf(StationFormat format) {
  InputKind kind;
  // A list gets true for both flags, a history or database only for listsStations, a log for
  // neither.
  kind.firstSightingOnly = format == StationFormat::kList;
  kind.listsStations = !IsLogFormat(format);
  return kind;
}

}  // namespace vistrum
