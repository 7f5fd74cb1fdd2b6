// SPDX-License-Identifier: GPL-3.0-or-later
// The station files under faults, on real files: databases that are no
// file, cannot be read or change while open; settings files that are huge,
// garbage or no file; saves on a full file system and saves killed
// part-way. Whatever could block runs in a forked child under a watchdog
// (alarm), so a hang shows as a failure naming the case, not as a stuck
// test.

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "query/text_form.hpp"
#include "settings/settings.hpp"
#include "tests/support/test_files.hpp"

namespace {

#ifdef VISTRUM_ASAN
// AddressSanitizer's own bookkeeping (its quarantine, the fake stack frames
// that catch a use after return) grows by megabytes over ten million calls,
// so the bound means nothing there.
constexpr long kMemoryBoundKb = 1L << 30;
#else
// Far below the 10 MB of the files: a reader that held a whole line or the
// whole file would cross it.
constexpr long kMemoryBoundKb = 4096;
#endif

using vistrum::MakeCallRecord;
using testing_files::ReadBytes;
using testing_files::TempDir;
using testing_files::WriteBytes;

constexpr int kCannotDropRoot = 125;  // exit status of a child that could not become nobody
constexpr int kCannotMount = 124;     // exit status of a child without a private tmpfs
constexpr int kTimedOut = 128 + SIGALRM;

struct ChildResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // what the child reported through `say`
};

// Runs `body` in a forked child that SIGALRM ends after `seconds`. The child
// reports through `say`, which writes at once, so a child stopped by the
// watchdog still shows how far it got. With `unprivileged`, a child of root
// first becomes the user nobody (root ignores permissions).
ChildResult RunWatched(const std::function<int(const std::function<void(const std::string&)>& say)>& body,
                       unsigned seconds, bool unprivileged = false) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    ::alarm(seconds);
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(kCannotDropRoot);
    }
    const int fd = pipeFds[1];
    const auto say = [fd](const std::string& text) {
      std::size_t done = 0;
      while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
      }
    };
    ::_exit(body(say));
  }
  ::close(pipeFds[1]);
  ChildResult result;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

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
         ::symlink("/dev/zero", dir.File("calls.dat").c_str());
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
       [](const std::string& path) { ::truncate(path.c_str(), 0); }, false, kDl1aaaMissing},
      {"truncated inside the first probe's record", database,
       [](const std::string& path) { ::truncate(path.c_str(), 38 * 5 + 20); }, false, kDl1aaaMissing},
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

// A settings target with the window's initial state, recording its changes.
struct Target : vistrum::SettingsTarget {
  std::string own = "WWL", path, entry = "CALL OR WWL";
  std::int32_t left = 200, top = 108;
  std::vector<std::string> calls;

  std::string OwnWwlText() const override { return own; }
  void SetOwnWwlText(const std::string& text) override {
    own = text;
    calls.push_back("own=" + text);
  }
  std::int32_t WindowLeft() const override { return left; }
  std::int32_t WindowTop() const override { return top; }
  void SetWindowLeft(std::int32_t value) override {
    left = value;
    calls.push_back("left=" + std::to_string(value));
  }
  void SetWindowTop(std::int32_t value) override {
    top = value;
    calls.push_back("top=" + std::to_string(value));
  }
  vistrum::ScreenSize PrimaryScreenSize() const override { return {1920, 1080}; }
  std::string DataFilePath() const override { return path; }
  void SetDataFilePath(const std::string& text) override {
    path = text;
    calls.push_back("path=" + text);
  }
  void SetEntryText(const std::string& text) override {
    entry = text;
    calls.push_back("entry=" + text);
  }
  void ClearResults() override { calls.push_back("clear"); }
};

std::string Joined(const std::vector<std::string>& calls) {
  std::string s;
  for (const std::string& c : calls) s += c + ";";
  return s;
}

// LoadSettings of `path` onto a fresh Target in a child that may take at
// most `seconds`; the child's output is the calls it saw, joined.
ChildResult LoadWatched(const std::string& path, unsigned seconds) {
  return RunWatched(
      [&](const auto& say) {
        Target target;
        vistrum::LoadSettings(target, path);
        say(Joined(target.calls));
        return 0;
      },
      seconds);
}

// Kilobytes of a line of /proc/self/status ("VmHWM", "VmRSS").
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}

