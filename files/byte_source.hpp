// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bytes of one input, block by block, so that no reader needs a whole
// file in memory: a file opened by path, an open descriptor (standard
// input), or bytes already in memory (tests, fuzz targets).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_result.hpp"

namespace vistrum {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The next block into `block`, valid until the next call: a non-empty
  // block, or an empty one at the end of the input (and at every call after
  // it). A read error is a failure naming the input; the source then stays
  // at its end.
  virtual FileResult Next(std::string_view& block) = 0;

  // The input's name for messages ("calls.txt", "standard input").
  virtual const std::string& Name() const = 0;
};

// Bytes in memory, handed out in blocks of at most `blockSize` bytes (all
// at once by default), so that tests can cut a line or a record anywhere.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes, std::size_t blockSize = 0, std::string name = "input");
  FileResult Next(std::string_view& block) override;
  const std::string& Name() const override { return name_; }

 private:
  std::string_view rest_;
  std::size_t blockSize_;
  std::string name_;
};

// An open file descriptor read with read(2) in blocks of kBlockSize bytes,
// retried on EINTR. A descriptor in non-blocking mode (O_NONBLOCK, set by
// a parent on a shared pipe or terminal) is waited on with poll(2) where a
// read finds nothing ready (EAGAIN), as a blocking read would wait. A read error (EISDIR for a folder, EIO, ...) becomes
// "cannot read NAME: reason". The descriptor is closed with the source when
// `owned`.
class FdSource : public ByteSource {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 16;

  FdSource(int fd, std::string name, bool owned = false);
  ~FdSource() override;
  FdSource(const FdSource&) = delete;
  FdSource& operator=(const FdSource&) = delete;

  FileResult Next(std::string_view& block) override;
  const std::string& Name() const override { return name_; }
  // The descriptor, for fstat(2) of the very file being read (a second look
  // by its name might find another).
  int Fd() const { return fd_; }

  // Called once before each read that would wait for input that is not yet
  // there (a pipe or terminal with nothing ready), so that a filter can
  // flush what it has answered so far; never called for a regular file.
  void OnWait(std::function<void()> onWait) { onWait_ = std::move(onWait); }

 private:
  int fd_;
  std::string name_;
  bool owned_;
  bool end_ = false;
  std::vector<char> buffer_;
  std::function<void()> onWait_;
};

// Opens `path` for reading as an FdSource named after it, by
// OpenRegularFileForReading (files/regular_file.hpp): anything but a
// regular file (after following links) fails and is never opened, so
// nothing can block or act ("NAME is a FIFO, not a regular file"); a
// refusal by the system is "cannot open NAME: reason".
FileResult OpenRegularFile(const std::string& path, std::unique_ptr<FdSource>& source);

// The input a command-line word names: "-" is standard input (descriptor
// 0, named "standard input", not closed by the source), any other word a
// regular file by OpenRegularFile, whose failure this is.
FileResult OpenInput(const std::string& word, std::unique_ptr<FdSource>& source);

}  // namespace vistrum
