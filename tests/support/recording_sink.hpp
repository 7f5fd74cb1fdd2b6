// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A station sink that writes down, in order, everything a reader hands it,
// one text per call, for the tests and fuzz targets of the station readers:
//   sighting   "L3 DL1ABC|JO62QM|JO62|0"       (place, call|loc1|loc2|when)
//   problem    "L4 E: call sign ... skipped"  (E an error, W a warning)
// A place is "L<line>" or "R<record>@<byte>", "-" when none is given; a
// sighting's place is the one Place gave just before it ("?" when none).

#include <string>
#include <string_view>
#include <vector>

#include "stations/station_source.hpp"

namespace testing_support {

inline std::string PlaceText(const vistrum::InputPlace& where) {
  const std::string byte = where.byte ? "@" + std::to_string(*where.byte) : std::string();
  if (where.record != 0) return "R" + std::to_string(where.record) + byte;
  if (where.line != 0) return "L" + std::to_string(where.line);
  if (where.byte) return byte;
  return "-";
}

class RecordingSink : public vistrum::StationSink {
 public:
  std::vector<std::string> got;

  void Place(const vistrum::InputPlace& where) override { place_ = PlaceText(where); }

  void Sighting(std::string_view call, std::string_view loc1, std::string_view loc2, std::uint64_t when) override {
    got.push_back(place_ + " " + std::string(call) + "|" + std::string(loc1) + "|" + std::string(loc2) + "|" +
                  std::to_string(when));
    place_ = "?";
  }

  void Problem(const vistrum::InputPlace& where, bool error, std::string message) override {
    got.push_back(PlaceText(where) + (error ? " E: " : " W: ") + message);
  }

 private:
  std::string place_ = "?";
};

}  // namespace testing_support
