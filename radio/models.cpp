// SPDX-License-Identifier: GPL-3.0-or-later
// The three distance models behind one query: the window's arithmetic, the
// contest rule, and GeographicLib's geodesic on WGS84.

#include "radio/models.hpp"

#include <GeographicLib/Geodesic.hpp>

#include <cmath>

#include "radio/radio.hpp"
#include "radio/radio_internal.hpp"

namespace radio {
namespace {

constexpr long double kKmPerMile = 1.609344L;  // statute mile, exact by definition

// A distance in km, unrounded (the window's single, the geodesic's double
// s12 / 1000), to whole km or mi: to nearest, halves to even (rint in the
// default rounding mode; unlike nearbyint it does not save and restore the
// floating-point environment, and the inexact flag it may raise is never
// trapped). Miles divide in extended precision, one rounding before the one
// to an integer.
std::int32_t Whole(long double km, Unit unit) {
  return static_cast<std::int32_t>(std::rint(unit == Unit::kMi ? km / kKmPerMile : km));
}

PathResult Window(std::string_view own, std::string_view other, PathQuery query) {
  const detail::WindowPath path =
      detail::WindowPathOf(LocatorToLatLon(own.substr(0, 8)), LocatorToLatLon(other.substr(0, 8)));
  if (!query.longPath) return PathResult{Whole(path.arc.km, query.unit), path.qtf};
  return PathResult{Whole(detail::EllipseLongArc(path.arc), query.unit), LongPathBearing(path.qtf)};
}

PathResult Iaru(std::string_view own, std::string_view other, PathQuery query) {
  const detail::SpherePair pair = detail::IaruPair(own, other);
  const double angle = detail::IaruAngle(pair);
  const std::int32_t bearing = detail::IaruBearingOf(pair);
  if (!query.longPath) return PathResult{detail::FloorPlusOne(detail::IaruKm(angle)), bearing};
  return PathResult{detail::FloorPlusOne(detail::IaruLongKm(angle)), LongPathBearing(bearing)};
}

PathResult Geodesic(std::string_view own, std::string_view other, PathQuery query) {
  const detail::DegreePoint p1 = detail::CentreDegrees(own.substr(0, 8));
  const detail::DegreePoint p2 = detail::CentreDegrees(other.substr(0, 8));
  // GeographicLib's azimuth between coincident points depends on the
  // hemisphere (180 in the north); the same centre is bearing 0 here, as in
  // the other models.
  if (p1.lat == p2.lat && p1.lon == p2.lon) return PathResult{0, 0};
  double s12, azi1, azi2;
  GeographicLib::Geodesic::WGS84().Inverse(p1.lat, p1.lon, p2.lat, p2.lon, s12, azi1, azi2);
  return PathResult{Whole(s12 / 1000, query.unit), detail::WholeBearing(azi1)};  // azi1 -180 ... 180
}

}  // namespace

const char* PathQueryRefusal(PathQuery query) {
  if (query.model == Model::kGeodesic && query.longPath) return "the geodesic model has no long path";
  if (query.model == Model::kIaru && query.unit == Unit::kMi) return "the iaru model counts kilometres only";
  return nullptr;
}

PathResult MeasurePath(std::string_view own, std::string_view other, PathQuery query) {
  if (const char* refusal = PathQueryRefusal(query)) {
    PathResult refused;
    refused.refusal = refusal;
    return refused;
  }
  switch (query.model) {
    case Model::kIaru:
      return Iaru(own, other, query);
    case Model::kGeodesic:
      return Geodesic(own, other, query);
    case Model::kWindow:
    default:
      return Window(own, other, query);
  }
}

}  // namespace radio
