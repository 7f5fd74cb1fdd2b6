// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The paragraphs of --help that several commands print, each defined once
// (a command's own notes stand in its own file). Each ends in "\n".

namespace cli {

// ---- vistrum-cli

// The locators qrb and nearest take.
inline constexpr char kLocatorNote[] =
    "OWN is a 6- or 8-character locator (JO65FR, JO65FR22); OTHER a 4-, 6- or\n"
    "8-character one; a 4-character square is first narrowed to a sub-square\n"
    "on its border, as the window does. Small letters count as capitals.\n";

// The batch modes of qrb and nearest.
inline constexpr char kBatchNote[] =
    "Batch modes answer each input line with one output line, the answer or\n"
    "\"error: line N: PROBLEM\", and answer as soon as the input pauses. Lines\n"
    "end with LF, CR LF or CR and hold at most 4096 bytes.\n";

// The exit statuses of vistrum-cli, which its --help ends with too.
inline constexpr char kCliExitNote[] =
    "Exit status: 0 done; 1 some locator, line or query failed; 2 bad usage,\n"
    "or an input or output that cannot be read or written.\n";

// ---- vistrum-calldb

// The inputs of build (and why, which reads them as build does).
inline constexpr char kInputsNote[] =
    "Inputs of any format, mixed, each told by its content: a call list\n"
    "(CALL,LOCATOR1[,LOCATOR2] a line), a call history (!!Order!!,Call,Loc1,...),\n"
    "an ADIF log (.adi), an ADX log (.adx), an EDI contest log ([REG1TEST;1]), a\n"
    "call database (ours, or another builder's 38-byte records); UTF-16 text with\n"
    "its byte-order mark, and ADIF and ADX exports in UTF-16 without one, are read\n"
    "as UTF-8. A file no reader knows ends the build (--format names its format).\n"
    "  --format list|history|adif|adx|edi|db   read the INPUTs after it as that format\n"
    "                                      (auto: by their content again)\n"
    "  -o, --output OUTPUT  the database to write; it is replaced only by a whole\n"
    "                       new file, and only when it is a Vistrum call database\n"
    "  --force              replace OUTPUT even when it is not one\n"
    "  --strict             write nothing when any input has a problem\n"
    "  --no-wait            fail at once when another build of OUTPUT is running\n"
    "                       (without it, build waits for that one to finish)\n"    "  --keep-going         leave out an input that is no station data, one line\n"
    "                       each, exit 1 (without it, such an input ends the build)\n"
    "The form 'build LIST OUT' is gone: write 'build -o OUT LIST'.\n";

// How build chooses a call's locators, which why explains.
inline constexpr char kMergeNote[] =
    "Locators: every QSO of a log is one sighting of its call at its locator; a\n"
    "list line, a history row, a database record and an EDI log's own station\n"
    "assert theirs. A locator is confirmed when asserted, or seen in 2 QSOs or\n"
    "more and in at least a tenth as many as the call's most-seen one. In order\n"
    "(later inputs first; within an input the newest QSO first, then file order)\n"
    "the first locator is the first confirmed one (or the first, when none is),\n"
    "the second the next confirmed one; a square under a confirmed 6-character\n"
    "locator is dropped. KN16NH in 40 QSOs and KN17NH in one give KN16NH alone.\n";

// The exit statuses of build, check and dump, which the tool's --help ends
// with too.
inline constexpr char kCalldbExitNote[] =
    "Exit status: build 0 written, 1 written with lines skipped, 2 nothing\n"
    "written; check and dump 0 no fault, 1 faults (dump: the list would not\n"
    "build back to the same file); 2 bad usage, unreadable or unwritable files.\n";

}  // namespace cli
