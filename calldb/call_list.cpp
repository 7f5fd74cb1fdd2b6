// SPDX-License-Identifier: GPL-3.0-or-later
#include "calldb/call_list.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "text/cp1252.hpp"
#include "text/text.hpp"
#include "radio/radio.hpp"

namespace vistrum {
namespace {

// Lines between two progress reports while reading a list.
constexpr std::uint64_t kProgressLines = 1 << 16;
// Records per block when streaming a database (about 2.5 MB).
constexpr std::size_t kBlockRecords = 1 << 16;
// Bytes per write when writing a database.
constexpr std::size_t kWriteChunk = std::size_t{1} << 22;
bool IsLocatorOrEmpty(std::string_view text) { return text.empty() || radio::IsLocator('S', text); }

// Takes the index of the field in a list line, where 0 is the call sign: 1 gives the first
// locator, and any other number the second.
const char* FieldName(int field) { return field == 1 ? "first locator" : "second locator"; }

// Problems in line order, the first kProblemsKept of them kept.
class ProblemList {
 public:
  // The totals go on counting after the list is full, so `errors` and `warnings` may exceed the
  // number of problems kept.
  void Add(bool error, std::uint64_t line, std::string message) {
    ++(error ? errors : warnings);
    if (problems.size() < kProblemsKept) problems.push_back({error, line, std::move(message)});
  }
  std::vector<CallDbProblem> problems;
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
};

// The line number travels with the record through the sort, so a duplicate can still be reported
// by its place in the list.
struct Station {
  CallRecord record;
  std::uint64_t line;
};

// One list line (line end removed) into `stations`, or its problems.
void ReadListLine(std::string_view line, std::uint64_t number, std::vector<Station>& stations,
                  ProblemList& problems) {
  std::string_view rest = line;
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // DumpProblem refuses call signs that begin with these marks, because a dumped line starting
  // with one would be skipped here.
  if (rest.empty() || rest.front() == '#' || rest.substr(0, 2) == "//") return;

  std::string fields[3];
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) {
    const std::string call = UpperCaseText(TrimSpaces(rest));
    problems.Add(true, number, "no comma after call sign " + Quoted(call) + "; a station is CALL,LOCATOR1[,LOCATOR2]");
    return;
  }
  std::string_view tail = rest;
  // A field the line does not have stays empty: "ab1cd, jn58td" gives "AB1CD", "JN58TD" and "".
  // For the last field `end` is npos, and substr then takes the rest of the line.
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = tail.find(',');
    fields[i] = UpperCaseText(TrimSpaces(tail.substr(0, end)));
    if (end == std::string_view::npos) break;
    tail.remove_prefix(end + 1);
  }

  // Faults are collected rather than returned at once, so one line can report both a call sign and
  // a locator that are too long.
  bool bad = false;
  if (fields[0].empty()) {
    problems.Add(true, number, "empty call sign");
    bad = true;
  } else if (fields[0].size() > kCallMax) {
    problems.Add(true, number, "call sign " + Quoted(fields[0]) + " is longer than 14 characters");
    bad = true;
  }
  for (int i = 1; i < 3; ++i) {
    if (fields[i].size() > kWwlMax) {
      problems.Add(true, number, std::string(FieldName(i)) + " " + Quoted(fields[i]) + " is longer than 8 characters");
      bad = true;
    }
  }
  if (bad) return;  // a line that is not stored has no "stored as written" warnings
  for (int i = 1; i < 3; ++i) {
    if (!IsLocatorOrEmpty(fields[i])) {
      problems.Add(false, number,
                   std::string(FieldName(i)) + " " + Quoted(fields[i]) +
                       " is not a 4-, 6- or 8-character locator; stored as written");
    }
  }
  // One place of the 32-bit CallCount goes to the header, so the list may hold one station fewer
  // than the largest count.
  if (stations.size() >= kMaxStations) {
    problems.Add(true, number, "more than " + std::to_string(kMaxStations) + " stations");
    return;
  }
  stations.push_back({MakeCallRecord(fields[0], fields[1], fields[2]), number});
}

// Opens `path` for streaming records; -1 with `error` set when it cannot.
int OpenForReading(const std::string& path, std::uint64_t& size, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // The message is built before the close, which could change errno.
    error = "cannot read " + path + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  // Opening a folder read-only succeeds and only reading it fails, so it is refused here with a
  // clearer message.
  if (S_ISDIR(st.st_mode)) {
    error = "cannot read " + path + ": it is a folder";
    ::close(fd);
    return -1;
  }
  // A pipe or device has no useful size. The 0 means "unknown" to the progress callback and makes
  // ReadWholeFile grow its buffer from nothing.
  size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  return fd;
}

