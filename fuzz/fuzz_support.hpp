// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers shared by the fuzz targets: an in-memory file with a path that
// open() and stat() accept, and a check that stops the run with a message.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// Prints what failed and aborts, which libFuzzer reports as a crash and
// saves the input for.
[[noreturn]] inline void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed: %s: %s\n", what, detail.c_str());
  std::abort();
}

// True when `s` holds one of a..z.
inline bool HasSmallLetter(const std::string& s) {
  for (const char c : s) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

#define FUZZ_CHECK(cond, detail)              \
  do {                                        \
    if (!(cond)) ::fuzz::Fail(#cond, detail); \
  } while (0)

// A regular file in memory (memfd), rewritten for each input; path() names
// it as /proc/self/fd/N, which a fresh open() reads from its first byte.
class MemFile {
 public:
  MemFile() : fd_(::memfd_create("vistrum-fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) Fail("memfd_create", "no in-memory file");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemFile() { ::close(fd_); }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  void Write(const void* data, std::size_t size) {
    if (::ftruncate(fd_, 0) != 0) Fail("ftruncate", path_);
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(done));
      if (n <= 0) Fail("pwrite", path_);
      done += static_cast<std::size_t>(n);
    }
  }
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

// A printable form of bytes for failure messages: \xNN for all but ASCII
// graphic characters.
inline std::string Escape(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace fuzz
