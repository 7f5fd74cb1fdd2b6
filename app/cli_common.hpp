// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command-line tools share besides their command table
// (app/command_table.hpp): the messages on standard error, the checked
// writer of standard output, the reading of standard input in bounded lines, and the
// forms in which texts reach a terminal, a TSV reader or a JSON reader.
//
// Exit statuses of every tool: 0 done; 1 some input or query failed; 2 bad
// usage, or an input or output that cannot be read or written.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/byte_source.hpp"
#include "files/line_reader.hpp"
#include "files/file_result.hpp"

namespace cli {

// ---- Messages -----------------------------------------------------------

// The tool's name in messages ("vistrum-cli"), as given to SetTool
// (RunTool sets it first).
const char* Tool();
void SetTool(const char* name);

// Each message is one line whatever it quotes: its control characters and
// ill-formed bytes are escaped (vistrum::EscapedText), so that a file name
// holding a line end cannot forge a second message.

// Writes "TOOL: MESSAGE (try 'TOOL --help')" to stderr; returns the usage
// exit status 2. Only for a command line that is wrong as such: a missing
// or stray word, an unknown option.
int UsageError(const std::string& message);

// Writes "TOOL: MESSAGE" to stderr, with no hint; returns `status`. For
// every problem that is not one of usage (a bad locator, a file that cannot
// be read).
int Error(const std::string& message, int status);

// ---- Standard output ----------------------------------------------------

// The writer of standard output, for every mode of every tool. Bytes
// are collected and written in blocks of 64 KiB; nothing else may write to
// descriptor 1 (no printf, no std::cout but Stream()). A failed write ends
// the run at once: "TOOL: cannot write the standard output: REASON" and
// exit status 2; a reader that has gone (EPIPE, also with SIGPIPE ignored)
// ends it quietly by SIGPIPE with its default action (status 141 in a
// shell).
class Out {
 public:
  static void Write(std::string_view bytes);
  // Writes what is collected now (before waiting for input, so that a
  // filter answers each line as it comes).
  static void Flush();
  // A std::ostream that writes through Out, for code written to streams.
  static std::ostream& Stream();
};

// Flushes Out, then closes standard output and checks the close, as the
// last step of every run: returns `status`, or ends the run as Out does on
// a failure. A closed standard output on which nothing was written is no
// failure.
int FinishStdout(int status);

// ---- Standard input in lines --------------------------------------------

// The longest line a line-oriented mode takes, in bytes without its line end.
constexpr std::size_t kMaxLine = 4096;

// Standard input as a source named "standard input" that flushes Out
// whenever the next block is not yet there: output is fully buffered while
// input keeps coming, and each answer appears as soon as the input pauses.
std::unique_ptr<vistrum::FdSource> StdinSource();

// ---- Texts shown --------------------------------------------------------

// Why `written` is not a locator of one of `lengths` characters (each 4, 6
// or 8), or an empty text when it is one. Small letters count as capitals;
// the word is quoted as written (vistrum::Quoted). The first fault found
// is named: the length ("\"G4ABC\" has 5 characters, not 4, 6 or 8"),
// else the first character out of its range ("\"JO65FZ\": the sixth
// character must be A to X"), from radio's own table of ranges
// (radio::LocatorFaultAt, radio::LocatorCharsAt).
std::string LocatorProblem(std::string_view written, std::initializer_list<std::size_t> lengths);

// A Windows-1252 text as a terminal shows it: in UTF-8, its control
// characters escaped (vistrum::EscapedText).
std::string ShownText(std::string_view cp1252);

// A Windows-1252 text as a UTF-8 TSV field: tab, LF, CR and backslash as
// \t, \n, \r and \\, every other control character as \xNN
// (vistrum::EscapeForm::kTsv).
std::string TsvField(std::string_view cp1252);

// A Windows-1252 text as a JSON string, quotes included: ", \ and the
// control characters escaped as JSON does (\", \\, \n, \r, \t, \u00NN).
std::string JsonString(std::string_view cp1252);

// A cell of a table for a terminal (a ShownText, in UTF-8) padded with
// spaces to `width` characters, one a place on screen (CharacterCount):
// before it when `right`, after it otherwise. A cell of `width` characters
// or more comes back as it is.
std::string PaddedCell(const std::string& cell, std::size_t width, bool right);

}  // namespace cli
