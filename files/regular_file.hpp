// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening a file for reading only when it is a regular file: how every
// input, the settings file and the call database are opened. Nothing here
// opens a device, FIFO or socket to find out what it is: opening a serial
// port can raise DTR or RTS (and key a transmitter), opening a FIFO can
// block, opening a tape or watchdog acts on it.

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "files/file_result.hpp"

namespace vistrum {

// The words for a file type that is no regular file (the type bits of
// st_mode), to follow "SUBJECT is ": "a folder, not a file", "a FIFO, not a
// regular file", "a device, not a regular file" (character or block), "a
// socket, not a regular file", "not a regular file" (anything else). Empty
// for a regular file. Every message about the kind of a file uses them.
std::string_view NotRegularFileWords(mode_t mode);

// SUBJECT + " is " + NotRegularFileWords(mode): "calls.dat is a FIFO, not a
// regular file", "it is a folder, not a file".
std::string NotRegularFile(std::string_view subject, mode_t mode);

// The outcome of OpenRegularFileForReading: an open descriptor with the
// file's status, or why there is none.
struct RegularFileOpening {
  int fd = -1;          // >= 0 on success: the caller's to close
  struct stat st = {};  // on success: fstat of fd, a regular file
  bool found = false;   // the stat found something of that name
  int error = 0;        // the errno of a stat or open that failed
  mode_t kind = 0;      // the type bits of a file that is no regular file
  bool swapped = false;  // the name came to name another file between the stat and the open

  explicit operator bool() const { return fd >= 0; }
  // Why it failed, without the path: what the system said ("No such file
  // or directory"), NotRegularFile("it", kind), or "it changed while it
  // was being opened".
  std::string Why() const;
  // The failure as one line naming `path`: "cannot open PATH: REASON" for a
  // refusal by the system, "PATH is a FIFO, not a regular file" for the
  // kind, "PATH changed while it was being opened".
  FileResult Failure(const std::string& path) const;
};

// Opens `path` (symbolic links followed) for reading:
//  1. stat: anything but a regular file fails here and is never opened;
//  2. open with O_RDONLY | O_NOCTTY | O_CLOEXEC, and O_NONBLOCK for the open
//     itself, so that a FIFO or a modem line swapped in after the stat
//     cannot hold the open up (the flag is cleared after it);
//  3. fstat: the descriptor must be the same regular file as in step 1
//     (device and inode), else it is closed and the opening fails.
// A name swapped for a device between steps 1 and 2 is opened once, without
// becoming the controlling terminal, and closed at step 3; no check made
// by name can close that gap.
RegularFileOpening OpenRegularFileForReading(const std::string& path);

}  // namespace vistrum