// Reads up to `size` bytes, retrying short reads; the count read (less at
// the end of the file), or -1 on an error.
ssize_t ReadFull(int fd, char* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    // An error gives up the bytes already read in this call: the caller gets -1, not a short
    // count.
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Streams the records of a database file to `visit(number, record)` in
// large blocks. Fills readable/ioError/records of `report` and returns the
// bytes of the tail (a part record at the end).
template <typename Visit>
std::size_t StreamRecords(const std::string& path, CallFileReport& report, const char* stage,
                          const CallDbProgress& progress, Visit visit) {
  std::uint64_t size = 0;
  const int fd = OpenForReading(path, size, report.ioError);
  if (fd < 0) {
    report.readable = false;
    return 0;
  }
  std::unique_ptr<char[]> block(new char[kBlockRecords * kCallRecordSize]);
  std::size_t pending = 0;  // bytes of a part record carried to the next block
  std::uint64_t number = 0;
  for (;;) {
    // The block is a whole number of records, so a full read leaves nothing over. Only the short
    // read at the end of the file can leave `pending` at 1 to 37.
    const std::size_t want = kBlockRecords * kCallRecordSize - pending;
    const ssize_t n = ReadFull(fd, block.get() + pending, want);
    if (n < 0) {
      report.readable = false;
      report.ioError = "cannot read " + path + ": " + std::strerror(errno);
      break;
    }
    const std::size_t have = pending + static_cast<std::size_t>(n);
    const std::size_t whole = have / kCallRecordSize;
    for (std::size_t i = 0; i < whole; ++i) {
      CallRecord record;
      std::memcpy(&record, block.get() + i * kCallRecordSize, kCallRecordSize);
      visit(number++, record);
    }
    pending = have - whole * kCallRecordSize;
    std::memmove(block.get(), block.get() + whole * kCallRecordSize, pending);
    if (progress) progress(stage, number * kCallRecordSize, size);
    // An empty read is short too, so a file that ends exactly on a block boundary stops on the
    // next pass.
    if (static_cast<std::size_t>(n) < want) break;  // ReadFull stops short only at the end
  }
  ::close(fd);
  // Set after a read error as well. DumpCallFile uses it to tell a file that failed partway from
  // one that could not be opened.
  report.records = number;
  return pending;
}

// Keeps record faults up to the cap; file faults go first at the end.
class FaultList {
 public:
  void Record(std::string message) {
    ++faults_;
    if (records_.size() < kProblemsKept) records_.push_back({true, 0, std::move(message)});
  }
  void File(std::string message) {
    ++faults_;
    file_.push_back({true, 0, std::move(message)});
  }
  // Empties file_ into the report, so it is called once, after the last fault has been added.
  // `faults` is the full count, including record faults beyond the cap.
  void Into(CallFileReport& report) {
    report.problems = std::move(file_);
    report.problems.insert(report.problems.end(), records_.begin(), records_.end());
    report.faults = faults_;
  }

 private:
  std::vector<CallDbProblem> file_, records_;
  std::uint64_t faults_ = 0;
};

std::string RecordAt(std::uint64_t number) { return "record " + std::to_string(number) + ": "; }

// `tail` is what StreamRecords returned. A file of 100 bytes has 2 records and a tail of 24, and
// the message gets its size back as 2 * 38 + 24.
void FileLevelFaults(std::uint64_t records, std::size_t tail, FaultList& faults) {
  if (tail != 0) {
    faults.File("size " + std::to_string(records * kCallRecordSize + tail) + " bytes is not a multiple of 38: " +
                std::to_string(tail) + (tail == 1 ? " byte" : " bytes") + " after the last whole record");
  }
  if (records < 2) {
    faults.File(records == 0 ? std::string("no whole record; a database needs record 0 and at least one station")
                             : std::string("only record 0; a database needs at least one station after it"));
  }
}

// Why a list line cannot carry `text` as it stands, or "" when it can.
std::string UnwritableReason(std::string_view text) {
  // Each reason is something ReadListLine would change or misread: a comma splits the field, small
  // letters become capitals, and spaces at the ends are trimmed. The text would not come back as
  // it was.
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
  // The length bytes are tested first because CallText and the locator texts cut them to the
  // maximum without a sign. A length of 20 would otherwise be dumped as 14 characters.
  if (record.Call[0] > kCallMax) return "call sign length byte " + std::to_string(record.Call[0]) + " is above 14";
  const std::uint8_t* wwl[2] = {record.WWL1, record.WWL2};
  for (int i = 0; i < 2; ++i) {
    if (wwl[i][0] > kWwlMax) {
      return std::string(FieldName(i + 1)) + " length byte " + std::to_string(wwl[i][0]) + " is above 8";
    }
  }
  const std::string call = CallText(record);
  if (call.empty()) return "empty call sign";
  // Only the call sign can do this, as it stands first on the line.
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

// True when every byte after the fields' texts, and the unused bytes, are 0
// (as build writes them). Only for records whose length bytes are in range.
bool SlackIsZero(const CallRecord& record) {
  // MakeCallRecord leaves 0 in each byte it does not fill, so any difference lies outside the
  // texts as long as the length bytes are in range.
  const CallRecord rebuilt = MakeCallRecord(CallText(record), Wwl1Text(record), Wwl2Text(record));
  return std::memcmp(&rebuilt, &record, kCallRecordSize) == 0;
}

}  // namespace

CallRecord MakeCallDbHeader(std::uint64_t stations) {
  char count[9];
  std::snprintf(count, sizeof count, "%08llX",
                static_cast<unsigned long long>(std::min<std::uint64_t>(stations, 0xFFFFFFFFu)));
  return MakeCallRecord(kCallDbMagic, kCallDbFormat, count);
}

bool ReadCallDbHeader(const CallRecord& record, std::uint64_t& stations) {
  const std::string count = Wwl2Text(record);
  // Wwl2Text cuts a length byte of 9 or more to 8, so the digits alone would not show that the
  // stored length is wrong.
  if (record.WWL2[0] != 8) return false;
  std::uint64_t value = 0;
  for (const char c : count) {
    const char* digits = "0123456789ABCDEF";
    const char* at = std::strchr(digits, c);
    if (c == '\0' || at == nullptr) return false;
    // "0000002A" passes through 2 and ends at 2 * 16 + 10 = 42. Eight digits cannot exceed
    // 0xFFFFFFFF.
    value = value * 16 + static_cast<std::uint64_t>(at - digits);
  }
  const CallRecord expected = MakeCallDbHeader(value);
  if (std::memcmp(&expected, &record, kCallRecordSize) != 0) return false;
  stations = value;
  return true;
}

CallListBuild BuildCallList(std::string_view text, const CallDbProgress& progress) {
  ProblemList problems;
  std::vector<Station> stations;
  // A line gives at most one station, and the 1 stands for a last line without a line end. The
  // vector therefore never has to grow while the list is read.
  stations.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);

  std::uint64_t number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const void* found = std::memchr(text.data() + pos, '\n', text.size() - pos);
    const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
    std::string_view line = text.substr(pos, end - pos);
    // After a last line without a line end this is one past the text, which ends the loop. The
    // progress report below cuts it back to the size.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Comments and empty lines count too, so the numbers match those an editor shows, starting
    // from 1.
    ++number;
    ReadListLine(line, number, stations, problems);
    if (progress && number % kProgressLines == 0) progress("reading", std::min(pos, text.size()), text.size());
  }
  if (progress) progress("reading", text.size(), text.size());

  if (progress) progress("sorting", 0, stations.size());
  // The sort must be stable: equal call signs stay in list order, and the duplicate pass keeps the
  // first of them.
  std::stable_sort(stations.begin(), stations.end(), [](const Station& a, const Station& b) {
    return CompareCalls(CallView(a.record), CallView(b.record)) < 0;
  });
  if (progress) progress("sorting", stations.size(), stations.size());

  // Duplicates: in the stable order the first line of each call sign leads
  // its run. Their warnings are merged into the line order below.
  struct Duplicate {
    std::uint64_t line, first;
    std::size_t station;
  };
  std::vector<Duplicate> duplicates;
  std::vector<bool> dropped(stations.size(), false);
  for (std::size_t i = 1, lead = 0; i < stations.size(); ++i) {
    if (CompareCalls(CallView(stations[i].record), CallView(stations[lead].record)) == 0) {
      duplicates.push_back({stations[i].line, stations[lead].line, i});
      dropped[i] = true;
    } else {
      lead = i;
    }
  }
  const std::size_t shown = std::min(duplicates.size(), kProblemsKept);
  // No more than kProblemsKept warnings can be shown, so only the earliest ones are put in order.
  // A list with a great many duplicates does not pay for a full sort.
  std::partial_sort(duplicates.begin(), duplicates.begin() + static_cast<std::ptrdiff_t>(shown), duplicates.end(),
                    [](const Duplicate& a, const Duplicate& b) { return a.line < b.line; });

  CallListBuild result;
  result.errors = problems.errors;
  // Counts each duplicate, not only those that get a message.
  result.warnings = problems.warnings + duplicates.size();
  result.problems = std::move(problems.problems);
  for (std::size_t i = 0; i < shown; ++i) {
    const Duplicate& d = duplicates[i];
    result.problems.push_back({false, d.line,
                               "duplicate call sign " + Quoted(CallView(stations[d.station].record)) + ", first on line " +
                                   std::to_string(d.first) + "; kept the first"});
  }
  // Stable again, so on a line with several problems those found while reading come before its
  // duplicate warning. The cut to kProblemsKept follows the merge, so the earliest lines of both
  // kinds survive.
  std::stable_sort(result.problems.begin(), result.problems.end(),
                   [](const CallDbProblem& a, const CallDbProblem& b) { return a.line < b.line; });
  if (result.problems.size() > kProblemsKept) result.problems.resize(kProblemsKept);

  const std::size_t kept = stations.size() - duplicates.size();
  // A list of comments alone ends up here. When errors were already found, they explain the
  // missing stations and this one is not added.
  if (kept == 0 && result.errors == 0) {
    ++result.errors;
    result.problems.insert(result.problems.begin(), {true, 0, "no stations in the list"});
    if (result.problems.size() > kProblemsKept) result.problems.resize(kProblemsKept);
  }
  // A single error leaves `records` empty, so no database is built from part of a list. Warnings
  // do not stop the build.
  if (result.errors != 0) return result;

  result.records.reserve(kept + 1);
  result.records.push_back(MakeCallDbHeader(kept));
  for (std::size_t i = 0; i < stations.size(); ++i) {
    // `dropped` was filled after the sort, so its index is the sorted position, and the records
    // come out in the order FindCall needs.
    if (!dropped[i]) result.records.push_back(stations[i].record);
  }
  return result;
}

