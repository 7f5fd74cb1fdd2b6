// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-calldb build: station data from any number of inputs of any
// format merged into one call database.
//
// The run, step by step:
//  1. OUTPUT, when it exists, must be a Vistrum call database (its record
//     0 a header of MakeCallDbHeader's form), unless `force`: a log or list
//     named by mistake is never replaced.
//  2. Every input must be standard input ("-", at most once) or a regular
//     file that can be opened; each one that is not is one line, and the
//     run ends before anything is read.
//  3. Each input in turn is read whole: its format detected by its content
//     (DetectStationFormat) unless forced, its stations handed to the merge
//     (DatabaseBuilder), its problems shown (the first kProblemsKept, then
//     a count), then one summary line. An input that is the output (the
//     same device and inode) must be a Vistrum database. A read that fails
//     ends the run.
//  4. The database is written through ReplaceFile, whole or not at all.
// Nothing is written after a failure of any step, with `strict` and any
// problem, or when the inputs hold no station.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "files/byte_source.hpp"
#include "stations/builder.hpp"
#include "stations/station_format.hpp"
#include "stations/station_source.hpp"

namespace vistrum {

struct BuildInput {
  std::string path;  // "-" for standard input
  bool forced = false;
  StationFormat format = StationFormat::kList;  // when forced
};

struct BuildRequest {
  std::string output;
  std::vector<BuildInput> inputs;
  bool force = false;   // replace an OUTPUT that is not a call database
  bool strict = false;  // write nothing when any input has a problem
};

// Exit statuses of the run.
constexpr int kBuildClean = 0;      // written, nothing skipped
constexpr int kBuildSkipped = 1;    // written, some lines or records skipped
constexpr int kBuildNotWritten = 2;  // nothing written

// Runs the build. `say` gets each line for the user (problems, summaries,
// failures), without the program's name and without a line end;
// `progress` how far reading and writing have got ("reading NAME",
// "writing"). Returns one of the exit statuses above. Throws std::bad_alloc
// when memory runs out, before anything is written.
int RunBuild(const BuildRequest& request, const std::function<void(const std::string&)>& say,
             const CallDbProgress& progress = {});

}  // namespace vistrum
