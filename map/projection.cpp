// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/projection.hpp"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "radio/angles.hpp"

namespace vistrum::map {
namespace {

// The round steps of the rings in km, ascending: 1, 1.5, 2, 2.5, 3, 4, 5,
// 6 and 8 times a power of ten, as many as a radius of kMinRadiusKm ...
// kMaxRadiusKm needs. Neighbours differ by a factor of at most 1.5.
constexpr std::int32_t kSteps[] = {10,  15,  20,  25,  30,  40,   50,   60,   80,   100,  150,  200,  250, 300,
                                   400, 500, 600, 800, 1000, 1500, 2000, 2500, 3000, 4000, 5000};

// The ellipsoid's geodesics, set up once (GeographicLib's Geodesic holds
// only constants).
const GeographicLib::Geodesic& Intl() {
  static const GeographicLib::Geodesic geodesic(kEllipsoidA, kEllipsoidF);
  return geodesic;
}

// GeographicLib's solution of the inverse problem overflows to infinity
// on the way for some pairs (in a trial step it then discards; the result
// is exact, as PROJ's agrees), which a caller that traps floating-point
// exceptions would take for its own. Its calls run with the exceptions
// held: no trap fires within, and the flags raised within are dropped,
// the caller's flags and traps left as they were.
class HeldExceptions {
 public:
  HeldExceptions() { feholdexcept(&env_); }
  ~HeldExceptions() { fesetenv(&env_); }
  HeldExceptions(const HeldExceptions&) = delete;
  HeldExceptions& operator=(const HeldExceptions&) = delete;

 private:
  fenv_t env_;
};

}  // namespace

Rings RingsFor(std::int32_t radiusKm) {
  // Only a step that divides the radius exactly is taken here: for 1,000 km the step 150 gives 6
  // rings but ends at 900, so 200 wins with 5 rings.
  for (const std::int32_t step : kSteps) {
    const std::int32_t count = radiusKm / step;
    if (count >= 4 && count <= 6 && count * step == radiusKm) return Rings{step, static_cast<int>(count)};
  }
  // No step fits exactly, so the rim itself is not a ring: 700 km gets 4 rings every 150 km, the
  // outermost at 600.
  for (const std::int32_t step : kSteps) {
    if (radiusKm / step <= 6) return Rings{step, static_cast<int>(radiusKm / step)};
  }
  // Reached only from 35,000 km up, beyond kMaxRadiusKm.
  const std::int32_t last = kSteps[sizeof kSteps / sizeof kSteps[0] - 1];
  return Rings{last, static_cast<int>(radiusKm / last)};
}

std::int32_t AutoRadius(double farthestKm) {
  const double need = farthestKm * 1.04;
  // Negated so that a NaN, for which every comparison is false, also ends here.
  if (!(need <= kMaxRadiusKm)) return kMaxRadiusKm;  // also a NaN
  std::int32_t best = kMaxRadiusKm;
  for (const std::int32_t step : kSteps) {
    for (int count = 4; count <= 6; ++count) {
      const std::int32_t radius = step * count;
      // The products do not ascend from step to step (20 x 6 is 120, 25 x 4 is 100), so all are
      // tried and the smallest that holds `need` is kept. For 500 km `need` is 520, and 100 x 6
      // gives 600.
      if (radius < kMinRadiusKm || radius > kMaxRadiusKm || radius >= best || radius < need) continue;
      best = radius;
    }
  }
  return best;
}

GeoDegrees DegreesOf(radio::GeoPoint point) {
  return GeoDegrees{point.lat / radio::kDegToRadDouble, point.lon / radio::kDegToRadDouble};
}

GeoDegrees LocatorDegrees(std::string_view locator) { return DegreesOf(radio::LocatorToLatLon(locator)); }

Projection::Projection(GeoDegrees centre, double rimKm, Pixel middle, double rimPixels)
    : centre_(centre), rimPixels_(rimPixels), middle_(middle) {
  antipode_ = GeoDegrees{-centre.lat, std::remainder(centre.lon + 180, 360)};
  const HeldExceptions held;
  double s12 = 0, azi1 = 0, azi2 = 0;
  Intl().Inverse(centre.lat, centre.lon, antipode_.lat, antipode_.lon, s12, azi1, azi2);
  antipodeKm_ = s12 / 1000;
  // The geodesic that leaves eastwards starts at its vertex and reaches the
  // opposite vertex, on the antipode's parallel, after half its circuit
  // (180 degrees of arc on the auxiliary sphere): that point is the cut's
  // end, where the two images of the cut's points meet.
  double lat2 = 0, lon2 = 0;
  Intl().ArcDirect(centre.lat, centre.lon, 90, 180, lat2, lon2);
  cutHalfWidth_ = 180 - std::fabs(std::remainder(lon2 - centre.lon, 360));
  wholeEarth_ = !(rimKm < antipodeKm_);
  rimKm_ = wholeEarth_ ? antipodeKm_ : rimKm;
}

double Projection::ReachLon(double widestLat) const {
  return std::min(180.0, ReachLat() / std::cos(widestLat * radio::kDegToRadDouble) + 2);
}

Polar Projection::PolarOf(GeoDegrees point) const {
  double s12 = 0, azi1 = 0, azi2 = 0;
  {
    const HeldExceptions held;
    Intl().Inverse(centre_.lat, centre_.lon, point.lat, point.lon, s12, azi1, azi2);
  }
  if (s12 == 0) return Polar{};
  return Polar{s12 / 1000, azi1 < 0 ? azi1 + 360 : azi1};
}

Pixel Projection::PixelOf(Polar polar) const {
  const double r = polar.km * pixelsPerKm();
  const double b = polar.bearing * radio::kDegToRadDouble;
  return Pixel{middle_.x + r * std::sin(b), middle_.y - r * std::cos(b)};
}

}  // namespace vistrum::map
