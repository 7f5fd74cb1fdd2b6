// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-cli rotate: the antenna turned through Hamlib's rotctld to the
// bearing the query shows, stopped, or asked where it points.

#include "app/command_table.hpp"

namespace cli {

// The row of "rotate" in vistrum-cli's table, with its options (--own, --db, --long, --rotctld, --stop,
// --where) and its TARGET: a locator, a square or a call, looked up as the
// query command does, whose first bearing is sent. rotctld is --rotctld
// HOST[:PORT], else VISTRUM.INI's ROTATOR line, else localhost:4533.
// Returns 0 when rotctld took the command; 1 when there is no bearing to
// turn to, it lies outside the rotator's range, or rotctld refused it; 2
// for bad usage, a bad address, or a rotctld that cannot be reached, does
// not answer in time or answers what the protocol does not allow.
Command RotateCommand();

}  // namespace cli
