// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli query: the window's query command, once per entry, in one
// process against one open database, so the record buffer carries over from
// one entry to the next as it does in the window.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_query.hpp"

#include "app/cli_common.hpp"
#include "app/cli_notes.hpp"
#include "app/cli_partial.hpp"
#include "app/query_inputs.hpp"
#include "app/row_writer.hpp"
#include "calldb/call_file.hpp"
#include "query/query.hpp"
#include "query/text_form.hpp"
#include "radio/radio.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

constexpr char kQueryUsage[] =
    "  vistrum-cli query [--own LOCATOR] [--db FILE] [--tsv | --json] [--] [ENTRY... | -]\n"
    "                        look up call signs or locators as the window does;\n"
    "                        with - or no ENTRY, one entry a line from stdin\n"
    "                        (when stdin is not a terminal); own locator and\n"
    "                        database default to VISTRUM.INI in this folder\n"
    "  vistrum-cli query --partial [--own LOCATOR] [--db FILE] [--scp FILE] [--max N]\n"
    "                    [--order nearest|call] [--tsv | --json] [--] FRAGMENT... | -\n"
    "                        the calls that fit each fragment of a call heard,\n"
    "                        each with its locators, distances and bearings\n";

constexpr char kPartialNote[] =
    "query --partial: a FRAGMENT is 2 or more letters, digits, / and ?, a ? for\n"
    "any one character (LZ?KSC). A call fits when it begins with it (prefix),\n"
    "holds it further on (contains), or, for 3 or more, is one edit away\n"
    "(one-edit): it holds the fragment with one character changed or one more,\n"
    "or is the fragment with one left out. Listed in that order, each nearest\n"
    "first from the own locator by the nearer of a call's locators (a square\n"
    "narrowed as the window narrows a typed one: JO43\u2192JO43XX; the own square\n"
    "and its neighbours show ~), calls without a distance last; in call-sign\n"
    "order with --order call or without an own locator. At most N (--max, 1 to\n"
    "10000; default 20), then \"and 424 more\" when more fit. Calls come from the\n"
    "database and from --scp FILE, a list in the MASTER.SCP form (one call a\n"
    "line, # comments; Debian's hamradio-files ships\n"
    "/usr/share/hamradio-files/MASTER.SCP), whose calls have no locator; both\n"
    "are read afresh for each fragment. --tsv rows: CALL, MATCH, SOURCE (db or\n"
    "scp), then LOCATOR, QRB, QTF for each locator, and a row more, COUNT when\n"
    "more fit; with several fragments or -, each fragment's rows end with an\n"
    "empty line. --json: one object a fragment, with \"more\". Exit 1 when some\n"
    "fragment fits no call.\n";

// The options as given.
struct QueryArguments {
  std::optional<std::string> own, db, scp, max, order;
  bool tsv = false, json = false, partial = false;
  std::vector<std::string> words;
};

// What the query makes of them.
struct QueryOptions {
  bool fromStdin = false;
  OutputForm format = OutputForm::kText;
  std::vector<std::string> entries;
};

int QueryUsage(const std::string& message) { return cli::UsageError("query: " + message); }

void Warn(const std::string& message) { cli::Error("query: " + message, 0); }

// Reads --tsv and --json; the words are the entries. The
// entries come from standard input when the only one is "-", or when none
// is given and standard input is not a terminal. Returns an empty text or
// the problem.
std::string ParseQueryOptions(const QueryArguments& a, QueryOptions& o) {
  if (a.tsv && a.json) return "--tsv and --json cannot both be given";
  o.format = OutputFormOf(a.tsv, a.json);
  o.entries = a.words;
  if (o.entries.size() == 1 && o.entries[0] == "-") {
    o.fromStdin = true;
    o.entries.clear();
  } else if (o.entries.empty()) {
    if (::isatty(0) == 1) {
      return std::string("no ") + (a.partial ? "FRAGMENT" : "ENTRY") + " given (and standard input is a terminal)";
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
  Printer(OutputForm format, bool streaming) : writer_(format), streaming_(streaming) {}
  ~Printer() = default;

  void Add(const std::string& entry, const vistrum::TextForm& form, bool ok) {
    if (writer_.Form() != OutputForm::kText) {
      writer_.Write(Fields(entry, form, ok));
      return;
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
  // them), null where a label is empty. A TSV row: the entry as the query
  // left it, then the seven labels.
  static Record Fields(const std::string& entry, const vistrum::TextForm& form, bool ok) {
    static const char* const kNames[] = {"call", "wwl1", "qrb1", "qtf1", "wwl2", "qrb2", "qtf2"};
    Record r;
    r.Text("entry", entry, In::kJson).Text("entry", form.entry, In::kTsv).Bool("ok", ok, In::kJson);
    for (std::size_t i = 0; i < form.results.size(); ++i) r.Text(kNames[i], form.results[i]);
    const vistrum::ResultLabel columns[2][2] = {{vistrum::ResultLabel::lb_WWL1, vistrum::ResultLabel::lb_QRB1},
                                                {vistrum::ResultLabel::lb_WWL2, vistrum::ResultLabel::lb_QRB2}};
    for (int c = 0; c < 2; ++c) {
      const std::string n = std::to_string(c + 1);
      const bool shown = !form.Result(columns[c][1]).empty();
      const radio::QrbQtfResult q =
          shown ? radio::QrbQtf(form.own, form.Result(columns[c][0])) : radio::QrbQtfResult{};
      r.NumberOrNull("km" + n, shown, q.qrb, In::kJson).NumberOrNull("deg" + n, shown, q.qtf, In::kJson);
    }
    return r;
  }

  RowWriter writer_;
  bool streaming_;
  std::vector<Row> rows_;
};

int RunQuery(const QueryArguments& args) {
  QueryOptions o;
  if (std::string problem = ParseQueryOptions(args, o); !problem.empty()) return QueryUsage(problem);
  const bool partial = args.partial;
  PartialOptions p;
  if (partial) {
    p.format = o.format;
    p.fragments = o.entries;
    p.fromStdin = o.fromStdin;
    if (std::string problem = ParsePartialOptions(args.scp, args.max, args.order, p); !problem.empty()) {
      return QueryUsage(problem);
    }
  } else if (args.scp || args.max || args.order) {
    return QueryUsage("--scp, --max and --order go with --partial");
  }
  // What the options leave open comes from VISTRUM.INI in this folder.
  const QueryInputs inputs(args.own, args.db, false);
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

}  // namespace

Command QueryCommand() {
  using A = QueryArguments;
  return MakeCommand<A>({"query", "call signs and locators looked up as the window does", kQueryUsage,
                         {kPartialNote, kCliExitNote}, true},
                        {Value("own", &A::own), Value("db", &A::db), Flag("tsv", &A::tsv), Flag("json", &A::json),
                         Flag("partial", &A::partial), Value("scp", &A::scp), Value("max", &A::max),
                         Value("order", &A::order)},
                        RunQuery);
}

}  // namespace cli
