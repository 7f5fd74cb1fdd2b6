// SPDX-License-Identifier: GPL-3.0-or-later
// Dumping a database back to a call list: what a list cannot carry, and
// where a rebuilt file would differ.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "stations/dump.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/calldb_run.hpp"

namespace {

using testing_files::Calldb;
using testing_files::Lines;
using testing_files::OurDatabaseBytes;
using testing_files::ReadBytes;
using testing_files::RecordBytes;
using testing_files::RunResult;
using testing_files::TempDir;
using testing_files::WriteBytes;
using vistrum::CallRecord;
using vistrum::MakeCallRecord;

// -------------------------------------------------------------------- dump

TEST(CalldbDump, LeavesOutRecordsAListCannotCarry) {
  // Byte 0 of Call, WWL1 and WWL2 holds the length of the text behind it. The record is built
  // valid and only that byte is changed, so the length alone is at fault: withLength(0, 20) leaves
  // "M1" in Call under a length of 20, above the 14 the field allows.
  const auto withLength = [](int field, int length) {
    CallRecord r = MakeCallRecord("M1", "JO62QM", "JO50WC");
    (field == 0 ? r.Call : field == 1 ? r.WWL1 : r.WWL2)[0] = static_cast<std::uint8_t>(length);
    return r;
  };
  // The record under test is stored as record 2 between two plain ones. fault is the middle of the
  // expected message, from after "record 2: " up to "; left out".
  struct Case {
    const char* name;
    CallRecord record;
    const char* fault;
    const char* written;  // the line of record 2, nullptr when the record is left out
  };
  // A call sign a list cannot carry costs the record; a locator only
  // itself (the second moving up for the first), as build --format db
  // keeps such a station.
  const Case cases[] = {
      {"comma in the call", MakeCallRecord("M1,X", "", ""), "call sign \"M1,X\" holds a comma", nullptr},
      {"comma in a locator", MakeCallRecord("M1", "JO,62", ""), "first locator \"JO,62\" holds a comma", "M1,,"},
      {"small letters in the call", MakeCallRecord("M1x", "", ""), "call sign \"M1x\" holds small letters", nullptr},
      {"small letters in a locator", MakeCallRecord("M1", "JO62QM", "jo50wc"),
       "second locator \"jo50wc\" holds small letters", "M1,JO62QM,"},
      {"a word as the second locator", MakeCallRecord("M1", "JO62QM", "Nowhere"),
       "second locator \"Nowhere\" holds small letters", "M1,JO62QM,"},
      {"space at the start", MakeCallRecord(" M1", "", ""), "call sign \" M1\" begins or ends with a space", nullptr},
      {"space at the end", MakeCallRecord("M1", "JO62 ", "JO50WC"), "first locator \"JO62 \" begins or ends with a space",
       "M1,JO50WC,"},
      {"line feed", MakeCallRecord("M1\nX", "", ""), "call sign \"M1\\x0AX\" holds the control byte 0x0A", nullptr},
      {"carriage return", MakeCallRecord("M1", "", "JO62\r"), "second locator \"JO62\\x0D\" holds the control byte 0x0D",
       "M1,,"},
      {"tab in a locator", MakeCallRecord("M1", "JO62QM", "JO50\tWC"),
       "second locator \"JO50\\x09WC\" holds the control byte 0x09", "M1,JO62QM,"},
      {"tab", MakeCallRecord("M1\t", "", ""), "call sign \"M1\\x09\" holds the control byte 0x09", nullptr},
      {"zero byte", MakeCallRecord(std::string("M1\0X", 4), "", ""), "call sign \"M1\\x00X\" holds the control byte 0x00",
       nullptr},
      {"delete", MakeCallRecord("M1\x7F", "", ""), "call sign \"M1\\x7F\" holds the control byte 0x7F", nullptr},
      {"reads as a comment", MakeCallRecord("#M1", "", ""), "call sign \"#M1\" would read as a comment", nullptr},
      {"reads as a // comment", MakeCallRecord("//M1", "", ""), "call sign \"//M1\" would read as a comment", nullptr},
      {"empty call", MakeCallRecord("", "JO62QM", ""), "empty call sign", nullptr},
      {"call length byte", withLength(0, 20), "call sign length byte 20 is above 14", nullptr},
      {"first locator length byte", withLength(1, 9), "first locator length byte 9 is above 8", "M1,JO50WC,"},
      {"second locator length byte", withLength(2, 200), "second locator length byte 200 is above 8", "M1,JO62QM,"},
  };
  // Plain neighbours on both sides show that a bad record does not stop the dump. Some calls under
  // test, such as "#M1" or the empty one, would sort before "0A", yet no message about the order
  // is expected beside the fault.
  const CallRecord first = MakeCallRecord("0A", "JO62QM", "");
  const CallRecord last = MakeCallRecord("Z9", "JO50WC", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File("d.dat"), OurDatabaseBytes({first, c.record, last}));
    const RunResult r = Calldb({"dump", "d.dat"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // The whole text is compared, so a second report for the same record fails the case, also
    // where only a locator is dropped and the station stays.
    EXPECT_EQ(r.err, std::string("vistrum-calldb: d.dat: record 2: ") + c.fault + "; left out\n");
    std::vector<std::string> expected = {"0A,JO62QM,", "Z9,JO50WC,"};
    // begin() + 1 lies between the neighbours: with "M1,," the list becomes 0A, M1, Z9, so a kept
    // station must also keep its position.
    if (c.written != nullptr) expected.insert(expected.begin() + 1, c.written);
    std::vector<std::string> lines = Lines(r.out);
    // Stops here on empty output, since lines[0] and the erase below need a first line.
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 can match only at the start, so this is a prefix test. The wording of
    // the opening comment line is left free, and the line is dropped before the stations are
    // compared.
    EXPECT_EQ(lines[0].rfind("# ", 0), 0u);
    lines.erase(lines.begin());
    EXPECT_EQ(lines, expected);
  }
}

// Here no whole record is dropped from the list; what is reported is how the file differs from one
// that build would write. The stations come out as stored and in stored order.
TEST(CalldbDump, ReportsWhereARebuiltFileWouldDiffer) {
  const CallRecord a = MakeCallRecord("A1", "JO62QM", "");
  const CallRecord b = MakeCallRecord("B1", "JO50WC", "");
  CallRecord slack = MakeCallRecord("C1", "JO62QM", "");
  // Byte 0 is the length and bytes 1 and 2 hold "C1", so byte 5 lies past the text: the call reads
  // the same, but the bytes differ from what build writes.
  slack.Call[5] = 'X';  // after the text "C1"
  CallRecord unused = MakeCallRecord("D1", "", "");
  // A byte set in Unused is counted with those after a text. With slack this gives one message, a
  // count of 2 that names only the first record.
  unused.Unused[0] = 1;
  struct Case {
    const char* name;
    std::string bytes;
    const char* fault;  // nullptr: the dump rebuilds the file
    std::vector<std::string> dumped;
  };
  // Record 0 is the header, so stations count from 1. A record takes 38 bytes: header and one
  // station make 76, and the added line feed gives the 77 of the tail case, 1 byte over. In the
  // locator cases the list keeps the stored pair, as in "A1,JO62QM,JO62", while the message also
  // gives the pair build would make of it.
  const Case cases[] = {
      {"a database build wrote", OurDatabaseBytes({a, b, MakeCallRecord("E1", "JO62QM", "JO50")}), nullptr,
       {"A1,JO62QM,", "B1,JO50WC,", "E1,JO62QM,JO50"}},
      {"record 0 from another builder", testing_files::DatabaseBytes({a, b}),
       "record 0 is not the header build writes; a rebuilt file differs there", {"A1,JO62QM,", "B1,JO50WC,"}},
      {"header with a wrong count", RecordBytes(vistrum::MakeCallDbHeader(3)) + RecordBytes(a) + RecordBytes(b),
       "record 0 is not the header build writes; a rebuilt file differs there", {"A1,JO62QM,", "B1,JO50WC,"}},
      {"unsorted", OurDatabaseBytes({b, a}), "record 2: \"A1\" sorts before \"B1\" of record 1", {"B1,JO50WC,", "A1,JO62QM,"}},
      {"duplicate", OurDatabaseBytes({a, a}), "record 2: duplicate call sign \"A1\" of record 1", {"A1,JO62QM,", "A1,JO62QM,"}},
      {"bytes after a text", OurDatabaseBytes({a, slack, unused}),
       "records holding bytes other than 0 after their texts: 2 (the first: record 2); a rebuilt file has 0 there",
       {"A1,JO62QM,", "C1,JO62QM,", "D1,,"}},
      {"a tail", OurDatabaseBytes({a}) + "\n",
       "size 77 bytes is not a multiple of 38: 1 byte after the last whole record", {"A1,JO62QM,"}},
      {"only the header", OurDatabaseBytes({}), "only record 0; a database needs at least one station after it", {}},
      // Records that today's build no longer writes.
      {"empty first locator", OurDatabaseBytes({MakeCallRecord("A1", "", "JO50WC")}),
       "record 1: the locators \"\" and \"JO50WC\" build back as \"JO50WC\" and \"\"", {"A1,,JO50WC"}},
      {"square under the first", OurDatabaseBytes({MakeCallRecord("A1", "JO62QM", "JO62")}),
       "record 1: the locators \"JO62QM\" and \"JO62\" build back as \"JO62QM\" and \"\"", {"A1,JO62QM,JO62"}},
      {"8 characters", OurDatabaseBytes({MakeCallRecord("A1", "JO62QM12", "")}),
       "record 1: the locators \"JO62QM12\" and \"\" build back as \"JO62QM\" and \"\"", {"A1,JO62QM12,"}},
      {"the same twice", OurDatabaseBytes({MakeCallRecord("A1", "JO62QM", "JO62QM")}),
       "record 1: the locators \"JO62QM\" and \"JO62QM\" build back as \"JO62QM\" and \"\"", {"A1,JO62QM,JO62QM"}},
      {"no locator", OurDatabaseBytes({MakeCallRecord("A1", "JO65FZ", "")}),
       "record 1: the locators \"JO65FZ\" and \"\" build back as \"\" and \"\"", {"A1,JO65FZ,"}},
      {"a space in the call", OurDatabaseBytes({MakeCallRecord("A1 B", "JO62QM", "")}),
       "record 1: call sign \"A1 B\" holds a space; a rebuilt file leaves the record out", {"A1 B,JO62QM,"}},
      {"not ASCII", OurDatabaseBytes({MakeCallRecord("\xC4", "", "")}),
       "record 1: call sign \"\\xC4\" holds a character that is not ASCII; a rebuilt file leaves the record out",
       {"\xC4,,"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File("d.dat"), c.bytes);
    const RunResult r = Calldb({"dump", "d.dat"}, dir.path());
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    // With only the header in the file, the comment line is the one line there is, and removing it
    // leaves the empty list the case expects.
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.dumped);
    if (c.fault == nullptr) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      // The promise behind a clean dump: it builds back to the same bytes.
      WriteBytes(dir.File("d.txt"), r.out);
      // e.dat is read next, so a failed build ends the test here.
      ASSERT_EQ(Calldb({"build", "-o", "e.dat", "d.txt"}, dir.path()).status, 0);
      EXPECT_TRUE(ReadBytes(dir.File("e.dat")) == c.bytes);
      // The checks below expect status 1 and a message, which a clean dump does not give.
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("vistrum-calldb: d.dat: ") + c.fault + "\n");
  }
}

TEST(CalldbDump, WritesThroughTheGivenWriter) {
  TempDir dir;
  WriteBytes(dir.File("d.dat"), OurDatabaseBytes({MakeCallRecord("A1", "JO62QM", "JO50WC")}));
  std::string out;
  // append copies each piece, so nothing depends on a view living past the call, and the text may
  // arrive in several pieces.
  const auto write = [&out](std::string_view text) { out.append(text); };
  const vistrum::CallFileReport report = vistrum::DumpCallFile(dir.File("d.dat"), write);
  EXPECT_TRUE(report.io);
  // Record 0 is counted, so one station makes 2 records.
  EXPECT_EQ(report.records, 2u);
  EXPECT_EQ(report.faults.Count(), 0u);
  EXPECT_EQ(Lines(out).back(), "A1,JO62QM,JO50WC");

  // Emptied so that the last check shows no text was written for a file that cannot be opened.
  out.clear();
  const vistrum::CallFileReport missing = vistrum::DumpCallFile(dir.File("none.dat"), write);
  EXPECT_FALSE(missing.io);
  // Only the start is compared; what follows the colon is left open and printed on failure.
  EXPECT_EQ(missing.io.reason().rfind("cannot open " + dir.File("none.dat") + ": ", 0), 0u) << missing.io.reason();
  EXPECT_EQ(out, "");
}

}  // namespace
