// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_table.hpp"

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/cli_common.hpp"
#include "app/version.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

// A closed descriptor 0, 1 or 2 gets /dev/null opened for the other
// direction: reading a closed standard input, or writing a closed standard
// output, still fails (EBADF), and the number cannot be handed to a file
// the tool opens later, which a write to "standard output" would then
// corrupt.
void GuardStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

// getopt_long's codes for the long options: --help, then options[i] as
// kFirstOption + i; all above any byte, so that a short option's letter
// never collides with one.
constexpr int kHelpCode = 256;
constexpr int kFirstOption = 257;

}  // namespace

std::string ParseOptions(const std::vector<std::string>& args, const std::vector<Option>& options, Arguments& out,
                         bool& help) {
  help = false;
  // "-": every word is returned in order (code 1), so that options and
  // words keep their order and the element getopt is at is known; ":": a
  // missing value is told apart from an unknown option.
  std::string letters = "-:h";
  std::vector<struct option> longs;
  longs.push_back({"help", no_argument, nullptr, kHelpCode});
  for (std::size_t i = 0; i < options.size(); ++i) {
    const Option& o = options[i];
    longs.push_back({o.name, o.takesValue ? required_argument : no_argument, nullptr,
                     kFirstOption + static_cast<int>(i)});
    if (o.letter != 0) {
      letters += o.letter;
      if (o.takesValue) letters += ':';
    }
  }
  longs.push_back({nullptr, 0, nullptr, 0});

  std::vector<std::string> words(args);
  std::string command = "command";
  std::vector<char*> argv{command.data()};
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;

  std::string problem;
  const auto fail = [&problem](std::string p) {
    if (problem.empty()) problem = std::move(p);
  };
  // The option as its code names it, or null for --help and an unknown one.
  const auto optionOf = [&options](int code) -> const Option* {
    if (code >= kFirstOption && code < kFirstOption + static_cast<int>(options.size())) {
      return &options[static_cast<std::size_t>(code - kFirstOption)];
    }
    for (const Option& o : options) {
      if (o.letter != 0 && o.letter == code) return &o;
    }
    return nullptr;
  };

  opterr = 0;
  optind = 0;  // glibc: start afresh
  for (;;) {
    // A long option is always the element at optind when getopt starts on
    // it (a cluster of short options is never followed by a long one in
    // the same element).
    const int at = std::max(optind, 1);
    const int code = ::getopt_long(argc, argv.data(), letters.c_str(), longs.data(), nullptr);
    if (code == -1) break;
    if (code == 1) {
      out.items.push_back({std::string(), optarg});
      out.words.emplace_back(optarg);
      continue;
    }
    const std::string_view element = argv[static_cast<std::size_t>(at)] ? argv[static_cast<std::size_t>(at)] : "";
    const bool isLong = element.size() > 2 && element.substr(0, 2) == "--";
    const int which = (code == '?' || code == ':') ? optopt : code;
    const std::string written = isLong ? std::string(element.substr(0, element.find('=')))
                                       : std::string("-") + static_cast<char>(which);
    const Option* option = optionOf(which);
    const bool isHelp = which == kHelpCode || which == 'h';
    // getopt takes an unambiguous abbreviation; we do not.
    if (isLong && (which == 0 || written != std::string("--") + (isHelp ? "help" : option ? option->name : ""))) {
      fail("unknown option " + vistrum::Quoted(written));
      continue;
    }
    if (!isLong && which != 0 && !isHelp && option == nullptr) {
      fail("unknown option " + vistrum::Quoted(written));
      continue;
    }
    if (code == ':') {
      fail(written + " needs a value");
    } else if (code == '?') {
      fail(written + " takes no value");
    } else if (isHelp) {
      help = true;
    } else {
      out.items.push_back({std::string("--") + option->name, option->takesValue ? optarg : ""});
    }
  }
  for (int i = optind; i < argc; ++i) {
    out.items.push_back({std::string(), argv[static_cast<std::size_t>(i)]});
    out.words.emplace_back(argv[static_cast<std::size_t>(i)]);
  }
  optind = 0;
  return problem;
}

std::string CommandUsage(const Command& command) {
  std::string text = std::string("Usage:\n") + command.usage;
  for (const char* note : command.notes) text.append("\n").append(note);
  return text;
}

std::string ToolUsage(const ToolTable& tool) {
  const std::string name(tool.name);
  std::size_t width = 0;
  for (const Command& c : tool.commands) width = std::max(width, std::string_view(c.name).size());
  std::string text = "Usage: " + name + " COMMAND [ARGUMENT...]\n       " + name +
                     " COMMAND --help    the command's usage, options and notes\n       " + name +
                     " --help | --version\n\nCommands:\n";
  for (const Command& c : tool.commands) {
    text += "  " + std::string(c.name) + std::string(width + 2 - std::string_view(c.name).size(), ' ') + c.summary +
            "\n";
  }
  if (tool.note != nullptr) text.append("\n").append(tool.note);
  return text;
}

int RunTool(const ToolTable& tool, int argc, char** argv) {
  SetTool(tool.name);
  const std::vector<Command>& table = tool.commands;
  GuardStandardDescriptors();
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  if (args.empty()) return UsageError("no command given");
  std::string word = args.front();
  args.erase(args.begin());
  if (word == "--") {
    // Nothing after it is an option of the tool: the next word is the
    // command as written.
    if (args.empty()) return UsageError("no command given");
    word = args.front();
    args.erase(args.begin());
  } else if (word == "--help" || word == "-h" || word == "help") {
    Out::Write(ToolUsage(tool));
    return FinishStdout(0);
  } else if (word == "--version") {
    Out::Write(std::string(tool.name) + " " + vistrum::kVersion + "\n");
    return FinishStdout(0);
  } else if (word.size() > 1 && word[0] == '-') {
    return UsageError("unknown option " + vistrum::Quoted(word));
  }
  const auto row = std::find_if(table.begin(), table.end(), [&](const Command& c) { return word == c.name; });
  if (row == table.end()) return UsageError("unknown command " + vistrum::Quoted(word));
  Arguments parsed;
  bool help = false;
  const std::string problem = ParseOptions(args, row->options, parsed, help);
  if (help) {
    Out::Write(CommandUsage(*row));
    return FinishStdout(0);
  }
  if (!problem.empty()) return UsageError(row->prefixed ? std::string(row->name) + ": " + problem : problem);
  return FinishStdout(row->run(parsed));
}

}  // namespace cli
