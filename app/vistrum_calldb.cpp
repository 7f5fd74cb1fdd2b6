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

#include "app/build_command.hpp"
#include "app/why_command.hpp"
#include "app/cli_common.hpp"
#include "app/command_table.hpp"
#include "calldb/check.hpp"
#include "calldb/problem_list.hpp"
#include "stations/dump.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

// ParseOptions never reads this text: the options build takes stand in its kCommands row. A new
// option needs the text, the row and a branch in Build, whose chain of ifs drops an option it has
// no branch for without a word.
constexpr char kBuildUsage[] =
    "  vistrum-calldb build -o OUTPUT [--force] [--strict] [--no-wait] [--format F] INPUT...\n"
    "                        build the call database OUTPUT from the station\n"
    "                        data in the INPUTs (- for standard input)\n";

// The calls form one word, since Why takes the first word as the calls and each later one as an
// INPUT: "why A, B LOG" asks for A alone and treats B as a file.
constexpr char kWhyUsage[] =
    "  vistrum-calldb why CALL[,CALL...] [--format F] INPUT...\n"
    "                        tell which locators build gives each CALL from\n"
    "                        the INPUTs, and why; nothing is written\n";

// A FILE whose name begins with a dash has to stand after "--", or ParseOptions takes it for an
// option.
constexpr char kCheckUsage[] =
    "  vistrum-calldb check FILE\n"
    "                        report every fault of the call database FILE\n";

// Faults are reported after the list has gone to Out, so whoever reads the list learns from the
// exit status whether it is whole.
constexpr char kDumpUsage[] =
    "  vistrum-calldb dump FILE\n"
    "                        write the call database FILE as a call list on stdout\n";

// The format names stand here, in FormatOption's error text and in what ParseStationFormat
// accepts; a new format has to reach all three.
constexpr char kInputsNote[] =
    "Inputs of any format, mixed, each told by its content: a call list\n"
    "(CALL,LOCATOR1[,LOCATOR2] a line), a call history (!!Order!!,Call,Loc1,...),\n"
    "an ADIF log (.adi), an ADX log (.adx), an EDI contest log ([REG1TEST;1]), a\n"
    "call database (ours, or another builder's 38-byte records); UTF-16 text with\n"
    "its byte-order mark is read as UTF-8.\n"
    "  --format list|history|adif|adx|edi|db   read the INPUTs after it as that format\n"
    "                                      (auto: by their content again)\n"
    "  -o, --output OUTPUT  the database to write; it is replaced only by a whole\n"
    "                       new file, and only when it is a Vistrum call database\n"
    "  --force              replace OUTPUT even when it is not one\n"
    "  --strict             write nothing when any input has a problem\n"
    "  --no-wait            fail at once when another build of OUTPUT is running\n"
    "                       (without it, build waits for that one to finish)\n"
    "The form 'build LIST OUT' is gone: write 'build -o OUT LIST'.\n";

// By this rule a call seen 40 times at one locator needs 4 sightings at another to confirm that
// one; up to 20 sightings of the most-seen locator, the minimum of 2 decides. The build and why
// rows must share this one array: ToolUsage tells repeated notes by their address, so an equal
// copy would be printed twice.
constexpr char kMergeNote[] =
    "Locators: every QSO of a log is one sighting of its call at its locator; a\n"
    "list line, a history row, a database record and an EDI log's own station\n"
    "assert theirs. A locator is confirmed when asserted, or seen in 2 QSOs or\n"
    "more and in at least a tenth as many as the call's most-seen one. In order\n"
    "(later inputs first; within an input the newest QSO first, then file order)\n"
    "the first locator is the first confirmed one (or the first, when none is),\n"
    "the second the next confirmed one; a square under a confirmed 6-character\n"
    "locator is dropped. KN16NH in 40 QSOs and KN17NH in one give KN16NH alone.\n";

