// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vistrum {
namespace {

constexpr int kMaxLinkHops = 40;                         // the kernel's own limit for a path
constexpr std::size_t kWriteChunk = std::size_t{1} << 22;  // bytes a write call, for progress

// The path with every symbolic link followed. A relative link counts from
// the folder holding it. False (errno set) for a chain of more than
// kMaxLinkHops links or a link that cannot be read.
bool FollowLinks(const std::string& path, std::string& resolved) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = current;
      return true;
    }
    if (hops == kMaxLinkHops) {
      errno = ELOOP;
      return false;
    }
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) == target.size()) {
      if (n >= 0) errno = ENAMETOOLONG;
      return false;
    }
    const std::string link(target.data(), static_cast<std::size_t>(n));
    if (link[0] == '/') {
      current = link;
    } else {
      const std::size_t slash = current.rfind('/');
      current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
    }
  }
}

bool WriteAll(int fd, std::string_view bytes, const WriteProgress& progress) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, std::min(bytes.size() - done, kWriteChunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
    if (progress) progress(done, bytes.size());
  }
  return true;
}

// The permission bits the new file gets: the old file's, or those a newly
// created file would get. Reading the umask means setting it for a moment,
// which is safe in these single-threaded programs.
mode_t NewFileMode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* error, const WriteProgress& progress) {
  const auto fail = [&] {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  };
  std::string file;
  if (!FollowLinks(path, file)) return fail();
  // The temporary file lies in the same folder, so that the rename that puts
  // it in place is atomic.
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  std::string temporary = folder + "/." + name + ".tmp-XXXXXX";
  const mode_t mode = NewFileMode(file);
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return fail();
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes, progress) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
  if (!ok) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    return fail();
  }
  // The rename reaches the disk with the folder; a folder that cannot be
  // synced (some file systems refuse) leaves the new file in place all the same.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace vistrum
