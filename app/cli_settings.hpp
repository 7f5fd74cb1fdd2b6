// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-cli settings: what the window would make of VISTRUM.INI in the
// current folder, read with the window's own settings code, for the user
// whose window says "Call not found" and shows no message by design.

#include "app/command_table.hpp"

namespace cli {

// The row of "settings" in vistrum-cli's table. It takes no arguments
// after the command word, and writes the
// report to standard output: each line of VISTRUM.INI applied or ignored
// and why, the own locator and whether it is one, the call database path
// as read and as resolved, whether it opens and how many stations it
// holds, and the window's place. The place depends on a screen, which a
// terminal has none of: the X and Y values are shown as read, with the
// screen sizes for which the window takes them.
// Returns 1 when the window would find no call (no database path, a
// database that does not open, or one without stations), 0 otherwise, 2
// for bad usage.
Command SettingsCommand();

}  // namespace cli
