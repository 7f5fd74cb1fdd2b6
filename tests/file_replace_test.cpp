// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file whole or not at all, on real files: the permissions and
// owner the new file gets, symbolic links, hard links, long names, and
// failures that must leave the folder as it was: what is no regular file
// (devices made with mknod when running as root, FIFOs, sockets, folders)
// and files the caller may not write, as root and as the user nobody. The
// bytes written are the four lines the settings write for the window's
// initial state.

#include "files/file_replace.hpp"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child.hpp"
#include "tests/support/test_files.hpp"

namespace {

using testing_files::ReadBytes;
using testing_files::TempDir;
using testing_files::WriteBytes;
using testing_support::kCannotDropRoot;
using testing_support::Names;
using testing_support::OpenForOthers;
using testing_support::RunWatched;

const std::string kNewBytes = "File=\r\nOwnWWL=WWL\r\nX=200\r\nY=108\r\n";
const char kOldFile[] = "File=old.dat\r\nOwnWWL=JO65FR\r\nX=300\r\nY=400\r\n! kept byte for byte\r\n";

bool Replace(const std::string& path) { return static_cast<bool>(vistrum::ReplaceFile(path, kNewBytes)); }

TEST(ReplaceFile, KeepsThePermissionsOfTheOldFile) {
  {
    TempDir dir;
    const std::string path = dir.File("VISTRUM.INI");
    WriteBytes(path, "X=1\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(Replace(path));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  {
    SCOPED_TRACE("no old file: 0666 less the umask");
    TempDir dir;
    const std::string path = dir.File("VISTRUM.INI");
    const mode_t old = ::umask(027);
    const bool saved = Replace(path);
    ::umask(old);
    ASSERT_TRUE(saved);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

TEST(ReplaceFile, LinkStaysAndItsTargetIsReplaced) {
  struct Case {
    const char* name;
    const char* link;    // what VISTRUM.INI points to
    const char* target;  // the file that receives the bytes, in the folder
  };
  const Case cases[] = {
      {"relative link", "real.ini", "real.ini"},
      {"link into a subfolder", "sub/real.ini", "sub/real.ini"},
      {"link to a link", "second", "real.ini"},
      {"link to nothing yet", "new.ini", "new.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    WriteBytes(dir.File("real.ini"), "X=1\r\n");
    WriteBytes(dir.File("sub/real.ini"), "X=1\r\n");
    ASSERT_EQ(::symlink("real.ini", dir.File("second").c_str()), 0);
    const std::string path = dir.File("VISTRUM.INI");
    ASSERT_EQ(::symlink(c.link, path.c_str()), 0);
    ASSERT_TRUE(Replace(path));
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(dir.File(c.target)), kNewBytes);
    EXPECT_EQ(ReadBytes(path), kNewBytes);
    const std::string linkFolder = std::string(c.target).rfind("sub/", 0) == 0 ? dir.File("sub") : dir.path();
    for (const std::string& name : Names(linkFolder)) EXPECT_EQ(name.rfind(".vistrum-", 0), std::string::npos) << name;
  }
}

TEST(ReplaceFile, FailureLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // gives the path to replace
  };
  const Case cases[] = {
      {"folder does not exist", [](const TempDir& dir) { return dir.File("missing/VISTRUM.INI"); }},
      {"a folder of that name",
       [](const TempDir& dir) {
         ::mkdir(dir.File("VISTRUM.INI").c_str(), 0755);
         return dir.File("VISTRUM.INI");
       }},
      {"a link loop",
       [](const TempDir& dir) {
         EXPECT_EQ(::symlink("VISTRUM.INI", dir.File("VISTRUM.INI").c_str()), 0);
         return dir.File("VISTRUM.INI");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = c.make(dir);
    const std::vector<std::string> before = Names(dir.path());
    EXPECT_FALSE(Replace(path));
    EXPECT_EQ(Names(dir.path()), before);
  }
}

TEST(ReplaceFile, UnwritableFolderKeepsTheOldFile) {
  TempDir dir;
  OpenForOthers(dir);
  const std::string folder = dir.File("locked");
  const std::string path = folder + "/VISTRUM.INI";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  WriteBytes(path, kOldFile);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);  // the file itself may be written, the folder not
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const int status = RunWatched([&](const auto&) { return Replace(path) ? 1 : 0; }, 60, true).status;
  if (status == kCannotDropRoot) GTEST_SKIP() << "cannot give up root";
  EXPECT_EQ(status, 0) << "the replacement reported success";
  EXPECT_EQ(ReadBytes(path), kOldFile);
  EXPECT_EQ(Names(folder), std::vector<std::string>{"VISTRUM.INI"});
}

TEST(ReplaceFile, FileSizeLimitKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.File("VISTRUM.INI");
  WriteBytes(path, kOldFile);
  const int status = RunWatched(
                         [&](const auto&) {
                           ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG instead
                           const rlimit limit{10, 10};  // fewer bytes than the four lines need
                           if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
                           return Replace(path) ? 1 : 0;
                         },
                         60)
                         .status;
  EXPECT_EQ(status, 0) << "1: the replacement reported success; 2: no limit set";
  EXPECT_EQ(ReadBytes(path), kOldFile);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"VISTRUM.INI"});
}

// A signal that ends the program while the new bytes are written (raised
// from the progress report, after the first 4 MiB): the temporary file is
// removed, the old file stays, and the program ends with the signal's
// status. A signal the program ignores (SIGHUP under nohup) lets the save
// finish, and after a save every signal has its old action again.
TEST(ReplaceFile, EndingSignalsLeaveNoTemporaryFile) {
  const std::string big(std::size_t{9} << 20, 'x');  // three writes
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    const std::string path = dir.File("calls.dat");
    WriteBytes(path, kOldFile);
    const int status = RunWatched(
                           [&](const auto&) {
                             // No core file for SIGQUIT.
                             const rlimit noCore{0, 0};
                             ::setrlimit(RLIMIT_CORE, &noCore);
                             (void)vistrum::ReplaceFile(path, big, [&](std::uint64_t, std::uint64_t) { ::raise(signal); });
                             return 0;
                           },
                           60)
                           .status;
    EXPECT_EQ(status, 128 + signal);
    EXPECT_EQ(ReadBytes(path), kOldFile);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"calls.dat"});
  }
  {
    SCOPED_TRACE("SIGHUP ignored");
    TempDir dir;
    const std::string path = dir.File("calls.dat");
    WriteBytes(path, kOldFile);
    const int status = RunWatched(
                           [&](const auto&) {
                             ::signal(SIGHUP, SIG_IGN);
                             const vistrum::FileResult saved = vistrum::ReplaceFile(
                                 path, big, [](std::uint64_t, std::uint64_t) { ::raise(SIGHUP); });
                             struct sigaction now;
                             ::sigaction(SIGHUP, nullptr, &now);
                             return saved && now.sa_handler == SIG_IGN ? 0 : 1;
                           },
                           60)
                           .status;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(path), big);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"calls.dat"});
  }
  TempDir dir;
  ASSERT_TRUE(Replace(dir.File("VISTRUM.INI")));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGALRM}) {
    struct sigaction now;
    ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << strsignal(signal);
  }
}

