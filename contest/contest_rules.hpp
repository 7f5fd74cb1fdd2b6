// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A contest's own rules, as its manager writes them once per contest: the
// period, how the cross-check judges, the bands with their multipliers and
// the sections entrants are ranked in. Read by the contest check and by
// whoever writes EDI logs for a contest (who uses [contest] and [band] and
// accepts the other sections without using them).
//
// The file, INI-like:
//     ; IARU Region 1 VHF contest, as the manager sets it
//     [contest]
//     name = IARU Region 1 VHF Contest 2016
//     start = 2016-05-07 14:00        ; UTC, included
//     end = 2016-05-08 14:00          ; UTC, excluded
//     time-tolerance = 10             ; minutes, for the cross-check
//     no-log = count                  ; or zero
//     unique = count                  ; or zero
//     portable = strict               ; or lenient
//     penalty = 0                     ; x a busted QSO's points
//     dupe-penalty = 0                ; x a claimed duplicate's points
//     [band 144 MHz]
//     multiplier = 1
//     [band 432 MHz]
//     multiplier = 2
//     [section Single operator]
//     psect = SINGLE, SO, SINGLE-OP, SOSB
//     [check logs]
//     psect = CHECK, CHECKLOG, CHECK LOG
//  - Lines end in LF, CR LF or CR; blank lines are ignored; spaces and tabs
//    around section names, keys and values are dropped.
//  - A ";" or "#" at the start of a line or after a space or tab begins a
//    comment to the end of the line (so "name = R1;VHF" keeps its ";").
//  - Sections: [contest], [band NAME], [section NAME] and [check logs].
//    [band NAME]: NAME any PBand form that EdiBandName (the EDI reader)
//    names as a Region 1 band ("144 MHz", "2m", "1,3 GHz", "1296 MHz");
//    [section NAME]: NAME any text (a results table's name, as written);
//    keys and section words in any case.
//  - [contest] keys: name (any text), start and end ("YYYY-MM-DD HH:MM",
//    UTC, a time that exists; both or neither, end after start),
//    time-tolerance (whole minutes 0 ... 1440, default 10), no-log and
//    unique ("count" or "zero", default count), portable ("strict" or
//    "lenient", default strict), penalty and dupe-penalty (whole numbers
//    0 ... kMaxPenalty, default 0).
//    [band NAME] key: multiplier (a whole number 1 ... 10000, default 1).
//    [section NAME] and [check logs] key: psect, a list of PSect texts
//    separated by commas, none empty; a section without it takes NAME as
//    its one text. Texts compare in capitals without surrounding blanks;
//    no text may stand in two sections.
//  - Errors, each the first found, as one line "FILE:LINE: why": a line that
//    is neither a section, a "key = value" nor a comment; a section or key
//    the format does not know (the line names it); a key outside a section;
//    a key, a band or a section given twice; a value out of its range; a
//    PSect text given twice; a line longer than kRulesMaxLine bytes.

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

// The greatest penalty factor, for busted QSOs and for claimed duplicates.
constexpr std::int64_t kMaxPenalty = 1000;

// A band the contest is held on.
struct ContestBand {
  std::string name;  // as EdiBandName names it: "144 MHz", "1,3 GHz"
  std::int64_t multiplier = 1;  // 1 ... kMaxBandMultiplier
  std::uint64_t line = 0;       // of its [band ...] line
};

// A section entrants are ranked in, or the check logs.
struct ContestSection {
  std::string name;                // as written in [section NAME]; empty for [check logs]
  std::vector<std::string> psects;  // in capitals, without surrounding blanks
  std::uint64_t line = 0;           // of its [section ...] line
};

// The section a log's PSect puts it in.
struct SectionOf {
  std::string name;      // the results table's name: as written, or the folded PSect
  bool checkLog = false;  // cross-checked, never ranked
  // False when the rules declare sections and PSect is in none of them (the
  // log is ranked under its folded PSect).
  bool declared = true;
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
  // How the cross-check counts a QSO with a station that sent no log
  // (another log has it) and a unique one: its points, or 0.
  bool noLogCounts = true, uniqueCounts = true;
  // Lenient: calls that differ only by a "/" suffix (CallBase) are the same
  // station. Strict: they are near calls.
  bool portableLenient = false;
  // A busted call, locator or serial also takes penalty x the QSO's points
  // off the cross-checked total; a duplicate claimed for points takes
  // dupePenalty x its claimed points. 0 ... kMaxPenalty.
  std::int64_t penalty = 0, dupePenalty = 0;
  // The sections in file order; hasCheckLogs when a [check logs] section is
  // given, whose texts are checkLogs.psects.
  std::vector<ContestSection> sections;
  bool hasCheckLogs = false;
  ContestSection checkLogs;

  // The band named `bandName` (an EdiBandName result), or nullptr.
  const ContestBand* Band(std::string_view bandName) const;
  // The section of a log whose PSect is `psect` (as written): the declared
  // section whose texts hold it; else its FoldedSection. A check log when
  // [check logs] holds it, or, without [check logs], when its folded text
  // holds "CHECK".
  SectionOf Section(std::string_view psect) const;
};

// A PSect text folded for ranking: capitals, "-" and "_" as blanks, runs of
// blanks as one space, none at either end ("single-op " is "SINGLE OP").
std::string FoldedSection(std::string_view psect);

// Reads the rules from `source` into `rules` (reset first). Fails with one
// line "NAME:LINE: why" (NAME the source's name) at the first error, or
// "cannot read NAME: ..." when a read fails; `rules` is then unspecified.
FileResult ReadContestRules(ByteSource& source, ContestRules& rules);

// A rules-file time "YYYY-MM-DD HH:MM" (one or more blanks between the
// date and the time) as UtcMinute, or -1 when it is not that or does not
// exist.
std::int64_t ParseRulesTime(std::string_view text);

}  // namespace vistrum
