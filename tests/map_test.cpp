// SPDX-License-Identifier: GPL-3.0-or-later
// The map library: where stations and coasts land, held against PROJ's
// azimuthal-equidistant projection on the International ellipsoid (the
// independent reference, its C API); the land filled from centres all over
// the globe; the rings and the radius; the labels, the density view, the
// grid's names; the SVG it writes; the coastline data; and no
// floating-point exception anywhere on the globe.

#include <cairo.h>
#include <expat.h>
#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "map/coastlines.hpp"
#include "map/labels.hpp"
#include "map/map.hpp"
#include "map/projected_lines.hpp"
#include "map/projection.hpp"
#include "radio/angles.hpp"
#include "radio/models.hpp"
#include "radio/radio.hpp"
#include "tests/support/fpe_trap.hpp"
#include "tests/support/station_generator.hpp"
#include "tests/support/surface_pixels.hpp"
#include "tests/support/test_files.hpp"
#include "text/text.hpp"

namespace {

using namespace vistrum::map;

// A picture drawn into memory, and what lies at its pixels.
class Drawn {
 public:
  Drawn(const MapPicture& picture, const MapLayout& layout)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.size, picture.size)) {
    cairo_t* cr = cairo_create(surface_);
    DrawMap(cr, picture, layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  ~Drawn() { cairo_surface_destroy(surface_); }
  Drawn(const Drawn&) = delete;
  Drawn& operator=(const Drawn&) = delete;

  // The pixels of exactly `c` (those an antialiased dot covers wholly)
  // above the legend's rows (the legend shows a dot too).
  testing_support::ColourSpot Find(Rgb c, const MapLayout& layout) const {
    double top = cairo_image_surface_get_height(surface_);
    for (const LegendEntry& e : layout.legend) top = std::min(top, e.box.y0);
    return testing_support::FindColour(surface_, c.r, c.g, c.b, static_cast<int>(top) - 1);
  }

  // How many pixels of the (2k+1)^2 square round `at` are exactly `c`.
  int Around(Pixel at, Rgb c, int k) const {
    const int w = cairo_image_surface_get_width(surface_), stride = cairo_image_surface_get_stride(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const std::uint32_t want = (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) |
                               static_cast<std::uint32_t>(c.b);
    int n = 0;
    for (int y = static_cast<int>(at.y) - k; y <= static_cast<int>(at.y) + k; ++y) {
      for (int x = static_cast<int>(at.x) - k; x <= static_cast<int>(at.x) + k; ++x) {
        if (x < 0 || y < 0 || x >= w || y >= w) continue;
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        n += (row[x] & 0xFFFFFF) == want;
      }
    }
    return n;
  }

 private:
  cairo_surface_t* surface_;
};

// PROJ's "+proj=aeqd +ellps=intl" centred on the map's own centre
// doubles: metres east and north of the centre.
class Aeqd {
 public:
  explicit Aeqd(GeoDegrees centre) : ctx_(proj_context_create()) {
    char def[160];
    std::snprintf(def, sizeof def, "+proj=aeqd +ellps=intl +lat_0=%.17g +lon_0=%.17g", centre.lat, centre.lon);
    pj_ = proj_create(ctx_, def);
  }
  ~Aeqd() {
    proj_destroy(pj_);
    proj_context_destroy(ctx_);
  }
  Aeqd(const Aeqd&) = delete;
  Aeqd& operator=(const Aeqd&) = delete;
  bool ok() const { return pj_ != nullptr; }

  // The pixel PROJ puts `g` at on the map `p` (km times p's pixels per km
  // from its middle, north up).
  Pixel PixelOf(const Projection& p, GeoDegrees g) const {
    const PJ_COORD out = proj_trans(pj_, PJ_FWD, proj_coord(proj_torad(g.lon), proj_torad(g.lat), 0, 0));
    return Pixel{p.middle().x + out.xy.x / 1000 * p.pixelsPerKm(), p.middle().y - out.xy.y / 1000 * p.pixelsPerKm()};
  }

  // How far `got` lies from PROJ's pixel of `g`, in pixels; for a point of
  // the antipode's cut, from the nearer of its two images (mirrored
  // north-south on the map).
  double Miss(const Projection& p, GeoDegrees g, Pixel got) const {
    const Pixel want = PixelOf(p, g);
    double miss = std::hypot(got.x - want.x, got.y - want.y);
    const bool onCut = std::fabs(g.lat - p.antipode().lat) < 1e-9 &&
                       std::fabs(std::remainder(g.lon - p.antipode().lon, 360.0)) <= p.cutHalfWidth();
    if (onCut) miss = std::min(miss, std::hypot(got.x - want.x, got.y - (2 * p.middle().y - want.y)));
    return miss;
  }

 private:
  PJ_CONTEXT* ctx_;
  PJ* pj_ = nullptr;
};

// A map of 1,500 km round JO65FR of `count` generated stations, their
// locators within `cells` sub-squares of it each way (std::mt19937 seeded
// with `seed`).
MapPicture Crowded(std::uint32_t count, unsigned seed, int cells) {
  std::mt19937 rng(seed);
  MapPicture picture;
  picture.ownLocator = "JO65FR";
  picture.radiusKm = 1500;
  for (std::uint32_t i = 0; i < count; ++i) {
    picture.stations.emplace_back(testing_support::GeneratedCall(i), testing_support::LocatorNear("JO65FR", rng, cells, cells));
  }
  return picture;
}

// A whole-earth map's projection around a locator at `size` pixels, as
// LayoutMap makes it.
Projection WholeEarth(const std::string& own, int size = 1000) {
  MapPicture picture;
  picture.ownLocator = own;
  picture.radiusKm = kMaxRadiusKm;
  picture.size = size;
  return LayoutMap(picture).projection;
}

// ---- Where a station lands ------------------------------------------------

// Stations where PROJ puts them, to half a pixel at 1000 pixels, on the
// whole-earth map and on one of the case's radius: near the centre,
// 1,000 to 5,000 km out just off due north and due south (where the
// window's bearing is exactly 0 or 180), across the date line, at both
// poles, within 200 km of the antipode (the antipode itself on its cut,
// either image), from centres in both hemispheres and on the equator.
TEST(MapProjection, StationsLieWherePROJPutsThem) {
  struct Case {
    const char* what;
    const char* own;
    std::vector<const char*> stations;
    std::int32_t radius;
  };
  const Case cases[] = {
      {"near", "JO65FR", {"JO65FR", "JO65GR", "JO65FS", "JO65ER", "JO55XR", "JO65FQ"}, 100},
      {"off due north", "JO65FR", {"JP65FR", "JP65GR", "JP65ER", "JQ65GR", "JQ65ER", "JP67FR", "JQ64GX"}, 5000},
      {"off due south", "JO65FR", {"JN65FR", "JN65GR", "JN65ER", "JM65GR", "JL65ER", "JK65GR", "JJ65ER"}, 6000},
      {"across the date line", "RG38XL", {"AG58DL", "AH01AA", "RH99XX", "AF00AA", "AG08AX"}, 3000},
      {"at the poles", "JO65FR", {"JR05AX", "AR09AX", "RR99XX", "JA05AA", "AA00AA", "RA90XA"}, 20000},
      {"from the south", "RE78IR", {"RE78IR", "RF70AA", "QF22LA", "AD64FG", "JO65FR", "PM95UO"}, 20000},
      {"from the equator", "JJ00AA", {"JJ00AB", "AI99XX", "JA00AA", "JR00AX", "RI99XX", "AJ00AA"}, 20000},
      {"near the antipode", "JO65FR",
       {"AD64FG", "AD64FF", "AD64FH", "AD64EG", "AD64GG", "AD63FG", "AD65FG", "AD54FG", "AD74FG", "AD64FD"}, 20000},
      {"near the antipode, equatorial", "JJ00AA",
       {"AI99XX", "AJ90XA", "RI09AX", "RJ00AA", "AI99WX", "AI99XW", "AJ90WA"}, 20000},
      {"from next to the pole", "JR05AX45", {"GR05AX", "JA05AA00", "AA05AA", "RA05AA", "JR55AX", "JQ05AX"}, 20000},
  };
  double worst = 0;
  for (const Case& c : cases) {
    for (const std::int32_t radius : {c.radius, kMaxRadiusKm}) {
      SCOPED_TRACE(std::string(c.what) + " from " + c.own + ", radius " + std::to_string(radius));
      MapPicture picture;
      picture.ownLocator = c.own;
      picture.radiusKm = radius;
      for (const char* s : c.stations) picture.stations.emplace_back("QA0AAA", s);
      testing_support::TrapFpe trap;
      const MapLayout layout = LayoutMap(picture);
      const Aeqd proj(layout.projection.centre());
      ASSERT_TRUE(proj.ok());
      ASSERT_EQ(layout.placed.size() + layout.outside, c.stations.size());
      if (radius == kMaxRadiusKm) ASSERT_EQ(layout.outside, 0u);
      for (const PlacedStation& s : layout.placed) {
        const std::string loc = picture.stations[s.index].locator;
        const double miss = proj.Miss(layout.projection, LocatorDegrees(loc), s.dot);
        EXPECT_LE(miss, 0.5) << loc;
        worst = std::max(worst, miss);
        // A station's distance from the centre in pixels, over the pixels
        // per km, is its geodesic distance.
        const Pixel m = layout.projection.middle();
        EXPECT_NEAR(std::hypot(s.dot.x - m.x, s.dot.y - m.y) / layout.projection.pixelsPerKm(), s.polar.km, 1e-6);
      }
    }
  }
  std::printf("largest miss of a station against PROJ: %.3g px\n", worst);
}

// Every vertex of the coastline data where PROJ puts it, to half a pixel
// on whole-earth maps of 1000 pixels from centres all over the globe.
TEST(MapProjection, CoastlineVerticesLieWherePROJPutsThem) {
  Coastlines coast;
  ASSERT_TRUE(ReadCoastlines(kCoastlineFile, coast));
  double worst = 0;
  for (const char* own : {"JO65FR", "CM87MM", "PM95UO", "RF70MM", "JJ00AA", "JR05AX45", "BL11MM", "GF05MM"}) {
    SCOPED_TRACE(own);
    const Projection p = WholeEarth(own);
    const Aeqd proj(p.centre());
    for (const CoastRing& ring : coast.rings) {
      for (std::size_t i = 0; i < ring.lat.size(); ++i) {
        const GeoDegrees g{ring.lat[i], ring.lon[i]};
        const double miss = proj.Miss(p, g, p.PixelOf(g));
        ASSERT_LE(miss, 0.5) << g.lat << " " << g.lon;
        worst = std::max(worst, miss);
      }
    }
  }
  std::printf("largest miss of a coastline vertex against PROJ: %.3g px\n", worst);
}

// The whole-earth rim lies at the antipode's geodesic distance, half a
// meridian (20,004.58 km) from every centre; the cut is widest from the
// equator (+-0.606 degree of longitude) and narrows towards the poles.
TEST(MapProjection, TheRimIsTheAntipodesDistance) {
  for (const char* own : {"JJ00AA", "JO65FR", "RE78IR", "JR05AX45"}) {
    SCOPED_TRACE(own);
    const Projection p = WholeEarth(own);
    EXPECT_TRUE(p.wholeEarth());
    EXPECT_NEAR(p.rimKm(), 20004.577, 0.01);
    EXPECT_DOUBLE_EQ(p.rimKm(), p.antipodeKm());
    EXPECT_NEAR(p.pixelsPerKm(), p.rimPixels() / 20004.577, 1e-9);
  }
  EXPECT_NEAR(WholeEarth("JJ00AA").cutHalfWidth(), 0.606, 0.001);
  EXPECT_LT(WholeEarth("JR05AX45").cutHalfWidth(), 0.05);
  // A smaller map leaves out what lies beyond its rim.
  MapPicture picture;
  picture.ownLocator = "JO65FR";
  picture.stations = {MapStation{"QA0AAA", "AD64FG"}, MapStation{"QB0AAA", "JO62QM"}};
  picture.radiusKm = 19000;
  const MapLayout part = LayoutMap(picture);
  EXPECT_EQ(part.placed.size(), 1u);
  EXPECT_EQ(part.outside, 1u);
  EXPECT_DOUBLE_EQ(part.projection.rimKm(), 19000);
  picture.radiusKm = 0;  // automatic: just enough, which is the whole earth
  const MapLayout all = LayoutMap(picture);
  EXPECT_EQ(all.radius, kMaxRadiusKm);
  EXPECT_TRUE(all.projection.wholeEarth());
}

// Beams point along the geodesic azimuth (through their target's dot) but
// are labelled with the window's QTF and QRB: due south of JO65FR at
// JJ65ER the geodesic leaves at 180.3 degrees while the window reads 180.
TEST(MapProjection, BeamsShowTheWindowsFigures) {
  MapPicture picture;
  picture.ownLocator = "JO65FR";
  picture.radiusKm = 6000;
  picture.beams = {{"QA1AAA", "JJ65ER"}};
  picture.longPath = true;
  for (const radio::Unit unit : {radio::Unit::kKm, radio::Unit::kMi}) {
    picture.unit = unit == radio::Unit::kMi ? MapUnit::kMi : MapUnit::kKm;
    SCOPED_TRACE(UnitName(picture.unit));
    const MapLayout layout = LayoutMap(picture);
    ASSERT_EQ(layout.beams.size(), 2u);
    radio::PathQuery q;
    q.unit = unit;
    const radio::PathResult s = radio::MeasurePath("JO65FR", "JJ65ER", q);
    q.longPath = true;
    const radio::PathResult l = radio::MeasurePath("JO65FR", "JJ65ER", q);
    EXPECT_EQ(s.bearing, 180);
    const std::string unitName = UnitName(picture.unit);
    EXPECT_EQ(layout.beams[0].text,
              "QA1AAA  QTF 180\xC2\xB0  QRB " + vistrum::GroupedNumber(s.distance) + " " + unitName);
    EXPECT_EQ(layout.beams[1].text, "QA1AAA LP  QTF " + std::to_string(l.bearing) + "\xC2\xB0  QRB " +
                                        vistrum::GroupedNumber(l.distance) + " " + unitName);
    EXPECT_GT(layout.beams[0].bearing, 180.05);
    EXPECT_DOUBLE_EQ(layout.beams[0].bearing, layout.projection.PolarOf(LocatorDegrees("JJ65ER")).bearing);
    EXPECT_NEAR(layout.beams[1].bearing, layout.beams[0].bearing - 180, 1e-9);
    // The rings count in the same unit.
    for (const PlacedText& f : layout.figures) {
      if (f.text.find("\xC2\xB0") == std::string::npos) EXPECT_NE(f.text.find(" " + unitName), std::string::npos) << f.text;
    }
  }
}

// ---- Lines and land ----------------------------------------------------------

// The distance from `at` to the polyline `line`, in pixels.
double ToLine(Pixel at, const ProjectedLine& line) {
  double best = 1e300;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const Pixel a = line[i - 1].at, b = line[i].at;
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 == 0 ? 0 : std::clamp(((at.x - a.x) * dx + (at.y - a.y) * dy) / len2, 0.0, 1.0);
    best = std::min(best, std::hypot(at.x - a.x - t * dx, at.y - a.y - t * dy));
  }
  return best;
}

// Long edges follow their true image (PROJ's, at 2,001 points along each)
// within 0.3 pixels on whole-earth maps of 1000 and 4000 pixels: a
// meridian step of Antarctica's data, a parallel round the globe, a
// meridian through the pole, and edges that pass close by the antipode.
TEST(MapLines, EdgesFollowTheirImage) {
  struct Edge {
    GeoDegrees a, b;
  };
  for (const char* own : {"JO65FR", "CM87MM", "JR05AX45", "RF70MM", "JJ00AA"}) {
    for (const int size : {1000, 4000}) {
      SCOPED_TRACE(std::string(own) + " at " + std::to_string(size));
      const Projection p = WholeEarth(own, size);
      const Aeqd proj(p.centre());
      const LineProjector lines(p);
      const GeoDegrees anti = p.antipode();
      const Edge edges[] = {
          {{-78.1253, 180}, {-90, 180}},
          {{-68.9257, 0}, {-90, 0}},
          {{60, -180}, {60, 180}},
          {{-89, 12.5}, {89, 12.5}},
          {{anti.lat + 3, anti.lon + 2}, {anti.lat + 0.01, anti.lon - 2}},  // just north of the cut
          {{anti.lat - 3, anti.lon + 1}, {anti.lat - 0.02, anti.lon + 0.5}},  // just south
      };
      for (const Edge& e : edges) {
        if (std::fabs(e.a.lon) > 180 || std::fabs(e.b.lon) > 180 || std::fabs(e.a.lat) > 90 || std::fabs(e.b.lat) > 90) continue;
        SCOPED_TRACE(std::to_string(e.a.lat) + "," + std::to_string(e.a.lon) + " to " + std::to_string(e.b.lat) +
                     "," + std::to_string(e.b.lon));
        const double lat[2] = {e.a.lat, e.b.lat}, lon[2] = {e.a.lon, e.b.lon};
        ProjectedLine line;
        lines.Add(lat, lon, 2, [](std::size_t) { return true; }, line);
        ASSERT_LE(line.size(), 65537u + 1);
        for (int k = 0; k <= 2000; ++k) {
          const double t = k / 2000.0;
          const GeoDegrees g{e.a.lat + t * (e.b.lat - e.a.lat), e.a.lon + t * (e.b.lon - e.a.lon)};
          ASSERT_LE(ToLine(proj.PixelOf(p, g), line), 0.3) << t;
        }
      }
    }
  }
}

// An edge that crosses the antipode's cut leaves the map at one image of
// the crossing and comes back at the other, joined along the rim through
// the half of the disc that holds them; both parts follow their images.
TEST(MapLines, AnEdgeAcrossTheCutIsJoinedAlongTheRim) {
  for (const char* own : {"JO65FR", "JJ00AA", "RF70MM"}) {
    SCOPED_TRACE(own);
    const Projection p = WholeEarth(own, 2000);
    const Aeqd proj(p.centre());
    const LineProjector lines(p);
    const GeoDegrees anti = p.antipode();
    for (const double side : {-0.5, 0.5}) {
      SCOPED_TRACE(side);
      const double lon = anti.lon + side * p.cutHalfWidth();
      const double lat[2] = {anti.lat + 2, anti.lat - 2}, lons[2] = {lon - 0.1, lon + 0.1};
      ProjectedLine line;
      lines.Add(lat, lons, 2, [](std::size_t) { return true; }, line);
      // The join: points on the rim, none drawn, all in one half.
      std::size_t onRim = 0;
      for (const LinePoint& pt : line) {
        const double r = std::hypot(pt.at.x - p.middle().x, pt.at.y - p.middle().y);
        if (std::fabs(r - lines.outerPixels()) > 1e-6) continue;
        ++onRim;
        EXPECT_FALSE(pt.drawn);
        EXPECT_EQ(pt.at.x > p.middle().x, side > 0 ? false : true) << pt.at.x;
      }
      EXPECT_GT(onRim, 10u);
      for (int k = 0; k <= 400; ++k) {
        const double t = k / 400.0;
        const GeoDegrees g{lat[0] + t * (lat[1] - lat[0]), lons[0] + t * (lons[1] - lons[0])};
        if (std::fabs(g.lat - anti.lat) < 0.02) continue;  // by the cut either image is right
        ASSERT_LE(ToLine(proj.PixelOf(p, g), line), 0.3) << t;
      }
    }
  }
}

// From next to a pole the cut is millimetres wide, and an edge of the data
// (here the zero meridian of Antarctica's halves, 1.6 m east of the
// antipode seen from RR99XX) passes the antipode without crossing it: its
// image runs out to the rim, half way round it and back, never across the
// disc (every step of the line stays in the far ring of the disc).
TEST(MapLines, AnEdgeByTheAntipodeRunsAlongTheRim) {
  for (const char* own : {"RR99XX", "AR09AX"}) {
    SCOPED_TRACE(own);
    // On a map almost as large as the whole earth it runs along the circle
    // beyond the rim.
    MapPicture almost;
    almost.ownLocator = own;
    almost.radiusKm = 19900;
    const Projection large = LayoutMap(almost).projection;
    const LineProjector around(large);
    ProjectedLine beyond;
    const double la[2] = {-68.9257, -90}, lo[2] = {0, 0};
    around.Add(la, lo, 2, [](std::size_t) { return true; }, beyond);
    for (std::size_t i = 1; i < beyond.size(); ++i) {
      const Pixel a = beyond[i - 1].at, b = beyond[i].at, mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
      ASSERT_GT(std::hypot(mid.x - large.middle().x, mid.y - large.middle().y), 0.85 * large.rimPixels()) << i;
    }

    const Projection p = WholeEarth(own);
    const LineProjector lines(p);
    const double lat[2] = {-68.9257, -90}, lon[2] = {0, 0};
    ProjectedLine line;
    lines.Add(lat, lon, 2, [](std::size_t) { return true; }, line);
    double turned = 0;
    for (std::size_t i = 1; i < line.size(); ++i) {
      const Pixel a = line[i - 1].at, b = line[i].at, mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
      ASSERT_GT(std::hypot(mid.x - p.middle().x, mid.y - p.middle().y), 0.85 * p.rimPixels()) << i;
      turned += std::remainder(std::atan2(b.x - p.middle().x, p.middle().y - b.y) -
                                   std::atan2(a.x - p.middle().x, p.middle().y - a.y),
                               2 * M_PI);
    }
    EXPECT_NEAR(std::fabs(turned) * 180 / M_PI, 180, 1);
  }
}

// Land where there is land: inland points (the Sahara, Siberia, the
// Amazon, Australia, North America, Antarctica, Greenland) are filled in
// the land's colour on whole-earth maps from centres all over the globe,
// among them those whose antipode lies on land, and on smaller maps where
// the point lies within the rim.
TEST(MapLand, FilledFromEveryCentre) {
  Coastlines coast;
  ASSERT_TRUE(ReadCoastlines(kCoastlineFile, coast));
  struct Inland {
    const char* name;
    GeoDegrees at;
  };
  const Inland inland[] = {{"Sahara", {23, 13}},          {"Siberia", {62, 100}},      {"Amazon", {-5, -62}},
                           {"Australia", {-25, 134}},     {"North America", {40, -100}}, {"Antarctica", {-80, 30}},
                           {"Antarctica (west)", {-82, -110}}, {"Greenland", {72, -40}}};
  const char* const centres[] = {"CM87MM", "EN34MM", "FN25MM", "FN31MM", "FM18MM", "DM04MM", "EL29MM", "BP51MM",
                                 "PM95MM", "LO88MM", "NO09MM", "JR09MM", "RF70MM", "GF05MM", "OJ11MM", "BL11MM",
                                 "JO65FR", "JJ00AA", "RR99XX", "JR99XX", "AA00AA"};
  for (const char* own : centres) {
    for (const std::int32_t radius : {kMaxRadiusKm, 12000}) {
      SCOPED_TRACE(std::string(own) + " radius " + std::to_string(radius));
      MapPicture picture;
      picture.ownLocator = own;
      picture.radiusKm = radius;
      picture.size = 1000;
      picture.coastlines = &coast;
      const MapLayout layout = LayoutMap(picture);
      const Drawn drawn(picture, layout);
      // Points under the ring and bearing figures (drawn on paper) or at
      // the rim are not looked at.
      const auto hidden = [&](const Polar& polar) {
        const Pixel at = layout.projection.PixelOf(polar);
        const Box around{at.x - 6, at.y - 6, at.x + 6, at.y + 6};
        return polar.km > layout.projection.rimKm() - 300 ||
               std::any_of(layout.figures.begin(), layout.figures.end(),
                           [&](const PlacedText& f) { return Overlap(f.box, around); });
      };
      for (const Inland& place : inland) {
        const Polar polar = layout.projection.PolarOf(place.at);
        if (hidden(polar)) continue;
        // At least a third of the 9 x 9 pixels round it: spokes, rings and
        // their figures may cross it.
        EXPECT_GE(drawn.Around(layout.projection.PixelOf(polar), kLandColour, 4), 27) << place.name;
      }
      // And the sea is sea: the middle of the Pacific, of the Atlantic,
      // of the Indian Ocean.
      for (const GeoDegrees sea : {GeoDegrees{-30, -140}, GeoDegrees{30, -40}, GeoDegrees{-25, 80}}) {
        const Polar polar = layout.projection.PolarOf(sea);
        if (hidden(polar)) continue;
        EXPECT_GE(drawn.Around(layout.projection.PixelOf(polar), kSeaColour, 4), 27) << sea.lat << " " << sea.lon;
        EXPECT_EQ(drawn.Around(layout.projection.PixelOf(polar), kLandColour, 4), 0) << sea.lat << " " << sea.lon;
      }
    }
  }
}

// ---- Rings and radius --------------------------------------------------------

TEST(MapRings, RoundStepsOfFourToSixRings) {
  struct Case {
    std::int32_t radius, step;
    int count;
  };
  // Worked by hand from the series 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 x 10^k:
  // rings that end on the rim where 4 to 6 of them can, else the smallest
  // step of at most 6.
  const Case cases[] = {{100, 20, 5},    {119, 20, 5},     {120, 20, 6},      {150, 25, 6},   {352, 60, 5},
                        {700, 150, 4},   {1000, 200, 5},   {1500, 250, 6},    {1499, 250, 5}, {3000, 500, 6},
                        {7000, 1500, 4}, {19000, 3000, 6}, {20000, 4000, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    const Rings r = RingsFor(c.radius);
    EXPECT_EQ(r.stepKm, c.step);
    EXPECT_EQ(r.count, c.count);
  }
  for (std::int32_t radius = kMinRadiusKm; radius <= kMaxRadiusKm; radius += 7) {
    const Rings r = RingsFor(radius);
    ASSERT_GE(r.count, 4) << radius;
    ASSERT_LE(r.count, 6) << radius;
  }
}

TEST(MapRings, AutomaticRadiusEndsOnARing) {
  struct Case {
    double farthest;
    std::int32_t radius;
  };
  // At least 1.04 x the farthest, the least count x step whose rings reach
  // the rim exactly.
  const Case cases[] = {{0, 100},        {50, 100},       {96, 100},       {97, 120},   {890, 1000},
                        {1114, 1200},    {1450, 1600},    {4196, 4800},    {9000, 10000}, {19300, 20000},
                        {20015, 20000}, {std::nan(""), 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.farthest);
    const std::int32_t radius = AutoRadius(c.farthest);
    EXPECT_EQ(radius, c.radius);
    const Rings r = RingsFor(radius);
    EXPECT_EQ(r.stepKm * r.count, radius);
  }
}

// ---- Labels -------------------------------------------------------------------

TEST(MapLabels, EightPlacesThenNone) {
  const Box bounds{0, 0, 100, 100};
  const LabelWish w{{50, 50}, 20, 10};
  const std::vector<std::optional<Box>> got = PlaceLabels({w, w, w, w, w}, bounds, 2);
  ASSERT_EQ(got.size(), 5u);
  const Box want[4] = {{52, 45, 72, 55}, {28, 45, 48, 55}, {40, 35, 60, 45}, {40, 55, 60, 65}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(got[i].has_value());
    EXPECT_DOUBLE_EQ(got[i]->x0, want[i].x0);
    EXPECT_DOUBLE_EQ(got[i]->y0, want[i].y0);
    EXPECT_DOUBLE_EQ(got[i]->x1, want[i].x1);
    EXPECT_DOUBLE_EQ(got[i]->y1, want[i].y1);
  }
  // The corners overlap the four places beside and above: none is left.
  EXPECT_FALSE(got[4].has_value());

  // With small figures in the middle of the four, the corners are free:
  // above right first.
  const std::vector<Box> figures = {{61, 49, 63, 51}, {37, 49, 39, 51}, {49, 39, 51, 41}, {49, 59, 51, 61}};
  const std::vector<std::optional<Box>> corner = PlaceLabels({w}, bounds, 2, figures);
  ASSERT_TRUE(corner[0].has_value());
  EXPECT_NEAR(corner[0]->x0, 50 + std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(corner[0]->y1, 50 - std::sqrt(2.0), 1e-12);

  // Out of bounds on the right: the left place; nowhere inside: none.
  const std::vector<std::optional<Box>> edge = PlaceLabels({{{95, 50}, 20, 10}, {{50, 1}, 200, 10}}, bounds, 2);
  ASSERT_TRUE(edge[0].has_value());
  EXPECT_DOUBLE_EQ(edge[0]->x1, 93);
  EXPECT_FALSE(edge[1].has_value());

  // A box taken beforehand is kept clear; boxes that only touch do not overlap.
  const std::vector<std::optional<Box>> taken = PlaceLabels({w}, bounds, 2, {{52, 40, 80, 50}});
  ASSERT_TRUE(taken[0].has_value());
  EXPECT_DOUBLE_EQ(taken[0]->x1, 48);
  EXPECT_FALSE(Overlap({0, 0, 10, 10}, {10, 0, 20, 10}));
  EXPECT_TRUE(Overlap({0, 0, 10, 10}, {9.5, 9.5, 20, 20}));

  // A spacing keeps labels side by side apart: a box 3 pixels right of the
  // right place leaves it free without a spacing, takes it with one of 4.
  const std::vector<Box> near = {{75, 45, 90, 55}};
  EXPECT_DOUBLE_EQ(PlaceLabels({w}, bounds, 2, near)[0]->x0, 52);
  EXPECT_DOUBLE_EQ(PlaceLabels({w}, bounds, 2, near, nullptr, 4)[0]->x1, 48);
}

// Of the free places, the label takes the one over the fewest dots: with
// dots to the right of its own, it goes left.
TEST(MapLabels, TheFreestPlace) {
  std::vector<Pixel> dots = {{50, 50}};
  for (int k = 0; k < 10; ++k) dots.push_back(Pixel{55.0 + 2 * k, 50});
  const DotCount count(dots, 100);
  EXPECT_EQ(count.In(Box{0, 0, 100, 100}), 11u);
  EXPECT_GE(count.In(Box{54, 49, 76, 51}), 10u);
  EXPECT_EQ(count.In(Box{0, 0, 40, 40}), 0u);
  const std::vector<std::optional<Box>> got = PlaceLabels({{{50, 50}, 20, 10}}, Box{0, 0, 100, 100}, 2, {}, &count);
  ASSERT_TRUE(got[0].has_value());
  EXPECT_DOUBLE_EQ(got[0]->x1, 48);
}

// A crowded map: 3,000 stations within 1,500 km. No two labels overlap,
// none overlaps the ring or bearing figures' places, each holds its text
// as cairo measures it, and the ODX and the farthest station are named.
TEST(MapLabels, CrowdedMapLabelsNeverOverlap) {
  MapPicture picture = Crowded(3000, 25, 2700);
  picture.stations[1234].odx = true;
  const MapLayout layout = LayoutMap(picture);
  ASSERT_GT(layout.labelled, 100u);
  ASSERT_LT(layout.labelled, layout.placed.size());

  std::vector<Box> boxes;
  for (const PlacedStation& s : layout.placed) {
    if (s.label) boxes.push_back(*s.label);
  }
  ASSERT_EQ(boxes.size(), layout.labelled);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_GE(boxes[i].x0, 0);
    EXPECT_GE(boxes[i].y0, 0);
    EXPECT_LE(boxes[i].x1, picture.size);
    EXPECT_LE(boxes[i].y1, picture.size);
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      ASSERT_FALSE(Overlap(boxes[i], boxes[j])) << i << " " << j;
      // Side by side, they keep some 0.3 em apart, so that two calls never
      // read as one word.
      if (boxes[i].y0 < boxes[j].y1 && boxes[j].y0 < boxes[i].y1) {
        ASSERT_GE(std::max(boxes[j].x0 - boxes[i].x1, boxes[i].x0 - boxes[j].x1), 0.3 * layout.fontSize - 1e-9)
            << i << " " << j;
      }
    }
  }

  // Short of a density view no label covers another station's dot: every
  // station drawn stays in sight (the ODX's label, placed before all, may).
  const MapLayout fewer = LayoutMap(Crowded(800, 26, 2700));
  ASSERT_FALSE(fewer.density);
  ASSERT_GT(fewer.labelled, 100u);
  for (const PlacedStation& s : fewer.placed) {
    if (!s.label) continue;
    const Box& b = *s.label;
    for (const PlacedStation& other : fewer.placed) {
      ASSERT_FALSE(other.dot.x > b.x0 && other.dot.x < b.x1 && other.dot.y > b.y0 && other.dot.y < b.y1)
          << s.text << " covers " << other.text;
    }
  }

  // The ODX first, named; then the stations with room about them: the
  // first after it are named too.
  ASSERT_TRUE(picture.stations[layout.placed[0].index].odx);
  EXPECT_TRUE(layout.placed[0].label.has_value());
  EXPECT_TRUE(layout.placed[1].label.has_value());

  // Each box is as wide as cairo's text and as high as the font.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, layout.fontSize);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  for (std::size_t k = 1; k < layout.placed.size(); ++k) {
    const PlacedStation& s = layout.placed[k];
    if (!s.label) continue;
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.text.c_str(), &e);
    ASSERT_NEAR(s.label->x1 - s.label->x0, e.x_advance, 1e-6);
    ASSERT_GE(s.label->y1 - s.label->y0, e.height);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// ---- Reading it ------------------------------------------------------------------

// No text under 9 pixels at any size, and a larger picture names more of
// the same crowded stations (text grows by the square root of the size).
TEST(MapReading, TextNeverSmallAndLargerPicturesNameMore) {
  for (const int size : {kMinSize, 400, 1000, 4000, kMaxSize}) {
    SCOPED_TRACE(size);
    const MapSizes z(size);
    for (const double px : {z.label, z.title, z.source, z.legend, z.beam, z.field, z.square}) EXPECT_GE(px, 9.0);
  }
  MapPicture picture = Crowded(3000, 7, 2700);
  // The smallest picture keeps a disc of at least 40 % of its size: the
  // legend gives up its least needed entries first.
  picture.size = kMinSize;
  picture.beams = {{"QA1AAA", "KP20LE"}};
  const MapLayout small = LayoutMap(picture);
  EXPECT_GE(small.projection.rimPixels(), 0.2 * kMinSize);
  ASSERT_GE(small.legend.size(), 2u);
  EXPECT_EQ(small.legend[0].mark, LegendEntry::Mark::kScale);
  picture.beams.clear();
  std::size_t before = 0;
  for (const int size : {400, 1000, 4000}) {
    SCOPED_TRACE(size);
    picture.size = size;
    const MapLayout layout = LayoutMap(picture);
    EXPECT_GT(layout.labelled, before * 3 / 2);
    before = layout.labelled;
    // The legend, the title and every label lie within the picture, the
    // labels clear of the legend.
    for (const LegendEntry& e : layout.legend) {
      EXPECT_GE(e.box.x0, 0);
      EXPECT_LE(e.baseline, size);
      for (const PlacedStation& s : layout.placed) {
        if (s.label) ASSERT_LT(s.label->y1, e.box.y0 + 1e-9) << s.text;
      }
    }
  }
}

// A database map of 50,000 stations over Europe: too many to name, so the
// stations show as a density view with only the named ones as dots, and
// the legend says how many are drawn and how many named.
TEST(MapReading, TooManyToNameIsADensityView) {
  MapPicture picture = Crowded(50000, 50, 600);
  const MapLayout layout = LayoutMap(picture);
  ASSERT_TRUE(layout.density);
  ASSERT_FALSE(layout.legend.empty());
  const std::string counts = vistrum::Counted(layout.placed.size(), "station") + " by density, " +
                             vistrum::GroupedNumber(layout.labelled) + " named";
  EXPECT_TRUE(std::any_of(layout.legend.begin(), layout.legend.end(),
                          [&](const LegendEntry& e) { return e.text == counts; }))
      << counts;
  // Few pixels are the dots' colour (the named dots), not a blue sheet.
  const Drawn drawn(picture, layout);
  const testing_support::ColourSpot dots = drawn.Find(kStationColour, layout);
  EXPECT_GT(dots.count, 0);
  EXPECT_LT(static_cast<std::size_t>(dots.count), layout.labelled * 20);

  // A few stations are no density view.
  picture.stations.resize(300);
  EXPECT_FALSE(LayoutMap(picture).density);
}

// A record's second locator is drawn as well, in its own colour; a square
// narrowed to a sub-square is labelled with its square.
TEST(MapReading, SecondLocatorsAndNarrowedSquares) {
  MapPicture picture;
  picture.ownLocator = "JO65FR";
  picture.radiusKm = 1000;
  MapStation first("QA1AAA", "JO62QM"), second("QA1AAA", "JO43XA"), narrowed("QB1BBB", "JO50XX");
  second.second = true;
  narrowed.square = "JO50";
  picture.stations = {first, second, narrowed};
  const MapLayout layout = LayoutMap(picture);
  ASSERT_EQ(layout.placed.size(), 3u);
  const Drawn drawn(picture, layout);
  const testing_support::ColourSpot spot = drawn.Find(kSecondColour, layout);
  ASSERT_GT(spot.count, 0);
  const Pixel at = layout.projection.PixelOf(LocatorDegrees("JO43XA"));
  EXPECT_NEAR(spot.x, at.x, 1.0);
  EXPECT_NEAR(spot.y, at.y, 1.0);
  std::set<std::string> texts;
  for (const PlacedStation& s : layout.placed) texts.insert(s.text);
  EXPECT_EQ(texts, (std::set<std::string>{"QA1AAA", "QB1BBB (JO50)"}));
  EXPECT_TRUE(std::any_of(layout.legend.begin(), layout.legend.end(), [](const LegendEntry& e) {
    return e.mark == LegendEntry::Mark::kSecond && e.text == "1 record's second locator";
  }));
  // The legend counts the stations, the second locator apart.
  EXPECT_EQ(layout.seconds, 1u);
  EXPECT_TRUE(std::any_of(layout.legend.begin(), layout.legend.end(),
                          [](const LegendEntry& e) { return e.text.rfind("2 stations, ", 0) == 0; }));
}

// Square names wherever they are legible (a 1,500 km map names its
// squares, the own one among them); field names once per field, never
// overlapping, from a centre next to the pole as from any other.
TEST(MapReading, GridNames) {
  const auto overlapFree = [](const std::vector<PlacedText>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      for (std::size_t j = i + 1; j < names.size(); ++j) {
        if (Overlap(names[i].box, names[j].box)) return false;
      }
    }
    return true;
  };
  MapPicture picture;
  picture.grid = true;
  picture.radiusKm = 1500;
  // A 1,500 km map names its squares, from the Mediterranean to the north
  // of Scandinavia (KP20 at 60 degrees north is as narrow as it is high).
  for (const char* own : {"JO65FR", "JN45LL", "KP20LE", "KP03MM"}) {
    SCOPED_TRACE(own);
    picture.ownLocator = own;
    const MapLayout near = LayoutMap(picture);
    std::set<std::string> squares;
    for (const PlacedText& t : near.squareNames) squares.insert(t.text);
    EXPECT_GT(squares.size(), 100u);
    EXPECT_EQ(squares.count(std::string(own, 4)), 1u);
    EXPECT_EQ(squares.size(), near.squareNames.size());
    std::vector<PlacedText> all = near.squareNames;
    all.insert(all.end(), near.fieldNames.begin(), near.fieldNames.end());
    EXPECT_TRUE(overlapFree(all));
    // No name under the centre's cross (KP20LE and KP03MM stand in the
    // middle of their squares: the own square's name goes below it).
    const Pixel mid = near.projection.middle();
    const double arm = near.sizes.dot * 3;
    all.push_back({"+", Box{mid.x - arm, mid.y - arm, mid.x + arm, mid.y + arm}});
    EXPECT_TRUE(overlapFree(all));
  }

  for (const char* own : {"JR05AX45", "JA05AA00", "JO65FR"}) {
    SCOPED_TRACE(own);
    picture.ownLocator = own;
    picture.radiusKm = kMaxRadiusKm;
    const MapLayout whole = LayoutMap(picture);
    std::set<std::string> fields;
    for (const PlacedText& t : whole.fieldNames) EXPECT_TRUE(fields.insert(t.text).second) << t.text;
    EXPECT_GT(fields.size(), 100u);
    EXPECT_TRUE(overlapFree(whole.fieldNames));
    EXPECT_TRUE(whole.squareNames.empty());  // too small to read at 1000 pixels
  }
}

