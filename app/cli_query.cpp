// vistrum-cli query: the window's query command, once per entry, in one
// process against one open database, so the record buffer carries over from
// one entry to the next as it does in the window.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/call_file.hpp"
#include "base/codec.hpp"
#include "base/query.hpp"
#include "radio/radio.hpp"

namespace {

struct QueryOptions {
  bool hasOwn = false, hasDb = false, tsv = false;
  std::string own, db;
  std::vector<std::string> entries;
};

int QueryUsage(const std::string& message) {
  std::fprintf(stderr, "vistrum-cli: query: %s (try 'vistrum-cli --help')\n", message.c_str());
  return 2;
}

std::string Capitals(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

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

// Tabs, line ends and backslashes inside a field would break the columns.
std::string TsvField(const std::string& cp1252) {
  std::string out;
  for (const char c : base::Cp1252ToUtf8(cp1252)) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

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
    std::printf("%s\n", base::Cp1252ToUtf8(line).c_str());
  }
}

}  // namespace

int QueryCommand(const std::vector<std::string>& args) {
  QueryOptions o;
  if (std::string problem = ParseQueryOptions(args, o); !problem.empty()) return QueryUsage(problem);
  if (!o.hasOwn) return QueryUsage("no own locator: give --own LOCATOR");

  base::CallDatabase calls;
  if (o.hasDb) {
    calls.OpenCallFile(o.db);
    if (!calls.CallFileOpen()) {
      std::fprintf(stderr, "vistrum-cli: query: cannot open the call database \"%s\"\n", o.db.c_str());
      return 2;
    }
  }

  const std::string own = Capitals(o.own);
  if (!radio::IsLocator('N', own)) {
    std::fprintf(stderr, "vistrum-cli: query: own locator \"%s\" is not a 6- or 8-character locator; no distances\n",
                 base::Cp1252ToUtf8(own).c_str());
  }

  int status = 0;
  std::vector<Row> rows;
  for (const std::string& entry : o.entries) {
    base::TextForm form;
    form.own = own;
    form.entry = Capitals(entry);
    if (!base::RunQuery(form, calls)) status = 1;
    if (o.tsv) {
      std::string line = TsvField(form.entry);
      for (const std::string& r : form.results) line += "\t" + TsvField(r);
      std::printf("%s\n", line.c_str());
    } else {
      Row row{Capitals(entry)};
      row.insert(row.end(), form.results.begin(), form.results.end());
      rows.push_back(row);
    }
  }
  PrintTable(rows);
  return status;
}
