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
namespace {

constexpr double kPi = 3.14159265358979323846;  // the double nearest to pi
constexpr double kKmPerDegree = 111.2;

struct Centre {
  double lat, lon;  // radians
};

// The centre of a 6-character locator's sub-square.
Centre CentreOf(std::string_view t) {
  const double lonDeg =
      (-180 + 20 * detail::LetterValue(t, 0) + 2 * detail::DigitValue(t, 2)) + (detail::LetterValue(t, 4) + 0.5) / 12;
  const double latDeg =
      (-90 + 10 * detail::LetterValue(t, 1) + detail::DigitValue(t, 3)) + (detail::LetterValue(t, 5) + 0.5) / 24;
  return Centre{latDeg * (kPi / 180), lonDeg * (kPi / 180)};
}

// The cosine of the central angle, held to [-1, 1] so that acos never sees
// a value that rounding pushed past an end.
double CosAngle(Centre p1, Centre p2) {
  const double c = std::sin(p1.lat) * std::sin(p2.lat) + std::cos(p1.lat) * std::cos(p2.lat) * std::cos(p2.lon - p1.lon);
  return std::clamp(c, -1.0, 1.0);
}

}  // namespace

double IaruDistanceKm(std::string_view a, std::string_view b) {
  return kKmPerDegree * std::acos(CosAngle(CentreOf(a), CentreOf(b))) * 180 / kPi;
}

std::int32_t IaruPoints(std::string_view a, std::string_view b) {
  // d is at most about 20016, so the floor fits and is exact.
  return static_cast<std::int32_t>(std::floor(IaruDistanceKm(a, b))) + 1;
}

double IaruLongPathKm(std::string_view a, std::string_view b) {
  const double angleDeg = std::acos(CosAngle(CentreOf(a), CentreOf(b))) * 180 / kPi;
  return kKmPerDegree * (360 - angleDeg);
}

std::int32_t IaruBearing(std::string_view a, std::string_view b) {
  const Centre p1 = CentreOf(a), p2 = CentreOf(b);
  const double dLon = p2.lon - p1.lon;
  const double y = std::sin(dLon) * std::cos(p2.lat);
  const double x = std::cos(p1.lat) * std::sin(p2.lat) - std::sin(p1.lat) * std::cos(p2.lat) * std::cos(dLon);
  double deg = std::atan2(y, x) * 180 / kPi;  // -180 ... 180
  if (deg < 0) deg += 360;
  const auto whole = static_cast<std::int32_t>(std::nearbyint(deg));
  return whole == 360 ? 0 : whole;
}

}  // namespace radio
