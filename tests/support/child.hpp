// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running a piece of a test in a forked child: under a watchdog, so that a
// hang shows as a failure naming its case instead of a stuck test; and as
// the user nobody, since root ignores the permissions under test. With
// them, the small probes these tests read: a folder's names, the peak
// memory of the process.

#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace testing_support {

// Exit status of an unprivileged child of root that could not become nobody.
constexpr int kCannotDropRoot = 125;
// Status of a child the watchdog ended.
constexpr int kTimedOut = 128 + SIGALRM;

struct ChildResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // what the child reported through `say`
};

// What a child reports through: the text is written at once, so a child
// stopped by the watchdog still shows how far it got.
using Say = std::function<void(const std::string& text)>;

// Runs `body` in a forked child that SIGALRM ends after `seconds`; the
// child's exit status is what `body` returns. With `unprivileged`, a child
// of root first gives up root for the user and group nobody (65534), and
// ends with kCannotDropRoot when it cannot.
ChildResult RunWatched(const std::function<int(const Say& say)>& body, unsigned seconds, bool unprivileged = false);

// The names in a folder, sorted, "." and ".." left out.
std::vector<std::string> Names(const std::string& folder);

// Kilobytes of a line of /proc/self/status ("VmHWM", "VmRSS"); -1 when the
// line is missing.
long StatusKb(const char* field);

// True when a case of a table cannot run because it needs root and the
// test does not run as root; says so on standard output, naming the case.
bool SkipWithoutRoot(bool needsRoot, const char* name);

// Makes a test folder searchable by the user nobody (mkdtemp gives 0700).
void OpenForOthers(const TempDir& dir);

}  // namespace testing_support
