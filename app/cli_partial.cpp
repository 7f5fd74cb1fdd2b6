// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli query --partial: each fragment's candidates, one line each.

#include "app/cli_partial.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "app/cli_common.hpp"
#include "query/partial.hpp"
#include "stations/hamradio_files.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

using Row = std::vector<std::string>;

void Warn(const std::string& message) { Error("query: " + message, 0); }

// Columns of the human table: fragment, call, match, source, then locator,
// distance and bearing for each locator. In stream mode no row waits for
// the next, so the columns have the widths of what they can hold: 14
// characters for a call, "one-edit", "scp", 8 for a locator, "20015 km",
// "360°".
constexpr std::array<std::size_t, 10> kStreamWidths = {14, 14, 8, 3, 8, 8, 4, 8, 8, 4};
bool IsNumberColumn(std::size_t c) { return c >= 4 && (c - 4) % 3 != 0; }

// A locator for people: as stored, and a square narrowed with the
// sub-square its figures are for ("JO43→JO43XA").
std::string LocatorCell(const vistrum::PartialLocator& l) {
  return l.narrowed.empty() ? ShownText(l.wwl) : ShownText(l.wwl) + "\xE2\x86\x92" + ShownText(l.narrowed);
}

// The line that ends a cut list: "and 1,424 more".
std::string MoreText(std::uint64_t more) { return "and " + vistrum::GroupedNumber(more) + " more"; }

// One fragment's answer in the human table.
std::vector<Row> HumanRows(const std::string& fragment, const vistrum::PartialAnswer& answer) {
  std::vector<Row> rows;
  for (const vistrum::PartialCandidate& c : answer.candidates) {
    Row row = {ShownText(fragment), ShownText(c.call), vistrum::PartialMatchName(c.match),
               vistrum::PartialSourceName(c.source)};
    for (const vistrum::PartialLocator& l : c.locators) {
      row.insert(row.end(), {LocatorCell(l), ShownText(l.qrb), ShownText(l.qtf)});
    }
    if (c.locators.empty()) row.push_back("no locator");
    rows.push_back(std::move(row));
  }
  if (rows.empty()) rows.push_back({ShownText(fragment), "no call fits"});
  if (answer.more > 0) rows.push_back({ShownText(fragment), MoreText(answer.more)});
  return rows;
}

// Writes rows (each cell as ShownText gives it) with each column padded to
// `width` (a column past its end unpadded); distances and bearings
// right-aligned, texts left-aligned. Widths count characters, one a place
// on screen.
template <typename Widths>
void WriteRows(const std::vector<Row>& rows, const Widths& width) {
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::size_t w = c < width.size() ? width[c] : 0;
      if (c > 0) line += "  ";
      line += PaddedCell(row[c], w, IsNumberColumn(c));
    }
    line.erase(line.find_last_not_of(' ') + 1);
    Out::Write(line + "\n");
  }
}

// A candidate: call, match, source, then locator, distance and bearing
// for each locator (in TSV in fields of their own, one row a candidate):
// {"call", "match", "source", "locators": [{"wwl", "narrowed", "qrb",
// "qtf", "km", "deg"}]}, the locator as stored, the texts as the list
// shows them, and in JSON the sub-square a square was narrowed to (null
// for none) and the whole km and degrees behind a distance shown (null
// where none is).
Record CandidateRecord(const vistrum::PartialCandidate& c) {
  std::vector<Record> locators;
  for (const vistrum::PartialLocator& l : c.locators) {
    Record r;
    r.Text("wwl", l.wwl).TextOrNull("narrowed", !l.narrowed.empty(), l.narrowed, In::kJson);
    r.Text("qrb", l.qrb).Text("qtf", l.qtf);
    r.NumberOrNull("km", l.figures.has_value(), l.figures ? l.figures->qrb : 0, In::kJson);
    r.NumberOrNull("deg", l.figures.has_value(), l.figures ? l.figures->qtf : 0, In::kJson);
    locators.push_back(std::move(r));
  }
  Record r;
  r.Text("call", c.call).Text("match", vistrum::PartialMatchName(c.match));
  r.Text("source", vistrum::PartialSourceName(c.source)).Array("locators", std::move(locators));
  return r;
}

// One fragment's answer: in TSV a row a candidate, then "more" and the
// count of calls that fit beyond them when there are any; in JSON one
// object, {"fragment":..., "candidates":[...], "more": N}, with "error"
// after the fragment for a line that is none.
void WriteAnswer(const RowWriter& writer, const std::string& fragment, const vistrum::PartialAnswer& answer,
                 const std::string& problem) {
  std::vector<Record> candidates;
  for (const vistrum::PartialCandidate& c : answer.candidates) candidates.push_back(CandidateRecord(c));
  if (writer.Form() == OutputForm::kTsv) {
    for (const Record& c : candidates) writer.Write(c);
    if (answer.more > 0) writer.Write(Record().Text("more", "more").Number("count", answer.more));
    return;
  }
  Record r;
  r.Text("fragment", fragment);
  if (!problem.empty()) r.Text("error", problem);
  writer.Write(r.Array("candidates", std::move(candidates)).Number("more", answer.more));
}

}  // namespace

