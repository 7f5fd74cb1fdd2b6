// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-cli follow: the station a WSJT-X client works, followed from its
// UDP messages, with the distance and bearing the query shows for it; the
// antenna turned there through rotctld; the stations decoded calling with
// a grid, and whether their square is new.

#include "app/command_table.hpp"

namespace cli {

// The row of "follow" in vistrum-cli's table, with its options (--udp,
// --id, --settle, --rotate, --hold, --rotctld, --count, --decodes,
// --worked, --own, --db, --tsv, --json). Returns 0 at a Close of the client
// followed, SIGINT, SIGTERM or the end of --count changes; 2 for bad usage,
// a socket that cannot be bound, a log of --worked or a database that
// cannot be read.
Command FollowCommand();

}  // namespace cli
