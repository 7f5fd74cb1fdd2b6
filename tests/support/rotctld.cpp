// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/rotctld.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Runs and questions a real rotctld process, and serves canned replies from a thread, both on
// ports the system picks on 127.0.0.1. Rotctld keeps the process and its port; each Ask opens its
// own connection, and Azimuth and WaitForAzimuth build on Ask. FakeRotctld has its listener and
// stop pipe ready before its thread starts, and its destructor ends the thread through the pipe
// before closing the descriptors the thread polls.
sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return at;
}

// A socket bound to a free port of 127.0.0.1; the port through `port`.
int BoundSocket(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in at = Loopback(0);
  socklen_t size = sizeof at;
  // Binding port 0 lets the system choose; getsockname then overwrites `at` with the port it gave,
  // still in network byte order.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot bind a port of 127.0.0.1");
  }
  port = ntohs(at.sin_port);
  return fd;
}

// A blocking connection to 127.0.0.1:port, or -1.
int Connect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in at = Loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

Rotctld::Rotctld(std::vector<std::string> extra) {
  // The port is free when chosen, but another process may take it before
  // rotctld binds it: then rotctld ends at once, and another port is tried.
  for (int attempt = 0; attempt < 5; ++attempt) {
    ::close(BoundSocket(port_));
    std::vector<std::string> argv = {"rotctld", "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port_)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    process_ = std::make_unique<Started>(argv);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if (const int fd = Connect(port_); fd >= 0) {
        ::close(fd);
        return;
      }
      // WaitForEnd(0) only looks. Status 127 is what env gives when it cannot find the program, so
      // another port would not help; any other end leads to a new attempt.
      if (const int status = process_->WaitForEnd(0); status == 127) {
        throw std::runtime_error("cannot start rotctld (package libhamlib-utils; scripts/install-deps installs it)");
      } else if (status >= 0) {
        break;  // ended: the port was taken
      }
      Sleep(50);
    }
    // After the 10 s deadline the process may still be running; dropping it here ends it before
    // the next attempt.
    process_.reset();
  }
  throw std::runtime_error("rotctld -m 1 did not start on a free port of 127.0.0.1");
}

Rotctld::~Rotctld() = default;

std::string Rotctld::Ask(const std::string& command, int lines) const {
  const int fd = Connect(port_);
  if (fd < 0) return {};
  const std::string line = command + "\n";
  std::string answer;
  // MSG_NOSIGNAL makes a send to a closed connection fail with an error instead of raising
  // SIGPIPE, which by default ends the test process.
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    int seen = 0;
    // All reads share one 5 s deadline, so a slow trickle of bytes cannot stretch the wait.
    // Reading byte by byte stops right after the last LF wanted.
    while (seen < lines) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{fd, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char c;
      if (::recv(fd, &c, 1, 0) != 1) break;
      answer += c;
      if (c == '\n') ++seen;
    }
  }
  ::close(fd);
  return answer;
}

double Rotctld::Azimuth() const {
  const std::string answer = Ask("p", 2);
  char* end = nullptr;
  const double azimuth = std::strtod(answer.c_str(), &end);
  // The number must be followed directly by LF: "12.5\n" gives 12.5, while "RPRT -1\n", an empty
  // answer or a "12.5" cut off before its LF gives NaN.
  return end != answer.c_str() && *end == '\n' ? azimuth : std::nan("");
}

double Rotctld::WaitForAzimuth(double target, double tolerance, double seconds) const {
  const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(seconds));
  double azimuth = Azimuth();
  // The negated comparison keeps polling on NaN, which compares false with everything; written as
  // `> tolerance`, a failed reading would end the wait at once.
  while (!(std::fabs(azimuth - target) <= tolerance) && Clock::now() < deadline) {
    Sleep(100);
    azimuth = Azimuth();
  }
  return azimuth;
}

std::uint16_t ClosedPort() {
  std::uint16_t port = 0;
  ::close(BoundSocket(port));
  return port;
}

FakeRotctld::FakeRotctld(std::string reply) : reply_(std::move(reply)) {
  listener_ = BoundSocket(port_);
  if (::listen(listener_, 8) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("cannot listen");
  thread_ = std::thread([this] { Serve(); });
}

FakeRotctld::~FakeRotctld() {
  ::close(stop_[1]);
  thread_.join();
  ::close(stop_[0]);
  ::close(listener_);
}

void FakeRotctld::Serve() {
  std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
  while (true) {
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    // No byte is written to the pipe: closing its write end raises POLLHUP here, so any event
    // means stop.
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    }
    // Slots 0 and 1 are the stop pipe and the listener. A client accepted just above has no events
    // yet and waits for the next poll.
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      char block[1024];
      const ssize_t n = ::recv(fds[i].fd, block, sizeof block, 0);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;  // poll skips it from now on
        continue;
      }
      for (ssize_t k = 0; k < n; ++k) {
        // Counting LFs rather than blocks means a line split over two reads counts once, and
        // "p\np\n" in one read gets two replies.
        if (block[k] != '\n') continue;
        // Counted before the reply goes out, so a client that has its reply finds its line in
        // LinesRead.
        ++lines_;
        if (!reply_.empty()) ::send(fds[i].fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      }
    }
  }
  for (std::size_t i = 2; i < fds.size(); ++i) {
    if (fds[i].fd >= 0) ::close(fds[i].fd);
  }
}

}  // namespace testing_support