TEST(LoadSettingsFaults, NoRegularFileIsNeverRead) {
  // Each would block or never end if it were read: nothing is applied, the
  // window keeps its place and the entry.
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
  };
  int fifoWriter = -1;
  const Case cases[] = {
      {"a FIFO whose writer wrote a line and keeps it open",
       [&](const std::string& path) {
         ::mkfifo(path.c_str(), 0600);
         fifoWriter = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
         (void)!::write(fifoWriter, "X=5\r\n", 5);
       }},
      {"a link to /dev/zero", [](const std::string& path) { ::symlink("/dev/zero", path.c_str()); }},
      {"a link to /dev/urandom", [](const std::string& path) { ::symlink("/dev/urandom", path.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("VISTRUM.INI");
    c.make(path);
    const ChildResult child = LoadWatched(path, 1);
    if (fifoWriter >= 0) {
      ::close(fifoWriter);
      fifoWriter = -1;
    }
    EXPECT_NE(child.status, kTimedOut) << "start-up did not end within a second";
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.out, "clear;");
  }
}

// Writes `head`, `size` copies of `fill` and `tail`, without holding the
// whole file in memory.
void WriteLarge(const std::string& path, const std::string& head, char fill, std::size_t size,
                const std::string& tail) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  const std::string block(65536, fill);
  for (std::size_t done = 0; done < size; done += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
  }
  out << tail;
}

TEST(LoadSettingsFaults, TenMegabytesInBoundedMemory) {
  // Lines are cut to 255 bytes while reading, so memory stays flat however
  // long a line or the file is; a reader that kept a whole line would grow
  // by the 10 MB.
  constexpr std::size_t kTenMb = 10u << 20;
  const std::string a248(248, 'A');
  struct Case {
    const char* name;
    std::string head;
    char fill;
    std::string tail, calls;
  };
  const Case cases[] = {
      {"one line without a line end", "OWNWWL=", 'a', "", "clear;own=" + a248 + ";"},
      {"one line of NUL bytes, then a setting", "OWNWWL=", '\0', "\r\nX=5\r\n",
       "clear;own=" + std::string(248, '\0') + ";left=5;"},
      {"ten million line ends, then a setting", "", '\n', "X=5", "clear;left=5;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("VISTRUM.INI");
    WriteLarge(path, c.head, c.fill, kTenMb, c.tail);
    const ChildResult child = RunWatched(
        [&](const auto& say) {
          Target target;
          const long before = StatusKb("VmHWM");
          vistrum::LoadSettings(target, path);
          const long grown = StatusKb("VmHWM") - before;
          say(Joined(target.calls));
          std::printf("%s: peak memory grew by %ld kB\n", c.name, grown);
          std::fflush(stdout);
          return grown < kMemoryBoundKb ? 0 : 1;
        },
        30);
    EXPECT_EQ(child.status, 0) << "1: memory grew by " << kMemoryBoundKb << " kB or more";
    EXPECT_EQ(child.out, c.calls);
  }
}

TEST(LoadSettingsFaults, BinaryGarbageAppliesOnlyItsSettingLines) {
  // Four megabytes of random bytes, NUL, CR and LF among them, with setting
  // lines between them. The garbage holds no "=", no Ctrl-Z and none of the
  // letters of "X" and "Y", so no garbage line can be a setting; every
  // garbage line ends before a setting line starts. The fixed seed makes
  // the file the same on every run (mt19937's output is fixed by the C++
  // standard).
  std::mt19937 random(20240601);
  const auto garbage = [&](std::size_t n) {
    std::string bytes;
    while (bytes.size() < n) {
      const char c = static_cast<char>(random() & 0xFF);
      if (c == '=' || c == '\x1A' || c == 'x' || c == 'X' || c == 'y' || c == 'Y') continue;
      bytes += c;
    }
    return bytes;
  };
  const std::vector<std::string> settings = {
      "X=123", "own wwl = jo65fr ! home", std::string("FILE=/data/calls\0.dat", 21), "Y=$10",
      "X=99999",  // no place: the fallback
      "OwnWWL=jo65fr22",
  };
  std::string bytes;
  for (int round = 0; round < 64; ++round) {
    bytes += garbage(65536);
    bytes += "\r\n" + settings[static_cast<std::size_t>(round) % settings.size()] + "\r\n";
  }
  bytes += "\x1A" "X=7\r\n" + garbage(1000);  // nothing after Ctrl-Z counts
  ASSERT_GT(std::count(bytes.begin(), bytes.end(), '\0'), 10000);

  TempDir dir;
  const std::string path = dir.File("VISTRUM.INI");
  WriteBytes(path, bytes);
  const ChildResult child = LoadWatched(path, 10);
  ASSERT_EQ(child.status, 0);
  std::string expected = "clear;";
  for (int round = 0; round < 64; ++round) {
    const char* each[] = {"left=123;", "own=JO65FR;", "path=/data/calls", "top=16;", "left=1669;", "own=JO65FR22;"};
    expected += each[round % 6];
    if (round % 6 == 2) expected += std::string("\0.dat;", 6);
  }
  EXPECT_EQ(child.out, expected);
}

// The names in a folder that the save's temporary files carry.
std::vector<std::string> Strays(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name.rfind(".VISTRUM.INI.tmp-", 0) == 0) names.push_back(name);
  }
  return names;
}

