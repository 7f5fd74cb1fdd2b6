// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A call database as an input of the build: its stations as they are, so
// that "build -o calls.dat calls.dat new.adi" extends a database.

#include "files/byte_source.hpp"
#include "stations/station_source.hpp"

namespace vistrum {

// Reads the database in `source` record by record (memory: one block) and
// gives each record from 1 on as one undated sighting, WWL1 then WWL2,
// after Place with its record number. Record 0 is not a station: a header
// of MakeCallDbHeader's form, or anything another builder put there.
// The texts pass the rules every reader's do (CheckCallSign and
// CheckLocator): a record with a length byte above its field's maximum,
// or whose call sign is none, is skipped as an error; a locator that is
// none is left out as an error; an 8-character locator gives its first 6.
// Warnings: a tail of fewer than 38 bytes (ignored), a header whose count
// is not the number of records. `items` counts records 1 on.
ReaderSummary ReadCallDatabase(ByteSource& source, StationSink& sink);

}  // namespace vistrum
