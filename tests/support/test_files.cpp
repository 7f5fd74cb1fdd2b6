// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/test_files.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace testing_files {

// Reads and writes whole files, and runs a program to its end with its output captured. Run makes
// three pipes and forks; ExecChild turns the child into the program, while the parent feeds the
// input and drains both outputs in one poll loop, then reaps the child and passes its status to
// ExitStatus. SIGPIPE must be ignored before that loop, or a child that closes its input early
// would end the caller.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
  // A file that cannot be opened gives an empty string, just as an empty file does.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // The LF that ends the text adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// This holds for the whole process, and an ignored signal stays ignored across exec, so programs
// started afterwards inherit it.
void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

void ExecChild(const int (&in)[2], const int (&out)[2], const int (&err)[2], const std::vector<std::string>& argv,
               const std::string& cwd) {
  ::dup2(in[0], 0);
  ::dup2(out[1], 1);
  ::dup2(err[1], 2);
  // If the child kept its own copy of in[1], it would not see the end of its input.
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

int ExitStatus(int waitStatus) {
  // A program killed by SIGKILL (9) gives 137, as in a shell.
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

RunResult Run(const std::vector<std::string>& argv, const std::string& input, const std::string& cwd) {
  IgnoreBrokenPipes();
  int in[2], out[2], err[2];
  if (::pipe(in) || ::pipe(out) || ::pipe(err)) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) ExecChild(in, out, err, argv, cwd);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  RunResult result;
  std::size_t written = 0;
  if (input.empty()) ::close(in[1]);
  bool inOpen = !input.empty(), outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inOpen ? in[1] : -1, POLLOUT, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      bool& open = i == 0 ? outOpen : errOpen;
      // POLLHUP can come without POLLIN once the writers have closed; the read then returns 0 and
      // marks the stream ended.
      if (!open || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        open = false;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      }
    }
    if (inOpen && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A failed write means the child no longer reads: the rest of the input is dropped, and its
      // output is still collected.
      if (n < 0 || written == input.size()) {
        ::close(in[1]);
        inOpen = false;
      }
    }
  }
  if (inOpen) ::close(in[1]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = ExitStatus(status);
  return result;
}

}  // namespace testing_files
