// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-calldb: builds the call database from a call list, checks a
// database file, and dumps one back to a call list.
//
// Exit status: 0 success (build: warnings allowed); 1 the list has errors,
// the database has faults, or the dump would not rebuild the file byte for
// byte; 2 bad usage, or a file that cannot be read or written.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli_common.hpp"
#include "calldb/call_list.hpp"
#include "files/file_replace.hpp"

namespace {

constexpr const char kUsage[] =
    "Usage:\n"
    "  vistrum-calldb build LIST OUT   build the call database OUT from the call list LIST\n"
    "  vistrum-calldb check FILE       report every fault of the call database FILE\n"
    "  vistrum-calldb dump FILE        write the call database FILE as a call list on stdout\n"
    "  vistrum-calldb --help | --version\n"
    "\n"
    "A call list holds one station a line, CALL,LOCATOR1[,LOCATOR2], with further\n"
    "fields ignored; empty lines and lines beginning with # or // are skipped.\n"
    "Small letters count as capitals. A call sign has 1 to 14 characters, a\n"
    "locator field at most 8; a locator that is not a 4-, 6- or 8-character one\n"
    "is stored as written, with a warning. OUT is replaced only by a complete\n"
    "new file.\n"
    "\n"
    "Exit status: 0 done; 1 errors in the list, faults in the database, or a dump\n"
    "that would not build back to the same file; 2 bad usage or unreadable files.\n";

constexpr const char kProgram[] = "vistrum-calldb";

int UsageError(const std::string& message) { return cli::UsageError(kProgram, message); }

int IoError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return 2;
}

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
    const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
    std::fprintf(stderr, "\r%s: %.*s %3u%%", kProgram, static_cast<int>(stage.size()), stage.data(), percent);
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

void Report(const std::string& name, const std::vector<vistrum::CallDbProblem>& problems) {
  for (const vistrum::CallDbProblem& p : problems) {
    const std::string where = p.line == 0 ? name : name + ":" + std::to_string(p.line);
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, where.c_str(), p.message.c_str());
  }
}

void ReportUnshown(const std::string& name, std::uint64_t all, std::size_t shown, const char* what) {
  if (all > shown) {
    std::fprintf(stderr, "%s: %s: %s not shown\n", kProgram, name.c_str(), ("and " + Count(all - shown, what)).c_str());
  }
}

int Build(const std::string& list, const std::string& out) {
  ProgressLine progress;
  std::string text, error;
  if (!vistrum::ReadWholeFile(list, text, error)) return IoError(error);
  const vistrum::CallDbProgress report = progress.Callback();
  const vistrum::CallListBuild built = vistrum::BuildCallList(text, report);
  text = std::string();
  if (built.errors == 0 &&
      !vistrum::ReplaceFile(out,
                         std::string_view(reinterpret_cast<const char*>(built.records.data()),
                                          built.records.size() * vistrum::kCallRecordSize),
                         &error,
                         [&](std::uint64_t done, std::uint64_t total) { report("writing", done, total); })) {
    progress.Clear();
    Report(list, built.problems);
    return IoError(error);
  }
  progress.Clear();
  Report(list, built.problems);
  ReportUnshown(list, built.errors + built.warnings, built.problems.size(), "more problem");
  if (built.errors != 0) {
    std::fprintf(stderr, "%s: %s: %s; %s not written\n", kProgram, list.c_str(), Count(built.errors, "error").c_str(),
                 out.c_str());
    return 1;
  }
  return 0;
}

int Check(const std::string& file) {
  ProgressLine progress;
  const vistrum::CallFileReport report = vistrum::CheckCallFile(file, progress.Callback());
  progress.Clear();
  if (!report.readable) return IoError(report.ioError);
  Report(file, report.problems);
  ReportUnshown(file, report.faults, report.problems.size(), "more fault");
  const std::uint64_t stations = report.records == 0 ? 0 : report.records - 1;
  std::printf("%s: %s, %s\n", file.c_str(), Count(stations, "station").c_str(), Count(report.faults, "fault").c_str());
  return report.faults == 0 ? 0 : 1;
}

int Dump(const std::string& file) {
  ProgressLine progress;
  const vistrum::CallFileReport report = vistrum::DumpCallFile(file, std::cout, progress.Callback());
  std::cout.flush();
  progress.Clear();
  if (!report.readable) return IoError(report.ioError);
  if (!std::cout) return IoError("cannot write the standard output");
  Report(file, report.problems);
  ReportUnshown(file, report.faults, report.problems.size(), "more fault");
  return report.faults == 0 ? 0 : 1;
}

bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::string command;
  std::vector<std::string> args;
  if (const int status = cli::Front(kProgram, kUsage, argc, argv, command, args); status >= 0) return status;
  for (const std::string& arg : args) {
    if (IsOption(arg)) return UsageError("unknown option \"" + arg + "\"");
  }
  if (command == "build") {
    if (args.size() != 2) return UsageError("build needs LIST and OUT");
    return Build(args[0], args[1]);
  }
  if (command == "check" || command == "dump") {
    if (args.size() != 1) return UsageError(command + " needs one FILE");
    return command == "check" ? Check(args[0]) : Dump(args[0]);
  }
  return UsageError("unknown command \"" + command + "\"");
}
