// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real X server for a test, header only: Xvfb on a display it picks
// itself (-displayfd), ended with the object.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testing_support {

class Xvfb {
 public:
  // Starts Xvfb with one 1024x768 screen, kept between clients (-noreset:
  // a server that resets when its last client leaves refuses connections
  // for that moment); Display() is empty when it did not start (not
  // installed, or it failed before it took a display).
  Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    server_ = Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
                    fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    // Xvfb writes the number and a line feed once it accepts connections.
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& Display() const { return display_; }

 private:
  // Runs argv (found on PATH) with stdout and stderr to /dev/null, keeping
  // `keep` open.
  static pid_t Start(const std::vector<std::string>& argv, int keep) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keep) ::close(fd);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }

  pid_t server_ = -1;
  std::string display_;
};

}  // namespace testing_support
