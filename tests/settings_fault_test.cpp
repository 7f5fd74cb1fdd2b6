// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file under faults, on real files: settings files that are
// huge, garbage or no file; saves on a full file system and saves killed
// part-way. Whatever could block runs in a forked child under a watchdog
// (alarm), so a hang shows as a failure naming the case, not as a stuck
// test.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "settings/settings.hpp"
#include "tests/support/child.hpp"
#include "tests/support/recording_target.hpp"
#include "tests/support/not_regular_files.hpp"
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

using testing_files::ReadBytes;
using testing_files::TempDir;
using testing_files::WriteBytes;
using testing_support::ChildResult;
using testing_support::kTimedOut;
using testing_support::RunWatched;
using testing_support::StatusKb;

constexpr int kCannotMount = 124;  // exit status of a child without a private tmpfs

// The window stand-in, its screen questions left out of the record.
struct Target : testing_support::RecordingTarget {
  Target() { recordScreen = false; }
};

std::string Joined(const std::vector<std::string>& calls) {
  std::string s;
  for (const std::string& c : calls) s += c + ";";
  return s;
}

// LoadSettings of `path` onto a fresh Target in a child that may take at
// most `seconds`; the child's output is what it found ("read", "no file",
// "unreadable") and the calls it saw, joined.
ChildResult LoadWatched(const std::string& path, unsigned seconds) {
  return RunWatched(
      [&](const auto& say) {
        Target target;
        const vistrum::SettingsFound found = vistrum::LoadSettings(target, path);
        say(Joined({testing_support::FoundName(found)}) + Joined(target.calls));
        return 0;
      },
      seconds);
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
      {"a link to /dev/zero", [](const std::string& path) { EXPECT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
      {"a link to /dev/urandom", [](const std::string& path) { EXPECT_EQ(::symlink("/dev/urandom", path.c_str()), 0); }},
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
    EXPECT_EQ(child.out, "unreadable;");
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
  // long a line is; a reader that kept a whole line would grow by the
  // megabyte read. Only the first MiB is read: a setting after the 10 MB
  // is never applied.
  constexpr std::size_t kTenMb = 10u << 20;
  const std::string a248(248, 'A');
  struct Case {
    const char* name;
    std::string head;
    char fill;
    std::string tail, calls;
  };
  const Case cases[] = {
      {"one line without a line end", "OWNWWL=", 'a', "", "read;own=" + a248 + ";"},
      {"one line of NUL bytes, then a setting", "OWNWWL=", '\0', "\r\nX=5\r\n",
       "read;own=" + std::string(248, '\0') + ";"},
      {"ten million line ends, then a setting", "", '\n', "X=5", "read;"},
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
          const vistrum::SettingsFound found = vistrum::LoadSettings(target, path);
          const long grown = StatusKb("VmHWM") - before;
          say(Joined({testing_support::FoundName(found)}) + Joined(target.calls));
          std::printf("%s: peak memory grew by %ld kB\n", c.name, grown);
          std::fflush(stdout);
          return grown < kMemoryBoundKb ? 0 : 1;
        },
        30);
    EXPECT_EQ(child.status, 0) << "1: memory grew by " << kMemoryBoundKb << " kB or more";
    EXPECT_EQ(child.out, c.calls);
  }
}

TEST(LoadSettingsFaults, OnlyTheFirstMebibyteIsRead) {
  // Line ends up to the bound, then "X=5": a line that ends at the bound's
  // last byte counts whole, one that crosses it with the part before it,
  // one after it not at all.
  constexpr std::size_t kMax = vistrum::kSettingsReadMax;
  struct Case {
    const char* name;
    std::size_t lineEnds;
    std::string calls;
  };
  const Case cases[] = {
      {"X=5 ends at the last byte read", kMax - 3, "read;left=5;"},
      {"X=5 crosses the bound: X= is read, an empty value", kMax - 2, "read;left=1669;"},
      {"X=5 starts just past the bound", kMax, "read;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("VISTRUM.INI");
    WriteBytes(path, std::string(c.lineEnds, '\n') + "X=5");
    const ChildResult child = LoadWatched(path, 10);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.out, c.calls);
  }
}

TEST(LoadSettingsFaults, SparseTenGigabyteFileStartsAtOnce) {
  // A settings file of 10 GB, almost all of it a hole (NUL bytes that take
  // no disk): the start used to read all of it, for many seconds. Now the
  // first MiB is read, so the start ends well within the watchdog's two
  // seconds; the setting at its very end is never seen.
  TempDir dir;
  const std::string path = dir.File("VISTRUM.INI");
  WriteBytes(path, "X=5\r\n");
  constexpr off_t kTenGb = off_t{10} << 30;
  if (::truncate(path.c_str(), kTenGb) != 0) GTEST_SKIP() << "no sparse file of 10 GB here";
  {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(kTenGb - 5);
    out << "\r\nY=7";
  }
  const ChildResult child = LoadWatched(path, 2);
  EXPECT_NE(child.status, kTimedOut) << "start-up did not end within two seconds";
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, "read;left=5;");
}

