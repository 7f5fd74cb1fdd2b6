// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replacing a file whole or not at all: how the settings file and the call
// database are written.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vistrum {

// How far a long write has got: bytes written and bytes in all.
using WriteProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Replaces the file at `path` with `bytes`. They go to a temporary file
// ".NAME.tmp-XXXXXX" beside the file, which is given the old file's
// permission bits (0666 less the umask when there was none), flushed to
// disk, and renamed over the file; the folder is synced after. So the file
// holds either its old content or the whole new one, never a part. When
// `path` is a symbolic link (or a chain of them), the file it finally
// points to is replaced in its own folder and the link stays.
// False when any step fails (folder missing or not writable, disk full, a
// file size limit, a folder in the way, a link loop): the temporary file is
// then removed, the old file is left byte for byte, and `error`, when
// given, holds one line "cannot write PATH: reason".
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                 const WriteProgress& progress = {});

}  // namespace vistrum
