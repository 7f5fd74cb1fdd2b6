// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli query: the window's query command, once per entry, in one
// process against one open database, so the record buffer carries over from
// one entry to the next as it does in the window.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli_query.hpp"

#include "app/cli_common.hpp"
#include "calldb/call_file.hpp"
#include "text/cp1252.hpp"
#include "query/query.hpp"
#include "settings/settings.hpp"
#include "query/text_form.hpp"
#include "radio/radio.hpp"
#include "text/text.hpp"

namespace {

struct QueryOptions {
  bool hasOwn = false, hasDb = false, tsv = false;
  std::string own, db;
  std::vector<std::string> entries;
};

int QueryUsage(const std::string& message) { return cli::UsageError("vistrum-cli", "query: " + message); }

// VISTRUM.INI read as the window reads it, keeping only the own locator and
// the database path; the window's place means nothing here.
class IniDefaults : public vistrum::SettingsTarget {
 public:
  bool hasOwn = false, hasDb = false;
  std::string own, db;

  std::string OwnWwlText() const override { return own; }
  void SetOwnWwlText(const std::string& text) override { own = text, hasOwn = true; }
  std::string DataFilePath() const override { return db; }
  void SetDataFilePath(const std::string& path) override { db = path, hasDb = true; }
  std::int32_t WindowLeft() const override { return 0; }
  std::int32_t WindowTop() const override { return 0; }
  void SetWindowLeft(std::int32_t) override {}
  void SetWindowTop(std::int32_t) override {}
  vistrum::ScreenSize PrimaryScreenSize() const override { return {}; }
};

// Reads --own, --db (also as --own=X) and --tsv; the rest, or all after
// "--", are entries. Returns an empty text or the problem.
std::string ParseQueryOptions(const std::vector<std::string>& args, QueryOptions& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      o.entries.insert(o.entries.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (a == "--tsv") {
      o.tsv = true;
      continue;
    }
    bool* has = nullptr;
    std::string* value = nullptr;
    std::string name = a.substr(0, a.find('='));
    if (name == "--own") {
      has = &o.hasOwn, value = &o.own;
    } else if (name == "--db") {
      has = &o.hasDb, value = &o.db;
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option \"" + a + "\"";
    } else {
      o.entries.push_back(a);
      continue;
    }
    if (a.size() > name.size()) {
      *value = a.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      *value = args[++i];
    } else {
      return name + " needs a value";
    }
    *has = true;
  }
  if (o.entries.empty()) return "no ENTRY given";
  return {};
}

using cli::TsvField;

// One row of the human table: the entry as given, then the seven results.
using Row = std::vector<std::string>;

void PrintTable(const std::vector<Row>& rows) {
  // Widths count Windows-1252 bytes, one byte a character on screen.
  std::vector<std::size_t> width(8, 0);
  for (const Row& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  }
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (width[c] == 0) continue;
      const std::string pad(width[c] - row[c].size(), ' ');
      // Distances and bearings right-aligned, texts left-aligned.
      const bool number = c == 3 || c == 4 || c == 6 || c == 7;
      if (!line.empty()) line += "  ";
      line += number ? pad + row[c] : row[c] + pad;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    cli::Out::Write(vistrum::Cp1252ToUtf8(line) + "\n");
  }
}

}  // namespace

int QueryCommand(const std::vector<std::string>& args) {
  QueryOptions o;
  if (std::string problem = ParseQueryOptions(args, o); !problem.empty()) return QueryUsage(problem);
  // What the options leave open comes from VISTRUM.INI in this folder.
  IniDefaults ini;
  if (!o.hasOwn || !o.hasDb) vistrum::LoadSettings(ini);
  if (!o.hasOwn && !ini.hasOwn) {
    return QueryUsage("no own locator: give --own LOCATOR or an OwnWWL line in VISTRUM.INI");
  }
  const std::string own = vistrum::UpperCaseText(o.hasOwn ? o.own : ini.own);

  vistrum::CallDatabase calls;
  const std::string db = o.hasDb ? o.db : ini.db;
  if (!db.empty()) calls.OpenCallFile(db);
  if (!db.empty() && !calls.CallFileOpen()) {
    std::fprintf(stderr, "vistrum-cli: query: cannot open the call database \"%s\"%s\n", db.c_str(),
                 o.hasDb ? "" : " named in VISTRUM.INI; no call will be found");
    if (o.hasDb) return 2;
  }

  if (!radio::IsLocator('N', own)) {
    std::fprintf(stderr, "vistrum-cli: query: own locator \"%s\" is not a 6- or 8-character locator; no distances\n",
                 vistrum::Cp1252ToUtf8(own).c_str());
  }

  int status = 0;
  std::vector<Row> rows;
  for (const std::string& entry : o.entries) {
    vistrum::TextForm form;
    form.own = own;
    form.entry = vistrum::UpperCaseText(entry);
    if (!vistrum::RunQuery(form, calls)) status = 1;
    if (o.tsv) {
      std::string line = TsvField(form.entry);
      for (const std::string& r : form.results) line += "\t" + TsvField(r);
      cli::Out::Write(line + "\n");
    } else {
      Row row{vistrum::UpperCaseText(entry)};
      row.insert(row.end(), form.results.begin(), form.results.end());
      rows.push_back(row);
    }
  }
  PrintTable(rows);
  return status;
}
