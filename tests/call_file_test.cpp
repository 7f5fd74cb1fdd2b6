// SPDX-License-Identifier: GPL-3.0-or-later
// The call database: record layout, call-sign order and the bisection, on
// small files written byte by byte.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "calldb/call_file.hpp"
#include "files/byte_source.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/failing_source.hpp"
#include "tests/support/not_regular_files.hpp"

namespace {

using vistrum::CallDatabase;
using vistrum::MakeCallRecord;
using testing_files::TempDir;

TEST(CallRecord, LayoutAndLongLengthBytes) {
  const vistrum::CallRecord r = MakeCallRecord("OZ1ABC", "JO65FR", "JO65FR22");
  const auto* b = reinterpret_cast<const unsigned char*>(&r);
  EXPECT_EQ(b[0], 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 1), 6), "OZ1ABC");
  EXPECT_EQ(b[15], 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 16), 6), "JO65FR");
  EXPECT_EQ(b[24], 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 25), 8), "JO65FR22");

  // Texts longer than their field are cut on the way in ...
  const vistrum::CallRecord cut = MakeCallRecord("ABCDEFGHIJKLMNOP", "JO65FR22XY", "");
  EXPECT_EQ(vistrum::CallText(cut), "ABCDEFGHIJKLMN");
  EXPECT_EQ(vistrum::Wwl1Text(cut), "JO65FR22");
  EXPECT_EQ(vistrum::Wwl2Text(cut), "");
  // ... and a length byte above the maximum reads as the maximum.
  vistrum::CallRecord bad = MakeCallRecord("ABCDEFGHIJKLMN", "JO65FR22", "JO65FR22");
  bad.Call[0] = 200;
  bad.WWL1[0] = 9;
  bad.WWL2[0] = 255;
  EXPECT_EQ(vistrum::CallText(bad), "ABCDEFGHIJKLMN");
  EXPECT_EQ(vistrum::Wwl1Text(bad), "JO65FR22");
  EXPECT_EQ(vistrum::Wwl2Text(bad), "JO65FR22");
}

TEST(CallRecord, EmptyViewsLeaveEmptyFields) {
  // Default-constructed views (null data) are empty fields; the sanitizer
  // build catches a copy from their null pointer.
  const vistrum::CallRecord r = MakeCallRecord("OZ1ABC", std::string_view(), std::string_view());
  const auto* b = reinterpret_cast<const unsigned char*>(&r);
  EXPECT_EQ(vistrum::CallText(r), "OZ1ABC");
  EXPECT_EQ(b[15], 0);
  EXPECT_EQ(b[24], 0);
  EXPECT_EQ(vistrum::Wwl1Text(r), "");
  EXPECT_EQ(vistrum::Wwl2Text(r), "");
}

