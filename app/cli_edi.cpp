// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli edi: ADIF logs in, one EDI log per band out, each written
// whole through ReplaceFile.

#include "app/cli_edi.hpp"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_common.hpp"
#include "calldb/problem_list.hpp"
#include "contest/contest_rules.hpp"
#include "edi/edi_log.hpp"
#include "export/country_table.hpp"
#include "export/edi_export.hpp"
#include "files/byte_source.hpp"
#include "files/file_replace.hpp"
#include "stations/station_format.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

// Turns ADIF or ADX logs into one EDI file per band, in stages that run in a fixed order: options
// become an export request, the country table is read, each LOG is fed to the exporter, the
// exporter builds the band logs, and these are written. A stage that fails returns its exit status
// and the later ones never run, so a bad option or an unreadable log stops the run before an
// output file is touched. Problems with single QSOs do not stop it; they are printed and counted
// by one shared sink, whose count decides between status 0 and 1.
constexpr char kEdiUsage[] =
    "  vistrum-cli edi [--rules FILE] [--from TIME --to TIME] [--band BAND]\n"
    "                  [--call CALL] [--wwl LOCATOR] [--set KEY=VALUE]... [--cty FILE]\n"
    "                  -o OUT LOG...\n"
    "                        EDI (REG1TEST) contest logs from ADIF or ADX logs, one\n"
    "                        file per band, every QSO's points and claim computed\n";

// The path of the default country table is spelled out in this text, while ReadCountries takes it
// from vistrum::kCountryTablePath; change the two together.
constexpr char kEdiNote[] =
    "edi takes the QSOs of the period (the rules file's, or --from/--to as\n"
    "\"YYYY-MM-DD HH:MM\" UTC, start included, end excluded) on the band asked\n"
    "(--band 144, \"144 MHz\" or 2m) or on every VHF band, one file each: %b in\n"
    "OUT is the band (contest-%b.edi gives contest-144MHz.edi, contest-1.3GHz.edi).\n"
    "PCall is --call, else the logs' STATION_CALLSIGN or OPERATOR; PWWLo --wwl,\n"
    "else the most frequent MY_GRIDSQUARE (QSOs made elsewhere are left out and\n"
    "named; so are QSOs whose MY_GRIDSQUARE is no 6- or 8-character locator).\n"
    "--set KEY=VALUE gives any other header line (PSect, MOpe1, SAnte...). Every\n"
    "header value, from the logs, the options or the rules, is checked first: PCall\n"
    "a call sign, no control byte, no line longer than an EDI reader reads.\n"
    "Countries come from the ADIF DXCC field, else --cty (default\n"
    "/usr/share/hamradio-files/cty.csv where installed). A QSO that cannot be\n"
    "written whole is named on standard error: exit 1; 2 when nothing is written.\n";

// An option left out stays nullopt, which RequestFrom tells apart from one given as an empty text.
struct EdiOptions {
  std::optional<std::string> rules, from, to, band, call, wwl, cty, output;
  std::vector<std::string> set;  // KEY=VALUE, in the order given
  std::vector<std::string> words;
};

// Findings, one line each on standard error.
class Findings final : public vistrum::ExportSink {
 public:
  // Errors and QSO messages raise this count; warnings and notes do not. RunEdi turns a count
  // above zero into exit status 1.
  std::uint64_t named = 0;

  void Qso(const std::string& input, const vistrum::InputPlace& where, std::string message) override {
    ++named;
    cli::Error(vistrum::PlaceText(input, where) + ": " + message, 0);
  }
  // The same place prefix serves both cases, but only an error counts; a warning is marked as such
  // and leaves the exit status alone.
  void Format(const std::string& input, const vistrum::InputPlace& where, bool error, std::string message) override {
    if (error) ++named;
    cli::Error(vistrum::PlaceText(input, where) + ": " + (error ? "" : "warning: ") + message, 0);
  }
  void Note(std::string message) override { cli::Error(message, 0); }
};

