// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/history_reader.hpp"

#include <string>

#include "files/line_reader.hpp"
#include "stations/station_rules.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// Turns the CSV rows of a call history into sightings, line by line. Run sends an overlong line to
// LongLine, a line that follows an open quote to Continue and the others to Line, which tells
// order lines, directives and rows apart. Order sets the separator, the column numbers and
// ordered_, and Row relies on all three, so an order must come before its rows. A row that ends
// inside quotes waits in row_ with its starting place and is split again from its beginning once
// the next line is joined on.
constexpr std::string_view kOrder = "!!Order!!";

// The columns a row is read for, in the order of StationField below.
constexpr std::string_view kColumnNames[3] = {"Call", "Loc1", "Loc2"};
constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

// A line that holds no row: blank, or a "#" comment.
bool HoldsNoRow(std::string_view line) {
  const std::string_view text = TrimBlanks(line);
  return text.empty() || text.front() == '#';
}

enum class CsvStatus {
  kRow,        // every field was given
  kOpenQuote,  // the text ends inside a quoted field: the row goes on
  kStrayText,  // text after a closing quote in field `fault` (from 0)
};

// Splits one row at `separator` by RFC 4180 and calls visit(column, text,
// transient) for each field, spaces around it dropped. `text` points into
// `row` unless `transient`, when it lies in `scratch` and is valid only
// during the call (a quoted field holding a doubled quote).
template <typename Visit>
CsvStatus SplitCsv(std::string_view row, char separator, std::string& scratch, std::size_t& fault, Visit visit) {
  // Fields are given to visit as they are found, before a fault in a later field is known, so a
  // caller must not act on them until kRow comes back.
  const std::size_t n = row.size();
  std::size_t i = 0;
  for (std::size_t column = 0;; ++column) {
    std::size_t start = i;
    while (start < n && row[start] == ' ') ++start;
    std::size_t end;  // where the field's text ends: at the separator or the end of the row
    if (start < n && row[start] == '"') {
      const std::size_t open = start + 1;
      std::size_t close = row.find('"', open);
      bool escaped = false;
      // A quote with another right after it is text, so the search goes on behind the pair. In
      // "a""b" the quote at 2 is doubled and the one at 5 closes the field; the text a""b is then
      // copied to scratch as a"b.
      while (close != std::string_view::npos && close + 1 < n && row[close + 1] == '"') {
        escaped = true;
        close = row.find('"', close + 2);
      }
      if (close == std::string_view::npos) return CsvStatus::kOpenQuote;
      end = close + 1;
      while (end < n && row[end] == ' ') ++end;
      if (end < n && row[end] != separator) {
        fault = column;
        return CsvStatus::kStrayText;
      }
      std::string_view text = row.substr(open, close - open);
      if (escaped) {
        scratch.clear();
        for (std::size_t k = 0; k < text.size(); ++k) {
          scratch += text[k];
          if (text[k] == '"') ++k;  // the second of a doubled quote
        }
        text = scratch;
      }
      visit(column, TrimBlanks(text, " "), escaped);
    } else {
      end = row.find(separator, start);
      if (end == std::string_view::npos) end = n;
      visit(column, TrimBlanks(row.substr(start, end - start), " "), false);
    }
    // A separator as the row's last byte leaves i equal to n, and the loop runs once more to give
    // an empty last field.
    if (end >= n) return CsvStatus::kRow;
    i = end + 1;
  }
}

class HistoryReader {
 public:
  HistoryReader(ByteSource& source, StationSink& sink)
      : reader_(source, kHistoryMaxRow), out_(sink, summary_, "row") {}

  ReaderSummary Run() {
    std::string_view line;
    for (;;) {
      const LineReader::Status status = reader_.Next(line);
      if (status == LineReader::Status::kEnd) break;
      if (status == LineReader::Status::kError) {
        summary_.read = reader_.Error();
        break;
      }
      // Done before the long line is handled too, so that a long first line starting with "#" is
      // still seen as a comment.
      if (reader_.LineNumber() == 1) line = DropByteOrderMark(line);
      if (status == LineReader::Status::kLongLine) {
        LongLine(line);
        continue;
      }
      if (open_) {
        Continue(line);
      } else {
        Line(line);
      }
    }
    // After a read failure the closing quote may simply not have been reached, so the open row is
    // reported only when the source ended normally.
    if (open_ && summary_.read) {
      out_.Error(rowPlace_, "a quoted field is still open at the end of the file; row skipped");
    }
    return summary_;
  }

 private:
  void LongLine(std::string_view line) {
    InputPlace where;
    where.line = reader_.LineNumber();
    // The row was counted in items at its first line, so it is dropped here without counting
    // again, and the error names the place where it began.
    if (open_) {
      open_ = false;
      out_.Error(rowPlace_, "row longer than " + GroupedNumber(kHistoryMaxRow) + " bytes; row skipped");
      return;
    }
    if (HoldsNoRow(line)) return;
    ++summary_.items;
    out_.Error(where, "line longer than " + GroupedNumber(kHistoryMaxRow) + " bytes; row skipped");
  }

