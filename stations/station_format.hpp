// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which format an input of station data is in, told by its content, and a
// source that lets the content be looked at before it is read (standard
// input cannot be opened twice); each format's reader, and how the merge
// takes an input of it.

#include <cstddef>
#include <string>
#include <string_view>

#include "files/byte_source.hpp"
#include "files/file_result.hpp"
#include "stations/builder.hpp"
#include "stations/station_source.hpp"

namespace vistrum {

enum class StationFormat { kList, kHistory, kAdif, kEdi, kDatabase };

// "call list", "call history", "ADIF", "EDI", "Vistrum database": the name
// of the format in the summary line of an input.
const char* StationFormatName(StationFormat format);

// What the format's items are called in the summary line ("1,234 QSOs"):
// "lines", "rows", "QSOs", "QSOs", "stations".
const char* StationItemsName(StationFormat format);

// The format named by `word` as --format takes it: "list", "history",
// "adif", "edi", "db". False for any other word, `format` left alone.
bool ParseStationFormat(std::string_view word, StationFormat& format);

// How much of an input the detection looks at.
constexpr std::size_t kDetectBytes = std::size_t{64} << 10;

// The format of an input whose first bytes are `head` (all of it when it is
// shorter than kDetectBytes), in this order:
//  1. record 0 (the first 38 bytes) is a Vistrum database header
//     (ReadCallDbHeader): a database;
//  2. the first line that is neither blank (spaces and tabs) nor a "#"
//     comment, a UTF-8 byte-order mark dropped, begins "!!Order!!" (any
//     case): a call history;
//  3. that line begins "[REG1TEST", or "[REGITEST" or "[REGLTEST" as logs
//     misspell it (any case): an EDI log;
//  4. the first character that is not white space (space, tab, CR, LF) is
//     "<", or "<EOH>" in any case stands anywhere in `head`: an ADIF log
//     (its header is free text and may hold commas);
//  5. a line of `head` begins "[REG1TEST" (or as misspelt) after other
//     lines (the mail headers of a log sent in): an EDI log;
//  6. anything else: a call list.
StationFormat DetectStationFormat(std::string_view head);

// A source that reads the first kDetectBytes of another (or less, at its
// end) into memory when asked, then hands those bytes and the rest of the
// other source out as one input.
class PeekedSource : public ByteSource {
 public:
  // `inner` must outlive this source.
  explicit PeekedSource(ByteSource& inner);

  // Reads the head, once; a read failure is returned here and again by
  // Next after the head has been handed out.
  FileResult Peek();
  // The first kDetectBytes bytes read (fewer at the end of the input).
  std::string_view Head() const { return std::string_view(head_).substr(0, kDetectBytes); }

  FileResult Next(std::string_view& block) override;
  const std::string& Name() const override { return inner_.Name(); }

 private:
  ByteSource& inner_;
  std::string head_;
  bool peeked_ = false;
  bool headGiven_ = false;
  bool innerEnded_ = false;
  FileResult failure_;
};

// Reads `source` with the reader of `format` (ReadCallList,
// ReadCallHistory, ReadAdifLog, ReadEdiStations, ReadCallDatabase).
ReaderSummary ReadStations(StationFormat format, ByteSource& source, StationSink& sink);

// How the merge takes an input of `format`: of a call list a call's first
// line only; a call without locators gets a record from a call list or a
// database, not from a log or a call history.
InputKind InputKindOf(StationFormat format);

}  // namespace vistrum
