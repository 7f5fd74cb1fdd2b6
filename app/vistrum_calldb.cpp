// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-calldb: builds the call database from station data (call lists,
// call history files, ADIF logs, EDI contest logs, call databases), checks
// a database file, and dumps one back to a call list.
//
// Exit status: build 0 written, 1 written with lines skipped, 2 nothing
// written; check and dump 0 no fault, 1 faults; 2 bad usage, or a file
// that cannot be read or written.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli_common.hpp"
#include "calldb/build_command.hpp"
#include "calldb/check.hpp"
#include "calldb/problem_list.hpp"
#include "text/text.hpp"

namespace {

constexpr const char kUsage[] =
    "Usage:\n"
    "  vistrum-calldb build -o OUTPUT [--force] [--strict] [--format F] INPUT...\n"
    "                        build the call database OUTPUT from the station\n"
    "                        data in the INPUTs (- for standard input)\n"
    "  vistrum-calldb check FILE\n"
    "                        report every fault of the call database FILE\n"
    "  vistrum-calldb dump FILE\n"
    "                        write the call database FILE as a call list on stdout\n"
    "  vistrum-calldb COMMAND --help\n"
    "  vistrum-calldb --help | --version\n"
    "\n"
    "Inputs of any format, mixed, each told by its content: a call list\n"
    "(CALL,LOCATOR1[,LOCATOR2] a line), a call history (!!Order!!,Call,Loc1,...),\n"
    "an ADIF log (.adi), an EDI contest log ([REG1TEST;1]), a Vistrum database.\n"
    "  --format list|history|adif|edi|db   read the INPUTs after it as that format\n"
    "                                      (auto: by their content again)\n"
    "  -o, --output OUTPUT  the database to write; it is replaced only by a whole\n"
    "                       new file, and only when it is a Vistrum call database\n"
    "  --force              replace OUTPUT even when it is not one\n"
    "  --strict             write nothing when any input has a problem\n"
    "The form 'build LIST OUT' is gone: write 'build -o OUT LIST'.\n"
    "\n"
    "Locators: inputs later on the command line come first; within an input the\n"
    "newest QSO first, then file order. A call's first two distinct locators are\n"
    "kept, a 4-character square dropped under a 6-character locator in it.\n"
    "\n"
    "Exit status: build 0 written, 1 written with lines skipped, 2 nothing\n"
    "written; check and dump 0 no fault, 1 faults (dump: the list would not\n"
    "build back to the same file); 2 bad usage, unreadable or unwritable files.\n";

constexpr const char kProgram[] = "vistrum-calldb";

// A progress line on stderr for long runs, only on a terminal: it appears
// after a second and is rewritten at most five times a second.
class ProgressLine {
 public:
  ProgressLine() : terminal_(::isatty(2) == 1), start_(Clock::now()) {}
  ~ProgressLine() { Clear(); }

  void Show(std::string_view stage, std::uint64_t done, std::uint64_t total) {
    if (!terminal_) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const std::string shown = cli::ShownText(stage);
    if (total == 0) {
      std::fprintf(stderr, "\r\033[K%s: %s %llu MB", kProgram, shown.c_str(),
                   static_cast<unsigned long long>(done >> 20));
    } else {
      const unsigned percent = static_cast<unsigned>(std::min<std::uint64_t>(done, total) * 100 / total);
      std::fprintf(stderr, "\r\033[K%s: %s %3u%%", kProgram, shown.c_str(), percent);
    }
    shown_ = true;
  }
  void Clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
  }
  vistrum::CallDbProgress Callback() {
    return [this](std::string_view stage, std::uint64_t done, std::uint64_t total) { Show(stage, done, total); };
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool terminal_;
  Clock::time_point start_, last_;
  bool shown_ = false;
};

// "1 station", "2 stations".
std::string Count(std::uint64_t n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

void Say(ProgressLine& progress, const std::string& line) {
  progress.Clear();
  std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
}

void ReportFaults(const std::string& name, const vistrum::ProblemList& faults) {
  const std::vector<vistrum::Problem> shown = faults.Shown();
  for (const vistrum::Problem& p : shown) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, vistrum::PlaceText(name, p.where).c_str(), p.message.c_str());
  }
  if (faults.Count() > shown.size()) {
    std::fprintf(stderr, "%s: %s: and %s not shown\n", kProgram, name.c_str(),
                 Count(faults.Count() - shown.size(), "more fault").c_str());
  }
}

