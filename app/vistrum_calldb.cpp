// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-calldb: builds the call database from station data (call lists,
// call history files, ADIF logs, EDI contest logs, call databases), checks
// a database file, and dumps one back to a call list.
//
// Exit status: build 0 written, 1 written with lines skipped, 2 nothing
// written; check and dump 0 no fault, 1 faults; 2 bad usage, or a file
// that cannot be read or written.

#include <cstdio>
#include <new>

#include "app/build_command.hpp"
#include "app/calldb_check.hpp"
#include "app/cli_notes.hpp"
#include "app/command_table.hpp"
#include "app/why_command.hpp"

// The commands, in the order --help lists them: each a row its own file
// exports.
int main(int argc, char** argv) {
  try {
    const cli::ToolTable tool{"vistrum-calldb",
                         {
                             cli::BuildCommand(),
                             cli::WhyCommand(),
                             cli::CheckCommand(),
                             cli::DumpCommand(),
                         },
                         cli::kCalldbExitNote};
    return cli::RunTool(tool, argc, argv);
  } catch (const std::bad_alloc&) {
    // Nothing has been written: the database only ever is when complete.
    std::fputs("vistrum-calldb: out of memory; nothing written\n", stderr);
    return 2;
  }
}
