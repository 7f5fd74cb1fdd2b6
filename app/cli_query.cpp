// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli query: the window's query command, once per entry, in one
// process against one open database, so the record buffer carries over from
// one entry to the next as it does in the window.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/cli_query.hpp"

#include "app/cli_common.hpp"
#include "app/cli_partial.hpp"
#include "app/command_table.hpp"
#include "calldb/call_file.hpp"
#include "query/query.hpp"
#include "query/text_form.hpp"
#include "radio/radio.hpp"
#include "settings/settings.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

// VISTRUM.INI read as the window reads it, keeping the own locator, the
// database path and the rotctld address; the window's place means nothing
// here.
class IniDefaults : public vistrum::SettingsTarget {
 public:
  bool hasOwn = false, hasDb = false;
  std::string own, db;
  std::optional<std::string> rotator;

  std::string OwnWwlText() const override { return own; }
  void SetOwnWwlText(const std::string& text) override { own = text, hasOwn = true; }
  std::string DataFilePath() const override { return db; }
  void SetDataFilePath(const std::string& path) override { db = path, hasDb = true; }
  std::string UncutDataFileValue() const override { return {}; }  // nothing is saved here
  void SetUncutDataFileValue(const std::string&) override {}
  std::int32_t WindowLeft() const override { return 0; }
  std::int32_t WindowTop() const override { return 0; }
  void SetWindowLeft(std::int32_t) override {}
  void SetWindowTop(std::int32_t) override {}
  vistrum::ScreenSize PrimaryScreenSize() const override { return {}; }
  std::optional<std::string> RotatorAddress() const override { return rotator; }
  void SetRotatorAddress(const std::string& address) override { rotator = address; }
};

enum class Format { kHuman, kTsv, kJson };

struct QueryOptions {
  bool fromStdin = false;
  Format format = Format::kHuman;
  std::vector<std::string> entries;
};

int QueryUsage(const std::string& message) { return cli::UsageError("query: " + message); }

void Warn(const std::string& message) { cli::Error("query: " + message, 0); }

// Reads --tsv and --json; the words are the entries. The
// entries come from standard input when the only one is "-", or when none
// is given and standard input is not a terminal. Returns an empty text or
// the problem.
std::string ParseQueryOptions(const Arguments& a, QueryOptions& o) {
  if (a.Has("--tsv") && a.Has("--json")) return "--tsv and --json cannot both be given";
  o.format = a.Has("--json") ? Format::kJson : a.Has("--tsv") ? Format::kTsv : Format::kHuman;
  o.entries = a.words;
  if (o.entries.size() == 1 && o.entries[0] == "-") {
    o.fromStdin = true;
    o.entries.clear();
  } else if (o.entries.empty()) {
    if (::isatty(0) == 1) {
      return std::string("no ") + (a.Has("--partial") ? "FRAGMENT" : "ENTRY") + " given (and standard input is a terminal)";
    }
    o.fromStdin = true;
  }
  return {};
}

// One query's results as the three output forms write them. A row of the
// human table is the entry as given (capitals) and the seven labels, each
// with its control bytes escaped; columns are aligned over the rows given
// (argument mode) or to the widest text the window's fields hold (stream
// mode, where no row waits for the next).
class Printer {
 public:
  Printer(Format format, bool streaming) : format_(format), streaming_(streaming) {}
  ~Printer() = default;

  void Add(const std::string& entry, const vistrum::TextForm& form, bool ok) {
    switch (format_) {
      case Format::kTsv: {
        std::string line = cli::TsvField(form.entry);
        for (const std::string& r : form.results) line += "\t" + cli::TsvField(r);
        Out::Write(line + "\n");
        return;
      }
      case Format::kJson: Out::Write(Json(entry, form, ok) + "\n"); return;
      case Format::kHuman: break;
    }
    Row row{ShownText(entry)};
    for (const std::string& r : form.results) row.push_back(ShownText(r));
    if (streaming_) {
      WriteRow(row, kFieldWidths);
    } else {
      rows_.push_back(std::move(row));
    }
  }

  // Writes the collected rows of the human table.
  void Finish() {
    std::array<std::size_t, 8> width{};
    for (const Row& row : rows_) {
      for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], vistrum::CharacterCount(row[c]));
    }
    for (const Row& row : rows_) WriteRow(row, width);
    rows_.clear();
  }

 private:
  using Row = std::vector<std::string>;
  // Entry and call 14 characters, locators 8, distances "20015 km", bearings "360°".
  static constexpr std::array<std::size_t, 8> kFieldWidths = {14, 14, 8, 8, 4, 8, 8, 4};

  static void WriteRow(const Row& row, const std::array<std::size_t, 8>& width) {
    // Widths count characters, one a place on screen; a column no row
    // fills is left out.
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (width[c] == 0) continue;
      // Distances and bearings right-aligned, texts left-aligned.
      const bool number = c == 3 || c == 4 || c == 6 || c == 7;
      if (!line.empty()) line += "  ";
      line += PaddedCell(row[c], width[c], number);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    Out::Write(line + "\n");
  }

  // {"entry":..., "ok":..., the seven labels, then the numbers behind the
  // two distance labels: whole km and degrees as QrbQtf gives them (the
  // labels show QrbQtf of the own locator and the locator label beside
  // them), null where a label is empty.
  static std::string Json(const std::string& entry, const vistrum::TextForm& form, bool ok) {
    static const char* const kNames[] = {"call", "wwl1", "qrb1", "qtf1", "wwl2", "qrb2", "qtf2"};
    std::string json = "{\"entry\":" + cli::JsonString(entry) + ",\"ok\":" + (ok ? "true" : "false");
    for (std::size_t i = 0; i < form.results.size(); ++i) {
      json += std::string(",\"") + kNames[i] + "\":" + cli::JsonString(form.results[i]);
    }
    const vistrum::ResultLabel columns[2][2] = {{vistrum::ResultLabel::lb_WWL1, vistrum::ResultLabel::lb_QRB1},
                                                {vistrum::ResultLabel::lb_WWL2, vistrum::ResultLabel::lb_QRB2}};
    for (int c = 0; c < 2; ++c) {
      const std::string n = std::to_string(c + 1);
      if (form.Result(columns[c][1]).empty()) {
        json += ",\"km" + n + "\":null,\"deg" + n + "\":null";
      } else {
        const radio::QrbQtfResult r = radio::QrbQtf(form.own, form.Result(columns[c][0]));
        json += ",\"km" + n + "\":" + std::to_string(r.qrb) + ",\"deg" + n + "\":" + std::to_string(r.qtf);
      }
    }
    return json + "}";
  }

  Format format_;
  bool streaming_;
  std::vector<Row> rows_;
};

}  // namespace

