// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli_common.hpp"

#include <cstdio>

#include "app/version.hpp"

namespace cli {

int UsageError(const char* tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s (try '%s --help')\n", tool, message.c_str(), tool);
  return 2;
}

int Front(const char* tool, const char* usage, int argc, char** argv, std::string& command,
          std::vector<std::string>& args) {
  args.assign(argv + 1, argv + argc);
  if (args.empty()) return UsageError(tool, "no command given");
  command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(usage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("%s %s\n", tool, vistrum::kVersion);
    return 0;
  }
  return -1;
}

}  // namespace cli
