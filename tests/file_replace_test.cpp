// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file whole or not at all, on real files: the permissions the
// new file gets, symbolic links, and failures that must leave the folder as
// it was. The bytes written are the four lines the settings write for the
// window's initial state.

#include "files/file_replace.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
         ::symlink("VISTRUM.INI", dir.File("VISTRUM.INI").c_str());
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

}  // namespace
