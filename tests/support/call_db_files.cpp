// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/call_db_files.hpp"

#include <algorithm>
#include <cstdint>
#include <set>

namespace testing_files {

// Copies the object's memory as it stands, so the result follows the host's byte order and may
// hold NUL bytes; its length is the struct size, not that of any text inside.
std::string RecordBytes(const vistrum::CallRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

std::string DatabaseBytes(const std::vector<vistrum::CallRecord>& records) {
  // One record's worth of 0xEE filler takes the header's place, so the first entry of records
  // starts at offset kCallRecordSize.
  std::string bytes(vistrum::kCallRecordSize, '\xEE');
  for (const vistrum::CallRecord& r : records) bytes += RecordBytes(r);
  return bytes;
}

std::string OurDatabaseBytes(const std::vector<vistrum::CallRecord>& stations) {
  // Here the header is a real one built from the station count, so stations must not include a
  // header record.
  std::string bytes = RecordBytes(vistrum::MakeCallDbHeader(stations.size()));
  for (const vistrum::CallRecord& r : stations) bytes += RecordBytes(r);
  return bytes;
}

void WriteDatabase(const std::string& path, const std::vector<vistrum::CallRecord>& records) {
  WriteBytes(path, DatabaseBytes(records));
}

std::string Texts(const vistrum::CallRecord& r) {
  return vistrum::CallText(r) + "|" + vistrum::Wwl1Text(r) + "|" + vistrum::Wwl2Text(r);
}

std::vector<std::string> StationTexts(const std::vector<vistrum::CallRecord>& records) {
  std::vector<std::string> out;
  // Index 0 is the header, hence the start at 1; an empty vector gives an empty list.
  for (std::size_t i = 1; i < records.size(); ++i) out.push_back(Texts(records[i]));
  return out;
}

std::vector<std::string> FileStations(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  // The division rounds down, so a partial record at the end of the file is left out of the copy
  // too.
  std::vector<vistrum::CallRecord> records(bytes.size() / vistrum::kCallRecordSize);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(records.size() * vistrum::kCallRecordSize),
            reinterpret_cast<char*>(records.data()));
  return StationTexts(records);
}

std::string Shown(const vistrum::Problem& p) {
  // Record number 0 means the problem belongs to no particular record, and the message stands
  // alone.
  return (p.where.record != 0 ? "record " + std::to_string(p.where.record) + ": " : std::string()) + p.message;
}

std::vector<std::string> ManyCalls(std::size_t count) {
  const std::string chars = "/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::set<std::string> seen;
  std::vector<std::string> calls;
  // The fixed seed makes each run yield the same calls, and a smaller count yields a prefix of a
  // larger one.
  std::uint32_t state = 12345;
  while (calls.size() < count) {
    state = state * 1103515245u + 12345u;
    std::string call;
    // Lengths run from 1 to 14: the first state is 3554416254, shifted 13884438, remainder 8, so
    // length 9. The shift skips the low bits, which repeat quickly in this kind of generator.
    const std::size_t length = 1 + (state >> 8) % 14;
    for (std::size_t i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      call += chars[(state >> 16) % chars.size()];
    }
    if (call.rfind("//", 0) == 0) continue;  // a list line would read as a comment
    // A call sign has a letter and a digit.
    if (call.find_first_of("0123456789") == std::string::npos ||
        call.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos) {
      continue;
    }
    // Duplicates are dropped without counting towards count, while calls keeps the order of
    // generation.
    if (seen.insert(call).second) calls.push_back(call);
  }
  return calls;
}

}  // namespace testing_files
