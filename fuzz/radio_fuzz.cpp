// SPDX-License-Identifier: GPL-3.0-or-later
// The arithmetic on every pair of locators the fuzzer can reach: the fast
// paths against their plain statement, and the three models' figures
// within their ranges.
//
// Input: one byte of choices, then the characters of own (8 bytes) and of
// other (8 bytes), each byte taken modulo its position's range (missing
// bytes count as 0), then two bytes of offsets.
//   bit 0      own has 8 characters, else 6
//   bits 1-2   other has 4 (0), 6 (1) or 8 characters (2, 3)
//   bits 3-4   other as written (0), in own's square (1), near own's
//              antipode, within the two offsets of extended squares (2),
//              or own itself (3)
//   bit 5, 6   own, other in small letters
//
// Checked on every input:
//   - QrbQtf is QrbQtfReference, and NearestSubsquare (for a 4-character
//     other) NearestSubsquareReference, bit for bit;
//   - each of the twelve queries is refused exactly when PathQueryRefusal
//     says so; the window model is QrbQtf, the iaru model IaruPoints and
//     IaruBearing; the long path's bearing is the short one's + 180 mod 360;
//   - distances and bearings lie in their ranges, and a short and a long
//     path together make the whole ellipse or circle.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "radio/iaru.hpp"
#include "radio/models.hpp"
#include "radio/radio.hpp"
#include "radio/radio_internal.hpp"
#include "tests/support/random_locators.hpp"

namespace {

using radio::Model;
using radio::PathQuery;
using radio::PathResult;
using radio::Unit;

struct Input {
  const std::uint8_t* data;
  std::size_t size, at = 0;
  std::uint8_t Next() { return at < size ? data[at++] : 0; }
};

// A locator of `length` characters from the next 8 bytes (all 8 are taken,
// so that other always starts at the same byte).
std::string LocatorFrom(Input& in, std::size_t length) {
  std::string s;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::uint8_t b = in.Next();
    if (i >= length) continue;
    const radio::LocatorChars r = radio::LocatorCharsAt(i);
    s += static_cast<char>(r.first + b % (r.last - r.first + 1));
  }
  return s;
}

std::string Small(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

void CheckPaths(const std::string& own, const std::string& other, const std::string& where) {
  const radio::QrbQtfResult q = radio::QrbQtf(own, other);
  const radio::QrbQtfResult plain = radio::detail::QrbQtfReference(own, other);
  FUZZ_CHECK(q.qrb == plain.qrb && q.qtf == plain.qtf, where);
  PathResult shortOf[3][2], longOf[3][2];
  for (const Model m : {Model::kWindow, Model::kIaru, Model::kGeodesic}) {
    for (const bool longPath : {false, true}) {
      for (const Unit u : {Unit::kKm, Unit::kMi}) {
        const PathQuery query{m, longPath, u};
        const PathResult r = radio::MeasurePath(own, other, query);
        const std::string what = where + " model " + std::to_string(static_cast<int>(m)) + (longPath ? " long" : "") +
                                 (u == Unit::kMi ? " mi" : " km");
        FUZZ_CHECK(static_cast<bool>(r) == (radio::PathQueryRefusal(query) == nullptr), what);
        if (!r) continue;
        FUZZ_CHECK(r.bearing >= 0 && r.bearing <= (m == Model::kWindow ? 360 : 359), what);
        FUZZ_CHECK(r.distance >= 0 && r.distance <= 40100, what);
        (longPath ? longOf : shortOf)[static_cast<int>(m)][u == Unit::kMi] = r;
      }
    }
  }
  const PathResult& window = shortOf[0][0];
  FUZZ_CHECK(window.distance == q.qrb && window.bearing == q.qtf, where);
  FUZZ_CHECK(window.distance == 0 || (window.distance >= 2 && window.distance <= 20040), where);
  FUZZ_CHECK(longOf[0][0].bearing == (window.bearing + 180) % 360, where);
  const std::int32_t ellipse = window.distance + longOf[0][0].distance;
  FUZZ_CHECK(ellipse >= 40008 && ellipse <= 40078, where + " " + std::to_string(ellipse));
  FUZZ_CHECK(shortOf[0][1].distance <= window.distance && longOf[0][1].distance <= longOf[0][0].distance, where);

  const PathResult& iaru = shortOf[1][0];
  FUZZ_CHECK(iaru.distance == radio::IaruPoints(own, other) && iaru.bearing == radio::IaruBearing(own, other), where);
  FUZZ_CHECK(iaru.distance >= 1 && iaru.distance <= 20017, where);
  FUZZ_CHECK(longOf[1][0].bearing == (iaru.bearing + 180) % 360, where);
  const std::int32_t circle = iaru.distance + longOf[1][0].distance;
  // floor(d) + floor(40032 - d) + 2, give or take the roundings of a d
  // that is a whole number on paper.
  FUZZ_CHECK(circle >= 40032 && circle <= 40034, where + " " + std::to_string(circle));

  const PathResult& geodesic = shortOf[2][0];
  FUZZ_CHECK(geodesic.distance <= 20004 && shortOf[2][1].distance <= geodesic.distance, where);
  FUZZ_CHECK(geodesic.bearing == shortOf[2][1].bearing, where);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  const std::uint8_t choice = in.Next();
  const std::size_t ownLength = choice & 1 ? 8 : 6;
  const std::size_t otherLengths[4] = {4, 6, 8, 8};
  const std::size_t otherLength = otherLengths[(choice >> 1) & 3];
  std::string own = LocatorFrom(in, ownLength);
  std::string other = LocatorFrom(in, otherLength);
  const int lonOffset = static_cast<std::int8_t>(in.Next()), latOffset = static_cast<std::int8_t>(in.Next());
  switch ((choice >> 3) & 3) {
    case 1:
      other.replace(0, 4, own, 0, 4);
      break;
    case 2: {
      const testing_support::Cell c = testing_support::CellOf(own);
      other = testing_support::LocatorOf(testing_support::Cell{c.lon + 21600 + lonOffset, 43199 - c.lat + latOffset},
                                         otherLength == 8)
                  .substr(0, otherLength);
      break;
    }
    case 3:
      other = own.substr(0, std::min(ownLength, otherLength));
      break;
    default:
      break;
  }
  if (choice & 0x20) own = Small(own);
  if (choice & 0x40) other = Small(other);
  const std::string where = fuzz::Escape(own) + " " + fuzz::Escape(other);

  const radio::GeoPoint ownCentre = radio::LocatorToLatLon(own);
  std::string measured = other;
  if (other.size() == 4) {
    measured = radio::NearestSubsquare(other, ownCentre);
    FUZZ_CHECK(measured == radio::detail::NearestSubsquareReference(other, ownCentre), where + " " + measured);
    // The square as given, then two capitals of a border sub-square.
    const auto letter = [&](std::size_t i) { return measured[i] >= 'A' && measured[i] <= 'X'; };
    const auto border = [&](std::size_t i) { return measured[i] == 'A' || measured[i] == 'X'; };
    FUZZ_CHECK(measured.size() == 6 && measured.compare(0, 4, other) == 0 && letter(4) && letter(5) &&
                   (border(4) || border(5)),
               where + " " + measured);
  }
  CheckPaths(own, measured, where + " " + measured);
  return 0;
}
