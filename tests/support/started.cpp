// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/started.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "tests/support/test_files.hpp"

// Starts background programs, ends them, and searches PATH. A Started takes its pid from Spawn;
// WaitForEnd reaps the child and sets the pid to -1, which makes End in the destructor do nothing.
// Without that, End could signal an unrelated process that has since been given the same pid.
extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Spawns `argv` through /usr/bin/env (which looks its first word up on
// PATH), with `environment`, in `cwd` when one is given, its standard
// streams on /dev/null.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& cwd, const std::vector<std::string>& environment) {
  std::vector<std::string> command = {"/usr/bin/env"};
  if (!cwd.empty()) command.insert(command.end(), {"-C", cwd});
  // env reads its options first, then NAME=value words, then the program: "-C", "/tmp",
  // "DISPLAY=:5", "prog". An environment line placed after the program would become its argument.
  command.insert(command.end(), environment.begin(), environment.end());
  command.insert(command.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  // The pointers lead into the strings of `command`, which must stay unchanged until the spawn.
  for (std::string& a : command) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  pid_t pid = -1;
  // Success only means that env was started; a program it cannot find shows up later as exit
  // status 127.
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// SIGTERM, then SIGKILL after 3 s; waited for.
void End(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < deadline) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  // For "/a:/b" (size 5) `start` takes 0 and 3, then 6 ends the loop. Empty entries are skipped by
  // the `end > start` test below.
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/" + program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

Started::Started(const std::vector<std::string>& argv, const std::string& cwd,
                 const std::vector<std::string>& environment)
    : pid_(Spawn(argv, cwd, environment)) {}

Started::~Started() { End(pid_); }

int Started::WaitForEnd(double seconds) {
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (pid_ > 0) {
    int status = 0;
    // The child is checked before the deadline, so 0 seconds still gives one look.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return testing_files::ExitStatus(status);
    }
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

}  // namespace testing_support
