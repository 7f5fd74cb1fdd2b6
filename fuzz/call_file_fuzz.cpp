// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a call database, searched for an arbitrary entry.
//
// Input: one byte n, then min(n % 32, rest) bytes of entry (so entries run
// past the 14 characters of a call sign), then the database file. When n
// has its top bit set, records 1 .. CallCount - 1 are first sorted by call
// sign, so that the search over odd records (long length bytes, empty and
// repeated calls, prefixes of each other) is held to finding every call.
//
// Checked on every input:
//   - CallCount is the file size / 38, rounded down;
//   - FindCall reads at most floor(log2(CallCount)) + 1 records (none below
//     2), within the floor(log2(CallCount)) + 2 that a query may cost;
//   - a record found has exactly the entry as its call sign;
//   - when records 1 .. CallCount - 1 are in call-sign order, the entry is
//     found exactly when one of them holds it, and every one of their call
//     signs is found.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

int ReadLimit(std::int32_t count) {
  if (count < 2) return 0;
  int floorLog2 = 0;
  while ((std::int64_t{2} << floorLog2) <= count) ++floorLog2;
  return floorLog2 + 1;
}

// Searches once and checks the bounds and the record found.
bool Find(vistrum::CallDatabase& db, const std::string& entry) {
  const bool found = db.FindCall(entry);
  FUZZ_CHECK(db.LastReads() >= 0 && db.LastReads() <= ReadLimit(db.CallCount()),
             std::to_string(db.LastReads()) + " reads for " + std::to_string(db.CallCount()) + " records");
  if (found) FUZZ_CHECK(vistrum::CallText(db.CallBuffer()) == entry, fuzz::Escape(entry));
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t entrySize = std::min<std::size_t>(data[0] % 32, size - 1);
  const std::string entry(reinterpret_cast<const char*>(data + 1), entrySize);
  std::string bytes(reinterpret_cast<const char*>(data + 1 + entrySize), size - 1 - entrySize);
  const std::size_t fileSize = bytes.size();
  const std::size_t count = fileSize / vistrum::kCallRecordSize;
  if ((data[0] & 0x80) && count > 2) {
    std::vector<vistrum::CallRecord> records(count - 1);
    std::memcpy(records.data(), bytes.data() + vistrum::kCallRecordSize, records.size() * sizeof(vistrum::CallRecord));
    std::stable_sort(records.begin(), records.end(), [](const vistrum::CallRecord& a, const vistrum::CallRecord& b) {
      return vistrum::CompareCalls(vistrum::CallText(a), vistrum::CallText(b)) < 0;
    });
    std::memcpy(bytes.data() + vistrum::kCallRecordSize, records.data(), records.size() * sizeof(vistrum::CallRecord));
  }
  const auto* file = reinterpret_cast<const std::uint8_t*>(bytes.data());

  static fuzz::MemFile memFile;
  memFile.Write(file, fileSize);
  vistrum::CallDatabase db;
  db.OpenCallFile(memFile.path());
  FUZZ_CHECK(db.CallFileOpen(), memFile.path());
  FUZZ_CHECK(static_cast<std::size_t>(db.CallCount()) == fileSize / vistrum::kCallRecordSize, std::to_string(fileSize));

  std::vector<std::string> calls;  // records 1 .. CallCount - 1
  for (std::int32_t i = 1; i < db.CallCount(); ++i) {
    vistrum::CallRecord record;
    std::memcpy(&record, file + static_cast<std::size_t>(i) * vistrum::kCallRecordSize, sizeof record);
    calls.push_back(vistrum::CallText(record));
  }
  bool sorted = true, held = false;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (i > 0 && vistrum::CompareCalls(calls[i - 1], calls[i]) > 0) sorted = false;
    if (calls[i] == entry) held = true;
  }

  const bool found = Find(db, entry);
  if (sorted) {
    FUZZ_CHECK(found == held, fuzz::Escape(entry) + (held ? " held but not found" : " found but not held"));
    for (const std::string& call : calls) FUZZ_CHECK(Find(db, call), fuzz::Escape(call) + " not found");
  }
  db.CloseCallFile();
  FUZZ_CHECK(!db.CallFileOpen() && !db.FindCall(entry), "closed database still answers");
  return 0;
}