TEST(CompareCalls, ByteOrderShorterFirst) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"AB", "ABC", -1}, {"ABC", "AC", -1}, {"/", "0", -1}, {"9", "A", -1},   {"A/P", "A0", -1},
      {"", "A", -1},     {"", "", 0},       {"G4ABC", "G4ABC", 0},          {"Z", "\x80", -1},
      {"a", "Z", 1},     {"\xFF", "\xFE", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const int r = vistrum::CompareCalls(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    const int back = vistrum::CompareCalls(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

class CallDatabaseTest : public ::testing::Test {
 protected:
  // Record 0 holds "AAA" (never searched); records 1.. the given calls.
  std::string Write(const std::vector<std::string>& calls) {
    std::vector<vistrum::CallRecord> records;
    for (const std::string& c : calls) records.push_back(MakeCallRecord(c, "JO65FR", ""));
    std::string bytes = testing_files::DatabaseBytes(records);
    const vistrum::CallRecord zero = MakeCallRecord("AAA", "JO65FR", "");
    bytes.replace(0, 38, testing_files::RecordBytes(zero));
    testing_files::WriteBytes(path, bytes);
    return path;
  }
  TempDir dir;
  std::string path = dir.File("calls.dat");
  CallDatabase db;
};

TEST_F(CallDatabaseTest, FindsFirstAndLastNotRecordZero) {
  const std::vector<std::string> calls = {"AB", "ABC", "AC", "DL1XYZ", "G4ABC", "OZ/DL9XYZ/P", "OZ1ABC",
                                          "SM5XYZ", "W1AW"};
  Write(calls);
  db.OpenCallFile(path);
  ASSERT_TRUE(db.CallFileOpen());
  EXPECT_EQ(db.CallCount(), 10);
  for (const std::string& c : calls) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(db.FindCall(c));
    EXPECT_EQ(vistrum::CallText(db.CallBuffer()), c);
    EXPECT_LE(db.LastReads(), 4);  // floor(log2(10)) + 1
  }
  struct Miss {
    const char* entry;
    const char* why;
  };
  const Miss misses[] = {
      {"AAA", "record 0 is never searched"},
      {"A", "a prefix of a stored call sorts before it"},
      {"", "empty"},
      {"oz1abc", "small letters"},
      {"ZZZ", "after every record"},
      {"OZ1ABCDEFGHIJKLM", "longer than 14"},
  };
  for (const Miss& m : misses) {
    SCOPED_TRACE(m.why);
    EXPECT_FALSE(db.FindCall(m.entry));
  }
}

// With 10 records the first probe reads record 5; an entry after every
// record goes on to 8 and 9; one before every record to 2 and 1.
TEST_F(CallDatabaseTest, ProbeSequence) {
  Write({"B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9"});
  db.OpenCallFile(path);
  EXPECT_FALSE(db.FindCall("Z"));
  EXPECT_EQ(db.LastReads(), 3);
  EXPECT_EQ(vistrum::CallText(db.CallBuffer()), "B9");
  EXPECT_FALSE(db.FindCall("A"));
  EXPECT_EQ(db.LastReads(), 3);
  EXPECT_EQ(vistrum::CallText(db.CallBuffer()), "B1");
  EXPECT_TRUE(db.FindCall("B5"));
  EXPECT_EQ(db.LastReads(), 1);
}

TEST_F(CallDatabaseTest, SmallFiles) {
  struct Case {
    std::size_t size;
    std::int32_t count;
    bool found;
  };
  // Record 1 is "B1"; bytes past the size are cut off.
  const Case cases[] = {{0, 0, false}, {37, 0, false}, {38, 1, false}, {75, 1, false},
                        {76, 2, true}, {100, 2, true}, {113, 2, true}, {114, 3, true}};
  Write({"B1", "B2"});
  const std::string full = testing_files::ReadBytes(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    testing_files::WriteBytes(path, full.substr(0, c.size));
    db.OpenCallFile(path);
    EXPECT_EQ(db.CallCount(), c.count);
    EXPECT_EQ(db.FindCall("B1"), c.found);
    EXPECT_LE(db.LastReads(), c.count < 2 ? 0 : 2);
    EXPECT_FALSE(db.FindCall("ZZ"));
    if (c.count == 2) {
      EXPECT_EQ(db.LastReads(), 1);  // only record 1 is read
    }
  }
}

TEST_F(CallDatabaseTest, DuplicatesAndUnsorted) {
  // Two records "B" (numbers 2 and 3): the first probe, (1 + 5) / 2, meets
  // record 3, so the later one of the file is returned.
  std::vector<vistrum::CallRecord> records = {MakeCallRecord("A", "", ""), MakeCallRecord("B", "JO65FR", ""),
                                           MakeCallRecord("B", "JO65FS", ""), MakeCallRecord("C", "", "")};
  testing_files::WriteDatabase(path, records);
  db.OpenCallFile(path);
  ASSERT_TRUE(db.FindCall("B"));
  EXPECT_EQ(vistrum::Wwl1Text(db.CallBuffer()), "JO65FS");
  EXPECT_EQ(db.LastReads(), 1);

  // Out of order: the search may miss what is there, and says nothing.
  Write({"C", "B", "A"});
  db.OpenCallFile(path);
  EXPECT_TRUE(db.FindCall("B"));
  EXPECT_FALSE(db.FindCall("A"));
}

TEST_F(CallDatabaseTest, LongLengthByteComparesFirst14) {
  vistrum::CallRecord r = MakeCallRecord("ABCDEFGHIJKLMN", "JO65FR", "");
  r.Call[0] = 99;
  testing_files::WriteDatabase(path, {r});
  db.OpenCallFile(path);
  EXPECT_TRUE(db.FindCall("ABCDEFGHIJKLMN"));
}

TEST_F(CallDatabaseTest, WhatCountsAsNoFile) {
  Write({"B1"});
  struct Case {
    std::string path;
    const char* why;
  };
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  const Case cases[] = {{"", "empty path"},
                        {dir.File("missing.dat"), "missing"},
                        {dir.path(), "a folder"},
                        {dir.File("fifo"), "a FIFO without writer must not block"},
                        {"/dev/zero", "a device"},
                        {"/dev/null", "a device"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    db.OpenCallFile(c.path);
    EXPECT_FALSE(db.CallFileOpen());
    EXPECT_EQ(db.CallCount(), 0);
    EXPECT_FALSE(db.FindCall("B1"));
    EXPECT_EQ(db.LastReads(), 0);
    db.CloseCallFile();  // nothing to close
  }
  // A long name that is not there (the settings, not the database, cut a
  // path to 80 characters).
  const std::string longName = dir.File(std::string(200, 'x'));
  db.OpenCallFile(longName);
  EXPECT_FALSE(db.CallFileOpen());
}

// The database opener never opens a FIFO, device or terminal to find out
// what it is (on a radio interface, opening a serial port can raise DTR or
// RTS and key a transmitter): the watch sees no open, and the reason is
// the kind.
TEST(CallDatabase, NonRegularFilesAreNeverOpened) {
  TempDir dir;
  const testing_support::NotRegularFiles others(dir);
  for (const testing_support::NotRegularFile& f : others.files()) {
    SCOPED_TRACE(f.name + " " + f.path);
    CallDatabase db;
    EXPECT_EQ(testing_support::OpensDuring(f.path, [&] { db.OpenCallFile(f.path); }), 0);
    EXPECT_FALSE(db.CallFileOpen());
    EXPECT_EQ(db.OpenFailure(), "it is " + f.kind + ", not a regular file");
  }
}

TEST_F(CallDatabaseTest, ShrinkingFileEndsSearchNotFound) {
  Write({"B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9"});
  db.OpenCallFile(path);
  ASSERT_TRUE(db.FindCall("B5"));
  // Cut the file under the open database: the count stays, the reads fail,
  // and no stale buffer is taken for a match.
  ASSERT_EQ(::truncate(path.c_str(), 38 * 3), 0);
  EXPECT_FALSE(db.FindCall("B5"));
  EXPECT_FALSE(db.FindCall("B9"));
  EXPECT_FALSE(db.FindCall("B2"));  // the first probe, record 5, is gone
  db.CloseCallFile();
  EXPECT_FALSE(db.CallFileOpen());
  EXPECT_FALSE(db.FindCall("B2"));
}

// The records of a database read from a stream, whatever its blocks.
TEST(RecordStream, WholeRecordsFromBlocksOfAnySize) {
  std::string bytes;
  for (const char* call : {"A", "B", "C"}) {
    const vistrum::CallRecord r = MakeCallRecord(call, "JO62QM", "");
    bytes += testing_files::RecordBytes(r);
  }
  struct Case {
    std::size_t extra;  // bytes after the three records
    std::size_t block;  // 0: all at once
  };
  for (const Case c : {Case{0, 0}, Case{0, 1}, Case{0, 37}, Case{0, 38}, Case{0, 39}, Case{5, 7}, Case{37, 76}}) {
    SCOPED_TRACE(std::to_string(c.extra) + " extra bytes in blocks of " + std::to_string(c.block));
    const std::string file = bytes + std::string(c.extra, 'x');
    vistrum::MemorySource source(file, c.block);
    vistrum::RecordStream stream(source);
    vistrum::CallRecord r;
    std::string calls;
    while (stream.Next(r)) calls += vistrum::CallText(r);
    EXPECT_EQ(calls, "ABC");
    EXPECT_EQ(stream.Count(), 3u);
    EXPECT_EQ(stream.TailBytes(), c.extra);
    EXPECT_EQ(stream.BytesRead(), file.size());
    EXPECT_TRUE(stream.Error());
    EXPECT_FALSE(stream.Next(r));  // and at every call after the end
  }
}

TEST(RecordStream, AReadErrorEndsTheRecords) {
  // One record and a half, then the read fails.
  std::string bytes(57, '\0');
  bytes[0] = 1;
  bytes[1] = 'A';
  testing_support::FailingSource source(bytes, "calls.dat");
  vistrum::RecordStream stream(source);
  vistrum::CallRecord r;
  ASSERT_TRUE(stream.Next(r));
  EXPECT_EQ(vistrum::CallText(r), "A");
  EXPECT_FALSE(stream.Next(r));
  EXPECT_FALSE(stream.Error());
  EXPECT_EQ(stream.Error().reason(), "cannot read calls.dat: Input/output error");
  EXPECT_EQ(stream.Count(), 1u);
  EXPECT_FALSE(stream.Next(r));
}

}  // namespace
