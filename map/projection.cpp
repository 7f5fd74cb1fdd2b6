// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/projection.hpp"

#include <cmath>

namespace vistrum::map {
namespace {

// The round steps of the rings in km, ascending: 1, 1.5, 2, 2.5, 3, 4, 5,
// 6 and 8 times a power of ten, as many as a radius of kMinRadiusKm ...
// kMaxRadiusKm needs. Neighbours differ by a factor of at most 1.5.
constexpr std::int32_t kSteps[] = {10,  15,  20,  25,  30,  40,   50,   60,   80,   100,  150,  200,  250, 300,
                                   400, 500, 600, 800, 1000, 1500, 2000, 2500, 3000, 4000, 5000};

constexpr double kEquatorGap = 1e-4;  // rad
constexpr double kPoleGap = 1e-3;     // rad
constexpr double kHalfPi = kPi / 2;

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

radio::GeoPoint ProjectablePoint(double latDeg, double lonDeg) {
  double lat = latDeg * kDegToRad;
  if (std::fabs(lat) < kEquatorGap) lat = std::signbit(lat) ? -kEquatorGap : kEquatorGap;
  if (lat > kHalfPi - kPoleGap) lat = kHalfPi - kPoleGap;
  if (lat < -(kHalfPi - kPoleGap)) lat = -(kHalfPi - kPoleGap);
  return radio::GeoPoint{static_cast<float>(lat), static_cast<float>(lonDeg * kDegToRad)};
}

Projection::Projection(radio::GeoPoint centre, std::int32_t radiusKm, int size)
    : centre_(centre),
      radiusKm_(radiusKm),
      rimKm_(radiusKm >= kMaxRadiusKm ? kWholeEarthKm : radiusKm),
      rimPixels_(size * (0.5 - kMarginFraction)),
      middle_{size / 2.0, size / 2.0} {}

Polar Projection::PolarOf(radio::GeoPoint point) const {
  const radio::PathFigures f = radio::QrbQtfFigures(centre_, point);
  return Polar{f.km, static_cast<double>(f.bearing)};
}

// With size 1000 and radius 1,000 km the rim is 410 pixels from the middle, so 500 km at bearing
// 90 lies 205 pixels to the right, at (705, 500).
Pixel Projection::PixelOf(Polar polar) const {
  const double r = polar.km * pixelsPerKm();
  const double b = polar.bearing * kDegToRad;
  return Pixel{middle_.x + r * std::sin(b), middle_.y - r * std::cos(b)};
}

}  // namespace vistrum::map
