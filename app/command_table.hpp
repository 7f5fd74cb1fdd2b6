// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The front of each command-line tool: one table of its commands, from
// which the tool's --help, each COMMAND --help and the dispatch are made,
// and the parsing of a command's options with getopt_long, as GNU tools
// parse theirs.
//
// To add a command: write its run function (`int Run(const Arguments&)`,
// returning the exit status), its usage text and its options, and add one
// row to the tool's table (app/vistrum_cli.cpp, app/vistrum_calldb.cpp).
// Nothing else names the command.

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// An option a command knows. `name` is the long name without its dashes
// ("unit" is --unit); `letter` a short form ('o' is -o), or 0 for none.
// An option that takes a value takes it as "--unit mi", "--unit=mi",
// "-o OUT" or "-oOUT"; a flag takes none ("--batch=yes" is an error).
// Long names are matched whole: "--bat" is not "--batch", so that a new
// option can never change what an abbreviation in a script means.
struct Option {
  const char* name;
  char letter;
  bool takesValue;
};

// A command's arguments as parsed: the options and the other words, in
// the order given.
struct Arguments {
  struct Item {
    std::string option;  // the long name with its dashes ("--unit"); empty for a word
    std::string value;   // the option's value (empty for a flag), or the word
  };
  std::vector<Item> items;          // options and words in order
  std::vector<std::string> words;   // the words alone, in order

  bool Has(std::string_view option) const;
  // The value given last for `option` ("--unit"), or `fallback` when it
  // was not given.
  std::string Value(std::string_view option, std::string fallback = {}) const;
};

// Parses `args` (the words after the command) by `options` and --help/-h,
// with getopt_long: options may stand before, between and after the other
// words; "--" ends them (every word after it is a word); "-" alone is a
// word (standard input). Returns the first problem, written as the user
// wrote the option, or an empty text: "unknown option \"--miles\"",
// "--unit needs a value", "--batch takes no value". `help` tells whether
// --help or -h stood among the options (the problem is then the caller's to
// ignore).
std::string ParseOptions(const std::vector<std::string>& args, const std::vector<Option>& options, Arguments& out,
                         bool& help);

// One row of a tool's table.
//  - name: the command word.
//  - summary: one line for the list of commands in the tool's --help.
//  - usage: the command's forms, each "  TOOL NAME ..." with its
//    description on deeper-indented lines, each line ending in "\n".
//  - notes: paragraphs (each ending in "\n") printed after the usage by
//    COMMAND --help, and once each by the tool's --help; commands may share
//    a paragraph.
//  - options: what ParseOptions takes besides --help.
//  - prefixed: usage errors found while parsing begin with "NAME: ".
//  - run: the command, given its parsed arguments; returns the exit status.
struct Command {
  const char* name;
  const char* summary;
  const char* usage;
  std::vector<const char*> notes;
  std::vector<Option> options;
  bool prefixed;
  int (*run)(const Arguments&);
};

// Runs the tool `tool` ("vistrum-cli") with the commands of `table`. First
// makes sure descriptors 0, 1 and 2 are open (a closed one gets /dev/null
// opened the wrong way round, so that its use fails as it would have, and
// no file the tool opens can land on it). Then answers, on standard output:
//  - "--help", "-h" or "help" as the command: the whole usage, made from
//    the table;
//  - "--version": "TOOL VERSION";
//  - a command with --help or -h among its options: that command's usage
//    and notes.
// A "--" before the command ends the tool's options: the word after it is
// the command, never an option. A missing command, an option in its place,
// an unknown command or a problem with its options is a usage error (exit
// status 2). Otherwise runs the command and returns its exit status, with
// standard output flushed and closed (FinishStdout).
int RunTool(const char* tool, const std::vector<Command>& table, int argc, char** argv);

// The tool's whole usage and one command's usage, as RunTool prints them.
std::string ToolUsage(const char* tool, const std::vector<Command>& table);
std::string CommandUsage(const Command& command);

}  // namespace cli
