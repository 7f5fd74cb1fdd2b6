// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the commands that look calls up as the window does (query, rotate,
// map, follow) look them up with: the own locator and the call database,
// given by --own and --db or read from VISTRUM.INI in this folder, and the
// rotctld its ROTATOR line names.

#include <optional>
#include <string>

#include "files/file_result.hpp"
#include "rotator/rotator.hpp"

namespace vistrum {
class CallDatabase;
}

namespace cli {

// The own locator and the call database of a look-up: --own and --db, and
// what they leave open from VISTRUM.INI in this folder as the window reads
// it (OwnWWL, File), with its ROTATOR line.
struct QueryInputs {
  // Takes `own` and `db` as given (std::nullopt: not given); reads
  // VISTRUM.INI when one of them is missing, or always with `wantsRotator`.
  QueryInputs(const std::optional<std::string>& ownOption, const std::optional<std::string>& dbOption,
              bool wantsRotator);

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

  // The rotctld the ROTATOR line names, localhost:4533 without one
  // (rotator::SettingAddress); a line that is no address fails with
  // "VISTRUM.INI's ROTATOR line: " and why. For rotate and follow when
  // --rotctld is not given.
  rotator::RotatorResult<rotator::Address> Rotctld() const;
};

}  // namespace cli
