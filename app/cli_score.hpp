// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-cli score: EDI contest logs checked against the IARU Region 1
// rule (contest/edi_score.hpp), each disagreement and each log's summary
// written as text, TSV or JSON lines.

namespace cli {

struct Arguments;

// Runs "score" with the options (--tsv, --json) and files after the command
// word; returns the exit status: 0 every claim of every log agrees, 1 some
// claim disagrees, 2 bad usage or some file that cannot be read or is not
// an EDI log (the other files are still checked).
int ScoreCommand(const Arguments& a);

}  // namespace cli