// The same with the signal sent from outside at a random moment of many
// saves: whenever it lands, no temporary file is left.
TEST(ReplaceFile, SignalFromOutsideLeavesNoTemporaryFile) {
  const std::string big(std::size_t{6} << 20, 'y');
  std::mt19937 rng(1225);
  for (int round = 0; round < 20; ++round) {
    TempDir dir;
    const std::string path = dir.File("calls.dat");
    WriteBytes(path, kOldFile);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      for (;;) (void)vistrum::ReplaceFile(path, big);
    }
    ::usleep(1000 + rng() % 30000);
    ::kill(saver, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << round;
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"calls.dat"}) << round;
    const std::string now = ReadBytes(path);
    EXPECT_TRUE(now == kOldFile || now == big) << round;
  }
}

// Makes the kernel refuse fchmod with `error` for this process and its
// children, as a file system without permission bits does (vfat answers
// EPERM, some FUSE mounts ENOSYS or ENOTSUP), through a seccomp filter:
// the refusal comes from the kernel, no seam in the code under test.
bool RefuseFchmod(int error) {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A file system that keeps no permission bits: the save goes on with the
// bits it gives. Any other refusal of fchmod still fails the save.
TEST(ReplaceFile, FileSystemWithoutPermissionBitsStillSaves) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the seccomp filter is written for x86-64";
#endif
  struct Case {
    int error;
    bool saves;
  };
  const Case cases[] = {{EPERM, true}, {ENOTSUP, true}, {ENOSYS, true}, {EIO, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    TempDir dir;
    const std::string path = dir.File("VISTRUM.INI");
    WriteBytes(path, kOldFile);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const testing_support::ChildResult child = RunWatched(
        [&](const testing_support::Say& say) {
          if (!RefuseFchmod(c.error)) return 2;
          if (::fchmod(0, 0600) == 0 || errno != c.error) return 3;
          const vistrum::FileResult saved = vistrum::ReplaceFile(path, kNewBytes);
          say(saved.reason());
          return saved ? 0 : 1;
        },
        60);
    ASSERT_NE(child.status, 2) << "no seccomp filter";
    ASSERT_NE(child.status, 3) << "the filter does not refuse fchmod";
    EXPECT_EQ(child.status, c.saves ? 0 : 1) << child.out;
    EXPECT_EQ(ReadBytes(path), c.saves ? kNewBytes : std::string(kOldFile));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"VISTRUM.INI"});
    if (!c.saves) {
      EXPECT_EQ(child.out, "cannot write " + path + ": " + std::strerror(c.error));
    }
  }
}

