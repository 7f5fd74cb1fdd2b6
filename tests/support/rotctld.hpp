// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Peers for the rotator tests: Hamlib's real rotctld with its dummy
// rotator (model 1), started on a free port of 127.0.0.1 and stopped by
// the test; and small servers of the tests' own for what the real one
// never does (answer nothing, answer garbage). Both speak to the test
// through plain blocking sockets, not through the client under test.
//
// The dummy starts at azimuth 0 and turns about 6 degrees a second; its
// range without --set-conf is -180..450.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/started.hpp"

namespace testing_support {

class Rotctld {
 public:
  // Starts `rotctld -m 1 -T 127.0.0.1 -t PORT` with `extra` arguments
  // ("--set-conf=min_az=-180,max_az=180") and waits, at most 10 s, until it
  // takes connections. Throws std::runtime_error when it does not.
  explicit Rotctld(std::vector<std::string> extra = {});
  // SIGTERM, then SIGKILL after 3 s; always waited for.
  ~Rotctld();
  Rotctld(const Rotctld&) = delete;
  Rotctld& operator=(const Rotctld&) = delete;

  std::uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Sends `command` on a connection of its own and returns the first
  // `lines` lines of the answer, each with its LF ("RPRT -1\n"); what came
  // when 5 s pass first.
  std::string Ask(const std::string& command, int lines = 1) const;
  // The azimuth p reports; NaN when the answer is no number.
  double Azimuth() const;
  // Polls p every 100 ms until the azimuth lies within `tolerance` of
  // `target` or `seconds` pass; returns the last azimuth read.
  double WaitForAzimuth(double target, double tolerance, double seconds) const;

 private:
  std::unique_ptr<Started> process_;
  std::uint16_t port_ = 0;
};

// A port of 127.0.0.1 on which nothing listens (one the system just gave
// out and took back).
std::uint16_t ClosedPort();

// A server on a free port of 127.0.0.1 that accepts every connection and
// answers each line it reads with `reply`; an empty reply is silence, the
// connection held open until the server goes.
class FakeRotctld {
 public:
  explicit FakeRotctld(std::string reply);
  ~FakeRotctld();
  FakeRotctld(const FakeRotctld&) = delete;
  FakeRotctld& operator=(const FakeRotctld&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The lines read so far, over all connections.
  int LinesRead() const { return lines_; }

 private:
  void Serve();

  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::string reply_;
  std::atomic<int> lines_{0};
  std::thread thread_;
};

}  // namespace testing_support
