// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/interactive.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/test_files.hpp"

namespace testing_files {
namespace {

// Clamped at 0 because poll takes a negative timeout as no limit, which would undo the deadline.
int Remaining(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

Interactive::Interactive(const std::vector<std::string>& argv, bool terminalInput) : terminal_(terminalInput) {
  IgnoreBrokenPipes();
  int in[2] = {-1, -1}, out[2], err[2];
  std::string slave;
  if (terminalInput) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
    slave = ::ptsname(master);
    // The master takes the place of the pipe's write end; in[0] stays -1 in the parent, which
    // therefore has no read end to close.
    in[1] = master;
  } else if (::pipe(in) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    if (terminalInput) {
      ::setsid();
      // After setsid the child leads a session without a terminal, so on Linux this open makes the
      // slave its controlling terminal.
      in[0] = ::open(slave.c_str(), O_RDWR);
      if (in[0] < 0) ::_exit(127);
    }
    ExecChild(in, out, err, argv);
  }
  // The parent lets go of the child's ends; if it kept a write end of the output pipes, their end
  // would never be seen.
  if (!terminalInput) ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  out_ = out[0];
  // Both read ends become non-blocking, since DrainErr reads until nothing is left and must not
  // wait there.
  errFd_ = err[0];
  ::fcntl(errFd_, F_SETFL, O_NONBLOCK);
  ::fcntl(out_, F_SETFL, O_NONBLOCK);
}

Interactive::~Interactive() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_, errFd_}) {
    if (fd >= 0) ::close(fd);
  }
}

void Interactive::Write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write to the program");
    done += static_cast<std::size_t>(n);
  }
}

void Interactive::Signal(int signal) {
  // The guard matters: kill with pid -1 would signal every process the test may signal.
  if (pid_ > 0) ::kill(pid_, signal);
}

void Interactive::CloseInput() {
  if (in_ >= 0) ::close(in_);
  // Marks the descriptor as gone, so that a second call or the destructor does not close a reused
  // number.
  in_ = -1;
}

// The deadline covers the whole call, not each read. Lines already buffered are served first, even
// after the output ended; a last piece without LF stays in the buffer and gives false.
bool Interactive::ReadLine(std::string& line, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const std::size_t end = outBuffer_.find('\n');
    if (end != std::string::npos) {
      line = outBuffer_.substr(0, end);
      outBuffer_.erase(0, end + 1);
      return true;
    }
    if (out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    const int ready = ::poll(&p, 1, Remaining(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {
      ::close(out_);
      out_ = -1;
    } else {
      outBuffer_.append(buf, static_cast<std::size_t>(n));
    }
    DrainErr();
  }
}

// Takes what standard error holds now, and standard output's too, so that
// neither pipe fills while the test waits.
void Interactive::DrainErr() {
  char buf[4096];
  ssize_t n;
  while ((n = ::read(errFd_, buf, sizeof buf)) > 0) err_.append(buf, static_cast<std::size_t>(n));
  while (out_ >= 0 && (n = ::read(out_, buf, sizeof buf)) > 0) outBuffer_.append(buf, static_cast<std::size_t>(n));
}

// Polls every 10 ms and drains in between, because a program blocked on a full pipe would never
// exit.
int Interactive::Wait(int seconds) {
  // A terminal stays open until the end: closing its master would hang up
  // the program.
  if (!terminal_) CloseInput();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    DrainErr();
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (Remaining(deadline) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    ::usleep(10000);
  }
  // The process is reaped and its number may be reused, so Signal and the destructor must leave it
  // alone.
  pid_ = -1;
  // Picks up what was written between the last drain and the exit.
  DrainErr();
  return ExitStatus(status);
}

}  // namespace testing_files
