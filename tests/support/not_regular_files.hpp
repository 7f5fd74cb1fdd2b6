// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files that no opener may open to find out what they are, and a watch
// that sees whether something opened one, header only. The devices are the
// kernel's own null and zero devices, made with mknod in the test's folder
// (as root only) so that no other process's opens of /dev/null reach the
// watch; the terminal is the slave side of a fresh pseudo-terminal, as a
// serial port would be.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace testing_support {

struct NotRegularFile {
  std::string name;  // for SCOPED_TRACE
  std::string path;
  std::string kind;  // the words of messages: "a FIFO", "a device"
};

// A FIFO with no writer (opening it for reading without O_NONBLOCK waits
// for ever), the null and zero devices when running as root, and a
// pseudo-terminal's slave, all in or for `dir`; the pseudo-terminal's master
// stays open as long as the object.
class NotRegularFiles {
 public:
  explicit NotRegularFiles(const TempDir& dir) {
    const std::string fifo = dir.File("fifo");
    if (::mkfifo(fifo.c_str(), 0666) == 0) files_.push_back({"FIFO", fifo, "a FIFO"});
    if (::geteuid() == 0) {
      const std::string null = dir.File("null"), zero = dir.File("zero");
      if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) files_.push_back({"null device", null, "a device"});
      if (::mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) files_.push_back({"zero device", zero, "a device"});
    }
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      if (const char* slave = ::ptsname(master_)) files_.push_back({"pseudo-terminal", slave, "a device"});
    }
  }
  ~NotRegularFiles() {
    if (master_ >= 0) ::close(master_);
  }
  NotRegularFiles(const NotRegularFiles&) = delete;
  NotRegularFiles& operator=(const NotRegularFiles&) = delete;

  const std::vector<NotRegularFile>& files() const { return files_; }

 private:
  std::vector<NotRegularFile> files_;
  int master_ = -1;
};

// How often `path` was opened (through any of its names) while `action`
// ran, as inotify reports it; -1 when the watch could not be set.
inline int OpensDuring(const std::string& path, const std::function<void()>& action) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) return -1;
  if (::inotify_add_watch(watch, path.c_str(), IN_OPEN) < 0) {
    ::close(watch);
    return -1;
  }
  action();
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_OPEN) ++opens;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  return opens;
}

}  // namespace testing_support
