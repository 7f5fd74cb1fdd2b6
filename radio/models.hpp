// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Three ways to measure the path from one locator to another, for the
// command-line tools: the window's figures, the contest rule's and the
// geodesic's. One call measures one pair under one query.
//
// Conventions:
//  - own and other are 6- or 8-character locators that passed the form
//    tests (IsLocator('N', ...) for own; other likewise: a caller with a
//    4-character square narrows it first with NearestSubsquare, as the
//    window does); small letters count as capitals. They are not checked
//    here: any other text is outside the contract (its centre can lie off
//    the globe, where the figures are not numbers).
//  - Distances come back whole, in the unit asked for; bearings in whole
//    degrees from own towards other, north 0, east 90.
//  - Miles are statute miles, 1 mi = 1.609344 km exactly. A distance in
//    miles is the unrounded distance in km divided by 1.609344 and rounded
//    once, to nearest (halves to even); it is never converted from the
//    whole km.
//  - The long path goes the other way round: its bearing is the short
//    path's + 180, modulo 360.
//
// The models:
//  - kWindow: QrbQtf's figures, bit for bit: the great-ellipse distance on
//    the International ellipsoid of 1924 (first-order series in e^2),
//    rounded to whole km (halves to even), and the spherical bearing
//    0 ... 360 inclusive (360 is not folded to 0, as the window shows it).
//    Centres closer than about 1.5 km give 0 (the window shows "~").
//    Long path: the rest of the same great ellipse by the same series. The
//    series is S(sigma) = a (sigma - k sigma / 4 + k sin(2 sigma) / 8), sigma
//    measured along the ellipse from its crossing of the equator; the short
//    path is S(sigma2) - S(sigma1), and the whole ellipse S(sigma + 2 pi) -
//    S(sigma) = S(2 pi), the same for every sigma. So the long path is
//    single(S(2 pi) - short), with S(2 pi) rounded to single as the series'
//    other values are, and rounded like the short path (to nearest, halves
//    to even). Where the short path is 0 the ellipse is taken as the
//    meridian (k = e^2): 2 pi a (1 - e^2 / 4), about 40009 km. Long-path
//    bearings: 0 and 360 both give 180, 180 gives 0.
//  - kIaru: the contest rule of iaru.hpp: floor(d) + 1 km, d the spherical
//    distance with 111.2 km per degree between the sub-square centres in
//    double, and IaruBearing (0 ... 359). An 8-character locator counts as
//    its first 6 characters, its sub-square, as the rule scores 6-character
//    locators. Long path: floor(111.2 (360 - angle in degrees)) + 1, the rest
//    of the same circle cut down the same way. Kilometres only: the rule
//    counts km, so miles are refused.
//  - kGeodesic: the geodesic on WGS84 between the cell centres in double
//    (GeographicLib's Geodesic::WGS84().Inverse, accurate to nanometres),
//    rounded to whole km or mi (to nearest, halves to even), and the initial
//    azimuth in degrees, rounded the same way, negative azimuths + 360, and
//    360 folded to 0: 0 ... 359. Cell centres in degrees: longitude
//    -180 + 20 field + 2 square + (sub + 0.5) / 12 for 6 characters,
//    -180 + 20 field + 2 square + (10 sub + ext + 0.5) / 120 for 8, latitude
//    likewise with 10, 1, 24 and 240 (the integer part exact, the fraction
//    rounded once). The same centre gives 0 km and bearing 0 (GeographicLib's
//    azimuth there depends on the hemisphere). A geodesic on the ellipsoid does
//    not in general close on itself, so it has no rest to go round by: the
//    long path is refused.

#include <cstdint>
#include <string_view>

namespace radio {

enum class Model { kWindow, kIaru, kGeodesic };
enum class Unit { kKm, kMi };

struct PathQuery {
  Model model = Model::kWindow;
  bool longPath = false;
  Unit unit = Unit::kKm;
};

// A measured path, or the reason why the query cannot be answered.
struct PathResult {
  std::int32_t distance = 0;  // whole km or mi, >= 0
  std::int32_t bearing = 0;   // whole degrees: 0 ... 360 (kWindow), 0 ... 359 (others)
  // Null when measured; otherwise one line of lower-case text without a
  // full stop, to follow a program's name: "the geodesic model has no long
  // path". distance and bearing are then 0.
  const char* refusal = nullptr;

  explicit operator bool() const { return refusal == nullptr; }
};

// The long path's bearing for the short path's, in whole degrees: + 180
// modulo 360 (0 and 360 give 180, 180 gives 0). `bearing` is 0..360.
constexpr std::int32_t LongPathBearing(std::int32_t bearing) { return (bearing + 180) % 360; }

// Why `query` cannot be answered for any pair, or null when it can: the
// geodesic with the long path, the contest rule in miles. Lets a caller
// refuse once, before it reads any locator.
const char* PathQueryRefusal(PathQuery query);

// The path from own to other under `query` (see the models above). Refused
// exactly when PathQueryRefusal(query) is not null.
PathResult MeasurePath(std::string_view own, std::string_view other, PathQuery query);

}  // namespace radio
