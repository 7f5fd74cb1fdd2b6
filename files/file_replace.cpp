// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "files/regular_file.hpp"

namespace vistrum {
namespace {

constexpr int kMaxLinkHops = 40;                           // the kernel's own limit for a path
constexpr std::size_t kWriteChunk = std::size_t{1} << 22;  // bytes a write call, for progress
constexpr char kTemporaryName[] = ".vistrum-XXXXXX";       // 15 bytes: fits wherever a name does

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

// Why a file that exists may not be replaced, or nothing when it may.
std::optional<std::string> Refusal(const std::string& file, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return NotRegularFile("it", st.st_mode);
  // Root passes the kernel's check for any file, so a file without a write
  // bit is refused here for everyone, as its owner would be refused.
  if ((st.st_mode & 0222) == 0) return "it is read-only";
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return std::strerror(errno);
  return std::nullopt;
}

// The permission bits a newly created file gets: 0666 less the umask.
// Reading the umask means setting it for a moment, which is safe in these
// single-threaded programs.
mode_t CreatedFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Gives the new file the old one's owner and group as far as the caller
// may: all of it (root, or the caller owns both already), else the group
// alone (a group the caller is in), else nothing.
void KeepOwner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

}  // namespace

FileResult ReplaceFile(const std::string& path, std::string_view bytes, const WriteProgress& progress) {
  const auto fail = [&](const std::string& reason) { return FileResult::Failure("cannot write " + path + ": " + reason); };
  std::string file;
  if (!FollowLinks(path, file)) return fail(std::strerror(errno));
  struct stat old;
  const bool exists = ::stat(file.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return fail(std::strerror(errno));
  if (exists) {
    if (const std::optional<std::string> refusal = Refusal(file, old)) return fail(*refusal);
  }
  // The temporary file lies in the same folder, so that the rename that puts
  // it in place is atomic.
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
  std::string temporary = folder + "/" + kTemporaryName;
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  if (exists) KeepOwner(fd, old);
  // After the owner: a change of owner may clear permission bits.
  const mode_t mode = exists ? (old.st_mode & 0777) : CreatedFileMode();
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes, progress) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
  if (!ok) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    return fail(std::strerror(saved));
  }
  // The rename reaches the disk with the folder; a folder that cannot be
  // synced (some file systems refuse) leaves the new file in place all the same.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace vistrum
