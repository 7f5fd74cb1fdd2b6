// SPDX-License-Identifier: GPL-3.0-or-later
// The call database under faults, on real files: databases that are no
// file, cannot be read or change while open. Every query runs in a forked
// child under a watchdog (alarm), so a hang shows as a failure naming the
// case, not as a stuck test.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "query/text_form.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/child.hpp"

namespace {

using testing_files::TempDir;
using testing_support::ChildResult;
using testing_support::kCannotDropRoot;
using testing_support::kTimedOut;
using testing_support::RunWatched;
using vistrum::MakeCallRecord;

// The seven labels of a form and its entry, one text.
std::string Shown(const vistrum::TextForm& form) {
  std::string s;
  for (const std::string& r : form.results) s += r + "|";
  return s + " entry=" + form.entry;
}

// One query as the window runs it, own locator JO65FR.
std::string Query(vistrum::CallDatabase& db, const std::string& entry) {
  vistrum::TextForm form;
  form.entry = entry;
  form.own = "JO65FR";
  vistrum::RunQuery(form, db);
  return Shown(form);
}

const std::string kDl1aaaFound = "DL1AAA|JO62QM|362 km|170\xB0|JO50WC|627 km|184\xB0| entry=";
const std::string kDl1aaaMissing = "Call not found||||||| entry=DL1AAA";
const std::string kNocallMissing = "Call not found||||||| entry=NOCALL";
const std::string kZz9zzMissing = "Call not found||||||| entry=ZZ9ZZ";

// Nine records after the filler, so CallCount is 10 and the first probe
// reads record 5; DL1AAA is record 3, met on the third probe.
std::vector<vistrum::CallRecord> NineRecords() {
  std::vector<vistrum::CallRecord> records;
  for (const char* call : {"AA1", "BB2", "DL1AAA", "EE4", "FF5", "GG6", "HH7", "II8", "JJ9"}) {
    records.push_back(std::string(call) == "DL1AAA" ? MakeCallRecord(call, "JO62QM", "JO50WC")
                                                    : MakeCallRecord(call, "JO65FR", ""));
  }
  return records;
}

void AppendRecord(const std::string& path, const vistrum::CallRecord& record) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(&record), sizeof record);
}

TEST(CallDatabaseFaults, EveryQueryEndsWithinASecond) {
  struct Case {
    const char* name;
    // Makes the database in the folder and gives its path.
    std::function<std::string(const TempDir&)> make;
    // Changes the file after it was opened; may be empty.
    std::function<void(const std::string& path)> afterOpen;
    bool unprivileged;
    std::string dl1aaa;  // what the query for DL1AAA shows
  };
  const auto database = [](const TempDir& dir) {
    testing_files::WriteDatabase(dir.File("calls.dat"), NineRecords());
    return dir.File("calls.dat");
  };
  int fifoWriter = -1;  // kept open by the test across the fork
  const Case cases[] = {
      {"the database as it should be", database, {}, false, kDl1aaaFound},
      {"a folder", [](const TempDir& dir) { return dir.path(); }, {}, false, kDl1aaaMissing},
      {"a FIFO without writer",
       [](const TempDir& dir) {
         ::mkfifo(dir.File("fifo").c_str(), 0600);
         return dir.File("fifo");
       },
       {}, false, kDl1aaaMissing},
      {"a FIFO with a writer that never writes",
       [&](const TempDir& dir) {
         ::mkfifo(dir.File("fifo").c_str(), 0600);
         fifoWriter = ::open(dir.File("fifo").c_str(), O_RDWR | O_CLOEXEC);
         return dir.File("fifo");
       },
       {}, false, kDl1aaaMissing},
      {"/dev/zero", [](const TempDir&) { return std::string("/dev/zero"); }, {}, false, kDl1aaaMissing},
      {"a link to /dev/zero",
       [](const TempDir& dir) {
         EXPECT_EQ(::symlink("/dev/zero", dir.File("calls.dat").c_str()), 0);
         return dir.File("calls.dat");
       },
       {}, false, kDl1aaaMissing},
      {"no read permission",
       [&](const TempDir& dir) {
         ::chmod(dir.path().c_str(), 0755);
         const std::string path = database(dir);
         ::chmod(path.c_str(), 0);
         return path;
       },
       {}, true, kDl1aaaMissing},
      {"readable but not writable, as a read-only database is", [&](const TempDir& dir) {
         ::chmod(dir.path().c_str(), 0755);
         const std::string path = database(dir);
         ::chmod(path.c_str(), 0444);
         return path;
       },
       {}, true, kDl1aaaFound},
      {"truncated to nothing after opening", database,
       [](const std::string& path) { EXPECT_EQ(::truncate(path.c_str(), 0), 0); }, false, kDl1aaaMissing},
      {"truncated inside the first probe's record", database,
       [](const std::string& path) { EXPECT_EQ(::truncate(path.c_str(), 38 * 5 + 20), 0); }, false, kDl1aaaMissing},
      {"grown after opening (the count stays)", database,
       [](const std::string& path) {
         for (int i = 0; i < 20; ++i) AppendRecord(path, MakeCallRecord("ZZ9ZZ", "JO65FR", ""));
       },
       false, kDl1aaaFound},
      {"replaced by a rename after opening (the open file stays)", database,
       [](const std::string& path) {
         testing_files::WriteDatabase(path + ".new", {MakeCallRecord("ZZ9ZZ", "JO65FR", "")});
         ::rename((path + ".new").c_str(), path.c_str());
       },
       false, kDl1aaaFound},
      {"deleted after opening", database, [](const std::string& path) { ::unlink(path.c_str()); }, false,
       kDl1aaaFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = c.make(dir);
    const ChildResult child = RunWatched(
        [&](const auto& say) {
          vistrum::CallDatabase db;
          db.OpenCallFile(path);
          if (c.afterOpen) c.afterOpen(path);
          for (const char* entry : {"DL1AAA", "NOCALL", "ZZ9ZZ", "DL1AAA"}) say(Query(db, entry) + "\n");
          return 0;
        },
        1, c.unprivileged);
    if (fifoWriter >= 0) {
      ::close(fifoWriter);
      fifoWriter = -1;
    }
    if (child.status == kCannotDropRoot) {
      std::printf("skipped \"%s\": cannot give up root\n", c.name);
      continue;
    }
    EXPECT_NE(child.status, kTimedOut) << "a query did not end within a second";
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.out, c.dl1aaa + "\n" + kNocallMissing + "\n" + kZz9zzMissing + "\n" + c.dl1aaa + "\n");
  }
}

