// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The front of each command-line tool: one table of its commands, from
// which the tool's --help, each COMMAND --help and the dispatch are made,
// and the parsing of a command's options with getopt_long, as GNU tools
// parse theirs.
//
// A command stands in one file: its options struct (one named field an
// option), its run function (`int Run(const Options&)`, returning the exit
// status), its usage text and its row, made by MakeCommand and exported as
// `Command XCommand()`. Adding a command is that file and one line in the
// tool's list (app/vistrum_cli.cpp, app/vistrum_calldb.cpp); the notes
// several commands print stand once in app/cli_notes.hpp.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// What a command's --help shows about it.
//  - name: the command word.
//  - summary: one line for the list of commands in the tool's --help.
//  - usage: the command's forms, each "  TOOL NAME ..." with its
//    description on deeper-indented lines, each line ending in "\n".
//  - notes: paragraphs (each ending in "\n") printed after the usage by
//    COMMAND --help; commands may share a paragraph (app/cli_notes.hpp).
//  - prefixed: usage errors found while parsing begin with "NAME: ".
struct CommandText {
  const char* name;
  const char* summary;
  const char* usage;
  std::vector<const char*> notes;
  bool prefixed;
};

// One row of a tool's table: its text, and
//  - options: what ParseOptions takes besides --help.
//  - run: the command, given its parsed arguments; returns the exit status.
//    MakeCommand makes it: the arguments fill the command's options
//    struct, in order, once, and the command's run function gets that.
struct Command : CommandText {
  std::vector<Option> options;
  std::function<int(const Arguments&)> run;
};

// An option of a command whose options struct is `O`, with what it sets
// in it (given the option's value, empty for a flag).
template <typename O>
struct OptionOf {
  Option option;
  std::function<void(O&, const std::string&)> set;
};

// A flag: sets `member` true.
template <typename O>
OptionOf<O> Flag(const char* name, bool O::*member) {
  return {{name, 0, false}, [member](O& o, const std::string&) { o.*member = true; }};
}

// An option with a value, the last one given counting: `member` holds it,
// or is empty (std::nullopt) when it is not given.
template <typename O>
OptionOf<O> Value(const char* name, std::optional<std::string> O::*member, char letter = 0) {
  return {{name, letter, true}, [member](O& o, const std::string& v) { o.*member = v; }};
}

// An option with a value that may be given again: `member` holds each, in
// the order given.
template <typename O>
OptionOf<O> Values(const char* name, std::vector<std::string> O::*member, char letter = 0) {
  return {{name, letter, true}, [member](O& o, const std::string& v) { (o.*member).push_back(v); }};
}

// An option whose meaning depends on where it stands among the words
// (build's --format): `set` gets it in order with the words.
template <typename O>
OptionOf<O> InOrder(const char* name, bool takesValue, void (*set)(O&, const std::string&), char letter = 0) {
  return {{name, letter, takesValue}, set};
}

// The row of a command: `text`, `options`, and `run` given the options
// struct filled from the arguments in order, each word through `word`.
template <typename O>
Command MakeCommand(CommandText text, std::vector<OptionOf<O>> options, int (*run)(const O&),
                    void (*word)(O&, const std::string&)) {
  std::vector<Option> parsed;
  for (const OptionOf<O>& o : options) parsed.push_back(o.option);
  auto fill = [options = std::move(options), run, word](const Arguments& a) {
    O o{};
    for (const Arguments::Item& item : a.items) {
      if (item.option.empty()) {
        word(o, item.value);
        continue;
      }
      for (const OptionOf<O>& option : options) {
        if (item.option.compare(2, std::string::npos, option.option.name) == 0) option.set(o, item.value);
      }
    }
    return run(o);
  };
  return Command{std::move(text), std::move(parsed), std::move(fill)};
}

// The same, the words kept in order in the struct's `words`
// (std::vector<std::string>).
template <typename O>
Command MakeCommand(CommandText text, std::vector<OptionOf<O>> options, int (*run)(const O&)) {
  return MakeCommand<O>(std::move(text), std::move(options), run,
                        [](O& o, const std::string& w) { o.words.push_back(w); });
}

// A tool: its name ("vistrum-cli"), its commands in the order its --help
// lists them, and the paragraph its --help ends with (the exit statuses).
struct ToolTable {
  const char* name;
  std::vector<Command> commands;
  const char* note;
};

// Runs `tool` with the command line `argv`. First
// makes sure descriptors 0, 1 and 2 are open (a closed one gets /dev/null
// opened the wrong way round, so that its use fails as it would have, and
// no file the tool opens can land on it). Then answers, on standard output:
//  - "--help", "-h" or "help" as the command: the list of commands, one
//    line each, with how to ask a command for its usage, and the tool's note;
//  - "--version": "TOOL VERSION";
//  - a command with --help or -h among its options: that command's usage
//    and notes.
// A "--" before the command ends the tool's options: the word after it is
// the command, never an option. A missing command, an option in its place,
// an unknown command or a problem with its options is a usage error (exit
// status 2). Otherwise runs the command and returns its exit status, with
// standard output flushed and closed (FinishStdout).
int RunTool(const ToolTable& tool, int argc, char** argv);

// The tool's usage and one command's usage, as RunTool prints them.
std::string ToolUsage(const ToolTable& tool);
std::string CommandUsage(const Command& command);

}  // namespace cli
