// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/list_reader.hpp"

#include <string>

#include "files/line_reader.hpp"
#include "stations/station_rules.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// Reads a call list, one station a line. ReadCallList drops blank and comment lines, counts the
// rest and hands those of allowed length to ReadStationLine, which picks one separator for the
// whole line and cuts three fields with NextField. What the fields hold is left to StationOutput.
bool IsBlankOrComment(std::string_view line) {
  line = TrimBlanks(line);
  return line.empty() || line.front() == '#' || line.substr(0, 2) == "//";
}

// The field ending at the next `separator` (or the end), without the
// spaces around it; `rest` moves past the separator.
std::string_view NextField(std::string_view& rest, char separator) {
  // Without a separator the whole rest is the field and rest becomes empty, so further calls give
  // empty fields: "DL1ABC," yields the call and two empty locators.
  const std::size_t end = rest.find(separator);
  const std::string_view field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return TrimBlanks(field, " ");
}

void ReadStationLine(std::string_view line, const InputPlace& where, StationOutput& out) {
  // The comma wins wherever it stands, then the tab. "DL1ABC;JO62QM" has neither and is cut at the
  // semicolon.
  char separator = ',';
  if (line.find(',') == std::string_view::npos) {
    separator = line.find('\t') != std::string_view::npos ? '\t' : ';';
    if (line.find(separator) == std::string_view::npos) {
      out.Error(where, "no comma, tab or semicolon after call sign " + Quoted(TrimBlanks(line, " ")) +
                           "; a station is CALL,LOCATOR1[,LOCATOR2]; line skipped");
      return;
    }
  }
  std::string_view rest = line;
  const std::string_view call = NextField(rest, separator);
  const std::string_view loc1 = NextField(rest, separator);
  const std::string_view loc2 = NextField(rest, separator);
  out.Offer(where, {"call sign", call}, {"first locator", loc1}, {"second locator", loc2}, 0, Evidence::kAsserted);
}

}  // namespace

ReaderSummary ReadCallList(ByteSource& source, StationSink& sink) {
  ReaderSummary summary;
  StationOutput out(sink, summary, "line");
  bool ended = false;
  summary.read = ForEachLine(source, kListMaxLine, [&](std::string_view line, std::uint64_t number, bool tooLong) {
    // Tested before anything is counted: once ended is set, the remaining lines are still passed
    // in but have no effect.
    if (ended || line == "\x1A") {
      ended = true;
      return;
    }
    InputPlace where;
    where.line = number;
    if (number == 1) line = DropByteOrderMark(line);
    // Comes before the length check, so a long comment is neither counted nor an error.
    if (IsBlankOrComment(line)) return;
    ++summary.items;
    if (tooLong) {
      out.Error(where, "line longer than " + GroupedNumber(kListMaxLine) + " bytes; line skipped");
      return;
    }
    ReadStationLine(line, where, out);
  });
  return summary;
}

}  // namespace vistrum
