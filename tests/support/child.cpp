// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/child.hpp"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/test_files.hpp"

namespace testing_support {

// Runs a test body in a forked child and gathers over a pipe what it reports, with small probes of
// folders, process status and privileges beside it. The parent reads until end of file and only
// then waits, so a child that reports more than a pipe holds cannot block. Both sides close the
// pipe end they don't use; a write end left open in the parent would keep its read loop from ever
// ending.
ChildResult RunWatched(const std::function<int(const Say& say)>& body, unsigned seconds, bool unprivileged) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    ::alarm(seconds);
    // Groups go first and the user last, since after setuid the child may no longer change its
    // groups.
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(kCannotDropRoot);
    }
    const int fd = pipeFds[1];
    const Say say = [fd](const std::string& text) {
      std::size_t done = 0;
      while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
      }
    };
    ::_exit(body(say));
  }
  ::close(pipeFds[1]);
  ChildResult result;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    // A signal handled in the parent must not cut the report short.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = testing_files::ExitStatus(status);
  return result;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator gives no fixed order, hence the sort.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  // With the colon, a field whose name merely begins the same cannot match.
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}

bool SkipWithoutRoot(bool needsRoot, const char* name) {
  if (!needsRoot || ::geteuid() == 0) return false;
  std::printf("skipped \"%s\": needs root\n", name);
  return true;
}

void OpenForOthers(const TempDir& dir) { ::chmod(dir.path().c_str(), 0755); }

}  // namespace testing_support
