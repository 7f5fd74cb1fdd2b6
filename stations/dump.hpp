// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dumping a call database back to the call list that builds it again, as
// vistrum-calldb dump does: the inverse of build, so it judges each record
// by the rules build applies (stations/station_rules.hpp, ChooseLocators).

#include <functional>
#include <string>
#include <string_view>

#include "calldb/call_file.hpp"
#include "calldb/check.hpp"

namespace vistrum {

// Writes records 1 to CallCount - 1 of the database at `path` through
// `write` as a call list: first a "#" comment line, then "CALL,WWL1,WWL2"
// and LF for each record, in file order, in pieces of up to 4 MiB. Nothing
// is written when the file cannot be opened.
//
// What a list cannot carry is left out and reported, and no more: a record
// whose call sign has a length byte above 14, is empty, begins with "#" or
// "//" (it would read as a comment), or holds a comma, a control byte
// (0x00-0x1F, 0x7F, CR and LF among them), a small letter a-z or a space
// at either end; of a record whose call sign is sound, a locator field with
// a length byte above 8 or holding any of those, the station written with
// the other field (as build --format db keeps such a station).
//
// Faults are also reported when the list, built again, would give a file
// that differs from this one in any other byte: a record 0 that is not the
// header build writes, records out of call-sign order or with a call sign
// equal to the one written before, bytes other than 0 after a field's text
// or in the unused bytes (one fault for all such records), a tail of fewer
// than 38 bytes, no station at all, and a record that build would store
// otherwise (a call sign it does not take; locators it would cut, leave
// out, reorder or drop as a square under the other). So a report without
// faults promises that building the dump gives back the file byte for
// byte.
CallFileReport DumpCallFile(const std::string& path, const std::function<void(std::string_view)>& write,
                            const CallDbProgress& progress = {});

}  // namespace vistrum
