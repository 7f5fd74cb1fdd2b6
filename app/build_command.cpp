// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/build_command.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "app/calldb_progress.hpp"
#include "app/cli_common.hpp"
#include "app/cli_notes.hpp"
#include "calldb/problem_list.hpp"
#include "files/byte_source.hpp"
#include "files/file_replace.hpp"
#include "files/owned_fd.hpp"
#include "files/regular_file.hpp"
#include "stations/builder.hpp"
#include "stations/station_format.hpp"
#include "text/text.hpp"

namespace cli {

using namespace vistrum;

namespace {

constexpr char kBuildUsage[] =
    "  vistrum-calldb build -o OUTPUT [--force] [--strict] [--no-wait] [--keep-going]\n"
    "                       [--format F] INPUT...\n"
    "                        build the call database OUTPUT from the station\n"
    "                        data in the INPUTs (- for standard input)\n";

constexpr char kStandardInput[] = "standard input";

// A file by device and inode: the same file under any name.
struct FileId {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

FileId IdOf(const struct stat& st) { return FileId{true, st.st_dev, st.st_ino}; }

// Hands another source's blocks on, reporting the bytes read so far.
class ProgressSource : public ByteSource {
 public:
  ProgressSource(ByteSource& inner, std::string stage, std::uint64_t total, const CallDbProgress& progress)
      : inner_(inner), stage_(std::move(stage)), total_(total), progress_(progress) {}

  FileResult Next(std::string_view& block) override {
    FileResult read = inner_.Next(block);
    done_ += block.size();
    if (progress_) progress_(stage_, done_, total_);
    return read;
  }
  const std::string& Name() const override { return inner_.Name(); }

 private:
  ByteSource& inner_;
  std::string stage_;
  std::uint64_t total_, done_ = 0;
  const CallDbProgress& progress_;
};

std::string NameOf(const BuildInput& input) { return input.path == "-" ? kStandardInput : input.path; }

// Step 1: OUTPUT can be written, as far as can be told before any input
// is read: its folder (that of the file a link points to, into `folder`)
// exists and may be written, and it is missing or a regular file that may
// be written.
FileResult OutputCanBeWritten(const std::string& output, std::string& folder) {
  std::string path = output;
  struct stat st;
  if (::lstat(output.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(output.c_str(), resolved) != nullptr) path = resolved;
  }
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return FileResult::Failure("cannot write " + output + ": " + NotRegularFile("it", st.st_mode));
    // As ReplaceFile judges it: no write bit is read-only for everyone.
    if ((st.st_mode & 0222) == 0) return FileResult::Failure("cannot write " + output + ": it is read-only");
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      return FileResult::Failure("cannot write " + output + ": " + std::strerror(errno));
    }
  }
  const std::size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::stat(folder.c_str(), &st) != 0) {
    return FileResult::Failure("cannot write " + output + ": the folder " + folder +
                               (errno == ENOENT ? " does not exist" : ": " + std::string(std::strerror(errno))));
  }
  if (!S_ISDIR(st.st_mode)) return FileResult::Failure("cannot write " + output + ": " + folder + " is not a folder");
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return FileResult::Failure("cannot write " + output + ": the folder " + folder + " is not writable (" +
                               std::strerror(errno) + ")");
  }
  return {};
}

// Step 2: the advisory lock (flock) on OUTPUT that one build holds from
// before it reads its inputs until the new file is in place, so that two
// builds of one output run one after the other. ReplaceFile puts a new
// file under the name, so a build that waited finds the lock it got on the
// old file and locks the new one. While OUTPUT is missing there is no file
// to lock: its folder is locked instead (builds of new files in one folder
// then wait for one another), and the file once it is there.
class OutputLock {
 public:
  OutputLock() = default;
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

