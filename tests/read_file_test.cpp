// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a file whole, on real files: what it reads, how it fails, and a
// failure for memory as a message rather than an abort.

#include "files/read_file.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/child.hpp"
#include "tests/support/test_files.hpp"

namespace {

using testing_files::TempDir;
using testing_files::WriteBytes;

TEST(ReadWholeFile, ReadsOrSaysWhy) {
  struct Case {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // gives the path to read
    std::string bytes;   // on success
    std::string reason;  // "PATH" stands for the path; empty: success
  };
  const std::string big(3 * 65536 + 17, 'b');  // more than one block of the reader
  const Case cases[] = {
      {"an empty file",
       [](const TempDir& d) {
         WriteBytes(d.File("f"), "");
         return d.File("f");
       },
       "", ""},
      {"NUL, CR and Ctrl-Z are bytes like any",
       [](const TempDir& d) {
         WriteBytes(d.File("f"), std::string("a\0\r\x1A", 4));
         return d.File("f");
       },
       std::string("a\0\r\x1A", 4), ""},
      {"a file of several blocks",
       [&](const TempDir& d) {
         WriteBytes(d.File("f"), big);
         return d.File("f");
       },
       big, ""},
      {"nothing of that name", [](const TempDir& d) { return d.File("missing"); }, "",
       "cannot open PATH: No such file or directory"},
      {"a folder", [](const TempDir& d) { return d.path(); }, "", "cannot read PATH: it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = c.make(dir);
    std::string bytes = "old";
    const vistrum::FileResult read = vistrum::ReadWholeFile(path, bytes);
    if (c.reason.empty()) {
      EXPECT_TRUE(read) << read.reason();
      EXPECT_EQ(bytes, c.bytes);
    } else {
      EXPECT_FALSE(read);
      std::string reason = c.reason;
      reason.replace(reason.find("PATH"), 4, path);
      EXPECT_EQ(read.reason(), reason);
      EXPECT_EQ(bytes, "");
    }
  }
}

#ifndef VISTRUM_ASAN  // AddressSanitizer reserves more address space than any limit here leaves
TEST(ReadWholeFile, TooLittleMemoryIsAFailureNotAnAbort) {
  // A sparse file of 1 GB read in a child whose address space is held to
  // 256 MB: the buffer cannot be had.
  TempDir dir;
  const std::string path = dir.File("big");
  WriteBytes(path, "x");
  ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 30), 0);
  const testing_support::ChildResult child = testing_support::RunWatched(
      [&](const testing_support::Say& say) {
        const rlimit limit{256u << 20, 256u << 20};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
        std::string bytes;
        const vistrum::FileResult read = vistrum::ReadWholeFile(path, bytes);
        say(read ? "read" : read.reason());
        return 0;
      },
      60);
  EXPECT_EQ(child.status, 0) << "2: no limit set; otherwise the child died";
  EXPECT_EQ(child.out, "cannot read " + path + ": Cannot allocate memory");
}
#endif

}  // namespace
