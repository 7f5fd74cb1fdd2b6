// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The call list: a text file of one station a line,
//     CALL,LOCATOR1[,LOCATOR2[,anything else, ignored]]
// read line by line in bounded memory.
//  - Lines end in LF, CR LF or a lone CR. A UTF-8 byte-order mark at the
//    start of the file is dropped; a line that holds only the byte 26
//    (Ctrl-Z, as old editors end a file) ends the list.
//  - A line that is empty, holds only spaces and tabs, or whose first
//    character after them is "#" or "//" is a comment and skipped.
//  - The separator is the comma; a line without a comma may use a tab or,
//    without a tab too, a semicolon instead. A line with none of them is an
//    error ("DL1ABC" alone: a list written with another separator would
//    otherwise turn into junk call signs); "DL1ABC," is a station without
//    locators, and the community lists' "DL1ABC,JO62QM,,," a station with
//    one.
//  - Spaces (0x20 only) around each field are dropped; the fields are
//    checked by the station rules (stations/station_rules.hpp): a call
//    sign that fails skips the line; a locator that fails (a control byte
//    in it too) is left out, the station kept. Each is an error.
//  - A line longer than kListMaxLine bytes is an error and skipped.
// Every station line gives one sighting, undated, in line order; a call
// sign that comes again is given again (which line counts is the
// builder's rule, see stations/station_source.hpp).

#include <cstddef>

#include "files/byte_source.hpp"
#include "stations/station_source.hpp"

namespace vistrum {

// The longest line read, in bytes.
constexpr std::size_t kListMaxLine = 4096;

// Reads the call list from `source` to its end, handing each station and
// problem to `sink` (places by line, from 1). `items` counts the station
// lines (all lines but blank and comment ones); `read` fails when the
// source does, after every line before the failure has been given.
ReaderSummary ReadCallList(ByteSource& source, StationSink& sink);

}  // namespace vistrum
