// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/calldb_check.hpp"

#include <string>
#include <vector>

#include "app/calldb_progress.hpp"
#include "app/cli_common.hpp"
#include "app/cli_notes.hpp"
#include "calldb/check.hpp"
#include "calldb/problem_list.hpp"
#include "stations/dump.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

// Both commands run the same way: one FILE is taken from the words, a library call goes through it
// with a progress line showing, and the report that comes back decides the rest. A failed read
// ends the run before any fault is listed. Otherwise the faults go out one per line, and their
// count, not the number shown, picks the exit status.
constexpr char kCheckUsage[] =
    "  vistrum-calldb check FILE\n"
    "                        report every fault of the call database FILE\n";

constexpr char kDumpUsage[] =
    "  vistrum-calldb dump FILE\n"
    "                        write the call database FILE as a call list on stdout\n";

struct FileOptions {
  std::vector<std::string> words;
};

// Count() may exceed what Shown() kept: with 120 faults and 100 shown, the last line tells of 20
// more.
void ReportFaults(const std::string& name, const vistrum::ProblemList& faults) {
  const std::vector<vistrum::Problem> shown = faults.Shown();
  for (const vistrum::Problem& p : shown) Error(vistrum::PlaceText(name, p.where) + ": " + p.message, 0);
  if (faults.Count() > shown.size()) {
    Error(name + ": and " + vistrum::Counted(faults.Count() - shown.size(), "more fault") + " not shown", 0);
  }
}

// The single FILE argument of check and dump, or the usage error's status.
int OneFile(const char* command, const FileOptions& args, std::string& file) {
  if (args.words.size() != 1) return UsageError(std::string(command) + " needs one FILE");
  file = args.words[0];
  // Not an exit status: callers return at 0 or above and go on below it.
  return -1;
}

int RunCheck(const FileOptions& args) {
  std::string file;
  if (const int status = OneFile("check", args, file); status >= 0) return status;
  ProgressLine progress;
  const vistrum::CallFileReport report = vistrum::CheckCallFile(file, progress.Callback());
  // ReportFaults does not go through ProgressLine::Say, so the line has to be cleared here first.
  progress.Clear();
  if (!report.io) return Error(report.io.reason(), 2);
  ReportFaults(file, report.faults);
  // Record 0 is the header, so 981 records hold 980 stations; with no records, nothing is
  // subtracted.
  const std::uint64_t stations = report.records == 0 ? 0 : report.records - 1;
  Out::Write(vistrum::EscapedText(file) + ": " + vistrum::Counted(stations, "station") + ", " +
             vistrum::Counted(report.faults.Count(), "fault") + "\n");
  return report.faults.Count() == 0 ? 0 : 1;
}

int RunDump(const FileOptions& args) {
  std::string file;
  if (const int status = OneFile("dump", args, file); status >= 0) return status;
  ProgressLine progress;
  const vistrum::CallFileReport report =
      vistrum::DumpCallFile(file, [](std::string_view text) { Out::Write(text); }, progress.Callback());
  // The list is flushed before any message about it is written.
  Out::Flush();
  progress.Clear();
  if (!report.io) return Error(report.io.reason(), 2);
  ReportFaults(file, report.faults);
  return report.faults.Count() == 0 ? 0 : 1;
}

}  // namespace

Command CheckCommand() {
  return MakeCommand<FileOptions>(
      {"check", "report every fault of a call database", kCheckUsage, {kCalldbExitNote}, false}, {}, RunCheck);
}

Command DumpCommand() {
  return MakeCommand<FileOptions>(
      {"dump", "write a call database as a call list", kDumpUsage, {kCalldbExitNote}, false}, {}, RunDump);
}

}  // namespace cli
