// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli: distance, bearing and look-ups from a terminal, with the same
// arithmetic and query command as the window.
//
// Exit status: 0 success; 1 some input line or query failed; 2 bad usage,
// or an input or output that cannot be read or written.

#include "app/cli_edi.hpp"
#include "app/cli_follow.hpp"
#include "app/cli_map.hpp"
#include "app/cli_notes.hpp"
#include "app/cli_qrb.hpp"
#include "app/cli_query.hpp"
#include "app/cli_rotate.hpp"
#include "app/cli_score.hpp"
#include "app/cli_settings.hpp"
#include "app/command_table.hpp"

// The commands, in the order --help lists them: each a row its own file
// exports.
int main(int argc, char** argv) {
  const cli::ToolTable tool{"vistrum-cli",
                       {
                           cli::QrbCommand(),
                           cli::NearestCommand(),
                           cli::QueryCommand(),
                           cli::RotateCommand(),
                           cli::ScoreCommand(),
                           cli::EdiCommand(),
                           cli::SettingsCommand(),
                           cli::MapCommand(),
                           cli::FollowCommand(),
                       },
                       cli::kCliExitNote};
  return cli::RunTool(tool, argc, argv);
}
