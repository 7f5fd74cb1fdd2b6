// SPDX-License-Identifier: GPL-3.0-or-later
#include "calldb/call_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "files/regular_file.hpp"

namespace vistrum {
namespace {

// The text of a length-prefixed field, its length byte held to `max`.
std::string_view FieldView(const std::uint8_t* field, std::size_t max) {
  return std::string_view(reinterpret_cast<const char*>(field + 1), std::min<std::size_t>(field[0], max));
}

std::string FieldText(const std::uint8_t* field, std::size_t max) { return std::string(FieldView(field, max)); }

// Writes the length byte and the text alone. The rest of the field keeps what it held, so
// MakeCallRecord has to start from a zeroed record.
void SetField(std::uint8_t* field, std::string_view text, std::size_t max) {
  text = text.substr(0, max);
  field[0] = static_cast<std::uint8_t>(text.size());
  // A default-constructed view has a null data(), which memcpy may not take
  // even for 0 bytes.
  if (!text.empty()) std::memcpy(field + 1, text.data(), text.size());
}

// Reads exactly one record at `offset`; false on any failure or short read.
bool ReadRecordAt(int fd, off_t offset, CallRecord& out) {
  // Filled apart from `out`, so a read that fails halfway leaves the caller's record as it was.
  // FindCall relies on this to keep one whole record in callBuffer_.
  CallRecord record;
  auto* bytes = reinterpret_cast<char*>(&record);
  std::size_t got = 0;
  while (got < kCallRecordSize) {
    // After a short read the next call goes on at offset + got. End of file inside the record
    // returns 0 and counts as a failure below.
    const ssize_t n = ::pread(fd, bytes + got, kCallRecordSize - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  out = record;
  return true;
}

}  // namespace

std::string CallText(const CallRecord& record) { return FieldText(record.Call, kCallMax); }
std::string_view CallView(const CallRecord& record) { return FieldView(record.Call, kCallMax); }
std::string Wwl1Text(const CallRecord& record) { return FieldText(record.WWL1, kWwlMax); }
std::string Wwl2Text(const CallRecord& record) { return FieldText(record.WWL2, kWwlMax); }

CallRecord MakeCallRecord(std::string_view call, std::string_view wwl1, std::string_view wwl2) {
  CallRecord record;
  SetField(record.Call, call, kCallMax);
  SetField(record.WWL1, wwl1, kWwlMax);
  SetField(record.WWL2, wwl2, kWwlMax);
  return record;
}

int CompareCalls(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Plain char may be signed, which would sort byte 0xC4 before 'A'. As an unsigned value it
    // comes after 'Z' on any platform.
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

CallRecord MakeCallDbHeader(std::uint64_t stations) {
  char count[9];
  // The cap keeps the number to 8 digits, which fill `count` exactly together with the terminating
  // 0.
  std::snprintf(count, sizeof count, "%08llX",
                static_cast<unsigned long long>(std::min<std::uint64_t>(stations, 0xFFFFFFFFu)));
  return MakeCallRecord(kCallDbMagic, kCallDbFormat, count);
}

bool ReadCallDbHeader(const CallRecord& record, std::uint64_t& stations) {
  if (record.WWL2[0] != 8) return false;
  std::uint64_t value = 0;
  for (const char c : FieldView(record.WWL2, kWwlMax)) {
    const char* digits = "0123456789ABCDEF";
    const char* at = std::strchr(digits, c);
    // strchr also finds the terminating 0 of `digits`, so a 0 byte in the field needs its own
    // test.
    if (c == '\0' || at == nullptr) return false;
    value = value * 16 + static_cast<std::uint64_t>(at - digits);
  }
  // Comparing with a rebuilt header checks the magic, the version and the zero bytes in one step.
  const CallRecord expected = MakeCallDbHeader(value);
  if (std::memcmp(&expected, &record, kCallRecordSize) != 0) return false;
  stations = value;
  return true;
}

// Whole records are copied straight from the block, and only a split one goes through carry_. With
// blocks of 100 bytes, two records take 76, the 24 bytes left are carried, and the next block
// gives the missing 14.
bool RecordStream::Next(CallRecord& record) {
  auto* out = reinterpret_cast<unsigned char*>(&record);
  for (;;) {
    // While bytes are carried, the block starts in the middle of a record, so this path must wait
    // until carry_ is used up.
    if (carried_ == 0 && block_.size() >= kCallRecordSize) {
      std::memcpy(out, block_.data(), kCallRecordSize);
      block_.remove_prefix(kCallRecordSize);
      ++count_;
      return true;
    }
    if (!block_.empty()) {
      // A record that crosses blocks is gathered in carry_.
      const std::size_t take = std::min(kCallRecordSize - carried_, block_.size());
      std::memcpy(carry_ + carried_, block_.data(), take);
      carried_ += take;
      block_.remove_prefix(take);
      if (carried_ == kCallRecordSize) {
        std::memcpy(out, carry_, kCallRecordSize);
        carried_ = 0;
        ++count_;
        return true;
      }
      continue;
    }
    if (end_) return false;
    if (FileResult read = source_.Next(block_); !read) {
      error_ = std::move(read);
      end_ = true;
      return false;
    }
    bytesRead_ += block_.size();
    // An empty block marks the end of the input. carried_ is left as it is, since TailBytes()
    // reports it.
    if (block_.empty()) end_ = true;
  }
}

FileResult ForEachStationRecord(const std::string& path, const std::function<void(const CallRecord&)>& visit,
                                std::uint64_t& stations) {
  stations = 0;
  std::unique_ptr<FdSource> source;
  if (FileResult opened = OpenRegularFile(path, source); !opened) return opened;
  // CallCount is a 32-bit signed count: no record beyond it is searched.
  constexpr std::uint64_t kLastRecord = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) - 1;
  RecordStream records(*source);
  CallRecord record;
  while (records.Next(record)) {
    // Next has already counted this record, so its number is Count() - 1.
    if (records.Count() == 1) continue;  // record 0
    if (records.Count() - 1 > kLastRecord) break;
    ++stations;
    visit(record);
  }
  return records.Error();
}

CallDatabase::~CallDatabase() { CloseCallFile(); }

void CallDatabase::OpenCallFile(std::string_view path) {
  CloseCallFile();
  openFailure_.clear();
  const std::string name(path);
  if (name.empty()) {
    openFailure_ = "the path is empty";
    return;
  }
  const RegularFileOpening opening = OpenRegularFileForReading(name);
  if (!opening) {
    openFailure_ = opening.Why();
    return;
  }
  const auto records = static_cast<std::uint64_t>(opening.st.st_size) / kCallRecordSize;
  // The cap comes before the cast, so a huge file cannot turn into a negative count.
  callCount_ = static_cast<std::int32_t>(
      std::min<std::uint64_t>(records, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())));
  callFile_ = opening.fd;
  callFileOpen_ = true;
}

void CallDatabase::CloseCallFile() {
  // OpenCallFile and the destructor both call this, so a second call must not close the descriptor
  // number again.
  if (!callFileOpen_) return;
  ::close(callFile_);
  callFile_ = -1;
  callFileOpen_ = false;
  callCount_ = 0;
}

bool CallDatabase::FindCall(std::string_view entry) {
  lastReads_ = 0;
  if (!callFileOpen_) return false;
  // 64-bit bounds: lo + hi cannot overflow for any count.
  std::int64_t lo = 1, hi = callCount_;
  while (lo <= hi) {
    const std::int64_t mid = (lo + hi) / 2;
    // hi starts at CallCount, so mid reaches it only when lo has too and nothing is left. With
    // CallCount 3 and an entry after record 2, lo becomes 3 and the search ends without a read.
    if (mid == callCount_) return false;  // one past the last record
    ++lastReads_;
    if (!ReadRecordAt(callFile_, static_cast<off_t>(mid) * static_cast<off_t>(kCallRecordSize), callBuffer_)) {
      return false;
    }
    const int order = CompareCalls(entry, CallView(callBuffer_));
    if (order == 0) return true;
    if (order > 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return false;
}

}  // namespace vistrum