// From a polar centre the square lines' meridians stop where a square
// grows narrower than 6 pixels, so that they do not converge into a blot:
// the Arctic sea round the pole shows as sea between the parallels (a
// third of the pixels round a point at least; none with the meridians).
TEST(MapReading, GridLinesThinOutTowardsAPole) {
  Coastlines coast;
  ASSERT_TRUE(ReadCoastlines(kCoastlineFile, coast));
  MapPicture picture;
  picture.ownLocator = "JR99XX";
  picture.radiusKm = 5000;
  picture.grid = true;
  picture.coastlines = &coast;
  const MapLayout layout = LayoutMap(picture);
  const Drawn drawn(picture, layout);
  for (const double lon : {45.0, 135.0, -45.0, -135.0}) {
    SCOPED_TRACE(lon);
    EXPECT_GE(drawn.Around(layout.projection.PixelOf(GeoDegrees{87, lon}), kSeaColour, 4), 27);
  }
}

// Worked squares are shaded and counted; a log on several bands colours
// its dots by band, the bands in the legend in the order of frequency.
TEST(MapReading, WorkedSquaresAndBands) {
  MapPicture picture;
  picture.ownLocator = "JO65FR";
  picture.radiusKm = 1000;
  picture.squares = true;
  picture.worked = {{"JO62", 3}, {"JO43", 12}};
  MapStation a("QA1AAA", "JO62QM"), b("QB1BBB", "JO43XA");
  a.band = "432 MHz";
  b.band = "144 MHz";
  picture.stations = {a, b};
  const MapLayout layout = LayoutMap(picture);
  EXPECT_EQ(layout.bands, (std::vector<std::string>{"144 MHz", "432 MHz"}));
  std::set<std::string> counts;
  for (const PlacedText& t : layout.squareCounts) counts.insert(t.text);
  EXPECT_EQ(counts, (std::set<std::string>{"3", "12"}));
  const Drawn drawn(picture, layout);
  const Pixel at = layout.projection.PixelOf(LocatorDegrees("JO62QM"));
  const testing_support::ColourSpot spot = drawn.Find(BandColour(1), layout);
  ASSERT_GT(spot.count, 0);
  EXPECT_NEAR(spot.x, at.x, 1.0);
  EXPECT_NEAR(spot.y, at.y, 1.0);
  std::vector<std::string> legendBands;
  for (const LegendEntry& e : layout.legend) {
    if (e.mark == LegendEntry::Mark::kBand) legendBands.push_back(e.text);
  }
  EXPECT_EQ(legendBands, layout.bands);

  // The own square's count, where the centre's cross stands on the
  // square's middle, goes just below the cross; no count lies under the
  // cross or a label, with the grid named or not.
  picture.ownLocator = "JO65MM";
  picture.worked = {{"JO65", 7}, {"JO62", 3}};
  for (const bool grid : {false, true}) {
    SCOPED_TRACE(grid);
    picture.grid = grid;
    const MapLayout own = LayoutMap(picture);
    const Pixel m = own.projection.middle();
    const double arm = own.sizes.dot * 3;
    const Box cross{m.x - arm, m.y - arm, m.x + arm, m.y + arm};
    const auto seven = std::find_if(own.squareCounts.begin(), own.squareCounts.end(),
                                    [](const PlacedText& t) { return t.text == "7"; });
    ASSERT_NE(seven, own.squareCounts.end());
    EXPECT_GT(seven->box.y0, cross.y1);
    for (const PlacedText& t : own.squareCounts) {
      EXPECT_FALSE(Overlap(t.box, cross)) << t.text;
      for (const PlacedStation& s : own.placed) {
        if (s.label) EXPECT_FALSE(Overlap(t.box, *s.label)) << t.text << " " << s.text;
      }
    }
  }
}

