// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The azimuthal-equidistant projection centred on the own locator: every
// point lies at its bearing from the centre and at its distance, both as
// the window measures them (radio::QrbQtfFigures: the great ellipse of the
// International ellipsoid of 1924, the bearing on the sphere), so that a
// station's distance from the centre on the map is the window's QRB.
//
// Conventions:
//  - Geographic points are radians (radio::GeoPoint) or degrees where the
//    name says so; north and east positive.
//  - The picture is a square of `size` pixels, x to the right, y down; the
//    disc of the map is centred in it with the margins of kMarginFraction.
//  - Distances on the map are km; a bearing b puts a point at
//    (sin b, -cos b) from the centre: north up, east to the right.

#include <cstdint>
#include <vector>

#include "radio/radio.hpp"

namespace vistrum::map {

// Pi, and radians per degree (pi / 180, the double nearest it), for the
// projection and the drawing alike.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180;

// The shortest and longest radius a map takes, in km. 20,000 km shows the
// whole earth: its disc then reaches kWholeEarthKm, the longest distance
// the window's model gives (half the equator: pi x 6378.388 km, rounded up),
// so that the antipode's circle is the rim.
constexpr std::int32_t kMinRadiusKm = 100;
constexpr std::int32_t kMaxRadiusKm = 20000;
constexpr double kWholeEarthKm = 20040;

// The picture sizes a map takes, in pixels (a square).
constexpr int kMinSize = 200;
constexpr int kMaxSize = 8000;

// A point of the picture, in pixels.
struct Pixel {
  double x = 0, y = 0;
};

// A point on the map before scaling: km from the centre and bearing in
// degrees (0 ... 360).
struct Polar {
  double km = 0;
  double bearing = 0;
};

// The rings of a radius: `count` rings (4 to 6) every `stepKm` km, the
// outermost at count x stepKm <= the radius.
struct Rings {
  std::int32_t stepKm = 0;
  int count = 0;
};

// The rings for a radius of kMinRadiusKm ... kMaxRadiusKm, by round steps
// (1, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a power of ten km): the smallest step
// whose 4 to 6 rings end exactly on the rim, else the smallest step that
// gives at most 6 rings (steps of the series differ by a factor of at most
// 1.5, so there are always at least 4).
Rings RingsFor(std::int32_t radiusKm);

// The radius of a map that must hold a station `farthestKm` away: the
// smallest count x step (count 4 to 6, step of RingsFor's series) of at
// least farthestKm x 1.04 (a margin for the dot and its label), held to
// kMinRadiusKm ... kMaxRadiusKm. So the rim of an automatic map is a ring
// (RingsFor finds such rings).
std::int32_t AutoRadius(double farthestKm);

// A point as the projection can take it: latitude and longitude in degrees
// (any longitude; latitude -90 ... 90) to radians, the latitude moved to at
// least 1e-4 rad from the equator (keeping its sign; 0 goes north) and at
// least 1e-3 rad from the poles, where radio::QrbQtfFigures could divide by
// zero. The moves are at most 640 m and 6.4 km: less than a pixel on a
// whole-earth map, and at a pole on every map.
radio::GeoPoint ProjectablePoint(double latDeg, double lonDeg);

class Projection {
 public:
  // A map of `radiusKm` (kMinRadiusKm ... kMaxRadiusKm) around `centre`
  // (a cell centre) in a picture of `size` pixels.
  Projection(radio::GeoPoint centre, std::int32_t radiusKm, int size);

  radio::GeoPoint centre() const { return centre_; }
  std::int32_t radiusKm() const { return radiusKm_; }
  // The km of the disc's rim: the radius, or kWholeEarthKm for kMaxRadiusKm.
  double rimKm() const { return rimKm_; }
  // The rim's radius in pixels and the disc's centre.
  double rimPixels() const { return rimPixels_; }
  Pixel middle() const { return middle_; }
  double pixelsPerKm() const { return rimPixels_ / rimKm_; }

  // Where `point` lies from the centre (radio::QrbQtfFigures; `point` a
  // cell centre or a ProjectablePoint).
  Polar PolarOf(radio::GeoPoint point) const;
  // The pixel of a polar point, and of a geographic one.
  Pixel PixelOf(Polar polar) const;
  Pixel PixelOf(radio::GeoPoint point) const { return PixelOf(PolarOf(point)); }

 private:
  radio::GeoPoint centre_;
  std::int32_t radiusKm_;
  double rimKm_, rimPixels_;
  Pixel middle_;
};

// The share of the picture's size left free on each side of the disc, for
// the title, the bearing figures and the legend.
constexpr double kMarginFraction = 0.09;

}  // namespace vistrum::map
