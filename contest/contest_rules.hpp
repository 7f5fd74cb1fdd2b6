// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A contest's own rules, as its manager writes them once per contest: the
// period, the tolerance of the cross-check and the bands with their
// multipliers. Read by the contest check and by whoever writes EDI logs for
// a contest.
//
// The file, INI-like:
//     ; IARU Region 1 VHF contest, as the manager sets it
//     [contest]
//     name = IARU Region 1 VHF Contest 2016
//     start = 2016-05-07 14:00        ; UTC, included
//     end = 2016-05-08 14:00          ; UTC, excluded
//     time-tolerance = 10             ; minutes, for the cross-check
//     [band 144 MHz]
//     multiplier = 1
//     [band 432 MHz]
//     multiplier = 2
//  - Lines end in LF, CR LF or CR; blank lines are ignored; spaces and tabs
//    around section names, keys and values are dropped.
//  - A ";" or "#" at the start of a line or after a space or tab begins a
//    comment to the end of the line (so "name = R1;VHF" keeps its ";").
//  - Sections: [contest] and [band NAME], NAME any PBand form that
//    EdiBandName (the EDI reader) names as a Region 1 band ("144 MHz",
//    "2m", "1,3 GHz", "1296 MHz"); keys and section words in any case.
//  - [contest] keys: name (any text), start and end ("YYYY-MM-DD HH:MM",
//    UTC, a time that exists; both or neither, end after start),
//    time-tolerance (whole minutes 0 ... 1440, default 10).
//    [band NAME] key: multiplier (a whole number 1 ... 10000, default 1).
//  - Errors, each the first found, as one line "FILE:LINE: why": a line that
//    is neither a section, a "key = value" nor a comment; a section or key
//    the format does not know (the line names it); a key outside a section;
//    a key or a band given twice; a value out of its range; a line longer
//    than kRulesMaxLine bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/byte_source.hpp"
#include "files/file_result.hpp"

namespace vistrum {

// The longest line of a rules file, in bytes.
constexpr std::size_t kRulesMaxLine = 1024;

// The cross-check's time tolerance when the rules give none, in minutes,
// and the greatest one a rules file may give.
constexpr std::int64_t kDefaultTimeTolerance = 10;
constexpr std::int64_t kMaxTimeTolerance = 1440;

// The greatest band multiplier, in rules and in logs.
constexpr std::int64_t kMaxBandMultiplier = 10000;

// A band the contest is held on.
struct ContestBand {
  std::string name;  // as EdiBandName names it: "144 MHz", "1,3 GHz"
  std::int64_t multiplier = 1;  // 1 ... kMaxBandMultiplier
  std::uint64_t line = 0;       // of its [band ...] line
};

struct ContestRules {
  std::string name;  // as written; empty when not given
  // The period in minutes since 1970-01-01 00:00 UTC (UtcMinute), start
  // included, end excluded; hasPeriod false when the file gives none.
  bool hasPeriod = false;
  std::int64_t start = 0, end = 0;
  std::int64_t timeTolerance = kDefaultTimeTolerance;  // minutes, 0 ... kMaxTimeTolerance
  // The bands in file order, each once. Empty: the file lists none, and
  // every band is taken with the multiplier its log claims.
  std::vector<ContestBand> bands;

  // The band named `bandName` (an EdiBandName result), or nullptr.
  const ContestBand* Band(std::string_view bandName) const;
};

// Reads the rules from `source` into `rules` (reset first). Fails with one
// line "NAME:LINE: why" (NAME the source's name) at the first error, or
// "cannot read NAME: ..." when a read fails; `rules` is then unspecified.
FileResult ReadContestRules(ByteSource& source, ContestRules& rules);

// A rules-file time "YYYY-MM-DD HH:MM" (one or more blanks between the
// date and the time) as UtcMinute, or -1 when it is not that or does not
// exist.
std::int64_t ParseRulesTime(std::string_view text);

}  // namespace vistrum
