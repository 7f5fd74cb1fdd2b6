// SPDX-License-Identifier: GPL-3.0-or-later
// The call database file: its header, and vistrum-calldb check finding
// each fault of a file planted by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "calldb/check.hpp"
#include "calldb/problem_list.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/calldb_run.hpp"

namespace {

using testing_files::Calldb;
using testing_files::Lines;
using testing_files::OurDatabaseBytes;
using testing_files::RecordBytes;
using testing_files::RunResult;
using testing_files::Shown;
using testing_files::TempDir;
using testing_files::Texts;
using testing_files::WriteBytes;
using vistrum::CallRecord;
using vistrum::MakeCallRecord;

// Checks the header byte for byte, then by a round trip through ReadCallDbHeader, then with near
// misses that must be refused. The header has the shape of an ordinary 38-byte record: the mark
// fills the call field, "1" stands as the first locator, and the second locator holds the station
// count as eight upper-case hex digits.
TEST(CallDbHeader, LayoutAndReadBack) {
  const std::string bytes = RecordBytes(vistrum::MakeCallDbHeader(42));
  // 42 is 0x2A, hence "0000002A". The literal is split after its hex escapes because such an
  // escape takes every hex digit that follows it: written together, \x01 and 1 would be read as
  // one character. The explicit length of 38 is needed because the text holds zero bytes, where a
  // plain C string would end.
  EXPECT_EQ(bytes, std::string("\x0E" "VISTRUM-CALLDB" "\x01" "1" "\0\0\0\0\0\0\0" "\x08" "0000002A" "\0\0\0\0\0", 38));
  struct Case {
    std::uint64_t stations;
    const char* count;
  };
  // 2147483646 stations plus record 0 make 2147483647 records, the largest signed 32-bit number.
  for (const Case& c : {Case{0, "00000000"}, Case{1, "00000001"}, Case{2147483646, "7FFFFFFE"}}) {
    SCOPED_TRACE(c.count);
    const CallRecord header = vistrum::MakeCallDbHeader(c.stations);
    EXPECT_EQ(vistrum::Wwl2Text(header), c.count);
    // 99 is no case's count, so a reader that returned true without setting the value would fail
    // the comparison below.
    std::uint64_t counted = 99;
    EXPECT_TRUE(vistrum::ReadCallDbHeader(header, counted));
    EXPECT_EQ(counted, c.stations);
  }
  // Anything else is not a header, and the count is left alone.
  CallRecord changed = vistrum::MakeCallDbHeader(42);
  // One nonzero byte after the three texts is enough to make the record no header, although its
  // texts still read as one.
  changed.Unused[4] = 1;
  CallRecord smallHex = vistrum::MakeCallDbHeader(42);
  // Index 0 is the length byte, so index 8 is the last digit: "0000002A" becomes "0000002a", the
  // same number but not the same bytes.
  smallHex.WWL2[8] = 'a';
  for (const CallRecord& r : {changed, smallHex, MakeCallRecord("VISTRUM-CALLDB", "1", "0000002"),
                              MakeCallRecord("VISTRUM-CALLDB", "2", "0000002A"), MakeCallRecord("A", "", "")}) {
    SCOPED_TRACE(Texts(r));
    std::uint64_t counted = 99;
    EXPECT_FALSE(vistrum::ReadCallDbHeader(r, counted));
    EXPECT_EQ(counted, 99u);
  }
}

// ------------------------------------------------------------------- check

TEST(CalldbCheck, FindsEachPlantedFault) {
  // MakeCallRecord cuts a text to its field, so it cannot produce a length byte that is too large.
  // The bytes are overwritten afterwards: 15 and 9 are one above the limits of 14 and 8, and 255
  // is the largest value a byte can hold.
  CallRecord longCall = MakeCallRecord("B", "JO62QM", "");
  longCall.Call[0] = 15;
  CallRecord longWwl1 = MakeCallRecord("B", "JO62QM", "");
  longWwl1.WWL1[0] = 9;
  CallRecord longWwl2 = MakeCallRecord("B", "JO62QM", "");
  longWwl2.WWL2[0] = 255;
  const CallRecord a = MakeCallRecord("A", "JO62QM", "JO50WC");
  const CallRecord c = MakeCallRecord("C", "JO62", "");
  struct Case {
    const char* name;
    std::string bytes;
    const char* fault;  // nullptr: a clean file
  };
  // The fault texts are compared as the start of a message, so a text may stop early, as "37 bytes
  // after" does. The sizes follow from the records: header, A and C are 3 * 38 = 114 bytes, and
  // "xyz" makes 117. A wrong header count is planted by joining a header for 5 stations to two
  // records by hand.
  const Case cases[] = {
      {"clean", OurDatabaseBytes({a, MakeCallRecord("B", "", "JO62QM12"), c}), nullptr},
      {"record 0 from another builder", testing_files::DatabaseBytes({a, c}), nullptr},
      {"a tail", OurDatabaseBytes({a, c}) + "xyz",
       "size 117 bytes is not a multiple of 38: 3 bytes after the last whole record"},
      {"no record", "", "no whole record; a database needs record 0 and at least one station"},
      {"only a part record", std::string(37, '\0'), "size 37 bytes is not a multiple of 38: 37 bytes after"},
      {"only the header", OurDatabaseBytes({}), "only record 0; a database needs at least one station after it"},
      {"header count wrong", RecordBytes(vistrum::MakeCallDbHeader(5)) + RecordBytes(a) + RecordBytes(c),
       "record 0: the header counts 5 stations but the file holds 2"},
      {"unsorted", OurDatabaseBytes({a, c, MakeCallRecord("B", "", "")}), "record 3: \"B\" sorts before \"C\" of record 2"},
      {"longer before shorter", OurDatabaseBytes({MakeCallRecord("AB", "", ""), a}),
       "record 2: \"A\" sorts before \"AB\" of record 1"},
      {"duplicate", OurDatabaseBytes({a, MakeCallRecord("A", "JO01AA", "")}),
       "record 2: duplicate call sign \"A\" of record 1"},
      {"call length byte", OurDatabaseBytes({a, longCall, c}), "record 2: call sign length byte 15 is above 14"},
      {"first locator length byte", OurDatabaseBytes({a, longWwl1, c}), "record 2: first locator length byte 9 is above 8"},
      {"second locator length byte", OurDatabaseBytes({a, longWwl2, c}),
       "record 2: second locator length byte 255 is above 8"},
      {"bad first locator", OurDatabaseBytes({MakeCallRecord("A", "JO65FZ", "")}),
       "record 1: first locator \"JO65FZ\" is not a 4-, 6- or 8-character locator"},
      {"small letters in a locator", OurDatabaseBytes({a, MakeCallRecord("B", "JO62QM", "jo62qm")}),
       "record 2: second locator \"jo62qm\" is not a 4-, 6- or 8-character locator"},
      {"control byte shown escaped", OurDatabaseBytes({MakeCallRecord("A", "JO62\nQ", "")}),
       "record 1: first locator \"JO62\\x0AQ\" is not a 4-, 6- or 8-character locator"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    WriteBytes(dir.File("f.dat"), k.bytes);
    const RunResult r = Calldb({"check", "f.dat"}, dir.path());
    const std::uint64_t records = k.bytes.size() / vistrum::kCallRecordSize;
    // The division drops a part record, so 117 bytes are 3 records and 2 stations. With no whole
    // record the count stays 0, since the unsigned subtraction would wrap round to a huge number.
    const std::uint64_t count = records == 0 ? 0 : records - 1;
    const std::string stations = std::to_string(count) + (count == 1 ? " station" : " stations");
    if (k.fault == nullptr) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, "f.dat: " + stations + ", 0 faults\n");
      continue;
    }
    EXPECT_EQ(r.status, 1);
    // A part record alone is also a file without records: two faults.
    const std::size_t faults = records == 0 && !k.bytes.empty() ? 2 : 1;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), faults) << r.err;
    // A search with rfind limited to position 0 tests for a prefix. The line count is asserted
    // first because lines[0] would not exist in an empty list.
    EXPECT_EQ(lines[0].rfind(std::string("vistrum-calldb: f.dat: ") + k.fault, 0), 0u) << lines[0];
    EXPECT_EQ(r.out, "f.dat: " + stations + ", " + std::to_string(faults) + (faults == 1 ? " fault\n" : " faults\n"));
  }
}

