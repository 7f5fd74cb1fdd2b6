// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Programs a test starts in the background and stops itself (a daemon, the
// window program on a test's X server), and finding a program on PATH.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

// The absolute path of `program` along PATH, or empty when it is none.
std::string OnPath(const std::string& program);

// `argv` (its first word looked up on PATH) started in `cwd` (when not
// empty) with the `environment` lines ("DISPLAY=:5") added to the test's
// environment, its standard streams on /dev/null; ended by the destructor
// with SIGTERM, and SIGKILL after 3 s, unless it has ended before.
class Started {
 public:
  Started(const std::vector<std::string>& argv, const std::string& cwd = "",
          const std::vector<std::string>& environment = {});
  ~Started();
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  // Waits at most `seconds` (0: not at all) for the program to end: its
  // exit status as a shell gives it, or -1 while it runs (and after its end
  // has been reported once).
  int WaitForEnd(double seconds);

 private:
  pid_t pid_ = -1;
};

}  // namespace testing_support