int Build(const std::vector<std::string>& args) {
  vistrum::BuildRequest request;
  bool forced = false, haveOutput = false;
  vistrum::StationFormat format = vistrum::StationFormat::kList;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      for (++i; i < args.size(); ++i) request.inputs.push_back({args[i], forced, format});
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      request.inputs.push_back({arg, forced, format});
      continue;
    }
    const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    if (name == "--force" || name == "--strict") {
      if (equals != std::string::npos) return cli::UsageError(name + " takes no value");
      (name == "--force" ? request.force : request.strict) = true;
      continue;
    }
    if (name != "-o" && name != "--output" && name != "--format") return cli::UsageError("unknown option " + vistrum::Quoted(name));
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return cli::UsageError(name + " needs a value");
    }
    if (name == "--format") {
      if (value == "auto") {
        forced = false;
      } else if (vistrum::ParseStationFormat(value, format)) {
        forced = true;
      } else {
        return cli::UsageError("unknown format " + vistrum::Quoted(value) + "; the formats are list, history, adif, edi, db and auto");
      }
      continue;
    }
    if (haveOutput) return cli::UsageError("-o is given twice");
    if (value.empty() || value == "-") return cli::UsageError("-o needs a file name (the database is no stream)");
    request.output = value;
    haveOutput = true;
  }
  if (!haveOutput) {
    if (request.inputs.size() == 2) {
      return cli::UsageError("build needs -o OUTPUT; the form 'build LIST OUT' is gone: write 'build -o " +
                        request.inputs[1].path + " " + request.inputs[0].path + "'");
    }
    return cli::UsageError("build needs -o OUTPUT");
  }
  if (request.inputs.empty()) return cli::UsageError("build needs at least one INPUT");

  ProgressLine progress;
  return vistrum::RunBuild(
      request, [&](const std::string& line) { Say(progress, line); }, progress.Callback());
}

// The one FILE of check and dump.
int OneFile(const std::string& command, const std::vector<std::string>& args, std::string& file) {
  cli::Arguments parsed;
  if (std::string problem = cli::ParseArguments(args, {}, parsed); !problem.empty()) return cli::UsageError(problem);
  if (parsed.words.size() != 1) return cli::UsageError(command + " needs one FILE");
  file = parsed.words[0];
  return -1;
}

int Check(const std::string& file) {
  ProgressLine progress;
  const vistrum::CallFileReport report = vistrum::CheckCallFile(file, progress.Callback());
  progress.Clear();
  if (!report.io) return cli::Error(report.io.reason(), 2);
  ReportFaults(file, report.faults);
  const std::uint64_t stations = report.records == 0 ? 0 : report.records - 1;
  cli::Out::Write(file + ": " + Count(stations, "station") + ", " + Count(report.faults.Count(), "fault") + "\n");
  return report.faults.Count() == 0 ? 0 : 1;
}

int Dump(const std::string& file) {
  ProgressLine progress;
  const vistrum::CallFileReport report =
      vistrum::DumpCallFile(file, [](std::string_view text) { cli::Out::Write(text); }, progress.Callback());
  cli::Out::Flush();
  progress.Clear();
  if (!report.io) return cli::Error(report.io.reason(), 2);
  ReportFaults(file, report.faults);
  return report.faults.Count() == 0 ? 0 : 1;
}

int Dispatch(const std::string& command, const std::vector<std::string>& args) {
  if (command == "build") return Build(args);
  if (command == "check" || command == "dump") {
    std::string file;
    if (const int status = OneFile(command, args, file); status >= 0) return status;
    return command == "check" ? Check(file) : Dump(file);
  }
  return cli::UsageError("unknown command " + vistrum::Quoted(command));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string command;
    std::vector<std::string> args;
    if (const int status = cli::Front(kProgram, kUsage, argc, argv, command, args); status >= 0) return status;
    return cli::FinishStdout(Dispatch(command, args));
  } catch (const std::bad_alloc&) {
    // Nothing has been written: the database only ever is when complete.
    std::fputs("vistrum-calldb: out of memory; nothing written\n", stderr);
    return 2;
  }
}