// Another process appends records to the database and cuts it back to its
// first size, over and over, while the database is opened again and again
// (at whatever size it then has, often not a whole number of records) and
// searched. The first records never change, but a search may run into a
// record being cut away, or read one the cut zeroed under it, and end as
// not found; it must never show a wrong record, and every query ends within
// a second. (The appended call itself is not asked for: a record read
// while the kernel cuts it may come back partly zeroed, which no reader
// without locks can tell.)
TEST(CallDatabaseFaults, ConcurrentAppendAndCutBack) {
  TempDir dir;
  const std::string path = dir.File("calls.dat");
  testing_files::WriteDatabase(path, NineRecords());
  const off_t firstSize = static_cast<off_t>(std::filesystem::file_size(path));

  const pid_t writer = ::fork();
  if (writer == 0) {
    ::alarm(60);  // ends it should the test die first
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const vistrum::CallRecord later = MakeCallRecord("ZZ9ZZ", "JO65FR", "");
    off_t end = firstSize;
    for (std::uint64_t n = 0;; ++n) {
      // Whole records, now and then half a one at the end (so the size is
      // no whole number of records), and every 50 back to the first size.
      if (end - firstSize == 50 * 38) {
        if (::ftruncate(fd, firstSize) != 0) ::_exit(1);
        end = firstSize;
      } else if (n % 7 == 0) {
        if (::pwrite(fd, &later, sizeof later / 2, end) < 0) ::_exit(1);
      } else {
        if (::pwrite(fd, &later, sizeof later, end) < 0) ::_exit(1);
        end += sizeof later;
      }
    }
  }
  const ChildResult child = RunWatched(
      [&](const auto& say) {
        int found = 0, missed = 0;
        for (int round = 0; round < 2000; ++round) {
          vistrum::CallDatabase db;
          ::alarm(1);
          db.OpenCallFile(path);
          const std::string dl1aaa = Query(db, "DL1AAA");
          const std::string nocall = Query(db, "NOCALL");
          if (dl1aaa == kDl1aaaFound) {
            ++found;
          } else if (dl1aaa == kDl1aaaMissing) {
            ++missed;
          } else {
            say("DL1AAA showed " + dl1aaa + "\n");
          }
          if (nocall != kNocallMissing) say("NOCALL showed " + nocall + "\n");
        }
        std::printf("DL1AAA found %d times, not found %d times in 2000 rounds\n", found, missed);
        std::fflush(stdout);
        return 0;
      },
      60);
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  EXPECT_NE(child.status, kTimedOut) << "a query did not end within a second";
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, "");
}

}  // namespace
