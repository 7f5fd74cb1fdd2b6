// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// score --cross for people: the words of each finding, clock run, note and
// total of a cross-checked contest (contest/cross_check.hpp), as score
// writes them and as the entrants' reports quote them; and the reports,
// one text file per log. Texts come back in UTF-8 with control characters
// escaped (file names as EscapedText, calls and fields as ShownText);
// counts are grouped (vistrum::GroupedNumber).

#include <cstdint>
#include <string>
#include <vector>

#include "contest/contest_rules.hpp"
#include "contest/cross_check.hpp"

namespace cli {

// What the other side of a finding holds: its log's file and PCall, its
// line (0 when there is none), and what it sent where the verdict turns on
// that (the call, locator, serial or time), for TSV and JSON.
struct CrossOther {
  std::string file, call, sent;
  std::uint64_t line = 0;
};

// The other side of QSO `q`'s finding, `sent` left empty.
CrossOther OtherSide(const vistrum::CrossCheck& cross, std::uint32_t q);

// Whether score lists the QSO's finding: every verdict but confirmed and
// not checked, a no-log QSO only when it loses its points (no-log = zero),
// and a QSO of a clock run only as its run (`text`: the text form).
bool Listed(const vistrum::CrossCheck& cross, std::uint32_t q, bool text);

// The line of QSO `q`'s finding after "FILE:LINE: ": the verdict's words,
// the call and what tells ("busted locator QA1AAA JN18AB (sent JN18AA),
// serial 002 (sent 041) (a.edi:9): 0 points"); `other.sent` is filled in.
std::string FindingText(const vistrum::CrossCheck& cross, std::uint32_t q, CrossOther& other);

// The errors of a QSO's copy as a list for TSV and JSON: "call",
// "locator", "serial" joined by ",", empty when none.
std::string ErrorNames(std::uint8_t errors);

// A clock run after "FILE:LINE: ": "clock off by about 60 min, 14:02 to
// 14:40 (5 QSOs): 0 points, the partners keep theirs".
std::string ClockRunText(const vistrum::CrossClockRun& run);

// The notes the cross-check makes of a log, each after "FILE: note: ": the
// PCall its partners heard with a suffix, a PSect in no declared section.
std::vector<std::string> CrossNoteTexts(const vistrum::CrossLog& log);

// A log's claimed points for people: grouped ("1,822"), or "nothing" when
// it claims none.
std::string ClaimedText(const vistrum::CrossLog& log);

// A log's totals after "FILE: ": "QA1AAA: claimed nothing, checked 1,822,
// cross-checked 1,440 points; 3 of 4 QSOs kept: 1 confirmed, 1 unique, 1
// no log, 1 busted call".
std::string TotalsText(const vistrum::CrossLog& log);

// Writes a report for each log of `cross` (after Run) into the folder
// `folder`, as a contest robot mails it: the log's totals and place in its
// section, then each finding with the lines of both logs quoted ("your
// line 9: ...", "their line 8: ..."; the logs are read again for them,
// standard input excepted), and each duplicate that pays a penalty. Each file is "CALL-BAND.txt": CALL the PCall
// with "/" as "-" when it is a call sign, else the log's file name without
// its folder and extension; BAND the band without blanks ("144MHz");
// "-2", "-3" ... for a name taken already. Each is replaced whole
// (vistrum::ReplaceFile: only a regular file we may write). `fromStdin`
// says, by log, which were read from standard input; `rules` (or nullptr)
// give the contest's name. Returns 0, or 2 when some report could not be
// written (one line on standard error for each, the name escaped).
int WriteCrossReports(const vistrum::CrossCheck& cross, const std::string& folder, const vistrum::ContestRules* rules,
                      const std::vector<bool>& fromStdin);

}  // namespace cli
