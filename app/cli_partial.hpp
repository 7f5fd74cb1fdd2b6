// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-cli query --partial: the stations whose call fits each fragment
// (query/partial.hpp), written as a table, TSV rows or JSON lines.

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

struct PartialOptions {
  enum class Format { kHuman, kTsv, kJson };
  Format format = Format::kHuman;
  std::vector<std::string> fragments;  // as written; checked before any lookup
  bool fromStdin = false;              // fragments one a line from standard input instead
  std::string own;                     // in capitals, possibly no locator (then no distances)
  std::string database;                // empty for none
  std::string scp;                     // empty for none
  std::size_t max = 0;                 // candidates per fragment, 1 to vistrum::kMostPartialMax
};

// Why `written` is not a --max value (a whole number 1 to
// vistrum::kMostPartialMax), or an empty text; `max` is set when it is one.
std::string ParsePartialMax(const std::string& written, std::size_t& max);

// Answers each fragment, the database and the list read afresh for each.
// A fragment given as an argument that is none is a usage error (status
// 2) before anything is looked up; one from standard input is a message
// naming its line, answered with no candidate. A list given that cannot
// be opened is status 2. Returns 0 when every fragment fits some call,
// else 1 ("no call fits", a bad line, a source that could not be read).
int PartialQuery(const PartialOptions& options);

}  // namespace cli
