// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/hamradio_files.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "text/text.hpp"

namespace vistrum {

// Builds the install hint for a MASTER.SCP list that could not be opened. The name is compared
// first, so another list is never looked up on disk; after that only ENOENT gives the hint, and a
// file that exists gives none. The folder is cut from kScpPath, its last slash kept.
std::string MissingScpHint(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!EqualsNoCase(name, "MASTER.SCP")) return {};
  struct stat st;
  if (::stat(std::string(path).c_str(), &st) == 0 || errno != ENOENT) return {};
  const std::string_view folder = std::string_view(kScpPath).substr(0, std::string_view(kScpPath).rfind('/') + 1);
  return std::string("; MASTER.SCP comes with Debian's ") + kHamradioFilesPackage + " package: sudo apt install " +
         kHamradioFilesPackage + " puts it in " + std::string(folder);
}

}  // namespace vistrum