  void Line(std::string_view line) {
    if (HoldsNoRow(line)) return;
    const std::string_view text = TrimBlanks(line, " ");
    InputPlace where;
    where.line = reader_.LineNumber();
    if (StartsWithNoCase(text, kOrder)) {
      Order(where, text.substr(kOrder.size()));
      return;
    }
    if (text.substr(0, 2) == "!!" && text.find("!!", 2) != std::string_view::npos) return;
    // Counted here and not in Row, which runs again for each line joined to a row.
    ++summary_.items;
    Row(where, line);
  }

  // A line after one that ended inside a quoted field.
  void Continue(std::string_view line) {
    // The 1 is for the line end put back between the lines: with 4000 bytes held, a line of 95
    // still fits (4096) and one of 96 does not. The line that breaks the limit goes with the row,
    // and the next one is read as a new row.
    if (row_.size() + 1 + line.size() > kHistoryMaxRow) {
      open_ = false;
      out_.Error(rowPlace_, "row longer than " + GroupedNumber(kHistoryMaxRow) + " bytes; row skipped");
      return;
    }
    row_ += '\n';
    row_.append(line);
    // Cleared first because Row sets it again when the joined text still ends inside quotes.
    open_ = false;
    Row(rowPlace_, row_);
  }

  void Order(const InputPlace& where, std::string_view rest) {
    separator_ = !rest.empty() && rest.front() == ';' ? ';' : ',';
    if (!rest.empty() && rest.front() != separator_) {
      out_.Error(where, "\"!!Order!!\" is followed by " + Quoted(rest.substr(0, 1)) +
                            ", not by \",\" or \";\"; the rows after it are not read");
      ordered_ = false;
      return;
    }
    for (std::size_t& c : columns_) c = kNoColumn;
    std::size_t fault = 0;
    // The separator after the marker is dropped, so the first name is column 0, as the first field
    // of a row is. ",Call,Name,Loc1,Loc2" gives columns_ 0, 2 and 3.
    const std::string_view names = rest.empty() ? rest : rest.substr(1);
    const CsvStatus status = SplitCsv(names, separator_, scratch_, fault, [&](std::size_t column, std::string_view name, bool) {
      for (std::size_t k = 0; k < 3; ++k) {
        if (columns_[k] == kNoColumn && EqualsNoCase(name, kColumnNames[k])) columns_[k] = column;
      }
    });
    ordered_ = status == CsvStatus::kRow && columns_[0] != kNoColumn;
    if (status != CsvStatus::kRow) {
      out_.Error(where, "the \"!!Order!!\" line is not a sound CSV line; the rows after it are not read");
    } else if (!ordered_) {
      out_.Error(where, "the \"!!Order!!\" line names no Call column; the rows after it are not read");
    }
  }

  void Row(const InputPlace& where, std::string_view row) {
    if (!ordered_) {
      out_.Error(where, "no \"!!Order!!\" line naming a Call column before this row; row skipped");
      return;
    }
    // A field stays empty when the order does not name its column or the row is too short to reach
    // it; Offer then gets an empty text.
    std::string_view fields[3];
    std::size_t fault = 0;
    const CsvStatus status =
        SplitCsv(row, separator_, scratch_, fault, [&](std::size_t column, std::string_view text, bool transient) {
          for (std::size_t k = 0; k < 3; ++k) {
            if (column != columns_[k]) continue;
            // The next field with doubled quotes overwrites scratch_, so this one is copied to a
            // string of its own that lasts until Offer.
            if (transient) {
              held_[k].assign(text);
              text = held_[k];
            }
            fields[k] = text;
          }
        });
    if (status == CsvStatus::kOpenQuote) {
      // When Continue made the call, row already is row_ and needs no copy. A row from Line points
      // into the reader's line and must be kept before the next one is read.
      if (row.data() != row_.data()) row_.assign(row);
      rowPlace_ = where;
      open_ = true;
      return;
    }
    if (status == CsvStatus::kStrayText) {
      out_.Error(where, "text after the closing quote of field " + std::to_string(fault + 1) + "; row skipped");
      return;
    }
    out_.Offer(where, {kColumnNames[0], fields[0]}, {kColumnNames[1], fields[1]}, {kColumnNames[2], fields[2]}, 0,
               Evidence::kAsserted);
  }

  // Members are initialised in this order, and out_ is given summary_, so summary_ must stay
  // before it.
  ReaderSummary summary_;
  LineReader reader_;
  StationOutput out_;
  char separator_ = ',';
  bool ordered_ = false;
  std::size_t columns_[3] = {kNoColumn, kNoColumn, kNoColumn};
  // A row that goes on over several lines, while `open_`.
  bool open_ = false;
  std::string row_;
  InputPlace rowPlace_;
  std::string scratch_, held_[3];
};

}  // namespace

ReaderSummary ReadCallHistory(ByteSource& source, StationSink& sink) { return HistoryReader(source, sink).Run(); }

}  // namespace vistrum