// Status 1 means something else for why than for the other commands, so its row lists this note in
// place of kExitNote.
constexpr char kWhyExitNote[] =
    "Exit status of why: 0 every CALL is in the inputs, 1 one is in none, 2 bad\n"
    "usage or an input that cannot be read. Problems in the inputs are build's\n"
    "to show, not why's.\n";

constexpr char kExitNote[] =
    "Exit status: build 0 written, 1 written with lines skipped, 2 nothing\n"
    "written; check and dump 0 no fault, 1 faults (dump: the list would not\n"
    "build back to the same file); 2 bad usage, unreadable or unwritable files.\n";

// RunTool and the progress line take the name from here, but the usage texts and main's
// out-of-memory message spell it out themselves and must be changed with it.
constexpr const char kProgram[] = "vistrum-calldb";

// A progress line on stderr for long runs, only on a terminal: it appears
// after a second and is rewritten at most five times a second.
class ProgressLine {
 public:
  // last_ starts at the clock's epoch, so the first line waits for the one-second limit alone.
  ProgressLine() : terminal_(::isatty(2) == 1), start_(Clock::now()) {}
  // Build relies on this to erase the line: it returns RunBuild's status directly, without a Clear
  // of its own.
  ~ProgressLine() { Clear(); }

  void Show(std::string_view stage, std::uint64_t done, std::uint64_t total) {
    if (!terminal_) return;
    const Clock::time_point now = Clock::now();
    // Both limits must have passed. Calls at 0.9, 1.0, 1.1 and 1.25 s after the start draw at 1.0
    // and 1.25: the first is too early, the third comes 100 ms after a drawn line. Held-back calls
    // return before any text is made.
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const std::string shown = vistrum::EscapedText(stage);  // "reading NAME"
    // A total of 0 stands for an unknown size: there is no percentage to divide for, so the amount
    // done is shown in units of 2^20 bytes (5242880 gives 5 MB).
    if (total == 0) {
      // "\r" goes back to the first column and "\033[K" erases to the end of the line, so a
      // shorter text leaves no tail of a longer one. Without a newline the next call writes over
      // the same line.
      std::fprintf(stderr, "\r\033[K%s: %s %llu MB", kProgram, shown.c_str(),
                   static_cast<unsigned long long>(done >> 20));
    } else {
      // A done beyond total is cut to 100 %. Multiplying before dividing keeps the integer result
      // useful: 350 of 1000 gives 35, where dividing first would give 0.
      const unsigned percent = static_cast<unsigned>(std::min<std::uint64_t>(done, total) * 100 / total);
      std::fprintf(stderr, "\r\033[K%s: %s %3u%%", kProgram, shown.c_str(), percent);
    }
    shown_ = true;
  }
  // Writes nothing unless a line is on the screen, so it may be called repeatedly, and a
  // redirected stderr gets no escape codes, because shown_ is set only past the terminal check in
  // Show.
  void Clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
  }
  // The returned function holds a pointer to this object, which must outlive it; the commands keep
  // their ProgressLine as a local for the whole run.
  vistrum::CallDbProgress Callback() {
    return [this](std::string_view stage, std::uint64_t done, std::uint64_t total) { Show(stage, done, total); };
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool terminal_;
  Clock::time_point start_, last_;
  bool shown_ = false;
};

void Say(ProgressLine& progress, const std::string& line) {
  // Without this the message would be appended to the progress text still standing on the terminal
  // line.
  progress.Clear();
  Error(line, 0);
}

void ReportFaults(const std::string& name, const vistrum::ProblemList& faults) {
  const std::vector<vistrum::Problem> shown = faults.Shown();
  for (const vistrum::Problem& p : shown) Error(vistrum::PlaceText(name, p.where) + ": " + p.message, 0);
  // The list may hold fewer problems than it counted: with 1500 counted and 100 shown, the last
  // line speaks of 1400 more. The comparison also keeps the subtraction from going below zero.
  if (faults.Count() > shown.size()) {
    Error(name + ": and " + vistrum::Counted(faults.Count() - shown.size(), "more fault") + " not shown", 0);
  }
}