TEST(LoadSettingsFaults, BinaryGarbageAppliesOnlyItsSettingLines) {
  // Four megabytes of random bytes, NUL, CR and LF among them, with setting
  // lines between them; those within the first MiB are applied, the rest
  // never read. The garbage holds no "=", no Ctrl-Z and none of the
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
  int rounds = 0;  // settings wholly inside the first MiB
  for (int round = 0; round < 64; ++round) {
    bytes += garbage(65536);
    const std::size_t start = bytes.size() + 2;
    bytes += "\r\n" + settings[static_cast<std::size_t>(round) % settings.size()] + "\r\n";
    ASSERT_FALSE(start < vistrum::kSettingsReadMax && bytes.size() > vistrum::kSettingsReadMax) << "a setting crosses the bound";
    if (bytes.size() <= vistrum::kSettingsReadMax) ++rounds;
  }
  ASSERT_EQ(rounds, 15);  // 15 rounds of 64 KiB and a few bytes each
  bytes += "\x1A" "X=7\r\n" + garbage(1000);  // nothing after Ctrl-Z counts
  ASSERT_GT(std::count(bytes.begin(), bytes.end(), '\0'), 10000);

  TempDir dir;
  const std::string path = dir.File("VISTRUM.INI");
  WriteBytes(path, bytes);
  const ChildResult child = LoadWatched(path, 10);
  ASSERT_EQ(child.status, 0);
  std::string expected = "read;";
  for (int round = 0; round < rounds; ++round) {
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
    if (name.rfind(".vistrum-", 0) == 0) names.push_back(name);
  }
  return names;
}

const char kOldFile[] = "File=old.dat\r\nOwnWWL=JO65FR\r\nX=300\r\nY=400\r\n! kept byte for byte\r\n";

TEST(SaveSettingsFaults, WhatIsNotOursStaysAsItWas) {
  // VISTRUM.INI as a link to a device, a FIFO or a read-only file: the save
  // at Exit fails and the node or file is left as it was (a device made in
  // the test's folder, when running as root; never one from /dev).
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<bool(const TempDir&)> make;  // makes "target" in the folder
    mode_t kind;
  };
  const Case cases[] = {
      {"a link to a character device", true,
       [](const TempDir& dir) { return ::mknod(dir.File("target").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       S_IFCHR},
      {"a link to a FIFO", false, [](const TempDir& dir) { return ::mkfifo(dir.File("target").c_str(), 0666) == 0; },
       S_IFIFO},
      {"a link to a read-only file", false,
       [](const TempDir& dir) {
         WriteBytes(dir.File("target"), kOldFile);
         return ::chmod(dir.File("target").c_str(), 0444) == 0;
       },
       S_IFREG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (testing_support::SkipWithoutRoot(c.needsRoot, c.name)) continue;
    TempDir dir;
    ASSERT_TRUE(c.make(dir));
    const std::string path = dir.File("VISTRUM.INI");
    ASSERT_EQ(::symlink("target", path.c_str()), 0);
    Target target;
    EXPECT_FALSE(vistrum::SaveSettings(target, path));
    struct stat st;
    ASSERT_EQ(::lstat(dir.File("target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
    if (c.kind == S_IFREG) {
      EXPECT_EQ(ReadBytes(dir.File("target")), kOldFile);
    }
    EXPECT_EQ(testing_support::Names(dir.path()), (std::vector<std::string>{"VISTRUM.INI", "target"}));
  }
}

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
          const bool saved = static_cast<bool>(vistrum::SaveSettings(target, path));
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
      for (unsigned n = 0;; ++n) (void)vistrum::SaveSettings(n % 2 ? a : b, path);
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

// The settings reader never opens a FIFO, device or terminal named
// VISTRUM.INI (or a link to one): the watch sees no open, and the reading
// says what it is.
TEST(SettingsFile, NonRegularFilesAreNeverOpened) {
  TempDir dir;
  const testing_support::NotRegularFiles others(dir);
  for (const testing_support::NotRegularFile& f : others.files()) {
    SCOPED_TRACE(f.name + " " + f.path);
    const std::string link = dir.File("VISTRUM.INI");
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(f.path.c_str(), link.c_str()), 0);
    vistrum::SettingsReading reading;
    EXPECT_EQ(testing_support::OpensDuring(f.path, [&] { reading = vistrum::ReadSettingsFile(link, [](auto...) {}); }), 0);
    EXPECT_EQ(reading.found, vistrum::SettingsFound::kUnreadable);
    EXPECT_EQ(reading.problem.reason(), link + " is " + f.kind + ", not a regular file");
  }
}

}  // namespace
