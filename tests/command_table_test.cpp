// SPDX-License-Identifier: GPL-3.0-or-later
// The command front of both tools: options parsed as GNU tools parse them,
// and the help made from each tool's table of commands.

#include "app/command_table.hpp"

#include <gtest/gtest.h>

#include <optional>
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

// The options struct of a made-up command, filled from kOptions' forms.
struct MadeUp {
  bool batch = false;
  std::optional<std::string> output, outFormat;
  std::vector<std::string> words;
};

TEST(MakeCommand, FillsTheNamedFieldsOnceInOrder) {
  static MadeUp seen;
  const cli::Command command = cli::MakeCommand<MadeUp>(
      {"made-up", "", "", {}, false},
      {cli::Flag("batch", &MadeUp::batch), cli::Value("output", &MadeUp::output, 'o'),
       cli::Value("out-format", &MadeUp::outFormat)},
      [](const MadeUp& o) {
        seen = o;
        return 7;
      });
  EXPECT_EQ(command.options.size(), 3u);
  cli::Arguments a;
  bool help = false;
  ASSERT_EQ(cli::ParseOptions({"w1", "--output", "one", "w2", "-otwo", "--batch"}, command.options, a, help), "");
  EXPECT_EQ(a.words, (std::vector<std::string>{"w1", "w2"}));
  EXPECT_EQ(command.run(a), 7);
  EXPECT_EQ(seen.words, (std::vector<std::string>{"w1", "w2"}));
  EXPECT_TRUE(seen.batch);
  EXPECT_EQ(seen.output, "two");  // the last one given
  EXPECT_FALSE(seen.outFormat.has_value());

  // An option given with an empty value is given.
  cli::Arguments empty;
  ASSERT_EQ(cli::ParseOptions({"--out-format="}, command.options, empty, help), "");
  command.run(empty);
  EXPECT_EQ(seen.outFormat, "");
  EXPECT_FALSE(seen.batch);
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

TEST(CommandHelp, EachCommandAloneAndTheToolAsAList) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    const RunResult whole = testing_files::Run({tool.path, "--help"});
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.err, "");
    // The tool's help is a list, one line a command, that says how to ask
    // a command for the rest.
    EXPECT_LT(testing_files::Lines(whole.out).size(), 40u) << whole.out;
    EXPECT_NE(whole.out.find(std::string(tool.name) + " COMMAND --help"), std::string::npos) << whole.out;
    for (const char* command : tool.commands) {
      SCOPED_TRACE(command);
      const std::string head = std::string("  ") + tool.name + " " + command;
      EXPECT_EQ(whole.out.find(head), std::string::npos) << "no command's usage in the list: " << whole.out;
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
      }
      // Each command has its line in the list of commands.
      EXPECT_NE(whole.out.find(std::string("\n  ") + command + " "), std::string::npos) << whole.out;
    }
  }
}

// nearest's answer is the sub-square the window's walk finds, which is not
// always the nearest: its help must not promise the nearest one, and must
// name both forms with what each reads and answers.
TEST(CommandHelp, NearestPromisesTheWalksAnswerNotTheNearest) {
  const RunResult r = testing_files::Run({VISTRUM_CLI, "nearest", "--help"});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("not always the nearest"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("vistrum-cli nearest [--] SQUARE OWN"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("vistrum-cli nearest --batch"), std::string::npos) << r.out;
  // Why it must say so: the own square seen from JO65FR walks to its
  // border, JO65AR, while the nearest sub-square is JO65FR itself.
  const RunResult answer = testing_files::Run({VISTRUM_CLI, "nearest", "JO65", "JO65FR"});
  EXPECT_EQ(answer.out, "JO65AR\n");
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
