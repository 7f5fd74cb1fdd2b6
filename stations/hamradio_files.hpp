// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lists of Debian's hamradio-files package that Vistrum reads, and
// what a user is told when one is missing: which package provides it and
// how to install it.

#include <string>
#include <string_view>

namespace vistrum {

// The package and where it puts the MASTER.SCP list of active contest
// calls (the country table's path is kCountryTablePath, export/).
constexpr char kHamradioFilesPackage[] = "hamradio-files";
constexpr char kScpPath[] = "/usr/share/hamradio-files/MASTER.SCP";

// What to add to the message of a failure to open `path` as a MASTER.SCP
// list: when no file is there and its name is MASTER.SCP (any case, in any
// folder), "; MASTER.SCP comes with Debian's hamradio-files package: sudo
// apt install hamradio-files puts it in /usr/share/hamradio-files/";
// otherwise (the file is there but cannot be read, or is another list)
// empty.
std::string MissingScpHint(std::string_view path);

}  // namespace vistrum
