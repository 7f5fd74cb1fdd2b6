// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-cli query: the window's query command over the entries given.

namespace cli {

struct Arguments;

// Runs "query" with the options (--own, --db, --tsv, --json) and entries
// after the command word; returns the exit status (0 every entry found, 1
// some query failed, 2 bad usage or a database given with --db that cannot
// be opened).
int QueryCommand(const Arguments& a);

}  // namespace cli
