// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The IARU Region 1 VHF contest distance: points for a QSO between two
// 6-character locators, as contest log checkers count them.
//
// Conventions:
//  - Everything is in double (IEEE binary64), in the order written below;
//    nothing here shares the window's single/extended rounding points.
//  - A locator stands for the centre of its sub-square, in degrees:
//      lon = -180 + 20 field + 2 square + (sub + 0.5) / 12
//      lat =  -90 + 10 field + square   + (sub + 0.5) / 24
//    (the integer part is exact, the fraction rounds once, the sum once),
//    then to radians as deg * (pi / 180), pi being the double nearest to it.
//  - The sphere: c = sin lat1 sin lat2 + cos lat1 cos lat2 cos(lon2 - lon1),
//    held to [-1, 1]; the angle is acos(c), 0 ... pi radians; one degree of
//    it is 111.2 km.
//  - Locator texts: 6 characters, field "A".."R", square "0".."9",
//    sub-square "A".."X"; small letters count as capitals (contest logs hold
//    either). Callers check the form first (IsLocator6 on the upper-cased
//    text); any other text gives an unspecified value, never undefined
//    behaviour or a floating-point exception.
//  - Nothing holds state; every function is pure.

#include <cstdint>
#include <string_view>

namespace radio {

// The distance d in km from the centre of a to the centre of b:
// 111.2 * acos(c) * 180 / pi, evaluated left to right in double. Range
// 0 ... about 20016 km (antipodal centres: c = -1 exactly or nearly, d close
// to 111.2 * 180 = 20016). The same locator gives exactly 0. Symmetric up to
// the rounding of c (the products commute, so in practice exactly).
double IaruDistanceKm(std::string_view a, std::string_view b);

// The contest points of a QSO between a and b: floor(d) + 1, d from
// IaruDistanceKm. The cut is down, never to nearest: 549.99 km gives 550,
// 550.0 km gives 551. The same locator gives 1; the greatest is 20017.
std::int32_t IaruPoints(std::string_view a, std::string_view b);

// The long path from a to b in km: 111.2 * (360 - acos(c) * 180 / pi), the
// rest of the same great circle. Range about 20016 ... 40032 km; the same
// locator gives 40032 (111.2 * 360), antipodes about 20016 like the short
// path.
double IaruLongPathKm(std::string_view a, std::string_view b);

// The initial bearing from a to b on the sphere, in whole degrees 0 ... 359:
// atan2(sin(lon2 - lon1) cos lat2, cos lat1 sin lat2 - sin lat1 cos lat2
// cos(lon2 - lon1)) in degrees (* 180 / pi), plus 360 when negative, rounded
// to the nearest whole degree (halves to even), and 360 folded to 0. North
// is 0, east 90. The same locator gives 0 (atan2(0, 0)). For antipodal
// centres every direction is a great circle; the value then rests on the
// last bits of the two arguments and is not meaningful.
std::int32_t IaruBearing(std::string_view a, std::string_view b);

}  // namespace radio
