// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-cli score: EDI contest logs checked against the IARU Region 1
// rule (contest/edi_score.hpp), by a contest's rules file when given
// (contest/contest_rules.hpp), and with --cross against each other
// (contest/cross_check.hpp); written as text, TSV or JSON lines.

#include "app/command_table.hpp"

namespace cli {

// The row of "score" in vistrum-cli's table, with the options (--rules FILE, --cross, --strict, --tsv,
// --json) and files after the command word; returns the exit status: 0 no
// line changes a score (notes aside, unless --strict); 1 some claim
// disagrees, some log's band is not in the rules, or (--cross) some QSO
// loses its points; 2 bad usage, a rules file that cannot be read or has an
// error, or some log that cannot be read or is not an EDI log (the other
// logs are still checked).
Command ScoreCommand();

}  // namespace cli
