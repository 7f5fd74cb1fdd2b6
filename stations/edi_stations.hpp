// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stations of an EDI (REG1TEST) contest log, read with the EDI log
// reader (edi/edi_log.hpp):
//  - the log's own station: PCall with PWWLo, dated by the first date of
//    TDate ("20240302;20240303": 2 March 2024, 0000), given when the QSO
//    records begin; a log without PCall gives none (a warning);
//  - one sighting per QSO record: the call (field 3) with the received WWL
//    (field 10), dated by the QSO's date and time (fields 1 and 2, YYMMDD
//    and HHMM, the year 20YY); a date or time that is not one leaves the
//    sighting undated (a warning). The call "ERROR" (any case), which
//    loggers write for a QSO they could not log, is no station and gives
//    nothing.
// Calls and locators are checked by the station rules
// (stations/station_rules.hpp): a control byte in either, or a call sign that
// fails, skips the QSO; a locator that fails is left out. The EDI reader's
// own problems come through as warnings.

#include "files/byte_source.hpp"
#include "stations/station_source.hpp"

namespace vistrum {

// Reads the EDI log from `source`, handing its stations and problems to
// `sink` (places by line, from 1; 0 for the file as a whole). `items`
// counts the QSO records, "ERROR" ones included; `read` fails when the
// source does or when the input is not an EDI log (no sighting is then
// given).
ReaderSummary ReadEdiStations(ByteSource& source, StationSink& sink);

}  // namespace vistrum
