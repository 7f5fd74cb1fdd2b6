// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MASTER.SCP, the list of active contest calls that contest loggers share
// (Super Check Partial): one call a line, without locators. Texts are
// Windows-1252 byte strings.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/byte_source.hpp"
#include "files/file_result.hpp"

namespace vistrum {

// The longest line the reader takes whole; a longer one is no call.
constexpr std::size_t kMaxScpLine = 256;

// What ReadScpCalls found besides the calls.
struct ScpSummary {
  std::uint64_t calls = 0;    // calls given
  std::uint64_t skipped = 0;  // lines that are neither a call, empty nor a comment
  std::uint64_t firstSkippedLine = 0;  // the number of the first of them (from 1), 0 for none
  std::string firstSkipped;            // its text (its first kMaxScpLine bytes)
};

// Reads a list of calls in the MASTER.SCP form from `source` in lines of
// bounded length (LineReader): one call a line; "#" and what follows it on
// the line is a comment; spaces and tabs around the call, empty lines and a
// UTF-8 byte-order mark are ignored; small letters become capitals. A line
// left with anything but 1 to 14 call characters (IsCallCharacter,
// station_rules.hpp) is skipped and counted in `summary`. Each call is
// given to take(call), the view valid during that call, in file order,
// repeats included. A read error is the failure LineReader names; the lines
// before it were all read.
FileResult ReadScpCalls(ByteSource& source, const std::function<void(std::string_view call)>& take,
                        ScpSummary& summary);

}  // namespace vistrum
