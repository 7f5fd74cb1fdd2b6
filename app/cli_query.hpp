// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-cli query: the window's query command over the entries given;
// and what it looks up with, which rotate shares.

#include <optional>
#include <string>

#include "files/file_result.hpp"

namespace vistrum {
class CallDatabase;
}

namespace cli {

struct Arguments;

// The own locator and the call database of a look-up: --own and --db, and
// what they leave open from VISTRUM.INI in this folder as the window reads
// it (OwnWWL, File), with its ROTATOR line.
struct QueryInputs {
  // Reads --own and --db of `a`; VISTRUM.INI when one of them is missing,
  // or always with `wantsRotator`.
  QueryInputs(const Arguments& a, bool wantsRotator);

  bool hasOwn = false;     // given, or read from an OwnWWL line
  std::string ownWritten;  // as given or read
  std::string own;         // in capitals, as the query reads it
  bool dbGiven = false;    // by --db
  std::string db;          // given, or from a File line (cut to 80 characters, as the window has it)
  std::optional<std::string> rotator;  // the value of VISTRUM.INI's last ROTATOR line
  // VISTRUM.INI exists but could not be read (a FIFO, no permission): why,
  // "VISTRUM.INI is a FIFO, not a regular file"; success otherwise.
  vistrum::FileResult iniProblem;

  // Opens `db` into `calls`. A failure names the database and why
  // (and, for one named in VISTRUM.INI, that no call will be found); no
  // database named is no failure.
  vistrum::FileResult OpenDatabase(vistrum::CallDatabase& calls) const;
};

// Runs "query" with the options (--own, --db, --tsv, --json) and entries
// after the command word; returns the exit status (0 every entry found, 1
// some query failed, 2 bad usage or a database given with --db that cannot
// be opened).
int QueryCommand(const Arguments& a);

}  // namespace cli
