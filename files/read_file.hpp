// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a file whole into memory, for inputs that must be held at once
// (a call list is sorted before it is written).

#include <string>

#include "files/file_result.hpp"

namespace vistrum {

// Reads the whole file at `path` into `bytes` (emptied first). A regular
// file is read to its end as it then is; anything else that opens (a
// device, a FIFO) is read until it ends, so the caller decides first what
// it accepts. Failures, each naming the path as given, with `bytes` then
// empty:
//   "cannot open PATH: reason"      it cannot be opened;
//   "cannot read PATH: it is a folder";
//   "cannot read PATH: reason"      a read failed, or the memory for the
//                                   bytes could not be had ("Cannot
//                                   allocate memory"), never an abort.
FileResult ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace vistrum
