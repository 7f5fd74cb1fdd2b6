// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The azimuthal-equidistant projection centred on the own locator, on the
// International ellipsoid of 1924 (a = 6378388 m, f = 1/297): a point lies
// at its geodesic distance from the centre, along the geodesic's forward
// azimuth at the centre (GeographicLib's Geodesic::Inverse), which is where
// PROJ's "+proj=aeqd +ellps=intl +lat_0=LAT +lon_0=LON" puts it. So a
// station's distance from the centre on the map is its geodesic distance,
// true in every direction. (The window's QRB and QTF, the great ellipse
// and the spherical bearing, are what labels and beams show; they differ
// from the geodesic by a few km and a fraction of a degree.)
//
// Conventions:
//  - Geographic points are degrees (GeoDegrees), north and east positive:
//    latitude -90 ... 90, any longitude.
//  - The picture is x to the right, y down, in pixels; the disc of the map
//    is centred at middle() with the rim rimPixels() from it.
//  - An azimuth b puts a point at (sin b, -cos b) from the centre: north up,
//    east to the right.
//  - The antipode's cut: every point of the globe has one image, except the
//    points of a short stretch of the antipode's parallel centred on the
//    antipode (about +-0.6 degree of longitude from an equatorial centre,
//    shrinking to nothing at a pole), which two geodesics of equal length
//    reach, at azimuths b and 180 - b. The images of the globe fill a
//    region whose edge lies within the antipode's distance (20,004.58 km
//    from any centre: half a meridian), at it due north and due south,
//    some 34 km short of it due east and west from an equatorial centre.

#include <cstdint>
#include <string_view>

#include "radio/radio.hpp"

namespace vistrum::map {

// The International ellipsoid of 1924, as PROJ's "intl".
constexpr double kEllipsoidA = 6378388;   // m
constexpr double kEllipsoidF = 1.0 / 297;  // flattening

// The shortest and longest radius a map takes, in km or miles as the map
// is labelled. kMaxRadiusKm shows the whole earth: its rim then lies at the
// antipode's geodesic distance.
constexpr std::int32_t kMinRadiusKm = 100;
constexpr std::int32_t kMaxRadiusKm = 20000;

// The picture sizes a map takes, in pixels (a square).
constexpr int kMinSize = 200;
constexpr int kMaxSize = 8000;

// A point on the globe in degrees.
struct GeoDegrees {
  double lat = 0, lon = 0;
};

// A cell centre as the window holds it (radio::LocatorToLatLon: radians
// rounded to single precision), in degrees: each radian value times 180 / pi
// in double. Within a metre of the cell's exact centre.
GeoDegrees DegreesOf(radio::GeoPoint point);
// The centre of a 6- or 8-character locator's cell (checked by the caller,
// radio::IsLocator('N', ...)), as DegreesOf gives it.
GeoDegrees LocatorDegrees(std::string_view locator);

// A point of the picture, in pixels.
struct Pixel {
  double x = 0, y = 0;
};

// A point on the map before scaling: km from the centre along the geodesic
// and the geodesic's azimuth at the centre in degrees, 0 ... 360 (0 for the
// centre itself).
struct Polar {
  double km = 0;
  double bearing = 0;
};

// The rings of a radius: `count` rings (4 to 6) every `stepKm` (km or
// miles, as the radius), the outermost at count x stepKm <= the radius.
struct Rings {
  std::int32_t stepKm = 0;
  int count = 0;
};

// The rings for a radius of kMinRadiusKm ... kMaxRadiusKm, by round steps
// (1, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a power of ten): the smallest step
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

class Projection {
 public:
  // A map around `centre` (any point; the map's are cell centres) whose rim
  // lies `rimKm` from it (held to antipodeKm(): a larger figure is the
  // whole earth), `rimPixels` from the pixel `middle`.
  Projection(GeoDegrees centre, double rimKm, Pixel middle, double rimPixels);

  GeoDegrees centre() const { return centre_; }
  double rimKm() const { return rimKm_; }
  double rimPixels() const { return rimPixels_; }
  Pixel middle() const { return middle_; }
  double pixelsPerKm() const { return rimPixels_ / rimKm_; }
  // Whether the rim is the antipode's distance: the whole earth is shown.
  bool wholeEarth() const { return wholeEarth_; }
  // How far from the centre, in degrees, a point within the rim can lie:
  // in latitude rimKm / 110 + 1 (a degree of latitude is at least
  // 110.57 km); in longitude, on the parallels up to `widestLat` degrees
  // (below 85) from the equator, ReachLat() / cos(widestLat) + 2, at most
  // 180.
  double ReachLat() const { return rimKm_ / 110.0 + 1; }
  double ReachLon(double widestLat) const;

  // The antipode, its geodesic distance in km, and the cut's half width:
  // the cut is the antipode's parallel from antipode().lon - cutHalfWidth()
  // to antipode().lon + cutHalfWidth() degrees.
  GeoDegrees antipode() const { return antipode_; }
  double antipodeKm() const { return antipodeKm_; }
  double cutHalfWidth() const { return cutHalfWidth_; }

  // Where `point` lies from the centre. A point of the cut takes one of its
  // two images.
  Polar PolarOf(GeoDegrees point) const;
  // The pixel of a polar point, and of a geographic one.
  Pixel PixelOf(Polar polar) const;
  Pixel PixelOf(GeoDegrees point) const { return PixelOf(PolarOf(point)); }

 private:
  GeoDegrees centre_, antipode_;
  double antipodeKm_, cutHalfWidth_;
  double rimKm_, rimPixels_;
  Pixel middle_;
  bool wholeEarth_;
};

// The share of the picture's size left free on each side of the disc at
// the least, for the title, the bearing figures and the legend.
constexpr double kMarginFraction = 0.09;

}  // namespace vistrum::map
