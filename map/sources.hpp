// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a map draws, gathered from the inputs hams have:
//  - an EDI contest log: its counting QSOs as the contest check counts
//    them (contest/edi_score.hpp: no ERROR call, no dupe, a 6-character
//    locator, each call once), the log's ODX marked; PCall and PWWLo for
//    the title and, when the log is the only source, the centre;
//  - an ADIF log, a call list, a call history or a call database: every
//    call with a locator, through the station readers
//    (stations/station_format.hpp tells the format by content); a call
//    seen more than once is drawn once, at the locator of its newest
//    sighting (the first of equal ones); a database's records are taken as
//    they are (the builder wrote each call once);
//  - a locator or call sign, as the window's query resolves it
//    (query/query.hpp): a 4-character square narrowed to its border
//    sub-square towards the own locator, a call looked up in the database.
// Every locator of a station is drawn, its second marked (MapStation::
// second), as the window shows both; a 4-character square is placed at
// its border sub-square nearest the own locator, as the window narrows a
// square typed in (radio::NearestSubsquare), and the station says which
// square it was (MapStation::square). A log's QSOs carry their band (ADIF
// BAND, EDI PBand, as EdiBandName names them), and a call worked on two
// bands is drawn once on each; the squares of a log's counting QSOs are
// counted for --squares (EDI: the contest check's counting QSOs; ADIF and
// ADX: every QSO with a locator).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/file_result.hpp"
#include "map/map.hpp"

namespace vistrum {
class CallDatabase;
}

namespace vistrum::map {

// Everything gathered so far.
struct MapInput {
  std::vector<MapStation> stations;
  // One part per source for the line under the title, UTF-8: "Invented
  // Contest, 20240302-20240303, 144 MHz: 4 counting QSOs", "log.adi: 12
  // stations", "2 stations given".
  std::vector<std::string> parts;
  // Of the last EDI log read: PCall and PWWLo (capitals) as written.
  std::string ediCall, ediLocator;
  std::uint64_t withoutLocator = 0;  // calls read that had no locator to draw
  std::uint64_t entries = 0;         // stations given as entries
  // The squares (4 characters) of the logs' counting QSOs, each with its
  // number of QSOs.
  std::map<std::string, std::uint64_t> worked;
};

// Receives one line for each warning of a reader ("log.adi: 3 records
// skipped"), without the tool's name.
using MapWarn = std::function<void(const std::string&)>;

// Whether `word` is a file to read rather than an entry: "-" (standard
// input), a name of an existing file, or no locator and holding a "." (no
// call sign does).
bool IsFileSource(const std::string& word);

// Reads the file at `path` ("-": standard input) into `input`: its format
// by content, then its stations. `own` (capitals, passed IsLocator('N') or
// empty) narrows squares; stations that need it while it is empty are
// counted as without a locator. Fails with one line naming the file when
// it cannot be opened or read, or is not what its content began as (an
// EDI log without [QSORecords).
FileResult AddFileSource(const std::string& path, const std::string& own, MapInput& input, const MapWarn& warn);

// The stations for an entry, a locator or a call sign (any case; `own` in
// capitals, passed IsLocator('N')): the window's query against `calls`; a
// call's record gives one station for each locator it holds that the map
// can place (the second marked). Fails with one line: "unknown call
// \"XX1XX\"" when the database does not hold it, "\"XX1XX\" has no locator
// in the database" when it holds no locator the map can place.
struct ResolvedEntry {
  std::vector<MapStation> stations;  // one or two when the result succeeds
  FileResult result;
};
ResolvedEntry ResolveEntry(const std::string& entry, const std::string& own, CallDatabase& calls);

// The line under the title: the parts joined by "; ".
std::string SourceLine(const MapInput& input);

}  // namespace vistrum::map
