// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/regular_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vistrum {

// Opens a path for reading only if it names a regular file, and words the failure otherwise. The
// opener records a failure as an errno, a swap or a file type, and the two message methods test
// them in that order, falling back to the type words. The descriptor is stored last, so every
// early return converts to false.
std::string_view NotRegularFileWords(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "a folder, not a file";
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

std::string NotRegularFile(std::string_view subject, mode_t mode) {
  std::string words(subject);
  words += " is ";
  words += NotRegularFileWords(mode);
  return words;
}

namespace {
constexpr char kSwapped[] = " changed while it was being opened";
}  // namespace

std::string RegularFileOpening::Why() const {
  // Tested first because a system failure leaves `kind` at 0, which would read as "it is not a
  // regular file".
  if (error != 0) return std::strerror(error);
  if (swapped) return std::string("it") + kSwapped;
  return NotRegularFile("it", kind);
}

FileResult RegularFileOpening::Failure(const std::string& path) const {
  if (error != 0) return FileResult::Failure("cannot open " + path + ": " + std::strerror(error));
  if (swapped) return FileResult::Failure(path + kSwapped);
  return FileResult::Failure(NotRegularFile(path, kind));
}

RegularFileOpening OpenRegularFileForReading(const std::string& path) {
  RegularFileOpening opening;
  struct stat named;
  if (::stat(path.c_str(), &named) != 0) {
    opening.error = errno;
    return opening;
  }
  opening.found = true;
  if (!S_ISREG(named.st_mode)) {
    opening.kind = named.st_mode & S_IFMT;
    return opening;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // `found` stays true here, which tells a refused open from a failed stat.
    opening.error = errno;
    return opening;
  }
  struct stat opened;
  if (::fstat(fd, &opened) != 0) {
    // Saved before close, which may overwrite errno.
    opening.error = errno;
    ::close(fd);
    return opening;
  }
  // Inode numbers are unique only within one device, so both must match.
  if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    if (S_ISREG(opened.st_mode)) {
      opening.swapped = true;
    } else {
      opening.kind = opened.st_mode & S_IFMT;
    }
    ::close(fd);
    return opening;
  }
  // The flag was for the open alone; the caller's reads are plain ones.
  const int flags = ::fcntl(fd, F_GETFL);
  // A failed F_GETFL gives -1, which must not be written back as flags.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  opening.fd = fd;
  opening.st = opened;
  return opening;
}

}  // namespace vistrum