// A --format, which applies to the INPUTs after it: -1, or the usage
// error's status.
int FormatOption(const std::string& value, bool& forced, vistrum::StationFormat& format) {
  // "auto" is handled here and not by ParseStationFormat; format keeps its former value, and
  // forced tells that it is no longer the user's choice.
  if (value == "auto") {
    forced = false;
  } else if (vistrum::ParseStationFormat(value, format)) {
    forced = true;
  } else {
    return UsageError("unknown format " + vistrum::Quoted(value) +
                      "; the formats are list, history, adif, adx, edi, db and auto");
  }
  // Callers go on only for a negative result, so -1 must stay distinct from any status UsageError
  // returns.
  return -1;
}

int Build(const Arguments& args) {
  vistrum::BuildRequest request;
  bool forced = false, haveOutput = false;
  vistrum::StationFormat format = vistrum::StationFormat::kList;
  // The order of the items matters: "a --format adif b --format auto c" leaves a and c to be told
  // by content and forces ADIF on b, because each input takes the state as it is when its word
  // comes up.
  for (const Arguments::Item& item : args.items) {
    if (item.option.empty()) {
      request.inputs.push_back({item.value, forced, format});
    } else if (item.option == "--force") {
      request.force = true;
    } else if (item.option == "--strict") {
      request.strict = true;
    } else if (item.option == "--no-wait") {
      request.noWait = true;
    } else if (item.option == "--format") {
      if (const int status = FormatOption(item.value, forced, format); status >= 0) return status;
    } else if (item.option == "--output") {
      // A second -o is refused even with the same name, whereas Arguments::Value would quietly
      // take the last one.
      if (haveOutput) return UsageError("-o is given twice");
      if (item.value.empty() || item.value == "-") return UsageError("-o needs a file name (the database is no stream)");
      request.output = item.value;
      haveOutput = true;
    }
  }
  // Checked after the loop, since -o may stand behind the inputs.
  if (!haveOutput) {
    // Two words without -o look like the old form, so "build LIST OUT" is answered with the
    // command turned round: the second word becomes the output.
    if (request.inputs.size() == 2) {
      return UsageError("build needs -o OUTPUT; the form 'build LIST OUT' is gone: write 'build -o " +
                        request.inputs[1].path + " " + request.inputs[0].path + "'");
    }
    return UsageError("build needs -o OUTPUT");
  }
  if (request.inputs.empty()) return UsageError("build needs at least one INPUT");

  ProgressLine progress;
  return vistrum::RunBuild(
      request, [&](const std::string& line) { Say(progress, line); }, progress.Callback());
}

// vistrum-calldb why CALL[,CALL...] INPUT...: the first word names the
// calls (a comma is in no call sign), the rest are inputs as for build.
int Why(const Arguments& args) {
  vistrum::WhyRequest request;
  bool forced = false, haveCalls = false;
  vistrum::StationFormat format = vistrum::StationFormat::kList;
  for (const Arguments::Item& item : args.items) {
    // --format is the one option in why's row, so whatever else arrives is a word. Another option
    // added to the row needs its own branch before the next one, or its value would be taken for
    // the calls or an input.
    if (item.option == "--format") {
      if (const int status = FormatOption(item.value, forced, format); status >= 0) return status;
    } else if (!haveCalls) {
      haveCalls = true;
      std::string_view calls = item.value;
      // "A, B,,C" given as one word yields A, B and C: blanks are trimmed and empty pieces
      // skipped. After a trailing comma, substr starts exactly at the end and gives an empty view,
      // which ends the loop.
      while (!calls.empty()) {
        const std::size_t comma = calls.find(',');
        const std::string_view call = vistrum::TrimBlanks(calls.substr(0, comma));
        if (!call.empty()) request.calls.emplace_back(call);
        calls = comma == std::string_view::npos ? std::string_view() : calls.substr(comma + 1);
      }
      // Reached with a word such as "," or an empty one, which names no call.
      if (request.calls.empty()) return UsageError("why needs a CALL");
    } else {
      request.inputs.push_back({item.value, forced, format});
    }
  }
  if (!haveCalls) return UsageError("why needs a CALL and at least one INPUT");
  if (request.inputs.empty()) return UsageError("why needs at least one INPUT after the CALL");
  ProgressLine progress;
  const int status = vistrum::RunWhy(
      request, [&](const std::string& line) { Say(progress, line); },
      [](std::string_view text) { Out::Write(text); }, progress.Callback());
  progress.Clear();
  return status;
}

