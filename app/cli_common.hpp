// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command-line tools share: the usage error line and the words
// every tool answers before its commands.

#include <string>
#include <vector>

namespace cli {

// Writes "TOOL: MESSAGE (try 'TOOL --help')" to stderr; returns the usage
// exit status 2.
int UsageError(const char* tool, const std::string& message);

// Splits the command line into the command and its arguments, and answers
// "--help" (the usage on stdout), "--version" and a missing command itself.
// Returns -1 when `command` is for the tool to run, else the exit status.
int Front(const char* tool, const char* usage, int argc, char** argv, std::string& command,
          std::vector<std::string>& args);

}  // namespace cli