CallFileReport CheckCallFile(const std::string& path, const CallDbProgress& progress) {
  CallFileReport report;
  FaultList faults;
  CallRecord header, previous;
  const std::size_t tail = StreamRecords(path, report, "checking", progress, [&](std::uint64_t n, const CallRecord& r) {
    if (n == 0) {
      // Kept for the end, since the station count it is compared with is known only after the last
      // record.
      header = r;
      return;
    }
    const std::string at = RecordAt(n);
    // There is no return here: the order test below still runs, with the call sign cut to 14
    // characters as FindCall would see it.
    if (r.Call[0] > kCallMax) {
      faults.Record(at + "call sign length byte " + std::to_string(r.Call[0]) + " is above 14");
    }
    const std::uint8_t* wwl[2] = {r.WWL1, r.WWL2};
    for (int i = 0; i < 2; ++i) {
      const std::string name = FieldName(i + 1);
      if (wwl[i][0] > kWwlMax) {
        faults.Record(at + name + " length byte " + std::to_string(wwl[i][0]) + " is above 8");
        // The cut text would only bring a second fault for the same field.
        continue;
      }
      const std::string text = i == 0 ? Wwl1Text(r) : Wwl2Text(r);
      if (!IsLocatorOrEmpty(text)) faults.Record(at + name + " " + Quoted(text) + " is not a 4-, 6- or 8-character locator");
    }
    // Record 1 has no station before it, and record 0 takes no part in the order.
    if (n >= 2) {
      const int order = CompareCalls(CallView(r), CallView(previous));
      if (order < 0) {
        faults.Record(at + Quoted(CallView(r)) + " sorts before " + Quoted(CallView(previous)) + " of record " +
                      std::to_string(n - 1));
      } else if (order == 0) {
        faults.Record(at + "duplicate call sign " + Quoted(CallView(r)) + " of record " + std::to_string(n - 1));
      }
    }
    // Updated even after a record out of order. In A, C, B, D only B is reported, because D is
    // then compared with B.
    previous = r;
  });
  // After a read error the report carries ioError, and the faults found up to then are not passed
  // on.
  if (!report.readable) return report;
  FileLevelFaults(report.records, tail, faults);
  std::uint64_t counted = 0;
  // A record 0 that is not a header is no fault, as its content is free. Only a proper header with
  // another count is reported, such as 41 in a file of 42 stations.
  if (report.records >= 1 && ReadCallDbHeader(header, counted) && counted != report.records - 1) {
    faults.File("record 0: the header counts " + std::to_string(counted) + " stations but the file holds " +
                std::to_string(report.records - 1));
  }
  faults.Into(report);
  return report;
}