// The single FILE argument of check and dump, or the usage error's status.
int OneFile(const char* command, const Arguments& args, std::string& file) {
  if (args.words.size() != 1) return UsageError(std::string(command) + " needs one FILE");
  file = args.words[0];
  return -1;
}

int Check(const Arguments& args) {
  std::string file;
  if (const int status = OneFile("check", args, file); status >= 0) return status;
  ProgressLine progress;
  const vistrum::CallFileReport report = vistrum::CheckCallFile(file, progress.Callback());
  progress.Clear();
  if (!report.io) return Error(report.io.reason(), 2);
  ReportFaults(file, report.faults);
  // One record is not counted as a station, so 501 records make 500 stations. An empty file is set
  // apart because 0 - 1 would wrap to a huge number.
  const std::uint64_t stations = report.records == 0 ? 0 : report.records - 1;
  Out::Write(vistrum::EscapedText(file) + ": " + vistrum::Counted(stations, "station") + ", " +
             vistrum::Counted(report.faults.Count(), "fault") + "\n");
  return report.faults.Count() == 0 ? 0 : 1;
}

int Dump(const Arguments& args) {
  std::string file;
  if (const int status = OneFile("dump", args, file); status >= 0) return status;
  ProgressLine progress;
  const vistrum::CallFileReport report =
      vistrum::DumpCallFile(file, [](std::string_view text) { Out::Write(text); }, progress.Callback());
  // The list is pushed out before any fault is reported, so that the two keep their order where
  // both reach the same terminal.
  Out::Flush();
  progress.Clear();
  if (!report.io) return Error(report.io.reason(), 2);
  ReportFaults(file, report.faults);
  return report.faults.Count() == 0 ? 0 : 1;
}

// To add a command: one row here (name, one-line summary, usage text, the
// notes its --help prints, its options, whether its option problems are
// prefixed "NAME: ", and its run function). --help, COMMAND --help and the
// dispatch come from this table alone.
const std::vector<Command> kCommands = {
    {"build", "build a call database from station data", kBuildUsage, {kInputsNote, kMergeNote, kExitNote},
     {{"output", 'o', true}, {"force", 0, false}, {"strict", 0, false}, {"no-wait", 0, false}, {"format", 0, true}},
     false, Build},
    {"why", "tell which locators build gives a call, and why", kWhyUsage, {kMergeNote, kWhyExitNote},
     {{"format", 0, true}}, false, Why},
    {"check", "report every fault of a call database", kCheckUsage, {kExitNote}, {}, false, Check},
    {"dump", "write a call database as a call list", kDumpUsage, {kExitNote}, {}, false, Dump},
};

}  // namespace
}  // namespace cli

int main(int argc, char** argv) {
  // This covers what runs inside main; kCommands is built before main starts, outside this block.
  try {
    return cli::RunTool(cli::kProgram, cli::kCommands, argc, argv);
  } catch (const std::bad_alloc&) {
    // Nothing has been written: the database only ever is when complete.
    std::fputs("vistrum-calldb: out of memory; nothing written\n", stderr);
    return 2;
  }
}
