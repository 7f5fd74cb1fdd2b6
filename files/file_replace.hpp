// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replacing a file whole or not at all: how the settings file and the call
// database are written.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/file_result.hpp"

namespace vistrum {

// How far a long write has got: bytes written and bytes in all.
using WriteProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Replaces the file at `path` with `bytes`, only where that is ours to do.
//
// Where: when `path` is a symbolic link (or a chain of at most 40), the
// file it finally points to is replaced in its own folder and the link
// stays. That file must be missing or a regular file; a folder, device,
// FIFO or socket is a failure and is left as it is. A file the caller may
// not write is a failure too: write permission is asked as the kernel
// checks it for the effective user (faccessat with AT_EACCESS), and a file
// without any write bit counts as read-only for every caller, root
// included, as it does for its owner.
//
// How: the bytes go to a temporary file ".vistrum-XXXXXX" beside the file
// (short, so that any name the folder allows works), which is given the old
// file's owner and group where the caller may set them (otherwise the
// caller's), the old file's permission bits without setuid, setgid and
// sticky (0666 less the umask when there was no file), flushed to disk and
// renamed over the file; the folder is synced after. So the file holds
// either its old content or the whole new one, never a part.
//
// Hard links: the rename gives the name a new file; other names of the old
// file (hard links) keep the old bytes.
//
// A file system that keeps no permission bits (fchmod refused with EPERM,
// ENOTSUP or ENOSYS: vfat, some FUSE mounts) gets the bits it gives; the
// save goes on.
//
// A failure (also: folder missing or not writable, disk full, a file size
// limit, a link loop) leaves the old file byte for byte and no temporary
// file behind, and says "cannot write PATH: reason" with `path` as given.
//
// Signals: while the temporary file exists, a catchable signal whose
// default action ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF) and that
// the program neither ignores nor handles removes it, and the program then
// ends with that signal's status; the old file stays. SIGKILL (and a crash
// or power cut) cannot be helped: it leaves the temporary file beside the
// old one, which stays whole.
// The checks are made just before the write; a file swapped for another
// kind in that moment by someone who may write the folder is not caught.
// `progress`, when given, is called after each write of at most 4 MiB.
FileResult ReplaceFile(const std::string& path, std::string_view bytes, const WriteProgress& progress = {});

// Whether a ReplaceFile of `path` would be tried: the checks it makes
// before it writes (the kind of file, write permission, links), and that
// the folder the file lies in may be written, nothing written. The failure
// is worded as ReplaceFile's, "cannot write PATH: it is read-only"; a
// folder that may not be written is "cannot write PATH: its folder:
// Permission denied". A full disk is found only by writing.
FileResult CheckReplaceable(const std::string& path);

}  // namespace vistrum
