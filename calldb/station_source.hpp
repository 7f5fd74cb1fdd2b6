// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every reader of station data (call list, call history, ADIF log, EDI
// contest log, Vistrum database) hands to the database builder: sightings
// of stations and problems, as they are found, so that no reader keeps a
// whole file's worth of stations.

#include <cstdint>
#include <string>
#include <string_view>

namespace vistrum {

// Where in an input a problem stands: a text format gives its line (from
// 1); ADIF gives its record (from 1) and the byte offset (from 0) where the
// record starts; a database gives its record. 0 means "not given".
struct InputPlace {
  std::uint64_t line = 0;
  std::uint64_t record = 0;
  std::uint64_t byte = 0;
};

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

  // One problem: `error` true when the line or record was skipped (in part
  // or whole), false for a warning; `message` is one line of UTF-8 without
  // file name or place, words quoted with Quoted (text/text.hpp).
  virtual void Problem(const InputPlace& where, bool error, std::string message) = 0;
};

}  // namespace vistrum