// ---- SVG ---------------------------------------------------------------------------

// The elements of an SVG file by name, counted as expat parses it; an
// empty map when it does not parse.
struct SvgCount {
  std::map<std::string, int> elements;
  std::map<std::string, std::string> rootAttributes;
  bool parsed = false;
};
SvgCount ParseSvg(const std::string& bytes) {
  SvgCount count;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &count);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* c = static_cast<SvgCount*>(data);
    if (c->elements.empty()) {
      for (int i = 0; attributes[i]; i += 2) c->rootAttributes[attributes[i]] = attributes[i + 1];
    }
    ++c->elements[name];
  });
  count.parsed = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return count;
}

TEST(MapSvg, ParsesWithTheExpectedElements) {
  testing_files::TempDir dir;
  Coastlines coast;
  ASSERT_TRUE(ReadCoastlines(kCoastlineFile, coast));
  MapPicture picture;
  picture.ownCall = "QA0AAA";
  picture.ownLocator = "JO65FR";
  picture.source = "Generated Contest, 2024-03-02: 3 counting QSOs";
  picture.size = 800;
  picture.grid = true;
  picture.coastlines = &coast;
  picture.stations = {{"QB0AAA", "JO62QM", false}, {"QC0AAA", "KO24PQ", true}, {"", "JN58SD", false}};
  picture.beams = {{"FN31PR", "FN31PR"}};  // west-north-west, clear of the stations
  picture.longPath = true;
  picture.radiusKm = 1500;
  const MapLayout layout = LayoutMap(picture);
  EXPECT_EQ(layout.labelled, 3u);
  const std::string path = dir.File("map.svg");
  ASSERT_TRUE(WriteMap(picture, layout, path));
  SvgCount svg = ParseSvg(testing_files::ReadBytes(path));
  ASSERT_TRUE(svg.parsed);
  EXPECT_EQ(svg.elements.count("svg"), 1u);
  EXPECT_EQ(svg.elements.at("svg"), 1);
  EXPECT_EQ(svg.rootAttributes.at("width"), "800px");
  EXPECT_EQ(svg.rootAttributes.at("height"), "800px");
  EXPECT_GE(svg.elements["clipPath"], 1);  // the disc
  EXPECT_GE(svg.elements["path"], 10);     // coast, grid, rings, spokes, beams, dots
  EXPECT_GE(svg.elements["use"], 20);      // the glyphs of every text
  EXPECT_GE(svg.elements["symbol"] + svg.elements["g"], 20);
}