  // Takes the lock on the regular file `path` in `folder`. Waits for
  // another holder, calling `waiting` once first, unless `noWait`.
  FileResult Take(const std::string& path, const std::string& folder, bool noWait,
                  const std::function<void()>& waiting) {
    bool said = false;
    const auto lock = [&](int fd) -> FileResult {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
      if (errno != EWOULDBLOCK) return FileResult::Failure("cannot lock " + path + ": " + std::strerror(errno));
      if (noWait) return FileResult::Failure("another build of " + path + " is running; not waiting (--no-wait)");
      if (!said && waiting) waiting();
      said = true;
      while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return FileResult::Failure("cannot lock " + path + ": " + std::strerror(errno));
      }
      return {};
    };
    for (;;) {
      const RegularFileOpening opening = OpenRegularFileForReading(path);
      if (!opening && !opening.found && opening.error == ENOENT) {
        if (folderFd_.Get() >= 0) return {};  // missing, and no other build can make it meanwhile
        folderFd_.Reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folderFd_.Get() < 0) return {};  // a folder that cannot be read: no lock, as before
        if (FileResult locked = lock(folderFd_.Get()); !locked) return locked;
        continue;
      }
      if (!opening) return opening.Failure(path);
      fd_.Reset(opening.fd);
      locked_ = opening.st;
      if (FileResult locked = lock(fd_.Get()); !locked) return locked;
      // The file locked must still be the one under the name.
      struct stat now;
      if (::stat(path.c_str(), &now) == 0 && now.st_dev == locked_.st_dev && now.st_ino == locked_.st_ino) return {};
      fd_.Reset();
    }
  }

  // The file locked, open for reading (its record 0 tells whether it is a
  // database), or -1 when OUTPUT is missing.
  int Fd() const { return fd_.Get(); }
  const struct stat& Stat() const { return locked_; }

 private:
  OwnedFd folderFd_;
  OwnedFd fd_;  // after folderFd_, so that the file's lock goes first
  struct stat locked_ {};
};

