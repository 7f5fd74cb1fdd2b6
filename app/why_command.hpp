// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-calldb why: which locators build gives a call, and why, from the
// same inputs build would read; nothing is written.
//
// For each call asked for, one line per locator of the call, in the
// call's order, then one line of what the database gets:
//   YO5KDX/P KN16NH: 40 QSOs, newest 160508 1102 (log.edi:52): first locator
//   YO5KDX/P KN17NH: 1 QSO (log.edi:77): left out, seen once where KN16NH was seen 40 times
//   YO5KDX/P: the database gets KN16NH
// A locator's sightings: how many QSOs, the newest one's date and time
// (YYMMDD HHMM) and place (the input's name and line, or record and byte,
// as build's messages give it), and the place of the last assertion (a list
// line, a history row, a database record, an EDI log's own station). A call
// in no input is one line: "G4XYZ: in no input".

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/build_command.hpp"

namespace cli {

struct WhyRequest {
  std::vector<std::string> calls;  // as asked; compared in capitals
  std::vector<BuildInput> inputs;
};

// Exit statuses of the run.
constexpr int kWhyAllFound = 0;    // every call asked for is in the inputs
constexpr int kWhyNotFound = 1;    // one or more is in none
constexpr int kWhyUnreadable = 2;  // an input cannot be opened or read

// The row of "why" in vistrum-calldb's table: CALL[,CALL...], then the
// INPUTs, each taking the --format given before it.
Command WhyCommand();

// Reads the inputs as RunBuild does and writes the lines above through
// `write`, each with its line end; the inputs' problems (as build shows
// them) and failures go through `say`. Returns one of the statuses above.
int RunWhy(const WhyRequest& request, const std::function<void(const std::string&)>& say,
           const std::function<void(std::string_view)>& write, const vistrum::CallDbProgress& progress = {});

}  // namespace cli
