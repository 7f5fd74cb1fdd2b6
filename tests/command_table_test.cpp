// SPDX-License-Identifier: GPL-3.0-or-later
// The command front of both tools: options parsed as GNU tools parse them,
// and the help made from each tool's table of commands.

#include "app/command_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_files.hpp"

namespace {

using testing_files::RunResult;

// The options of a made-up command: a flag, a valued option with a letter,
// and a valued option whose name begins with another's.
const std::vector<cli::Option> kOptions = {{"batch", 0, false}, {"output", 'o', true}, {"out-format", 0, true}};

// Arguments as one text: options as "--name=value", words as "[word]".
std::string Shown(const cli::Arguments& a) {
  std::string text;
  for (const cli::Arguments::Item& i : a.items) {
    if (!text.empty()) text += ' ';
    text += i.option.empty() ? "[" + i.value + "]" : i.option + "=" + i.value;
  }
  return text;
}

TEST(ParseOptions, GnuFormsInOrder) {
  // Expected values written from getopt_long's documented rules, with the
  // one exception that long names are matched whole.
  struct Case {
    std::vector<std::string> args;
    const char* items;
    const char* problem;
    bool help;
  } cases[] = {
      {{}, "", "", false},
      {{"a", "--batch", "b"}, "[a] --batch= [b]", "", false},
      {{"--output", "x", "a"}, "--output=x [a]", "", false},
      {{"--output=x"}, "--output=x", "", false},
      {{"--output="}, "--output=", "", false},
      {{"-o", "x"}, "--output=x", "", false},
      {{"-ox"}, "--output=x", "", false},
      {{"-o", "--"}, "--output=--", "", false},  // a value is taken as it stands
      {{"a", "--", "--batch", "-o"}, "[a] [--batch] [-o]", "", false},
      {{"-", "--batch"}, "[-] --batch=", "", false},
      {{"--out-format", "t", "--output", "u"}, "--out-format=t --output=u", "", false},
      // Problems, each named as written; the first one is reported.
      {{"--bat"}, "", "unknown option \"--bat\"", false},
      {{"--out=x"}, "", "unknown option \"--out\"", false},  // a prefix of two
      {{"--outp", "x"}, "", "unknown option \"--outp\"", false},  // a prefix of one
      {{"--BATCH"}, "", "unknown option \"--BATCH\"", false},
      {{"--miles=3"}, "", "unknown option \"--miles\"", false},
      {{"-x"}, "", "unknown option \"-x\"", false},
      {{"--batch=yes"}, "", "--batch takes no value", false},
      {{"--output"}, "", "--output needs a value", false},
      {{"-o"}, "", "-o needs a value", false},
      {{"-x", "--miles"}, "", "unknown option \"-x\"", false},
      // --help or -h anywhere before "--", whatever else is wrong.
      {{"a", "--help"}, "[a]", "", true},
      {{"--miles", "-h"}, "", "unknown option \"--miles\"", true},
      {{"--", "--help"}, "[--help]", "", false},
      {{"--he"}, "", "unknown option \"--he\"", false},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    cli::Arguments parsed;
    bool help = true;
    const std::string problem = cli::ParseOptions(c.args, kOptions, parsed, help);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(help, c.help);
    if (*c.problem == '\0') {
      EXPECT_EQ(Shown(parsed), c.items);
    }
  }
}

TEST(ParseOptions, WordsAndValuesAsGiven) {
  cli::Arguments a;
  bool help = false;
  ASSERT_EQ(cli::ParseOptions({"w1", "--output", "one", "w2", "--output=two", "--batch"}, kOptions, a, help), "");
  EXPECT_EQ(a.words, (std::vector<std::string>{"w1", "w2"}));
  EXPECT_TRUE(a.Has("--batch"));
  EXPECT_FALSE(a.Has("--out-format"));
  EXPECT_EQ(a.Value("--output"), "two");
  EXPECT_EQ(a.Value("--out-format", "none"), "none");
}

struct Tool {
  const char* path;
  const char* name;
  std::vector<const char*> commands;
};

const Tool kTools[] = {
    {VISTRUM_CLI, "vistrum-cli", {"qrb", "nearest", "query", "score", "settings"}},
    {VISTRUM_CALLDB, "vistrum-calldb", {"build", "check", "dump"}},
};

TEST(CommandHelp, EachCommandAloneAndTheToolWhole) {
  for (const Tool& tool : kTools) {
    const RunResult whole = testing_files::Run({tool.path, "--help"});
    EXPECT_EQ(whole.status, 0);
    for (const char* command : tool.commands) {
      SCOPED_TRACE(std::string(tool.name) + " " + command);
      const std::string head = std::string("  ") + tool.name + " " + command;
      for (const char* help : {"--help", "-h"}) {
        const RunResult r = testing_files::Run({tool.path, command, help});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("Usage:\n" + head, 0), 0u) << r.out;
        for (const char* other : tool.commands) {
          if (std::string(other) == command) continue;
          EXPECT_EQ(r.out.find(std::string("  ") + tool.name + " " + other), std::string::npos) << r.out;
        }
        // The score manual is score's alone.
        if (std::string(command) != "score") {
          EXPECT_EQ(r.out.find("score checks each log"), std::string::npos);
        }
        // The whole usage holds every command's usage and notes.
        const std::string usage = r.out.substr(std::string("Usage:\n").size());
        std::size_t from = 0;
        while (from < usage.size()) {
          const std::size_t end = usage.find("\n\n", from);
          const std::string part = usage.substr(from, end == std::string::npos ? std::string::npos : end - from);
          EXPECT_NE(whole.out.find(part), std::string::npos) << part;
          if (end == std::string::npos) break;
          from = end + 2;
        }
      }
      // Each command has its line in the list of commands.
      EXPECT_NE(whole.out.find(std::string("\n  ") + command + " "), std::string::npos) << whole.out;
    }
  }
}

TEST(CommandHelp, NearestSaysItsAnswerIsTheWalksNotAlwaysTheNearest) {
  const RunResult r = testing_files::Run({VISTRUM_CLI, "nearest", "--help"});
  EXPECT_NE(r.out.find("walk towards OWN finds (not always the nearest one)"), std::string::npos) << r.out;
}

TEST(CommandLine, GnuFormsReachTheCommands) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {{"qrb", "--model=iaru", "JO65FR", "JN58TD"}, 0, "JN58TD\t846 km\t184\xC2\xB0\n", ""},
      {{"qrb", "JO65FR", "--unit", "mi", "JN58TD"}, 0, "JN58TD\t526 mi\t184\xC2\xB0\n", ""},
      {{"qrb", "--mod", "iaru", "JO65FR", "JN58TD"}, 2, "",
       "vistrum-cli: unknown option \"--mod\" (try 'vistrum-cli --help')\n"},
      {{"qrb", "--miles", "--help"}, 0, nullptr, ""},
      {{"--", "qrb", "--help"}, 0, nullptr, ""},
      {{"score", "--js", "a.edi"}, 2, "", "vistrum-cli: score: unknown option \"--js\" (try 'vistrum-cli --help')\n"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    std::vector<std::string> argv{VISTRUM_CLI};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult r = testing_files::Run(argv);
    EXPECT_EQ(r.status, c.status);
    if (c.out) {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