// Step 3: whether OUTPUT, locked, may be replaced: when it is missing, when
// `force`, or when its record 0 is a Vistrum database header.
bool OutputMayBeReplaced(const BuildRequest& request, const OutputLock& lock,
                         const std::function<void(const std::string&)>& say) {
  if (lock.Fd() < 0 || request.force) return true;
  CallRecord header;
  std::size_t got = 0;
  while (got < kCallRecordSize) {
    const ssize_t n = ::pread(lock.Fd(), reinterpret_cast<char*>(&header) + got, kCallRecordSize - got,
                              static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      say("cannot read " + request.output + ": " + std::strerror(errno));
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::uint64_t stations = 0;
  if (got == kCallRecordSize && ReadCallDbHeader(header, stations)) return true;
  say(request.output + " is not a Vistrum call database; it is replaced only with --force");
  return false;
}

FileResult WriteDatabase(const std::string& path, const std::vector<CallRecord>& records,
                         const CallDbProgress& progress) {
  const std::string_view bytes(reinterpret_cast<const char*>(records.data()), records.size() * kCallRecordSize);
  return ReplaceFile(path, bytes, [&](std::uint64_t done, std::uint64_t total) {
    if (progress) progress("writing", done, total);
  });
}

// "a call list", "an ADIF log", ...: the format as a noun for a message.
std::string FormatNoun(StationFormat format) {
  switch (format) {
    case StationFormat::kAdif: return "an ADIF log";
    case StationFormat::kAdx: return "an ADX log";
    case StationFormat::kEdi: return "an EDI log";
    case StationFormat::kDatabase: return "a Vistrum database";
    case StationFormat::kHistory: return "a call history";
    case StationFormat::kList: break;
  }
  return "a call list";
}

// The summary line of one input, after its name: what was read, what it
// gave, what was left out and why it gave no station.
std::string SummaryLine(StationFormat format, const ReaderSummary& read, const DatabaseBuilder::InputCounts& counts,
                        const ProblemList& found) {
  const std::string_view items = StationItemsName(format);  // a plural: "QSOs"
  std::string line = std::string(StationFormatName(format)) + ", " +
                     Counted(read.items, items.substr(0, items.size() - 1), items);
  const std::uint64_t leftOut = std::min(read.leftOut, found.Errors());
  const std::uint64_t skipped = found.Errors() - leftOut;
  if (counts.stations == 0) {
    if (read.items != 0 && skipped >= read.items) {
      line += ", all skipped";
    } else if (read.items != 0 && IsLogFormat(format)) {
      line += ", none with a locator";
    } else if (skipped != 0) {
      line += ", " + GroupedNumber(skipped) + " skipped";
    }
    line += ": no station";
  } else {
    if (format != StationFormat::kDatabase) line += ", " + Counted(counts.stations, "station");
    if (counts.withoutLocator != 0) line += " (" + GroupedNumber(counts.withoutLocator) + " without a locator)";
    if (skipped != 0) line += ", " + GroupedNumber(skipped) + " skipped";
  }
  if (leftOut != 0) line += ", " + Counted(leftOut, "locator") + " left out";
  if (found.Warnings() != 0) line += ", " + Counted(found.Warnings(), "warning");
  if (read.items >= 2 && read.nonCalls * 2 > read.items) {
    line += "; most of its " + std::string(items) + " hold no call sign: probably not " + FormatNoun(format);
  }
  return line;
}

// An input opened: its source, its size when known, and its file.
struct OpenedInput {
  std::unique_ptr<FdSource> source;
  FileId id;
  std::uint64_t total = 0;
  bool sized = false;
};

FileResult OpenStationInput(const BuildInput& input, OpenedInput& opened) {
  struct stat st;
  if (input.path == "-") {
    opened.source = std::make_unique<FdSource>(0, kStandardInput);
    if (::fstat(0, &st) == 0) {
      opened.id = IdOf(st);
      if (S_ISREG(st.st_mode)) {
        opened.total = static_cast<std::uint64_t>(st.st_size);
        opened.sized = true;
      }
    }
    return {};
  }
  if (FileResult open = OpenRegularFile(input.path, opened.source); !open) return open;
  if (::fstat(opened.source->Fd(), &st) == 0) {
    opened.id = IdOf(st);
    opened.total = static_cast<std::uint64_t>(st.st_size);
    opened.sized = true;
  }
  return {};
}

// The format of an input peeked (UTF-16 text decoded): forced, a database
// by its shape, or told by its content. A binary file that is none is no
// station data: `format` is then left alone and false returned.
bool FormatOf(const BuildInput& input, StationInput& in, std::uint64_t size, StationFormat& format) {
  if (input.forced) {
    format = input.format;
    return true;
  }
  if (!in.Decoding() && LooksLikeDatabase(in.RawHead(), size)) {
    format = StationFormat::kDatabase;
    return true;
  }
  if (LooksBinary(in.Head())) return false;
  format = DetectStationFormat(in.Head(), in.Decoding() ? kUnknownSize : size);
  return true;
}

// The problems of an input as build shows them: the first kProblemsKept,
// then a count.
void ShowProblems(const std::string& name, const ProblemList& found,
                  const std::function<void(const std::string&)>& say) {
  const std::vector<Problem> shown = found.Shown();
  for (const Problem& p : shown) say(PlaceText(name, p.where) + ": " + p.message);
  if (found.Count() > shown.size()) {
    say(name + ": and " + Counted(found.Count() - shown.size(), "more problem") + " not shown");
  }
}

}  // namespace

int ReadStationInput(const BuildInput& input, const InputPlan& plan, DatabaseBuilder& builder,
                     const std::function<void(const std::string&)>& say, const CallDbProgress& progress,
                     InputOutcome& outcome) {
  const std::string name = NameOf(input);
  OpenedInput opened;
  if (FileResult open = OpenStationInput(input, opened); !open) {
    say(open.reason());
    return kBuildNotWritten;
  }
  const std::uint64_t size = opened.sized ? opened.total : kUnknownSize;
  ProgressSource counted(*opened.source, "reading " + name, opened.total, progress);
  // UTF-16 text is read as UTF-8; a database is never decoded, whatever
  // its free record 0 begins with.
  StationInput in(counted);
  if (FileResult head = in.Peek(size, input.forced ? &input.format : nullptr); !head) {
    say(head.reason());
    return kBuildNotWritten;
  }
  StationFormat format = StationFormat::kList;
  if (!FormatOf(input, in, size, format)) {
    outcome.name = name;
    outcome.notStationData = true;
    outcome.summary = name + " is a binary file, not station data (no call list, call history, ADIF, ADX or EDI "
                             "log, nor a call database); --format FORMAT before it reads it as one";
    return kBuildNotWritten;
  }
  // The output is read whole before it is replaced, but only a database
  // by its content may be both: a list or log read as one would be lost.
  const bool isOutput = plan.outputKnown && opened.id.known && opened.id.device == plan.outputDevice &&
                        opened.id.inode == plan.outputInode;
  if (isOutput && (format != StationFormat::kDatabase || !LooksLikeDatabase(in.RawHead(), size))) {
    say(name + " is the output too; only a Vistrum call database may be both");
    return kBuildNotWritten;
  }

  ProblemList found;
  builder.BeginInput(InputKindOf(format), found);
  const ReaderSummary read = ReadStations(format, in.Source(), builder);
  const DatabaseBuilder::InputCounts counts = builder.EndInput();
  ShowProblems(name, found, say);
  if (!read.read) {
    say(read.read.reason());
    return kBuildNotWritten;
  }
  outcome.name = name;
  outcome.format = format;
  outcome.errors = found.Errors();
  outcome.warnings = found.Warnings();
  outcome.problems = found.Count();
  outcome.summary = name + ": " + SummaryLine(format, read, counts, found);
  return kBuildClean;
}

int RunBuild(const BuildRequest& request, const std::function<void(const std::string&)>& say,
             const CallDbProgress& progress) {
  std::string folder;
  if (FileResult writable = OutputCanBeWritten(request.output, folder); !writable) {
    say(writable.reason());
    return kBuildNotWritten;
  }
  OutputLock lock;
  if (FileResult locked = lock.Take(request.output, folder, request.noWait,
                                    [&] { say("waiting for another build of " + request.output + " to finish"); });
      !locked) {
    say(locked.reason());
    return kBuildNotWritten;
  }
  if (!OutputMayBeReplaced(request, lock, say)) return kBuildNotWritten;
  InputPlan plan;
  plan.outputKnown = lock.Fd() >= 0;
  plan.outputDevice = lock.Stat().st_dev;
  plan.outputInode = lock.Stat().st_ino;

  if (!InputsCanBeOpened(request.inputs, say)) return kBuildNotWritten;

  // The inputs in turn.
  DatabaseBuilder builder;
  std::uint64_t errors = 0, problems = 0;
  for (const BuildInput& input : request.inputs) {
    InputOutcome outcome;
    if (const int status = ReadStationInput(input, plan, builder, say, progress, outcome); status != kBuildClean) {
      // An input that is no station data ends the build, unless the user
      // asked to leave such inputs out.
      if (!outcome.notStationData) return status;
      if (!request.keepGoing) {
        say(outcome.summary + "; --keep-going leaves it out");
        return status;
      }
      say(outcome.summary + ": left out (--keep-going)");
      ++errors;
      ++problems;
      continue;
    }
    say(outcome.summary);
    errors += outcome.errors;
    problems += outcome.problems;
  }

  if (request.strict && problems != 0) {
    say(Counted(problems, "problem") + " in the inputs; " + request.output + " not written (--strict)");
    return kBuildNotWritten;
  }
  std::vector<CallRecord> records = builder.Records();
  if (records.size() < 2) {
    say("no stations in the inputs; " + request.output + " not written");
    return kBuildNotWritten;
  }
  // The database, whole or not at all.
  if (FileResult written = WriteDatabase(request.output, records, progress); !written) {
    say(written.reason());
    return kBuildNotWritten;
  }
  say(request.output + ": " + Counted(records.size() - 1, "station") + " written");
  if (const std::uint64_t left = builder.UnconfirmedLeftOut(); left != 0) {
    say(Counted(left, "locator") + " seen once or rarely left out; vistrum-calldb why CALL INPUT... tells");
  }
  return errors != 0 ? kBuildSkipped : kBuildClean;
}

bool InputsCanBeOpened(const std::vector<BuildInput>& inputs, const std::function<void(const std::string&)>& say) {
  bool unreadable = false, standardInput = false;
  for (const BuildInput& input : inputs) {
    if (input.path == "-") {
      if (standardInput) {
        say("standard input is given twice");
        unreadable = true;
      }
      standardInput = true;
      continue;
    }
    std::unique_ptr<FdSource> source;
    if (FileResult opened = OpenRegularFile(input.path, source); !opened) {
      say(opened.reason());
      unreadable = true;
    }
  }
  return !unreadable;
}

void InputsAsGiven::Format(const std::string& value) {
  if (!problem.empty()) return;
  if (value == "auto") {
    forced_ = false;
  } else if (ParseStationFormat(value, format_)) {
    forced_ = true;
  } else {
    problem = "unknown format " + Quoted(value) + "; the formats are list, history, adif, adx, edi, db and auto";
  }
}

void InputsAsGiven::Input(const std::string& path) {
  if (problem.empty()) inputs.push_back({path, forced_, format_});
}

namespace {

// The options of build as given, in order.
struct BuildOptions : InputsAsGiven {
  std::optional<std::string> output;
  bool force = false, strict = false, noWait = false, keepGoing = false;
};

void BuildOutput(BuildOptions& o, const std::string& value) {
  if (!o.problem.empty()) return;
  if (o.output) {
    o.problem = "-o is given twice";
  } else if (value.empty() || value == "-") {
    o.problem = "-o needs a file name (the database is no stream)";
  }
  o.output = value;
}

int RunBuildCommand(const BuildOptions& o) {
  if (!o.problem.empty()) return UsageError(o.problem);
  if (!o.output) {
    if (o.inputs.size() == 2) {
      return UsageError("build needs -o OUTPUT; the form 'build LIST OUT' is gone: write 'build -o " +
                        o.inputs[1].path + " " + o.inputs[0].path + "'");
    }
    return UsageError("build needs -o OUTPUT");
  }
  if (o.inputs.empty()) return UsageError("build needs at least one INPUT");
  BuildRequest request;
  request.output = *o.output;
  request.inputs = o.inputs;
  request.force = o.force;
  request.strict = o.strict;
  request.noWait = o.noWait;
  request.keepGoing = o.keepGoing;
  ProgressLine progress;
  return RunBuild(
      request, [&](const std::string& line) { progress.Say(line); }, progress.Callback());
}

}  // namespace

Command BuildCommand() {
  using O = BuildOptions;
  return MakeCommand<O>({"build", "build a call database from station data", kBuildUsage,
                         {kInputsNote, kMergeNote, kCalldbExitNote}, false},
                        {InOrder<O>("output", true, BuildOutput, 'o'), Flag("force", &O::force),
                         Flag("strict", &O::strict), Flag("no-wait", &O::noWait),
                         Flag("keep-going", &O::keepGoing),
                         InOrder<O>("format", true, [](O& o, const std::string& v) { o.Format(v); })},
                        RunBuildCommand, [](O& o, const std::string& word) { o.Input(word); });
}

}  // namespace cli