QueryInputs::QueryInputs(const Arguments& a, bool wantsRotator) {
  IniDefaults ini;
  const bool ownGiven = a.Has("--own");
  dbGiven = a.Has("--db");
  if (!ownGiven || !dbGiven || wantsRotator) {
    const vistrum::SettingsReading reading = vistrum::ApplySettingsFile(ini);
    if (reading.found == vistrum::SettingsFound::kUnreadable) iniProblem = reading.problem;
  }
  hasOwn = ownGiven || ini.hasOwn;
  ownWritten = ownGiven ? a.Value("--own") : ini.own;
  own = vistrum::UpperCaseText(ownWritten);
  db = dbGiven ? a.Value("--db") : ini.db;
  rotator = ini.rotator;
}

vistrum::FileResult QueryInputs::OpenDatabase(vistrum::CallDatabase& calls) const {
  calls.OpenCallFile(db);
  if (db.empty() || calls.CallFileOpen()) return {};
  return vistrum::FileResult::Failure("cannot open the call database " + vistrum::Quoted(db) + ": " +
                                      calls.OpenFailure() +
                                      (dbGiven ? "" : " (named in VISTRUM.INI; no call will be found)"));
}

int QueryCommand(const Arguments& args) {
  QueryOptions o;
  if (std::string problem = ParseQueryOptions(args, o); !problem.empty()) return QueryUsage(problem);
  const bool partial = args.Has("--partial");
  PartialOptions p;
  if (partial) {
    using PartialFormat = PartialOptions::Format;
    p.format = o.format == Format::kJson  ? PartialFormat::kJson
               : o.format == Format::kTsv ? PartialFormat::kTsv
                                          : PartialFormat::kHuman;
    p.fragments = o.entries;
    p.fromStdin = o.fromStdin;
    if (std::string problem = ParsePartialOptions(args, p); !problem.empty()) return QueryUsage(problem);
  } else if (args.Has("--scp") || args.Has("--max")) {
    return QueryUsage("--scp and --max go with --partial");
  }
  // What the options leave open comes from VISTRUM.INI in this folder.
  const QueryInputs inputs(args, false);
  const bool hasOwn = inputs.hasOwn;
  const std::string& ownWritten = inputs.ownWritten;
  const std::string& own = inputs.own;

  if (!inputs.iniProblem) {
    Warn("VISTRUM.INI could not be read, so no own locator or database comes from it: " +
         cli::ShownText(inputs.iniProblem.reason()));
  }
  vistrum::CallDatabase calls;
  if (const vistrum::FileResult opened = inputs.OpenDatabase(calls); !opened) {
    Warn(opened.reason());
    if (inputs.dbGiven) return 2;
  }

  // Without a usable own locator the calls and their locators are still
  // shown, as the window shows them; only the distances are missing.
  if (!hasOwn) {
    Warn("no own locator (give --own LOCATOR or an OwnWWL line in VISTRUM.INI); no distances");
  } else if (!radio::IsLocator('N', own)) {
    Warn("own locator " + cli::LocatorProblem(ownWritten, {6, 8}) + "; no distances");
  }

  if (partial) {
    p.own = own;
    p.database = calls.CallFileOpen() ? inputs.db : std::string();  // one that did not open was named above
    return PartialQuery(p);
  }

  int status = 0;
  Printer printer(o.format, o.fromStdin);
  const auto run = [&](const std::string& entry) {
    const std::string typed = vistrum::UpperCaseText(entry);  // RunQuery may rewrite form.entry
    vistrum::TextForm form;
    form.own = own;
    form.entry = typed;
    const bool ok = vistrum::RunQuery(form, calls);
    if (!ok) status = 1;
    printer.Add(typed, form, ok);
  };
  if (!o.fromStdin) {
    for (const std::string& entry : o.entries) run(entry);
    printer.Finish();
    return status;
  }
  const auto input = cli::StdinSource();
  const vistrum::FileResult read =
      vistrum::ForEachLine(*input, cli::kMaxLine, [&](std::string_view line, std::uint64_t number, bool tooLong) {
        if (tooLong) {
          Warn("standard input:" + std::to_string(number) + ": line too long");
          status = 1;
          return;
        }
        if (number == 1) line = vistrum::DropByteOrderMark(line);
        run(std::string(vistrum::TrimBlanks(line, " ")));
      });
  if (!read) {
    Out::Flush();
    return cli::Error(read.reason(), 2);
  }
  return status;
}

}  // namespace cli