constexpr uid_t kNobody = 65534;  // the user and group nobody / nogroup of Debian

// The kind, permission bits, owner, group and device number of a file,
// without following a link: what must not change when a replacement is
// refused.
struct Node {
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  dev_t rdev = 0;
  bool operator==(const Node& o) const { return mode == o.mode && uid == o.uid && gid == o.gid && rdev == o.rdev; }
};

Node NodeOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {st.st_mode, st.st_uid, st.st_gid, st.st_rdev};
}

// A socket bound in the folder; the descriptor stays open for the test.
int BindSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

TEST(ReplaceFile, OnlyARegularFileOrNothingIsReplaced) {
  // Each target is refused with its reason, and stays as it was: the same
  // kind, device number, permissions and owner, and no temporary file.
  // Devices are made in the test's folder (mknod needs root), never taken
  // from /dev: a fault here would replace the node.
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<bool(const TempDir&, const std::string& path)> make;  // false: could not make it
    std::string reason;
  };
  int socketFd = -1;
  const Case cases[] = {
      {"a folder", false, [](const TempDir&, const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; },
       "it is a folder, not a file"},
      {"a FIFO", false, [](const TempDir&, const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
       "it is a FIFO, not a regular file"},
      {"a socket", false,
       [&](const TempDir&, const std::string& p) { return (socketFd = BindSocket(p)) >= 0; },
       "it is a socket, not a regular file"},
      {"a character device (1,3, as /dev/null)", true,
       [](const TempDir&, const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       "it is a device, not a regular file"},
      {"a block device (7,0, as /dev/loop0)", true,
       [](const TempDir&, const std::string& p) { return ::mknod(p.c_str(), S_IFBLK | 0660, makedev(7, 0)) == 0; },
       "it is a device, not a regular file"},
      {"a link to a character device", true,
       [](const TempDir& dir, const std::string& p) {
         return ::mknod(dir.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                ::symlink("null", p.c_str()) == 0;
       },
       "it is a device, not a regular file"},
      {"a link to a FIFO", false,
       [](const TempDir& dir, const std::string& p) {
         return ::mkfifo(dir.File("fifo").c_str(), 0644) == 0 && ::symlink("fifo", p.c_str()) == 0;
       },
       "it is a FIFO, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (testing_support::SkipWithoutRoot(c.needsRoot, c.name)) continue;
    TempDir dir;
    const std::string path = dir.File("VISTRUM.INI");
    ASSERT_TRUE(c.make(dir, path)) << std::strerror(errno);
    const std::vector<std::string> names = Names(dir.path());
    std::vector<Node> before;
    for (const std::string& name : names) before.push_back(NodeOf(dir.File(name)));
    const vistrum::FileResult result = vistrum::ReplaceFile(path, kNewBytes);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.reason(), "cannot write " + path + ": " + c.reason);
    ASSERT_EQ(Names(dir.path()), names);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(NodeOf(dir.File(names[i])) == before[i]) << names[i];
    if (socketFd >= 0) {
      ::close(socketFd);
      socketFd = -1;
    }
  }
}

TEST(ReplaceFile, WhatTheCallerMayNotWriteIsRefused) {
  // The folder may be written by everyone, so that only the file's own
  // permissions stand in the way: without the check the rename would
  // replace any of these files. "root" runs in the test itself, "nobody" in
  // a child that gave up root (skipped when the test does not run as root,
  // or for the files it cannot give to root then).
  struct Case {
    const char* name;
    bool asNobody;
    uid_t owner;
    mode_t mode;
    const char* reason;  // nullptr: replaced
  };
  const uid_t me = ::geteuid();
  const Case cases[] = {
      {"0444, own file", false, me, 0444, "it is read-only"},
      {"0400, own file", false, me, 0400, "it is read-only"},
      {"0000, own file", false, me, 0000, "it is read-only"},
      {"0644, own file", false, me, 0644, nullptr},
      {"0200, own file: a write bit", false, me, 0200, nullptr},
      {"nobody: 0444, own file", true, kNobody, 0444, "it is read-only"},
      {"nobody: 0644, own file", true, kNobody, 0644, nullptr},
      {"nobody: 0644, root's file", true, 0, 0644, "Permission denied"},
      {"nobody: 0664, root's file", true, 0, 0664, "Permission denied"},
      {"nobody: 0666, root's file", true, 0, 0666, nullptr},
      {"nobody: 0044, root's file, read by all", true, 0, 0044, "it is read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (testing_support::SkipWithoutRoot(c.asNobody || c.owner != me, c.name)) continue;
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir.File("VISTRUM.INI");
    WriteBytes(path, kOldFile);
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    std::string said;
    if (c.asNobody) {
      const testing_support::ChildResult child = RunWatched(
          [&](const testing_support::Say& say) {
            const vistrum::FileResult result = vistrum::ReplaceFile(path, kNewBytes);
            say(result ? "replaced" : result.reason());
            return 0;
          },
          60, true);
      ASSERT_EQ(child.status, 0);
      said = child.out;
    } else {
      const vistrum::FileResult result = vistrum::ReplaceFile(path, kNewBytes);
      said = result ? "replaced" : result.reason();
    }
    const std::vector<std::string> left = Names(dir.path());
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);  // so that a caller who is not root can read it back
    if (c.reason) {
      EXPECT_EQ(said, "cannot write " + path + ": " + c.reason);
      EXPECT_EQ(ReadBytes(path), kOldFile);
    } else {
      EXPECT_EQ(said, "replaced");
      EXPECT_EQ(ReadBytes(path), kNewBytes);
    }
    EXPECT_EQ(left, std::vector<std::string>{"VISTRUM.INI"});
  }
}

TEST(ReplaceFile, KeepsOwnerAndGroupAndDropsSetuidSetgidSticky) {
  // Root rebuilding another user's file: the file stays that user's, so
  // the user can still read it. The special bits go in every case: a
  // rebuilt file is new content, never to be run with its old rights.
  struct Case {
    const char* name;
    uid_t owner;  // and group
    mode_t mode, expected;
  };
  const uid_t me = ::geteuid();
  const Case cases[] = {
      {"nobody's 0640 file", kNobody, 0640, 0640},
      {"nobody's 0600 file", kNobody, 0600, 0600},
      {"own setuid file", me, 04755, 0755},
      {"own setgid file", me, 02750, 0750},
      {"own sticky file", me, 01644, 0644},
      {"nobody's setuid, setgid, sticky file", kNobody, 07777, 0777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (testing_support::SkipWithoutRoot(c.owner != me, c.name)) continue;
    TempDir dir;
    const std::string path = dir.File("calls.dat");
    WriteBytes(path, kOldFile);
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner == me ? ::getegid() : c.owner), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);  // after chown, which may clear the special bits
    const Node before = NodeOf(path);
    ASSERT_EQ(before.mode & 07777, c.mode);
    ASSERT_TRUE(vistrum::ReplaceFile(path, kNewBytes));
    const Node after = NodeOf(path);
    EXPECT_EQ(after.mode & 07777, c.expected);
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(ReadBytes(path), kNewBytes);
  }
}

TEST(ReplaceFile, AnyNameTheFolderAllows) {
  // Names up to the file system's limit of 255 bytes; the temporary name
  // is short, so a long name does not make it too long.
  for (const std::size_t length : {1u, 200u, 250u, 255u}) {
    SCOPED_TRACE(length);
    TempDir dir;
    const std::string path = dir.File(std::string(length, 'n'));
    ASSERT_TRUE(vistrum::ReplaceFile(path, kOldFile)) << "made new";
    ASSERT_TRUE(vistrum::ReplaceFile(path, kNewBytes)) << "replaced";
    EXPECT_EQ(ReadBytes(path), kNewBytes);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{std::string(length, 'n')});
  }
}

TEST(ReplaceFile, HardLinksKeepTheOldBytes) {
  // The rename gives the name a new file; another name of the old one
  // still shows the old bytes.
  TempDir dir;
  const std::string path = dir.File("calls.dat");
  WriteBytes(path, kOldFile);
  ASSERT_EQ(::link(path.c_str(), dir.File("other name").c_str()), 0);
  ASSERT_TRUE(vistrum::ReplaceFile(path, kNewBytes));
  EXPECT_EQ(ReadBytes(path), kNewBytes);
  EXPECT_EQ(ReadBytes(dir.File("other name")), kOldFile);
}

}  // namespace
