// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>

#include "files/byte_source.hpp"

namespace vistrum {

FileResult ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileResult::Failure("cannot open " + path + ": " + std::strerror(errno));
  FdSource source(fd, path, true);
  struct stat st;
  if (::fstat(fd, &st) != 0) return FileResult::Failure("cannot read " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return FileResult::Failure("cannot read " + path + ": it is a folder");
  try {
    // The size of a regular file is the kernel's, not the file's say, so it
    // may size the buffer; a file that grows meanwhile is read on.
    if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
    for (;;) {
      std::string_view block;
      if (FileResult read = source.Next(block); !read) {
        bytes = std::string();
        return read;
      }
      if (block.empty()) return {};
      bytes.append(block);
    }
  } catch (const std::exception&) {
    // std::bad_alloc, or std::length_error for a size beyond max_size():
    // the only exceptions a growing string throws.
    bytes = std::string();
    return FileResult::Failure("cannot read " + path + ": " + std::strerror(ENOMEM));
  }
}

}  // namespace vistrum