CallFileReport DumpCallFile(const std::string& path, std::ostream& out, const CallDbProgress& progress) {
  CallFileReport report;
  FaultList faults;
  CallRecord header;
  // Records that are left out do not change this, so order and duplicates are judged on the lines
  // a rebuilt file would come from.
  std::string previous;  // call sign of the last record written
  bool wrote = false;
  std::uint64_t slackRecords = 0, firstSlack = 0;
  // The leading # makes ReadListLine skip this line when the dump is built again.
  std::string buffer = "# call sign,first locator,second locator - written by vistrum-calldb dump\n";

  const std::size_t tail = StreamRecords(path, report, "dumping", progress, [&](std::uint64_t n, const CallRecord& r) {
    if (n == 0) {
      header = r;
      return;
    }
    const std::string at = RecordAt(n);
    if (std::string why = DumpProblem(r); !why.empty()) {
      faults.Record(at + why + "; left out");
      return;
    }
    const std::string call = CallText(r);
    if (wrote) {
      const int order = CompareCalls(call, previous);
      if (order < 0) {
        faults.Record(at + Quoted(call) + " sorts before " + Quoted(previous) +
                      " written before it; a rebuilt file is sorted");
      } else if (order == 0) {
        faults.Record(at + "duplicate call sign " + Quoted(call) + "; a rebuilt file keeps only the first");
      }
    }
    // The count rises only for records with such bytes, and its old value of 0 marks the first of
    // them.
    if (!SlackIsZero(r) && slackRecords++ == 0) firstSlack = n;
    buffer += call;
    buffer += ',';
    buffer += Wwl1Text(r);
    buffer += ',';
    buffer += Wwl2Text(r);
    buffer += '\n';
    // Lines are gathered into writes of about 4 MB. What is left below that goes out after the
    // last record.
    if (buffer.size() >= kWriteChunk) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
    previous = call;
    wrote = true;
  });
  // A file that could not be opened gets no output at all, not even the comment.
  if (report.readable || report.records != 0) out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  // Lines from before a read error are already written at this point, but the report then names
  // only the error.
  if (!report.readable) return report;

  FileLevelFaults(report.records, tail, faults);
  // Without records the subtraction would wrap around to a huge count.
  const CallRecord rebuiltHeader = MakeCallDbHeader(report.records == 0 ? 0 : report.records - 1);
  // Stricter than CheckCallFile: any record 0 other than the built header is reported, because a
  // rebuilt file would not carry it over.
  if (report.records >= 1 && std::memcmp(&header, &rebuiltHeader, kCallRecordSize) != 0) {
    faults.File("record 0 is not the header build writes; a rebuilt file differs there");
  }
  if (slackRecords != 0) {
    faults.File("records holding bytes other than 0 after their texts: " + std::to_string(slackRecords) +
                " (the first: record " + std::to_string(firstSlack) + "); a rebuilt file has 0 there");
  }
  faults.Into(report);
  return report;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  std::uint64_t size = 0;
  const int fd = OpenForReading(path, size, error);
  if (fd < 0) return false;
  bytes.clear();
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  for (;;) {
    // A full buffer does not prove the end of the file, so it grows and reads on. A file of 100
    // bytes fills 100, grows to 65536, and the next read of 0 bytes ends the loop. This also takes
    // in a file that grew after its size was read.
    if (got == bytes.size()) bytes.resize(std::max<std::size_t>(bytes.size() * 2, 1 << 16));
    const ssize_t n = ReadFull(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    got += static_cast<std::size_t>(n);
    if (got < bytes.size()) break;  // the end of the file came before the buffer's
  }
  ::close(fd);
  // Cuts off the spare room from growing, or the part a file lost if it shrank while being read.
  bytes.resize(got);
  return true;
}

}  // namespace vistrum
