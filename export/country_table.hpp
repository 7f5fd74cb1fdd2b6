// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DXCC country of a call sign, by the prefix table of the "big" country
// files that loggers use (Debian's hamradio-files package ships it as
// /usr/share/hamradio-files/cty.csv): what an EDI log's new-country flags
// and CDXCs claim are counted by when a QSO's ADIF record gives no DXCC.
//
// The file, one entity a line:
//     DL,Fed. Rep. of Germany,230,EU,14,28,51.00,-10.00,-1.0,DA DB ... =DA0BHV/LH ...;
//  - fields: primary prefix ("*" in front for an entity of the WAE list
//    only), name, the ADIF DXCC entity number, continent, CQ zone, ITU zone,
//    latitude, longitude, UTC offset, then the prefixes and calls, separated
//    by spaces, the last ending in ";";
//  - a prefix matches every call that begins with it; "=CALL" is that call
//    exactly; zone, place or continent overrides written after a prefix
//    ("(14)", "[28]", "<51.0/-10.0>", "{EU}", "~-1.0~") are not read.
// Entities of the WAE list carry the number of the DXCC entity they belong
// to (Sicily gives 248, Italy's), so the numbers count DXCC countries.
// A line that is not of this form is skipped; a table with no entity at all
// is refused.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "files/byte_source.hpp"
#include "files/file_result.hpp"

namespace vistrum {

// Where the table is found on a Debian system with hamradio-files.
constexpr const char kCountryTablePath[] = "/usr/share/hamradio-files/cty.csv";

class CountryTable {
 public:
  // Reads the table from `source`. Fails with "cannot read NAME: ..." or
  // "NAME holds no country prefixes" (NAME the source's name).
  FileResult Read(ByteSource& source);

  // The DXCC entity number (1 ... 999) of `call` (capitals, as a checked
  // call sign), or 0 when no prefix matches. The exact calls are looked at
  // first, then the longest matching prefix of the part of the call that
  // names the country: for a call with "/", the part before the "/" when it
  // is shorter than the part after it (OZ/DL9XYZ is OZ), else the call
  // without its "/" suffixes (DL9XYZ/P, DL9XYZ/MM are DL9XYZ); a suffix of
  // one digit or one letter after the call keeps the call's own prefix.
  int Dxcc(std::string_view call) const;

  std::size_t size() const { return prefixes_.size() + calls_.size(); }

 private:
  std::unordered_map<std::string, int> prefixes_;
  std::unordered_map<std::string, int> calls_;
  std::size_t longestPrefix_ = 0;
};

}  // namespace vistrum
