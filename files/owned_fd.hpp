// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file descriptor (a file, a socket) with one owner: closed when the
// owner ends or takes another one, handed on whole by a move, never
// copied. -1 is none. A close that fails is not reported: what was to be
// written through the descriptor has been checked when it was written.

#include <unistd.h>

#include <utility>

namespace vistrum {

class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { Reset(); }

  // The descriptor, or -1.
  int Get() const { return fd_; }
  // Closes the descriptor held, if any, and holds `fd` (-1: none).
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace vistrum