// The output name for a band: OUT with each %b made the band's word.
std::string OutputName(const std::string& pattern, const std::string& word) {
  std::string out;
  // One pass over the pattern, so an inserted word is not searched again. With the word "144MHz",
  // "c-%b.edi" gives "c-144MHz.edi" and "%%b" gives "%144MHz"; a "%" at the very end is copied as
  // it is.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'b') {
      out += word;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// True for whatever stat can reach, a directory included; a failure of any kind, such as a denied
// permission, counts as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Usage problems of the options, or 0: what to write, from the options
// (the rules read into `rules`, which `request` then points to).
int RequestFrom(const EdiOptions& a, vistrum::ContestRules& rules, vistrum::EdiExportRequest& request) {
  // The rules live with the caller because the request keeps a pointer to them; they must outlast
  // the exporter built from that request.
  if (a.rules) {
    std::unique_ptr<vistrum::FdSource> source;
    if (vistrum::FileResult open = vistrum::OpenRegularFile(*a.rules, source); !open) {
      return cli::Error(open.reason(), 2);
    }
    if (vistrum::FileResult read = vistrum::ReadContestRules(*source, rules); !read) {
      return cli::Error(read.reason(), 2);
    }
    request.rules = &rules;
    request.rulesSource = source->Name();
  }
  if (a.from.has_value() != a.to.has_value()) return cli::UsageError("edi: --from and --to go together");
  if (a.from) {
    request.from = vistrum::ParseRulesTime(*a.from);
    request.to = vistrum::ParseRulesTime(*a.to);
    // A negative time marks text that did not parse. Both are tested before they are compared, so
    // that the message names the option at fault. Equal times are refused too: with the end
    // excluded the period would be empty.
    if (request.from < 0) return cli::UsageError("edi: --from " + vistrum::Quoted(*a.from) + " is not a time YYYY-MM-DD HH:MM");
    if (request.to < 0) return cli::UsageError("edi: --to " + vistrum::Quoted(*a.to) + " is not a time YYYY-MM-DD HH:MM");
    if (request.to <= request.from) return cli::UsageError("edi: --to must come after --from");
    request.hasPeriod = true;
  }
  if (a.band) {
    request.band = vistrum::EdiBandName(*a.band);
    if (!vistrum::EdiIsRegion1Band(request.band)) {
      return cli::UsageError("edi: --band " + vistrum::Quoted(*a.band) + " is no VHF contest band");
    }
  }
  request.call = vistrum::UpperCaseText(vistrum::TrimBlanks(a.call.value_or(""), " "));
  if (a.wwl) {
    const std::string& wwl = *a.wwl;
    // Only six characters are accepted here. LocatorProblem lets small letters pass, hence the
    // capitals made afterwards.
    if (const std::string problem = LocatorProblem(wwl, {6}); !problem.empty()) return cli::UsageError("edi: --wwl " + problem);
    request.wwl = vistrum::UpperCaseText(wwl);
  }
  // The header lines given; the export checks each value before it writes.
  for (const std::string& set : a.set) {
    // The split is at the first "=", so a value may itself contain one. Without any "=", substr(0,
    // npos) is the whole text, and the test below must return before eq + 1 wraps to 0 and takes
    // that text as the value.
    const std::size_t eq = set.find('=');
    bool computed = false;
    const std::string key = vistrum::EdiHeaderKey(set.substr(0, eq), computed);
    if (eq == std::string::npos || key.empty()) {
      return cli::UsageError("edi: --set " + vistrum::Quoted(set) + " names no REG1TEST header key");
    }
    if (computed) return cli::UsageError("edi: --set " + key + ": " + key + " is computed from the QSOs");
    const std::string value(vistrum::TrimBlanks(set.substr(eq + 1), " "));
    // PCall and PWWLo go to the fields that --call and --wwl fill. As this loop runs after those
    // options, --set wins over them, and the last of several wins. Other keys are appended in the
    // order given, repeats included.
    if (key == "PCall") {
      request.call = vistrum::UpperCaseText(value);
      request.callSource = "--set PCall";
    } else if (key == "PWWLo") {
      if (const std::string problem = LocatorProblem(value, {6}); !problem.empty()) return cli::UsageError("edi: PWWLo " + problem);
      request.wwl = vistrum::UpperCaseText(value);
    } else {
      request.header.emplace_back(key, value);
    }
  }
  return 0;
}

// The country table: given, or the packaged one where it is installed.
int ReadCountries(const EdiOptions& a, vistrum::CountryTable& countries, vistrum::EdiExportRequest& request) {
  // A table named by --cty must open, or the run ends with 2; the packaged one is skipped silently
  // when absent. An empty --cty turns the table off even where the packaged one exists.
  const std::string cty = a.cty.value_or(Exists(vistrum::kCountryTablePath) ? vistrum::kCountryTablePath : "");
  if (cty.empty()) return 0;
  std::unique_ptr<vistrum::FdSource> source;
  if (vistrum::FileResult open = vistrum::OpenRegularFile(cty, source); !open) return cli::Error(open.reason(), 2);
  if (vistrum::FileResult read = countries.Read(*source); !read) return cli::Error(read.reason(), 2);
  request.countries = &countries;
  return 0;
}

// The QSOs of every LOG, each an ADIF or ADX log (UTF-16 decoded first).
int ReadLogs(const std::vector<std::string>& files, vistrum::EdiExport& exporter, Findings& findings) {
  for (const std::string& file : files) {
    std::unique_ptr<vistrum::FdSource> source;
    if (vistrum::FileResult open = vistrum::OpenInput(file, source); !open) return cli::Error(open.reason(), 2);
    vistrum::StationInput in(*source);
    // Peek has to succeed before Head is used to detect the format.
    if (vistrum::FileResult peek = in.Peek(); !peek) return cli::Error(peek.reason(), 2);
    const vistrum::StationFormat format = vistrum::DetectStationFormat(in.Head());
    if (format != vistrum::StationFormat::kAdif && format != vistrum::StationFormat::kAdx) {
      return cli::Error(source->Name() + " is not an ADIF or ADX log (it reads as a " +
                            vistrum::StationFormatName(format) + ")",
                        2);
    }
    // Past the test above only two formats remain, so one flag tells AddLog which it is.
    const bool adx = format == vistrum::StationFormat::kAdx;
    if (vistrum::FileResult read = exporter.AddLog(in.Source(), adx, findings); !read) return cli::Error(read.reason(), 2);
  }
  return 0;
}

// Each band's log under its name, and one summary line for it.
int WriteLogs(const std::string& output, const std::vector<vistrum::EdiBandLog>& logs) {
  // Without %b every band would get the same path and each file would replace the one before. The
  // check precedes the first write; a single band needs no %b.
  if (logs.size() > 1 && output.find("%b") == std::string::npos) {
    std::vector<std::string> bands;
    for (const vistrum::EdiBandLog& log : logs) bands.push_back(log.band);
    return cli::Error("the QSOs are on " + vistrum::Counted(logs.size(), "band") + " (" + vistrum::Joined(bands) +
                          "): name the files with %b in -o, or choose one with --band",
                      2);
  }
  for (const vistrum::EdiBandLog& log : logs) {
    const std::string path = OutputName(output, log.fileWord);
    // A failure here leaves the files of earlier bands in place, since each is replaced on its
    // own.
    if (vistrum::FileResult written = vistrum::ReplaceFile(path, log.bytes); !written) {
      return cli::Error(written.reason(), 2);
    }
    Out::Write(vistrum::EscapedText(path) + ": " + log.band + ", " + vistrum::Counted(log.qsos, "QSO") + ", " +
               vistrum::GroupedNumber(log.counting) + " counting, " +
               vistrum::Counted(static_cast<std::uint64_t>(log.points), "point") + ", " +
               vistrum::Counted(log.squares, "square") + (log.odx.empty() ? "" : ", ODX " + log.odx) + "\n");
  }
  return 0;
}

int RunEdi(const EdiOptions& a) {
  const std::string output = a.output.value_or("");
  if (output.empty()) return cli::UsageError("edi: no -o OUT given");
  if (a.words.empty()) return cli::UsageError("edi: no LOG given");
  // The request points into the rules and the country table, so all three are locals of this
  // function and are declared before the exporter, which makes them outlive it.
  vistrum::EdiExportRequest request;
  vistrum::ContestRules rules;
  if (const int status = RequestFrom(a, rules, request); status != 0) return status;
  vistrum::CountryTable countries;
  if (const int status = ReadCountries(a, countries, request); status != 0) return status;

  Findings findings;
  vistrum::EdiExport exporter(request);
  if (const int status = ReadLogs(a.words, exporter, findings); status != 0) return status;
  std::vector<vistrum::EdiBandLog> logs;
  if (vistrum::FileResult built = exporter.Build(logs, findings); !built) return cli::Error(built.reason(), 2);
  if (const int status = WriteLogs(output, logs); status != 0) return status;
  // Reached only once all files are written; the count covers findings from both reading and
  // building.
  return findings.named == 0 ? 0 : 1;
}

}  // namespace

Command EdiCommand() {
  using O = EdiOptions;
  // Each entry ties an option name to the EdiOptions member it fills; "set" uses Values because it
  // may be repeated, and "output" also answers to -o.
  return MakeCommand<O>({"edi", "EDI contest logs written from ADIF logs", kEdiUsage, {kEdiNote}, true},
                        {Value("rules", &O::rules), Value("from", &O::from), Value("to", &O::to),
                         Value("band", &O::band), Value("call", &O::call), Value("wwl", &O::wwl),
                         Values("set", &O::set), Value("cty", &O::cty), Value("output", &O::output, 'o')},
                        RunEdi);
}

}  // namespace cli
