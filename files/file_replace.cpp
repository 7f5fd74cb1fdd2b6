// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/file_replace.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// The temporary file of the save under way, for the signal handler; null
// when there is none. A lock-free atomic is safe to read in a handler.
std::atomic<const char*> gTemporary{nullptr};

// Catchable signals whose default action ends the program.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
constexpr std::size_t kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// Removes the temporary file, then ends the program as the signal would
// have: its default action again, raised once more (blocked until the
// handler returns). Only async-signal-safe calls.
extern "C" void RemoveTemporaryAndEnd(int signal) {
  const int saved = errno;
  if (const char* temporary = gTemporary.exchange(nullptr)) ::unlink(temporary);
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
  errno = saved;
}

// The temporary file ".vistrum-XXXXXX" in `folder`, made with mkostemp,
// and while the object lives each ending signal that has its default
// action removes it before the program ends; signals that the program
// ignores or handles itself are left alone (a save under nohup goes on).
// The signals wait while the file is made and the handlers are set, so
// that none falls between the two.
class GuardedTemporary {
 public:
  explicit GuardedTemporary(const std::string& folder) : path_(folder + "/" + kTemporaryName) {
    static_assert(std::atomic<const char*>::is_always_lock_free, "the handler reads the path lock-free");
    sigset_t ending, previous;
    sigemptyset(&ending);
    for (const int signal : kEndingSignals) sigaddset(&ending, signal);
    ::pthread_sigmask(SIG_BLOCK, &ending, &previous);
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    error_ = errno;
    if (fd_ >= 0) {
      gTemporary.store(path_.c_str());
      struct sigaction handler = {};
      handler.sa_handler = RemoveTemporaryAndEnd;
      handler.sa_mask = ending;
      for (std::size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction old;
        taken_[i] = ::sigaction(kEndingSignals[i], nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
                    old.sa_handler == SIG_DFL && ::sigaction(kEndingSignals[i], &handler, nullptr) == 0;
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  ~GuardedTemporary() {
    // The default actions come back before the path goes: a signal in
    // between finds no path and ends the program as it would have.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
      if (taken_[i]) ::sigaction(kEndingSignals[i], &fallback, nullptr);
    }
    gTemporary.store(nullptr);
  }
  GuardedTemporary(const GuardedTemporary&) = delete;
  GuardedTemporary& operator=(const GuardedTemporary&) = delete;

  // The descriptor, or -1 when mkostemp failed (Error() says why).
  int fd() const { return fd_; }
  int Error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  bool taken_[kSignalCount] = {};
};

// A refusal of fchmod that says the file system keeps no permission bits
// (vfat, some FUSE mounts), not that the caller may not: the new file
// then has whatever bits the file system gives it.
bool KeepsNoPermissions(int error) { return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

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
  (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

// The file a replacement of `path` writes, where, and what is there now.
struct Target {
  std::string file;    // `path` with its links followed
  std::string folder;  // the folder holding `file`, where the temporary file goes
  bool exists = false;
  struct stat old = {};
};

// The checks made before a replacement is written: `target` filled in, or
// the failure "cannot write PATH: reason".
FileResult FindTarget(const std::string& path, Target& target) {
  const auto fail = [&](const std::string& reason) { return FileResult::Failure("cannot write " + path + ": " + reason); };
  if (!FollowLinks(path, target.file)) return fail(std::strerror(errno));
  target.exists = ::stat(target.file.c_str(), &target.old) == 0;
  if (!target.exists && errno != ENOENT) return fail(std::strerror(errno));
  if (target.exists) {
    if (const std::optional<std::string> refusal = Refusal(target.file, target.old)) return fail(*refusal);
  }
  // The temporary file lies in the same folder, so that the rename that puts
  // it in place is atomic.
  const std::size_t slash = target.file.rfind('/');
  target.folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.file.substr(0, slash));
  return {};
}

}  // namespace

FileResult CheckReplaceable(const std::string& path) {
  Target target;
  if (FileResult found = FindTarget(path, target); !found) return found;
  if (::faccessat(AT_FDCWD, target.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return FileResult::Failure("cannot write " + path + ": its folder: " + std::strerror(errno));
  }
  return {};
}

FileResult ReplaceFile(const std::string& path, std::string_view bytes, const WriteProgress& progress) {
  const auto fail = [&](const std::string& reason) { return FileResult::Failure("cannot write " + path + ": " + reason); };
  Target target;
  if (FileResult found = FindTarget(path, target); !found) return found;
  const std::string& file = target.file;
  const std::string& folder = target.folder;
  const bool exists = target.exists;
  const struct stat& old = target.old;
  const GuardedTemporary temporary(folder);
  const int fd = temporary.fd();
  if (fd < 0) return fail(std::strerror(temporary.Error()));
  if (exists) KeepOwner(fd, old);
  // After the owner: a change of owner may clear permission bits.
  const mode_t mode = exists ? (old.st_mode & 0777) : CreatedFileMode();
  bool ok = (::fchmod(fd, mode) == 0 || KeepsNoPermissions(errno)) && WriteAll(fd, bytes, progress) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.path().c_str(), file.c_str()) == 0;
  if (!ok) {
    const int saved = errno;
    ::unlink(temporary.path().c_str());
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
