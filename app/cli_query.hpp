// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-cli query: the window's query command over the entries given,
// and with --partial the calls that fit fragments of a call
// (app/cli_partial.hpp).

#include "app/command_table.hpp"

namespace cli {

// The row of "query" in vistrum-cli's table: options --own, --db, --tsv,
// --json, --partial, --scp, --max, then the entries. Its exit status: 0
// every entry found, 1 some query failed, 2 bad usage or a database given
// with --db that cannot be opened.
Command QueryCommand();

}  // namespace cli
