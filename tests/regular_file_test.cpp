// SPDX-License-Identifier: GPL-3.0-or-later
// Opening only regular files: FIFOs, devices and terminals are told by
// their kind without being opened (an inotify watch on each sees no open),
// so nothing blocks or raises a modem line; a name swapped between the
// look and the open is caught; the words for each kind of file.

#include "files/regular_file.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "files/byte_source.hpp"
#include "files/file_replace.hpp"
#include "tests/support/child.hpp"
#include "tests/support/not_regular_files.hpp"
#include "tests/support/test_files.hpp"

namespace {

using testing_files::TempDir;
using testing_files::WriteBytes;
using testing_support::OpensDuring;
using testing_support::RunWatched;
using testing_support::NotRegularFiles;

TEST(RegularFile, WordsForEachKind) {
  struct Case {
    mode_t mode;
    const char* words;
  };
  const Case cases[] = {
      {S_IFREG, ""},
      {S_IFDIR, "a folder, not a file"},
      {S_IFIFO, "a FIFO, not a regular file"},
      {S_IFCHR, "a device, not a regular file"},
      {S_IFBLK, "a device, not a regular file"},
      {S_IFSOCK, "a socket, not a regular file"},
      {S_IFLNK, "not a regular file"},  // lstat's kind; stat follows links
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(vistrum::NotRegularFileWords(c.mode | 0644), c.words);
  }
  EXPECT_EQ(vistrum::NotRegularFile("calls.dat", S_IFIFO), "calls.dat is a FIFO, not a regular file");
  EXPECT_EQ(vistrum::NotRegularFile("it", S_IFDIR), "it is a folder, not a file");
}

// Every opener of files/ on each file that is not a regular one, in a child under a watchdog
// (a FIFO opened for reading would wait there for a writer): each fails with
// the kind's words, and none opens the file.
TEST(RegularFile, NonRegularFilesAreNeverOpened) {
  TempDir dir;
  const NotRegularFiles others(dir);
  ASSERT_GE(others.files().size(), 2u);  // the FIFO and the terminal at least
  for (const testing_support::NotRegularFile& f : others.files()) {
    SCOPED_TRACE(f.name + " " + f.path);
    const auto child = RunWatched(
        [&](const testing_support::Say& say) {
          const int opens = OpensDuring(f.path, [&] {
            const vistrum::RegularFileOpening opening = vistrum::OpenRegularFileForReading(f.path);
            if (opening) say("opened; ");
            say(opening.Failure(f.path).reason() + "; " + opening.Why() + "; ");
            std::unique_ptr<vistrum::FdSource> source;
            say(vistrum::OpenRegularFile(f.path, source).reason() + "; ");
            say(vistrum::ReplaceFile(f.path, "X=1\r\n").reason() + "; ");
          });
          say("opens " + std::to_string(opens));
          return 0;
        },
        10);
    EXPECT_EQ(child.status, 0);
    const std::string is = f.path + " is " + f.kind + ", not a regular file";
    EXPECT_EQ(child.out, is + "; it is " + f.kind + ", not a regular file; " + is + "; cannot write " + f.path +
                             ": it is " + f.kind + ", not a regular file; opens 0");
  }
  // The real devices give the same words (not watched: other processes open
  // them all the time).
  for (const char* device : {"/dev/null", "/dev/zero"}) {
    EXPECT_EQ(vistrum::OpenRegularFileForReading(device).Failure(device).reason(),
              std::string(device) + " is a device, not a regular file");
  }
}

TEST(RegularFile, OpensARegularFileOnceAndClearsNonBlocking) {
  TempDir dir;
  const std::string path = dir.File("calls.txt");
  WriteBytes(path, "G4BBB,IO91\n");
  ASSERT_EQ(::symlink("calls.txt", dir.File("link").c_str()), 0);
  for (const std::string& name : {path, dir.File("link")}) {
    SCOPED_TRACE(name);
    vistrum::RegularFileOpening opening;
    EXPECT_EQ(OpensDuring(path, [&] { opening = vistrum::OpenRegularFileForReading(name); }), 1);
    ASSERT_TRUE(opening);
    EXPECT_TRUE(S_ISREG(opening.st.st_mode));
    EXPECT_EQ(opening.st.st_size, 11);
    const int flags = ::fcntl(opening.fd, F_GETFL);
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    EXPECT_NE(::fcntl(opening.fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(opening.fd);
  }
}

TEST(RegularFile, FailuresSayWhy) {
  TempDir dir;
  const std::string missing = dir.File("missing");
  const vistrum::RegularFileOpening none = vistrum::OpenRegularFileForReading(missing);
  EXPECT_FALSE(none);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.Why(), "No such file or directory");
  EXPECT_EQ(none.Failure(missing).reason(), "cannot open " + missing + ": No such file or directory");

  const vistrum::RegularFileOpening folder = vistrum::OpenRegularFileForReading(dir.path());
  EXPECT_TRUE(folder.found);
  EXPECT_EQ(folder.Why(), "it is a folder, not a file");
  EXPECT_EQ(folder.Failure(dir.path()).reason(), dir.path() + " is a folder, not a file");

  const std::string socketPath = dir.File("socket");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(vistrum::OpenRegularFileForReading(socketPath).Why(), "it is a socket, not a regular file");
  ::close(sock);
}

}  // namespace
