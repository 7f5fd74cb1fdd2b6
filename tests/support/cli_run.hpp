// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-cli run as a user runs it, for the test program that defines
// VISTRUM_CLI as the path of the built tool.

#include <string>
#include <vector>

#include "tests/support/test_files.hpp"

namespace testing_files {

// vistrum-cli with `args`, `input` on its standard input, in `cwd` when it
// is not empty.
inline RunResult Cli(std::vector<std::string> args, const std::string& input = "", const std::string& cwd = "") {
  args.insert(args.begin(), VISTRUM_CLI);
  return Run(args, input, cwd);
}

}  // namespace testing_files
