// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-cli query --partial: the stations whose call fits each fragment
// (query/partial.hpp), written as a table, TSV rows or JSON lines.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/row_writer.hpp"
#include "query/partial.hpp"

namespace cli {

struct PartialOptions {
  OutputForm format = OutputForm::kText;
  std::vector<std::string> fragments;  // as written; checked before any lookup
  bool fromStdin = false;              // fragments one a line from standard input instead
  std::string own;                     // in capitals, possibly no locator (then no distances)
  std::string database;                // empty for none
  std::string scp;                     // empty for none
  std::size_t max = 20;                // candidates per fragment, 1 to vistrum::kMostPartialMax
  vistrum::PartialOrder order = vistrum::PartialOrder::kNearest;  // within each kind of match
};

// Takes --scp, --max and --order (nearest or call) as given (std::nullopt:
// not given; the query's --own, --db, --tsv, --json and words are the
// query's to read) and checks every fragment in `o.fragments`. Returns the
// usage problem, or an empty text: "--max \"0\" is not a whole number
// from 1 to 10000", or why a fragment is none (vistrum::CheckFragment).
std::string ParsePartialOptions(const std::optional<std::string>& scp, const std::optional<std::string>& max,
                                const std::optional<std::string>& order, PartialOptions& o);

// Answers each fragment, the database and the list read afresh for each.
// A fragment from standard input that is none is a message naming its
// line, answered with no candidate. A list given that cannot be opened is
// status 2. Returns 0 when every fragment fits some call, else 1 ("no call
// fits", a bad line, a source that could not be read).
int PartialQuery(const PartialOptions& options);

}  // namespace cli
