// SPDX-License-Identifier: GPL-3.0-or-later
// The contest distance, points and bearing on the sphere, in double.
//
// Names follow the formulas: lat1/lon1 the centre of a, lat2/lon2 that of b,
// in radians; c the cosine of the central angle. Every step is a double
// operation in the order the header states; the build forbids contraction
// into fused multiply-adds, so the figures are those of any plain double
// evaluation of the same expressions.

#include "radio/iaru.hpp"

#include <algorithm>
#include <cmath>

#include "radio/radio_internal.hpp"

namespace radio {

namespace detail {

DegreePoint CentreDegrees(std::string_view t) {
  // Units of the finest cell of the text: 1/12 and 1/24 degree for
  // 6 characters, 1/120 and 1/240 for 8; the centre is half a unit in.
  const bool eight = t.size() == 8;
  const int lonUnits = eight ? 10 * CharValue(t, 4) + CharValue(t, 6) : CharValue(t, 4);
  const int latUnits = eight ? 10 * CharValue(t, 5) + CharValue(t, 7) : CharValue(t, 5);
  const double lonPerDeg = eight ? 120 : 12, latPerDeg = eight ? 240 : 24;
  return DegreePoint{SquareLatDeg(t) + (latUnits + 0.5) / latPerDeg, SquareLonDeg(t) + (lonUnits + 0.5) / lonPerDeg};
}

SpherePair IaruPair(std::string_view a, std::string_view b) {
  const DegreePoint p1 = CentreDegrees(a.substr(0, 6)), p2 = CentreDegrees(b.substr(0, 6));
  const double lat1 = p1.lat * (kPiDouble / 180), lon1 = p1.lon * (kPiDouble / 180);
  const double lat2 = p2.lat * (kPiDouble / 180), lon2 = p2.lon * (kPiDouble / 180);
  const double dLon = lon2 - lon1;
  return SpherePair{std::sin(lat1), std::cos(lat1), std::sin(lat2), std::cos(lat2), dLon, std::cos(dLon)};
}

double IaruAngle(const SpherePair& p) {
  const double c = p.sinLat1 * p.sinLat2 + p.cosLat1 * p.cosLat2 * p.cosDLon;
  // Held to [-1, 1]: rounding can push c a unit past an end, where acos
  // has no value.
  return std::acos(std::clamp(c, -1.0, 1.0));
}

std::int32_t IaruBearingOf(const SpherePair& p) {
  const double y = std::sin(p.dLon) * p.cosLat2;
  const double x = p.cosLat1 * p.sinLat2 - p.sinLat1 * p.cosLat2 * p.cosDLon;
  return WholeBearing(std::atan2(y, x) * 180 / kPiDouble);  // -180 ... 180
}

}  // namespace detail

double IaruDistanceKm(std::string_view a, std::string_view b) {
  return detail::IaruKm(detail::IaruAngle(detail::IaruPair(a, b)));
}

std::int32_t IaruPoints(std::string_view a, std::string_view b) {
  return detail::FloorPlusOne(IaruDistanceKm(a, b));
}

double IaruLongPathKm(std::string_view a, std::string_view b) {
  return detail::IaruLongKm(detail::IaruAngle(detail::IaruPair(a, b)));
}

std::int32_t IaruBearing(std::string_view a, std::string_view b) {
  return detail::IaruBearingOf(detail::IaruPair(a, b));
}

}  // namespace radio
