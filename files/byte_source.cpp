// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/byte_source.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vistrum {

MemorySource::MemorySource(std::string_view bytes, std::size_t blockSize, std::string name)
    : rest_(bytes), blockSize_(blockSize == 0 ? bytes.size() : blockSize), name_(std::move(name)) {}

FileResult MemorySource::Next(std::string_view& block) {
  block = rest_.substr(0, std::min(blockSize_, rest_.size()));
  rest_.remove_prefix(block.size());
  return {};
}

FdSource::FdSource(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}

FdSource::~FdSource() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

FileResult FdSource::Next(std::string_view& block) {
  block = {};
  if (end_) return {};
  if (buffer_.empty()) buffer_.resize(kBlockSize);
  if (onWait_) {
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) onWait_();
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      block = std::string_view(buffer_.data(), static_cast<std::size_t>(n));
      return {};
    }
    if (n < 0 && errno == EINTR) continue;
    end_ = true;
    if (n == 0) return {};
    return FileResult::Failure("cannot read " + name_ + ": " + std::strerror(errno));
  }
}

FileResult OpenRegularFile(const std::string& path, std::unique_ptr<FdSource>& source) {
  // The type is looked at before the open: opening some device nodes acts
  // on them (a watchdog, a tape), so only a regular file is ever opened.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FileResult::Failure("cannot open " + path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) {
    return FileResult::Failure(path + (S_ISDIR(st.st_mode) ? " is a folder, not a file" : " is not a regular file"));
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return FileResult::Failure("cannot open " + path + ": " + std::strerror(errno));
  // The name may have been given to something else between the two looks.
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return FileResult::Failure(path + " is not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  source = std::make_unique<FdSource>(fd, path, true);
  return {};
}

}  // namespace vistrum
