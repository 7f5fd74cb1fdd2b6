// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-cli map: a map centred on the own locator, of a contest log, a
// database, other logs or stations given by locator or call, as PNG or SVG
// (map/map.hpp, map/sources.hpp).

#include "app/command_table.hpp"

namespace cli {

// The row of "map" in vistrum-cli's table, with its options and sources.
// Its exit status: 0 the
// map was written; 1 an entry or beam target cannot be placed (an unknown
// call, a call without a locator) or no station lies within the radius;
// 2 bad usage (no -o, an output name not ending in .png or .svg, a radius
// or size out of range, no own locator) or a source that cannot be read
// or an output that cannot be written.
Command MapCommand();

}  // namespace cli