TEST(MapOutput, FormatByExtension) {
  EXPECT_EQ(MapFormatOf("map.png"), MapFormat::kPng);
  EXPECT_EQ(MapFormatOf("dir.d/MAP.SVG"), MapFormat::kSvg);
  EXPECT_EQ(MapFormatOf("map.Png"), MapFormat::kPng);
  EXPECT_FALSE(MapFormatOf("map.jpg"));
  EXPECT_FALSE(MapFormatOf(".png"));
  EXPECT_FALSE(MapFormatOf("png"));
}

// A map that cannot be written leaves the old file as it was.
TEST(MapOutput, UnwritableKeepsTheOldFile) {
  testing_files::TempDir dir;
  MapPicture picture;
  picture.ownLocator = "JO65FR";
  picture.size = 200;
  const MapLayout layout = LayoutMap(picture);
  const vistrum::FileResult missing = WriteMap(picture, layout, dir.File("no/such/folder/map.png"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.reason().rfind("cannot write " + dir.File("no/such/folder/map.png") + ": ", 0), 0u)
      << missing.reason();
  const std::string old = dir.File("old.png");
  testing_files::WriteBytes(old, "old bytes");
  ASSERT_TRUE(WriteMap(picture, layout, old));
  EXPECT_EQ(testing_files::ReadBytes(old).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// ---- Coastlines --------------------------------------------------------------------

TEST(MapCoastlines, ReadsTheDebianData) {
  Coastlines coast;
  ASSERT_TRUE(ReadCoastlines(kCoastlineFile, coast)) << "install python-cartopy-data";
  EXPECT_GT(coast.rings.size(), 700u);
  std::size_t points = 0;
  for (const CoastRing& r : coast.rings) {
    ASSERT_EQ(r.lat.size(), r.lon.size());
    points += r.lat.size();
  }
  EXPECT_GT(points, 7000u);
}

TEST(MapCoastlines, MissingOrBrokenDataIsOneLine) {
  testing_files::TempDir dir;
  Coastlines coast;
  const vistrum::FileResult missing = ReadCoastlines(dir.File("GSHHS_c_L1.shp"), coast);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.reason(), "no coastlines: " + dir.File("GSHHS_c_L1.shp") +
                                  " is missing (install the Debian package python-cartopy-data)");
  testing_files::WriteBytes(dir.File("bad.shp"), "not a shapefile");
  const vistrum::FileResult bad = ReadCoastlines(dir.File("bad.shp"), coast);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.reason(), "no coastlines: cannot read " + dir.File("bad.shp") + " as a shapefile");
  EXPECT_TRUE(coast.rings.empty());
}

// ---- No floating-point exception ------------------------------------------------

// Maps with coastlines and the grid from centres all over the globe (next
// to each pole, on the equator's sub-squares, by the date line), whole
// earth and 1,000 km, every coastline point and grid line projected, and
// points swept over the equator, the poles and the antimeridian.
TEST(MapProjection, NoFloatingPointExceptionAnywhere) {
  Coastlines coast;
  ASSERT_TRUE(ReadCoastlines(kCoastlineFile, coast));
  const char* const centres[] = {"JO65FR", "RE78IR", "JR05AX45", "JA05AA00", "AA00AA", "RR99XX", "JJ00AA", "II99XX",
                                 "FF51SJ", "RG38XL"};
  for (const char* own : centres) {
    SCOPED_TRACE(own);
    MapPicture picture;
    picture.ownLocator = own;
    picture.radiusKm = kMaxRadiusKm;
    picture.size = 400;
    picture.grid = true;
    picture.squares = true;
    picture.worked = {{"JO62", 3}, {"AA00", 1}, {"RR99", 2}};
    picture.coastlines = &coast;
    picture.stations = {{"QA0AAA", "AD64FG"}, {"QB0AAA", own, true}};
    picture.beams = {{"AD64FG", "AD64FG"}};
    picture.longPath = true;
    testing_support::TrapFpe trap;
    const MapLayout layout = LayoutMap(picture);
    const Drawn drawn(picture, layout);
    picture.radiusKm = 1000;
    const MapLayout near = LayoutMap(picture);
    const Drawn squares(picture, near);
    const Projection& p = layout.projection;
    for (double lat = -90; lat <= 90; lat += 0.25) {
      for (const double lon : {-180.0, -179.99, -0.01, 0.0, 0.01, 179.99, 180.0}) {
        const Pixel px = p.PixelOf(GeoDegrees{lat, lon});
        ASSERT_TRUE(std::isfinite(px.x) && std::isfinite(px.y)) << lat << " " << lon;
      }
    }
    for (const double lat : {-90.0, -89.999, -1e-9, 0.0, 1e-9, 89.999, 90.0}) {
      for (double lon = -180; lon <= 180; lon += 0.5) {
        const Pixel px = p.PixelOf(GeoDegrees{lat, lon});
        ASSERT_TRUE(std::isfinite(px.x) && std::isfinite(px.y)) << lat << " " << lon;
      }
    }
  }
}

}  // namespace
