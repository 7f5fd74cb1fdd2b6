// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/byte_source.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/regular_file.hpp"

namespace vistrum {

// Holds a view, not a copy: the text must outlive the source and the blocks it gives out. A block
// size of 0 means the whole text in one block.
MemorySource::MemorySource(std::string_view bytes, std::size_t blockSize, std::string name)
    : rest_(bytes), blockSize_(blockSize == 0 ? bytes.size() : blockSize), name_(std::move(name)) {}

FileResult MemorySource::Next(std::string_view& block) {
  // Once the text is used up this is empty, and an empty block with success means the end.
  block = rest_.substr(0, std::min(blockSize_, rest_.size()));
  rest_.remove_prefix(block.size());
  return {};
}

FdSource::FdSource(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}

FdSource::~FdSource() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

// The block points into buffer_ and holds only until the next call, which may read over it.
FileResult FdSource::Next(std::string_view& block) {
  block = {};
  if (end_) return {};
  if (buffer_.empty()) buffer_.resize(kBlockSize);
  bool told = false;  // onWait_ has run for this block
  if (onWait_) {
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do {
      // A timeout of 0 only asks whether input is there, so onWait_ can run before the read below
      // starts to block.
      ready = ::poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
      onWait_();
      told = true;
    }
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      block = std::string_view(buffer_.data(), static_cast<std::size_t>(n));
      return {};
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by whoever made it (a parent's
      // O_NONBLOCK on a shared pipe or terminal): wait for input as a
      // blocking read would.
      if (onWait_ && !told) onWait_();
      told = true;
      pollfd p{fd_, POLLIN, 0};
      while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
      }
      continue;
    }
    // Set at the end of input and on an error alike, so an error is told once and later calls
    // return an empty block.
    end_ = true;
    if (n == 0) return {};
    return FileResult::Failure("cannot read " + name_ + ": " + std::strerror(errno));
  }
}

FileResult OpenRegularFile(const std::string& path, std::unique_ptr<FdSource>& source) {
  const RegularFileOpening opening = OpenRegularFileForReading(path);
  if (!opening) return opening.Failure(path);
  // Set on success only; the source then owns the descriptor and closes it when destroyed.
  source = std::make_unique<FdSource>(opening.fd, path, true);
  return {};
}

FileResult OpenInput(const std::string& word, std::unique_ptr<FdSource>& source) {
  if (word != "-") return OpenRegularFile(word, source);
  source = std::make_unique<FdSource>(0, "standard input");
  return {};
}

}  // namespace vistrum