TEST(CalldbCheck, StreamsAcrossBlocksAndCountsEveryFault) {
  // More records than one read block (65536 bytes) holds, with an order
  // fault right at record 65536 and one near the end, and a tail.
  std::vector<CallRecord> records;
  char call[16];
  for (int i = 1; i <= 70000; ++i) {
    // Record 0 is the header, so loop value i is also the record number and stands at index i - 1.
    // Record 65536 gets "C0000001", which sorts before its neighbour; record 65537 sorts after it
    // again, so this plants one fault and not two.
    std::snprintf(call, sizeof call, "C%07d", i == 65536 ? 1 : i);
    records.push_back(MakeCallRecord(call, "JO62QM", ""));
  }
  records[69998] = MakeCallRecord("C0000002", "JO62QM", "");  // record 69999
  std::string bytes = OurDatabaseBytes(records) + "12345";
  TempDir dir;
  WriteBytes(dir.File("big.dat"), bytes);
  const vistrum::CallFileReport report = vistrum::CheckCallFile(dir.File("big.dat"));
  EXPECT_TRUE(report.io);
  EXPECT_EQ(report.records, 70001u);
  // The size and two order faults make three. "C0000001" and "C0000002" also stand in records 1
  // and 2, but these repeats give no duplicate fault, because a record is compared with the one
  // right before it.
  EXPECT_EQ(report.faults.Count(), 3u);
  const std::vector<vistrum::Problem> shown = report.faults.Shown();
  ASSERT_EQ(shown.size(), 3u);
  // 70000 stations and the header take 70001 * 38 = 2,660,038 bytes, and the tail adds 5. The tail
  // is reported ahead of the order faults, although it stands at the end of the file.
  EXPECT_EQ(Shown(shown[0]), "size 2,660,043 bytes is not a multiple of 38: 5 bytes after the last whole record");
  EXPECT_EQ(Shown(shown[1]), "record 65536: \"C0000001\" sorts before \"C0065535\" of record 65535");
  EXPECT_EQ(Shown(shown[2]), "record 69999: \"C0000002\" sorts before \"C0069998\" of record 69998");

  // Descending records: every one after the first is out of order; the
  // first hundred are shown and the rest counted.
  std::vector<CallRecord> descending;
  // The calls run from D300 in record 1 down to D001 in record 300. Records 2 to 300 each sort
  // before the one ahead of them, which makes 299 faults: 100 are shown and 199 counted in one
  // further line.
  for (int i = 300; i >= 1; --i) {
    std::snprintf(call, sizeof call, "D%03d", i);
    descending.push_back(MakeCallRecord(call, "", ""));
  }
  WriteBytes(dir.File("down.dat"), OurDatabaseBytes(descending));
  const RunResult r = Calldb({"check", "down.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), vistrum::kProblemsKept + 1);
  EXPECT_EQ(lines[0], "vistrum-calldb: down.dat: record 2: \"D299\" sorts before \"D300\" of record 1");
  EXPECT_EQ(lines[100], "vistrum-calldb: down.dat: and 199 more faults not shown");
  EXPECT_EQ(r.out, "down.dat: 300 stations, 299 faults\n");
}

// Where a problem stands, as the messages name it after the file name.
TEST(ProblemPlace, LineRecordAndByte) {
  // Line and record numbers start at 1, so 0 can mean "not given". A byte offset may really be 0,
  // as in the case with record 1, so its absence needs an optional.
  const auto place = [](std::uint64_t line, std::uint64_t record, std::optional<std::uint64_t> byte) {
    vistrum::InputPlace where;
    where.line = line;
    where.record = record;
    where.byte = byte;
    return where;
  };
  struct Case {
    vistrum::InputPlace where;
    const char* text;
  };
  const Case cases[] = {
      {place(17, 0, std::nullopt), "f:17"},
      {place(0, 17, 4112), "f: record 17 (byte 4,112)"},
      {place(0, 1, 0), "f: record 1 (byte 0)"},
      {place(0, 17, std::nullopt), "f: record 17"},
      {place(0, 0, 12), "f"},  // a header's byte alone is not shown
      {place(0, 0, std::nullopt), "f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(vistrum::PlaceText("f", c.where), c.text);
  }
}

}  // namespace
