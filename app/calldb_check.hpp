// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-calldb check and dump: every fault of a call database, and a
// database written back as a call list.

#include "app/command_table.hpp"

namespace cli {

// The rows of "check FILE" (the faults on standard error, a count line on
// standard output) and "dump FILE" (the call list on standard output) in
// vistrum-calldb's table. Each exits 0 with no fault, 1 with faults, 2 for
// bad usage or a file that cannot be read.
Command CheckCommand();
Command DumpCommand();

}  // namespace cli