const char kOldFile[] = "File=old.dat\r\nOwnWWL=JO65FR\r\nX=300\r\nY=400\r\n! kept byte for byte\r\n";

TEST(SaveSettingsFaults, FullFileSystemKeepsTheOldFile) {
  // A small tmpfs in a private mount namespace of the child, filled up:
  // once with data (the temporary file is made, its lines cannot be
  // written) and once with files (no temporary file can be made).
  struct Case {
    const char* name;
    const char* options;
    bool fillInodes;
  };
  const Case cases[] = {
      {"no free block", "size=64k,nr_inodes=64", false},
      {"no free inode", "size=256k,nr_inodes=16", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir.File("small");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const ChildResult child = RunWatched(
        [&](const auto& say) {
          if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
              ::mount("tmpfs", folder.c_str(), "tmpfs", 0, c.options) != 0) {
            return kCannotMount;
          }
          const std::string path = folder + "/VISTRUM.INI";
          WriteBytes(path, kOldFile);
          if (c.fillInodes) {
            for (int i = 0;; ++i) {
              const int fd = ::open((folder + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
              if (fd < 0) break;
              ::close(fd);
            }
          } else {
            const int fd = ::open((folder + "/filler").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            const std::string block(4096, 'f');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            const char one = 'f';
            while (::write(fd, &one, 1) > 0) {
            }
            ::close(fd);
          }
          Target target;
          const bool saved = vistrum::SaveSettings(target, path);
          say(std::string(saved ? "saved" : "not saved") + "|" + ReadBytes(path) + "|" +
              std::to_string(Strays(folder).size()));
          return 0;
        },
        10);
    if (child.status == kCannotMount) {
      GTEST_SKIP() << "no private tmpfs (needs root and mount namespaces)";
    }
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.out, std::string("not saved|") + kOldFile + "|0");
  }
}

// A process saves two different settings in turn, as fast as it can, and
// is killed with SIGKILL at a random moment, a few hundred times. After
// every kill the file is one of the two whole files. A kill between
// creating the temporary file and renaming it leaves that temporary file
// behind (nothing can remove it), so each kill may add at most one.
TEST(SaveSettingsFaults, KilledMidSaveLeavesOneWholeFile) {
  TempDir dir;
  const std::string path = dir.File("VISTRUM.INI");
  Target a, b;
  a.path = "calls.dat";
  a.own = "JO65FR";
  b.path = "/home/ham/a much longer path to the call database of this station/calls.dat";
  b.own = "JO65FR22";
  b.left = 1669;
  b.top = -877;
  const std::string bytesA = "File=calls.dat\r\nOwnWWL=JO65FR\r\nX=200\r\nY=108\r\n";
  const std::string bytesB =
      "File=" + b.path + "\r\nOwnWWL=JO65FR22\r\nX=1669\r\nY=-877\r\n";
  ASSERT_TRUE(vistrum::SaveSettings(a, path));
  ASSERT_EQ(ReadBytes(path), bytesA);

  constexpr int kKills = 300;
  std::mt19937 random(7);
  int sawA = 0, sawB = 0, bad = 0;
  std::size_t strays = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t saver = ::fork();
    if (saver == 0) {
      ::alarm(10);  // ends it should the test die first
      for (unsigned n = 0;; ++n) vistrum::SaveSettings(n % 2 ? a : b, path);
    }
    const timespec pause{0, static_cast<long>(random() % 3000) * 1000};  // 0 to 3 ms
    ::nanosleep(&pause, nullptr);
    ::kill(saver, SIGKILL);
    ::waitpid(saver, nullptr, 0);
    const std::string now = ReadBytes(path);
    if (now == bytesA) {
      ++sawA;
    } else if (now == bytesB) {
      ++sawB;
    } else {
      ++bad;
      ADD_FAILURE() << "after kill " << kill << " the file holds: " << now;
    }
    const std::size_t count = Strays(dir.path()).size();
    EXPECT_LE(count, strays + 1) << "one kill left more than one temporary file";
    strays = count;
  }
  std::printf("%d kills: %d times the first file, %d times the second, %d broken; %zu temporary files left\n",
              kKills, sawA, sawB, bad, strays);
  EXPECT_EQ(bad, 0);
  EXPECT_GT(sawB, 0) << "no save ran before a kill: the test proved nothing";
  // The settings still load, and a later save still works beside the
  // leftovers.
  Target loaded;
  vistrum::LoadSettings(loaded, path);
  EXPECT_TRUE(loaded.own == "JO65FR" || loaded.own == "JO65FR22");
  ASSERT_TRUE(vistrum::SaveSettings(a, path));
  EXPECT_EQ(ReadBytes(path), bytesA);
  EXPECT_EQ(Strays(dir.path()).size(), strays);
}

}  // namespace
