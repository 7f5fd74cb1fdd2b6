// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who is workable now: the stations that WSJT-X's Decode messages show
// calling with a grid, and whether their square is new on the band.
//
// Bands are named as the EDI reader names them (EdiBandName, edi/): the
// Region 1 bands from "50 MHz" up. Every frequency and band name below
// 50 MHz, or outside those bands, counts as one band of its own, "" (a tool
// for VHF and up keeps no plan of the HF bands).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "files/file_result.hpp"

namespace follow {

// The station that a decoded message shows with its grid.
struct Decoded {
  std::string call;    // as decoded, without the "<" ">" of a hashed call
  std::string square;  // 4 characters
};

// The station of a decoded message text, by the rules of WSJT-X's standard
// messages:
//  - trailing blanks go, then a final decoding mark ("?", "a1".."a9",
//    "q0".."q9": a decode that needed a priori information or is
//    uncertain) and the blanks before it;
//  - the text must then end in a square (IsSquare4: capitals), never
//    "RR73" (a square in form, but the end of a QSO);
//  - the sender is the word before it, a lone "R" before the square
//    skipped ("CQ DL1ABC JO62", "CQ EU DL1ABC JO62", "OZ1OWN DL1ABC JO62",
//    "OZ1OWN DL1ABC R JO62"); "<" and ">" around it are dropped, and it
//    must then hold a letter and a digit and nothing but letters, digits
//    and "/" (a report, "RRR" or "CQ" is no call).
// Nothing for every other text (a report, "RR73", "73", free text).
std::optional<Decoded> StationOfDecode(std::string_view message);

// The band of a frequency in Hz: "144 MHz" for 144174000.
std::string BandOfHz(std::uint64_t hz);

// The squares worked, per band.
class WorkedSquares {
 public:
  // Adds the square of `locator` (its first 4 characters, which must pass
  // IsSquare4 after upper-casing; anything else adds nothing) on `band`
  // (a name as BandOfHz gives).
  void Add(const std::string& band, std::string_view locator);

  // True when `square` was worked on `band`, or on any band when `band` is
  // nothing.
  bool Worked(const std::optional<std::string>& band, std::string_view square) const;

  // Adds the squares of the log at `path` ("-" is standard input), told by
  // its content (DetectStationFormat, stations/): an ADIF or ADX log (each
  // record's GRIDSQUARE, and every square of VUCC_GRIDS, on the band of
  // BAND, else FREQ in MHz), or an EDI log (each QSO's received WWL on the
  // band of PBand). A log in any other format, or one that cannot be read,
  // fails with one line naming it ("calls.txt is a call list, not an ADIF,
  // ADX or EDI log"); the squares read before a read error stay added.
  // Records the readers skip add nothing; nothing of a record is judged
  // but its squares.
  vistrum::FileResult ReadLog(const std::string& path);

  std::size_t Size() const { return worked_.size(); }

 private:
  std::set<std::pair<std::string, std::string>> worked_;  // band, square
  std::set<std::string> anyBand_;
};

}  // namespace follow
