// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/build_command.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "calldb/problem_list.hpp"
#include "files/byte_source.hpp"
#include "files/file_replace.hpp"
#include "stations/builder.hpp"
#include "stations/station_format.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

constexpr char kStandardInput[] = "standard input";

// A file by device and inode: the same file under any name.
struct FileId {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId& o) const { return known && o.known && device == o.device && inode == o.inode; }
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

// Step 1: whether OUTPUT may be replaced. Records its identity for the
// same-file rule. An output that is missing, or that exists but is not a
// regular file, is left to ReplaceFile, which creates the one and refuses
// the other.
bool OutputMayBeReplaced(const BuildRequest& request, FileId& id, const std::function<void(const std::string&)>& say) {
  struct stat st;
  if (::stat(request.output.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  id = IdOf(st);
  if (request.force) return true;
  bool ours = false;
  std::unique_ptr<FdSource> file;
  if (OpenRegularFile(request.output, file)) {
    RecordStream records(*file);
    CallRecord header;
    std::uint64_t stations = 0;
    ours = records.Next(header) && ReadCallDbHeader(header, stations);
  }
  if (!ours) say(request.output + " is not a Vistrum call database; it is replaced only with --force");
  return ours;
}

FileResult WriteDatabase(const std::string& path, const std::vector<CallRecord>& records,
                         const CallDbProgress& progress) {
  const std::string_view bytes(reinterpret_cast<const char*>(records.data()), records.size() * kCallRecordSize);
  return ReplaceFile(path, bytes, [&](std::uint64_t done, std::uint64_t total) {
    if (progress) progress("writing", done, total);
  });
}

}  // namespace

int RunBuild(const BuildRequest& request, const std::function<void(const std::string&)>& say,
             const CallDbProgress& progress) {
  FileId outputId;
  if (!OutputMayBeReplaced(request, outputId, say)) return kBuildNotWritten;

  // Step 2: every input can be opened, before any is read.
  bool unreadable = false, standardInput = false;
  for (const BuildInput& input : request.inputs) {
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
  if (unreadable) return kBuildNotWritten;

  // Step 3: the inputs in turn.
  DatabaseBuilder builder;
  std::uint64_t errors = 0, problems = 0;
  for (const BuildInput& input : request.inputs) {
    const std::string name = NameOf(input);
    std::unique_ptr<FdSource> source;
    struct stat st;
    FileId id;
    std::uint64_t total = 0;
    if (input.path == "-") {
      source = std::make_unique<FdSource>(0, kStandardInput);
      if (::fstat(0, &st) == 0) {
        id = IdOf(st);
        if (S_ISREG(st.st_mode)) total = static_cast<std::uint64_t>(st.st_size);
      }
    } else {
      if (FileResult opened = OpenRegularFile(input.path, source); !opened) {
        say(opened.reason());
        return kBuildNotWritten;
      }
      if (::fstat(source->Fd(), &st) == 0) {
        id = IdOf(st);
        total = static_cast<std::uint64_t>(st.st_size);
      }
    }
    ProgressSource counted(*source, "reading " + name, total, progress);
    PeekedSource peeked(counted);
    const bool isOutput = id == outputId;
    StationFormat format = input.format, detected = input.format;
    if (!input.forced || isOutput) {
      if (FileResult head = peeked.Peek(); !head) {
        say(head.reason());
        return kBuildNotWritten;
      }
      detected = DetectStationFormat(peeked.Head());
      if (!input.forced) format = detected;
    }
    // The output is read whole before it is replaced, but only a database
    // by its content may be both: a list or log read as one would be lost.
    if (isOutput && (format != StationFormat::kDatabase || detected != StationFormat::kDatabase)) {
      say(name + " is the output too; only a Vistrum call database may be both");
      return kBuildNotWritten;
    }

    ProblemList found;
    builder.BeginInput(InputKindOf(format), found);
    const ReaderSummary read = ReadStations(format, peeked, builder);
    const DatabaseBuilder::InputCounts counts = builder.EndInput();
    const std::vector<Problem> shown = found.Shown();
    for (const Problem& p : shown) say(PlaceText(name, p.where) + ": " + p.message);
    if (found.Count() > shown.size()) say(name + ": and " + Counted(found.Count() - shown.size(), "more problem") + " not shown");
    if (!read.read) {
      say(read.read.reason());
      return kBuildNotWritten;
    }
    const std::string_view items = StationItemsName(format);  // a plural: "QSOs"
    std::string summary = name + ": " + StationFormatName(format) + ", " +
                          Counted(read.items, items.substr(0, items.size() - 1), items);
    if (format != StationFormat::kDatabase) summary += ", " + Counted(counts.stations, "station");
    if (found.Errors() != 0) summary += ", " + GroupedNumber(found.Errors()) + " skipped";
    if (found.Warnings() != 0) summary += ", " + Counted(found.Warnings(), "warning");
    say(summary);
    errors += found.Errors();
    problems += found.Count();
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
  // Step 4.
  if (FileResult written = WriteDatabase(request.output, records, progress); !written) {
    say(written.reason());
    return kBuildNotWritten;
  }
  say(request.output + ": " + Counted(records.size() - 1, "station") + " written");
  return errors != 0 ? kBuildSkipped : kBuildClean;
}

}  // namespace vistrum
