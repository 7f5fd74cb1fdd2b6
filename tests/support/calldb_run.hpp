// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-calldb run as a user runs it, for the test programs that define
// VISTRUM_CALLDB as the path of the built tool.

#include <string>
#include <vector>

#include "tests/support/test_files.hpp"

namespace testing_files {

// vistrum-calldb with `args`, in `cwd` when it is not empty, `input` on its
// standard input.
inline RunResult Calldb(std::vector<std::string> args, const std::string& cwd = "", const std::string& input = "") {
  args.insert(args.begin(), VISTRUM_CALLDB);
  return Run(args, input, cwd);
}

}  // namespace testing_files
