// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Call history files, as contest loggers load them and VHF groups hand
// them round: CSV whose columns a "!!Order!!" line names,
//     # any comment
//     !!Order!!,Call,Name,Loc1,Loc2,UserText
//     DL1ABC,Hans,JO62QM,,"worked ""portable"", 2023"
// read row by row in bounded memory.
//  - Lines end in LF, CR LF or a lone CR; a UTF-8 byte-order mark at the
//    start of the file is dropped. Blank lines and lines whose first
//    character after spaces is "#" are skipped.
//  - A line beginning "!!Order!!" (any case) names the columns of the rows
//    after it, from the row's first field on: "Call", "Loc1" and "Loc2" (any
//    case, spaces around dropped; the first of a repeated name counts) are
//    read, every other column is ignored. The character right after
//    "!!Order!!" is the rows' separator: "," or ";" (a line ending there
//    means ","). A later "!!Order!!" line replaces the order. Other lines
//    beginning "!!" with a second "!!" later on ("!!Version!!,2") are
//    directives of other programs and skipped.
//  - Fields follow RFC 4180: a field in double quotes may hold the
//    separator, a doubled quote for a quote, and line ends (the row then
//    goes on over the following lines, at most kHistoryMaxRow bytes in all);
//    spaces around a field, quoted or not, are dropped. Text after a
//    field's closing quote, or a quote still open at the end of the file,
//    is an error and skips the row.
//  - Rows before an order naming a Call column are errors and skipped.
//  - The Call, Loc1 and Loc2 fields are checked by the station rules
//    (stations/station_rules.hpp): a control byte in any of them, or a call
//    sign that fails, skips the row; a locator that fails is left out.
// Every row with a sound call sign gives one sighting, undated, Loc1 then
// Loc2, in row order; a call that comes again is given again.

#include <cstddef>

#include "files/byte_source.hpp"
#include "stations/station_source.hpp"

namespace vistrum {

// The longest line read, and the longest row (its lines joined), in bytes.
constexpr std::size_t kHistoryMaxRow = 4096;

// Reads the call history from `source` to its end, handing each station and
// problem to `sink` (places by the line a row begins on, from 1). `items`
// counts the rows (lines that are not blank, comments, order or directive
// lines; a row over several lines once); `read` fails when the source does.
ReaderSummary ReadCallHistory(ByteSource& source, StationSink& sink);

}  // namespace vistrum