std::string ParsePartialOptions(const std::optional<std::string>& scp, const std::optional<std::string>& max,
                                const std::optional<std::string>& order, PartialOptions& o) {
  o.scp = scp.value_or("");
  if (scp && o.scp.empty()) return "--scp needs a file";
  o.order = vistrum::PartialOrder::kNearest;
  if (order && *order == "call") {
    o.order = vistrum::PartialOrder::kCall;
  } else if (order && *order != "nearest") {
    return "--order " + vistrum::Quoted(*order) + " is neither nearest nor call";
  }
  o.max = vistrum::kDefaultPartialMax;
  if (max) {
    const std::string& written = *max;
    const std::string problem = "--max " + vistrum::Quoted(written) + " is not a whole number from 1 to " +
                                std::to_string(vistrum::kMostPartialMax);
    if (written.size() > 5 || !vistrum::IsDigits(written)) {
      return problem;
    }
    o.max = static_cast<std::size_t>(std::stoul(written));
    if (o.max < 1 || o.max > vistrum::kMostPartialMax) return problem;
  }
  for (const std::string& fragment : o.fragments) {
    if (vistrum::FileResult checked = vistrum::CheckFragment(fragment); !checked) return checked.reason();
  }
  return {};
}

int PartialQuery(const PartialOptions& o) {
  if (!o.scp.empty()) {
    std::unique_ptr<vistrum::FdSource> list;
    if (vistrum::FileResult opened = vistrum::OpenRegularFile(o.scp, list); !opened) {
      return Error("query: " + opened.reason() + vistrum::MissingScpHint(o.scp), 2);
    }
  }
  const bool severalAnswers = o.fromStdin || o.fragments.size() > 1;
  int status = 0;
  bool scpReported = false;
  std::vector<Row> rows;
  const RowWriter writer(o.format);
  // One fragment; `problem` says why a line of standard input gave none.
  const auto answer = [&](const std::string& written, const std::string& problem) {
    const std::string fragment = vistrum::UpperCaseText(written);
    vistrum::PartialAnswer found;
    if (problem.empty()) {
      found = vistrum::FindPartial({fragment, o.own, o.database, o.scp, o.max, o.order});
      for (const vistrum::FileResult* read : {&found.database, &found.scp}) {
        if (!*read) {
          Warn(read->reason());
          status = 1;
        }
      }
      if (found.scpSummary.skipped > 0 && !scpReported) {
        scpReported = true;
        Warn(o.scp + ":" + std::to_string(found.scpSummary.firstSkippedLine) + ": " +
             vistrum::Quoted(found.scpSummary.firstSkipped) + " is not a call (" +
             vistrum::Counted(found.scpSummary.skipped, "line") + " skipped)");
      }
      if (found.candidates.empty()) status = 1;
    } else {
      Warn(problem);
      status = 1;
    }
    if (o.format != OutputForm::kText) {
      WriteAnswer(writer, fragment, found, problem);
      if (o.format == OutputForm::kTsv && severalAnswers) Out::Write("\n");
      return;
    }
    if (!problem.empty()) return;
    std::vector<Row> more = HumanRows(fragment, found);
    if (o.fromStdin) {
      WriteRows(more, kStreamWidths);
    } else {
      rows.insert(rows.end(), more.begin(), more.end());
    }
  };

  if (!o.fromStdin) {
    for (const std::string& fragment : o.fragments) answer(fragment, {});
    // A text that ends its row ("no locator", "no call fits") is never
    // padded, so it widens no column.
    std::vector<std::size_t> width;
    for (const Row& row : rows) {
      width.resize(std::max(width.size(), row.size()));
      for (std::size_t c = 0; c < row.size(); ++c) {
        if (c + 1 < row.size() || IsNumberColumn(c)) width[c] = std::max(width[c], vistrum::CharacterCount(row[c]));
      }
    }
    WriteRows(rows, width);
    return status;
  }
  const auto input = StdinSource();
  const vistrum::FileResult read =
      vistrum::ForEachLine(*input, kMaxLine, [&](std::string_view line, std::uint64_t number, bool tooLong) {
        const std::string written(vistrum::TrimBlanks(line));
        const vistrum::FileResult checked = vistrum::CheckFragment(written);
        const std::string where = "standard input:" + std::to_string(number) + ": ";
        answer(tooLong ? std::string() : written,
               tooLong ? where + "line too long" : checked ? std::string() : where + checked.reason());
      });
  if (!read) {
    Out::Flush();
    return Error(read.reason(), 2);
  }
  return status;
}

}  // namespace cli
