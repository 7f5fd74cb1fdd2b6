// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every reader of station data (call list, call history, ADIF log, EDI
// contest log, Vistrum database) hands to the database builder: sightings
// of stations and problems, as they are found, so that no reader keeps a
// whole file's worth of stations.

#include <cstdint>
#include <string>
#include <string_view>

#include "calldb/problem_list.hpp"
#include "files/file_result.hpp"

namespace vistrum {

// The receiver of one input's stations and problems.
class StationSink {
 public:
  virtual ~StationSink() = default;

  // One sighting of a station: `call` is a checked call sign (1 to 14
  // printable ASCII characters, capitals, no space or comma) and `loc1`,
  // `loc2` its checked locators in this sighting's order of preference
  // (capitals, 4 or 6 characters, or empty). `when` orders the sightings of
  // a dated source: the QSO's date and time as the number YYYYMMDDHHMM
  // (a 2-digit year YY counts as 20YY), newer is larger; 0 for an undated
  // sighting. Of one input, a call's locators are taken newest sighting
  // first, sightings of equal `when` in the order they were given.
  virtual void Sighting(std::string_view call, std::string_view loc1, std::string_view loc2,
                        std::uint64_t when) = 0;

  // A station whose locators its source asserts rather than saw in a QSO:
  // a call list line, a call history row, a database record, an EDI log's
  // own station. The same texts as Sighting; a sink that does not weigh
  // evidence takes it as one (the default).
  virtual void Asserted(std::string_view call, std::string_view loc1, std::string_view loc2, std::uint64_t when) {
    Sighting(call, loc1, loc2, when);
  }

  // One problem: `error` true when the line or record was skipped (in part
  // or whole), false for a warning; `message` is one line of UTF-8 without
  // file name or place, words quoted with Quoted (text/text.hpp).
  virtual void Problem(const InputPlace& where, bool error, std::string message) = 0;

  // Where the sighting given next stands: every reader calls it before each
  // Sighting with the line (or record and byte) that gives it, so that the
  // builder can name the place in messages of its own. Ignored by default.
  virtual void Place(const InputPlace& where) { (void)where; }
};

// What one reader gives, by format (ReadCallList in stations/list_reader.hpp,
// ReadCallHistory in history_reader.hpp, ReadAdifLog in adif_reader.hpp,
// ReadEdiStations in edi_stations.hpp; DetectStationFormat in
// station_format.hpp tells them apart):
//  - Call list: one assertion per station line, in line order, undated
//    (`when` 0), LOC1 then LOC2. A call sign that comes again is given
//    again: the reader keeps nothing of earlier lines. The builder keeps,
//    of one list, a call's first line only (and warns at each later one,
//    naming the place Place gave), as the list format always did.
//  - Call history: one assertion per row, in row order, undated, Loc1 then
//    Loc2; repeated calls are given again and merged as sightings are.
//  - ADIF and ADX logs: one sighting per record with a call, dated by
//    QSO_DATE and TIME_ON (undated without a valid QSO_DATE), GRIDSQUARE as
//    loc1 (without one, the first square of VUCC_GRIDS), loc2 empty.
//  - EDI log: the log's own station (PCall with PWWLo, dated by TDate's
//    first day at 0000) first, asserted, then one sighting per QSO, dated by its date
//    and time, the received WWL as loc1, loc2 empty.
// A sighting may have both locators empty (a call seen without a locator,
// or whose locators were reported and left out); whether such a call gets a
// record is the builder's choice.

// How one reader's run went, for the summary line of its input
// ("log.adi: ADIF, 1,234 QSOs, 980 stations, 3 skipped").
struct ReaderSummary {
  // Items read: station lines of a list (blank and comment lines not
  // counted), rows of a call history, records of an ADIF log (ended by
  // <EOR>), QSO records of an EDI log.
  std::uint64_t items = 0;
  std::uint64_t sightings = 0;  // Sighting calls made
  std::uint64_t errors = 0;     // Problem calls with error true
  std::uint64_t warnings = 0;   // Problem calls with error false
  // Of the errors, those that left a field out and kept its item (a
  // locator that is none), and those that skipped an item because its
  // call sign failed the station rules.
  std::uint64_t leftOut = 0;
  std::uint64_t nonCalls = 0;
  // A failure when the source could not be read to its end (everything
  // before the failure has been given), or, for EDI, when the input is not
  // an EDI log.
  FileResult read;
};

}  // namespace vistrum
