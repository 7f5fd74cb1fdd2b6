// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command-line tools share: the front that answers --help and
// --version, the parsing of a command's options, the one checked writer of
// standard output, the reading of standard input in bounded lines, and the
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

// ---- The front ----------------------------------------------------------

// The tool's name in messages ("vistrum-cli"), as given to Front.
const char* Tool();

// Writes "TOOL: MESSAGE (try 'TOOL --help')" to stderr; returns the usage
// exit status 2. Only for a command line that is wrong as such: a missing
// or stray word, an unknown option.
int UsageError(const std::string& message);

// Writes "TOOL: MESSAGE" to stderr, with no hint; returns `status`. For
// every problem that is not one of usage (a bad locator, a file that cannot
// be read).
int Error(const std::string& message, int status);

// Starts the tool: makes sure descriptors 0, 1 and 2 are open (a closed one
// gets /dev/null opened the wrong way round, so that its use fails as it
// would have, and no file the tool opens can land on it), then splits the
// command line into the command and its arguments. Answers by itself, on
// standard output:
//  - "--help", "-h" or "help" as the command: the whole usage;
//  - "--version": "TOOL VERSION";
//  - "--help" or "-h" among a command's arguments before "--": the usage
//    lines of that command (the lines of `usage` that begin with
//    "  TOOL COMMAND", with their deeper-indented continuation lines) and
//    the notes after the first blank line. A command that has no such line
//    is left to the tool, which names it as unknown.
// A "--" before the command ends the tool's options: the word after it is
// the command, never an option, and nothing after it is answered here.
// A missing command, or an option in its place, is a usage error.
// Returns -1 when `command` is for the tool to run, else the exit status.
int Front(const char* tool, const char* usage, int argc, char** argv, std::string& command,
          std::vector<std::string>& args);

// ---- A command's options ------------------------------------------------

// An option a command knows: "--unit" that takes a value ("--unit mi" or
// "--unit=mi"), or a flag such as "--batch".
struct Option {
  const char* name;
  bool takesValue;
};

// A command's arguments, split: the options in the order given (a flag's
// value is empty) and the other words.
struct Arguments {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> words;

  bool Has(std::string_view name) const;
  // The value given last for `name`, or `fallback` when it was not given.
  std::string Value(std::string_view name, std::string fallback = {}) const;
};

// Splits `args`: a word that begins with "-" and is longer than "-" is an
// option, up to a "--", after which every word is a word ("-" alone is
// always a word: standard input). Returns the problem, or an empty text:
// "unknown option "--miles"", "--unit needs a value", "--batch takes no
// value". Options may stand before, between and after the words.
std::string ParseArguments(const std::vector<std::string>& args, std::initializer_list<Option> known,
                           Arguments& out);

// ---- Standard output ----------------------------------------------------

// The one writer of standard output, for every mode of every tool. Bytes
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

// A Windows-1252 text with its control bytes (0x00-0x1F, 0x7F) and the
// five bytes that stand for C1 controls (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// written as \xNN (capital hex digits), still in Windows-1252: one byte a
// character on screen, for aligning columns.
std::string EscapedControls(std::string_view cp1252);

// EscapedControls as UTF-8: a Windows-1252 text as a terminal shows it.
std::string ShownText(std::string_view cp1252);

// A Windows-1252 text as a UTF-8 TSV field: tab, LF, CR and backslash as
// \t, \n, \r and \\, every other control byte as \xNN.
std::string TsvField(std::string_view cp1252);

// A Windows-1252 text as a JSON string, quotes included: ", \ and the
// control characters escaped as JSON does (\", \\, \n, \r, \t, \u00NN).
std::string JsonString(std::string_view cp1252);

}  // namespace cli
