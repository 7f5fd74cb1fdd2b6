// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-calldb build: station data from any number of inputs of any
// format merged into one call database.
//
// The run, step by step:
//  1. OUTPUT's folder must exist and be writable, and OUTPUT be missing or
//     a regular file: checked before any input is read.
//  2. OUTPUT is locked (flock, advisory) until the new file is in place: a
//     second build of it waits (saying so once) or, with `noWait`, ends.
//  3. OUTPUT, when it exists and is not empty, must be a Vistrum call
//     database (its record 0 a header of MakeCallDbHeader's form), unless
//     `force`: a log or list named by mistake is never replaced. One that
//     cannot be read is reported with the reason.
//  4. Every input must be standard input ("-", at most once) or a regular
//     file that can be opened; each one that is not is one line, and the
//     run ends before anything is read.
//  5. Each input in turn is read whole (ReadStationInput), then one summary
//     line. A read that fails ends the run; so does an input that is no
//     station data, unless `keepGoing`.
//  6. The database is written through ReplaceFile, whole or not at all.
// Nothing is written after a failure of any step, with `strict` and any
// problem, or when the inputs hold no station.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/command_table.hpp"
#include "calldb/call_file.hpp"
#include "files/byte_source.hpp"
#include "stations/builder.hpp"
#include "stations/station_format.hpp"
#include "stations/station_source.hpp"

namespace cli {

struct BuildInput {
  std::string path;  // "-" for standard input
  bool forced = false;
  vistrum::StationFormat format = vistrum::StationFormat::kList;  // when forced
};

struct BuildRequest {
  std::string output;
  std::vector<BuildInput> inputs;
  bool force = false;   // replace an OUTPUT that is not a call database
  bool strict = false;  // write nothing when any input has a problem
  bool noWait = false;  // end at once when another build holds OUTPUT
  // Leave out an input that is no station data (a binary file that is no
  // database), one line each, status kBuildSkipped; without it such an
  // input ends the build, its line naming --keep-going.
  bool keepGoing = false;
};

// Exit statuses of the run.
constexpr int kBuildClean = 0;      // written, nothing skipped
constexpr int kBuildSkipped = 1;    // written, some lines or records skipped
constexpr int kBuildNotWritten = 2;  // nothing written

// How ReadStationInput takes an input.
struct InputPlan {
  // The output's file (device and inode): an input that is it must be a
  // database by its content.
  bool outputKnown = false;
  dev_t outputDevice = 0;
  ino_t outputInode = 0;
};

// What reading one input gave.
struct InputOutcome {
  std::string name;  // for messages: the path, or "standard input"
  vistrum::StationFormat format = vistrum::StationFormat::kList;
  std::uint64_t errors = 0, warnings = 0, problems = 0;
  // The input is no station data: `summary` says so (without a line end);
  // ReadStationInput said nothing.
  bool notStationData = false;
  // "NAME: ADIF, 1,234 QSOs, 980 stations, 3 skipped": what was read, the
  // stations (those without a locator), what was skipped and left out, or
  // why the input gave no station ("19 QSOs, none with a locator"), and
  // whether it seems to be of another format.
  std::string summary;
};

// Reads one input into `builder`: opens it, makes UTF-16 text UTF-8 (after
// its byte-order mark, or told by its first bytes: StationInput::Peek),
// tells its format by its content unless forced (a database also by its
// shape), reads it with its format's reader and shows its problems (the
// first kProblemsKept, then a count) through `say`.
// Returns kBuildClean, or kBuildNotWritten: after saying why (a failure to
// open or read it, the output read as another format), or, for a binary
// file that is no database, with outcome.notStationData set and the line
// in outcome.summary, said by the caller.
int ReadStationInput(const BuildInput& input, const InputPlan& plan, vistrum::DatabaseBuilder& builder,
                     const std::function<void(const std::string&)>& say, const vistrum::CallDbProgress& progress,
                     InputOutcome& outcome);

// Whether every input is standard input (at most once) or a regular file
// that opens; each one that is not is one line through `say`.
bool InputsCanBeOpened(const std::vector<BuildInput>& inputs, const std::function<void(const std::string&)>& say);

// The INPUTs of build and why as the command line gives them, in order,
// each read as the last --format before it says ("auto", or none: by its
// content); the first usage problem met is kept, and nothing after it.
struct InputsAsGiven {
  std::vector<BuildInput> inputs;
  std::string problem;  // "unknown format \"x\"; the formats are ..."

  void Format(const std::string& value);
  void Input(const std::string& path);

 private:
  bool forced_ = false;
  vistrum::StationFormat format_ = vistrum::StationFormat::kList;
};

// The row of "build" in vistrum-calldb's table: -o OUTPUT, --force,
// --strict, --no-wait, --format F before the INPUTs it applies to.
Command BuildCommand();

// Runs the build. `say` gets each line for the user (problems, summaries,
// failures), without the program's name and without a line end;
// `progress` how far reading and writing have got ("reading NAME",
// "writing"). Returns one of the exit statuses above. Throws std::bad_alloc
// when memory runs out, before anything is written.
int RunBuild(const BuildRequest& request, const std::function<void(const std::string&)>& say,
             const vistrum::CallDbProgress& progress = {});

}  // namespace cli
