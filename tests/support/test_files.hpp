// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small real files for the tests: a fresh temporary folder per test, byte
// exact writes, and running a program with its output captured. Call
// databases built record by record are in tests/support/call_db_files.hpp.

#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

// VISTRUM_ASAN is defined in a build with AddressSanitizer, whose own
// bookkeeping makes memory bounds meaningless.
#if defined(__SANITIZE_ADDRESS__)
#define VISTRUM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VISTRUM_ASAN 1
#endif
#endif

namespace testing_files {

// The temporary folder that every test uses (tests/support/temp_dir.hpp).
using testing_support::TempDir;

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// The lines of `text`, without their line ends.
std::vector<std::string> Lines(const std::string& text);
// The names of the entries of `folder`.
std::set<std::string> FolderNames(const std::string& folder);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};
// Runs argv[0] with the arguments, `input` on its standard input, in `cwd`
// when it is not empty.
RunResult Run(const std::vector<std::string>& argv, const std::string& input = "", const std::string& cwd = "");

// A program that stops reading must not kill the test: a write to its pipe
// then fails instead of raising SIGPIPE.
void IgnoreBrokenPipes();

// In the child of a fork: makes in[0], out[1] and err[1] its standard
// input, output and error, closes all six ends, changes to `cwd` when it
// is not empty, and runs argv[0] with the arguments. Ends the child with
// status 127 when any of that fails.
[[noreturn]] void ExecChild(const int (&in)[2], const int (&out)[2], const int (&err)[2],
                            const std::vector<std::string>& argv, const std::string& cwd = "");

// A status from waitpid as a shell gives it: the exit status, or 128 + the
// signal that ended the process.
int ExitStatus(int waitStatus);

}  // namespace testing_files
